#pragma once
#include <span>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/screen_mode.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "engine/palette_list.h"

namespace quorlin {

// Palette modes and SCREEN8 (`mode`, the entry of setting.screenMode): the fitted picture
// (its own width and height, interlaced frames in display order) into the zero-filled video
// memory, progress once per row.
// The palette modes choose from the colour list (entries 0..15, 0..3 for SCREEN6), or,
// with netTile, from `pairs`; an empty pair list falls back to the plain palette.
// SCREEN2/4 and SCREEN3 are then turned into their tile tables.
// Returns false, with the pixels left unwritten, when the error lines cannot be
// allocated, and for a mode this quantiser does not handle (the YJK modes).
[[nodiscard]] bool QuantizePaletteMode(const WorkImage& fitted, VramImage& vram,
                                       const ConvertSetting& setting, const ScreenModeFacts& mode,
                                       const PaletteList& list, std::span<const TilePair> pairs,
                                       UserInterface& ui);

// SCREEN8 (both heights): each pixel's byte worked out from its levels, no search.
// Returns false, writing nothing, when the error lines cannot be allocated.
[[nodiscard]] bool QuantizeScreen8(const WorkImage& fitted, VramImage& vram,
                                   const ConvertSetting& setting, UserInterface& ui);

// SCREEN2/4: the 4-bit picture of 256x192 pixels (128 bytes a row) at the start of video
// memory becomes the pattern generator (0x0000-0x17FF) and colour table (0x2000-0x37FF),
// two colours per 8-pixel block. The first 16 KB are rewritten whole.
void ReduceScreen2Blocks(VramImage& vram, const PaletteList& list);

// SCREEN3: the 4-bit picture of 64x48 blocks (32 bytes a row) becomes the pattern
// generator at 0x0000-0x05FF. The first 16 KB are rewritten whole.
void ArrangeScreen3Blocks(VramImage& vram);

}  // namespace quorlin
