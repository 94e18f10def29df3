#pragma once
#include "engine/convert_setting.h"
#include "engine/user_interface.h"
#include "engine/vram_image.h"
#include "engine/work_image.h"

namespace quorlin {

// SCREEN10/11 and SCREEN12 (both heights): the fitted picture into YJK video memory.
void QuantizeYjk(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting, int mode,
                 UserInterface& ui);

}  // namespace quorlin
