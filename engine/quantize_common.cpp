/*
 * Builds the per-picture rules the quantiser walks read, bounds how many rows video memory can
 * hold, and derives the colour-0 key that both MakePixelRules and callers use.
 */
#include "engine/quantize_common.h"

#include <algorithm>
#include <optional>

#include "base/setting_values.h"
#include "base/vram_image.h"

namespace quorlin {

PixelRules MakePixelRules(const ConvertSetting& setting) {
  const std::optional<ColorValue> key = ColorZeroKey(setting);
  return PixelRules{MakeDitherOffsets(DitherPatternOf(setting), DitherSynthesisOf(setting)),
                    ErrorFactor(setting),
                    setting.errorIgnore,
                    key.has_value(),
                    key.value_or(0),
                    DitherPatternOf(setting) == DitherPattern::kFloydSteinberg};
}

int RowsToQuantize(const WorkImage& fitted, int pixelsPerByte) {
  // An empty picture quantises no rows, which also keeps the division by width below from dividing
  // by zero.
  if (fitted.width <= 0 || fitted.height <= 0) return 0;
  const std::size_t width = static_cast<std::size_t>(fitted.width);
  std::size_t rows = static_cast<std::size_t>(fitted.height);
  // Video memory holds kSize times pixelsPerByte pixels, so at width 256 and 2 pixels per byte the
  // cap is kSize * 2 / 256 rows.
  rows = std::min(rows, VramImage::kSize * static_cast<std::size_t>(pixelsPerByte) / width);
  // Keeps the walk inside the pixel buffer when it holds fewer than width x height pixels.
  rows = std::min(rows, fitted.pixels.size() / width);
  return static_cast<int>(rows);
}

std::optional<ColorValue> ColorZeroKey(const ConvertSetting& setting) {
  if (!ColorZeroUsed(setting)) return std::nullopt;
  return setting.colorZeroColor & SourceBitsMask(setting.sourceBits);
}

}  // namespace quorlin
