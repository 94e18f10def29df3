#include "engine/quantize_common.h"
#include "base/setting_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/vram_image.h"
#include "engine/quantize_palette.h"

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
  if (fitted.width <= 0 || fitted.height <= 0) return 0;
  const std::size_t width = static_cast<std::size_t>(fitted.width);
  std::size_t rows = static_cast<std::size_t>(fitted.height);
  rows = std::min(rows, VramImage::kSize * static_cast<std::size_t>(pixelsPerByte) / width);
  rows = std::min(rows, fitted.pixels.size() / width);
  return static_cast<int>(rows);
}

int ErrorFactor(const ConvertSetting& setting) {
  if (!setting.errorDiffusion) return 0;
  const float scaled = setting.errorMultiply * 1024.0f;  // exact: a power of two
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(scaled);
}

int ScaleError(int difference, int errorFactor, int errorIgnore) {
  return ScaledError(difference, errorFactor, errorIgnore);
}

std::optional<ColorValue> ColorZeroKey(const ConvertSetting& setting) {
  if (!ColorZeroUsed(setting)) return std::nullopt;
  return setting.colorZeroColor & SourceBitsMask(setting.sourceBits);
}

}  // namespace quorlin
