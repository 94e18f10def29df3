#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/convert_setting.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/user_interface.h"
#include "base/work_image.h"
#include "engine/palette_list.h"

namespace quorlin {

// Count of a custom colour in the histogram: nothing outranks it.
constexpr std::int32_t kCustomColorCount = 2147483647;

// One colour of the 3-bit grid and how many pixels fell into it.
struct ColorBin {
  ColorValue color;
  std::int32_t count;
};

// The colour of a palette entry; levels above 7 are taken AND 7.
ColorValue PaletteEntryColor(const PaletteEntry& entry);

// Completes the palette of `setting` from the fitted picture and fills `list`
// (list.count = 16, 4, 256 or 0). SCREEN8 gets its 256 fixed colours, the YJK modes
// nothing. Writes the chosen automatic colours into setting.palette. Returns false
// after it has shown its own message: fewer than two entries in use, or "Not enough
// memory" when the colours cannot be counted. `mode` is the entry of setting.screenMode;
// the form without it looks the mode up, which must be one of the table.
[[nodiscard]] bool CreatePalette(ConvertSetting& setting, const ScreenModeFacts& mode,
                                 const WorkImage& fitted, PaletteList& list, UserInterface& ui);
[[nodiscard]] bool CreatePalette(ConvertSetting& setting, const WorkImage& fitted,
                                 PaletteList& list, UserInterface& ui);

// The colour count of `pixels` on the 3-bit grid: first each custom colour with
// kCustomColorCount, then every occupied bin in ascending bin index (red level x 64 +
// green level x 8 + blue level) with its colour and count. With colorZeroForced, pixels
// equal to colorZeroColor (all 32 bits) are not counted. Nothing when memory runs out;
// a picture with no counted pixel and no custom colour gives an empty list.
std::optional<std::vector<ColorBin>> BuildColorHistogram(std::span<const ColorValue> pixels,
                                                         std::span<const ColorValue> customColors,
                                                         bool colorZeroForced,
                                                         ColorValue colorZeroColor);

// Chooses colours for list positions c .. k-1 (the c custom colours are already at
// list positions 0 .. c-1; they are written again unchanged). Positions with no colour
// left become 0. Returns false, with the list untouched, when k is outside 2..16, when c
// is not smaller than k, or when the histogram cannot be allocated.
[[nodiscard]] bool SelectPaletteColors(const WorkImage& image, PaletteList& list,
                                       PaletteSelect selectMode, int k, int c, bool colorZeroForced,
                                       ColorValue colorZeroColor);

}  // namespace quorlin
