#pragma once
#include <span>

#include "engine/convert_setting.h"
#include "engine/palette_list.h"
#include "engine/user_interface.h"
#include "engine/vram_image.h"
#include "engine/work_image.h"

namespace quorlin {

// Palette modes and SCREEN8: the fitted picture (screen size) into video memory.
void QuantizePaletteMode(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                         const PaletteList& list, std::span<const TilePair> pairs,
                         UserInterface& ui);

}  // namespace quorlin
