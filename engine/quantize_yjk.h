#pragma once
#include "base/convert_setting.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"

namespace quorlin {

// SCREEN10/11 and SCREEN12 (both heights): the fitted picture into YJK video memory.
// `mode` is the entry of the screen mode; SCREEN12 stores a 5-bit Y, SCREEN10/11 a 4-bit Y.
// Every group of four pixels shares J and K; progress is reported once per row, twice
// over the picture when error diffusion is on (the luminance pass runs after the main one).
// Returns false, leaving `vram` untouched, when a working buffer cannot be allocated or the
// picture cannot be stored: a width that is not a positive multiple of 4, a pixel count
// that does not match width x height, or more pixels than video memory has bytes.
[[nodiscard]] bool QuantizeYjk(const WorkImage& fitted, VramImage& vram,
                               const ConvertSetting& setting, const ScreenModeFacts& mode,
                               UserInterface& ui);

// YjkAlgorithm::kLeastErrorSearch: each group's J, K and four Y values searched for the least
// weighted colour error, the error spread to the neighbours as Floyd and Steinberg spread it (all
// of it at errorMultiply 0.5), an ordered dither added to the colour. Called by QuantizeYjk.
bool QuantizeYjkSearch(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                       const ScreenModeFacts& mode, UserInterface& ui);

// The luminance `algorithm` chooses for a pixel, before dither and clamping: r, g, b are
// the pixel's components with their carried error (not clamped), j and k the group's
// chroma. kErrorFixBrightness and kErrorFixTone search the Y whose colour comes nearest to
// the pixel; any other value (kLeastErrorSearch, a number no algorithm has) works as kNone.
int YjkLuminance(YjkAlgorithm algorithm, int r, int g, int b, int j, int k);

}  // namespace quorlin
