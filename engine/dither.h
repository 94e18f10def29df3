#pragma once
#include <array>
#include <cstdint>

#include "base/color.h"
#include "base/setting_values.h"

namespace quorlin {

// The eight ordered-dither patterns, from "random dots" to "half tone" (DitherPattern
// kRandomDots .. kHalfTone); the other values of ditherPattern draw none.
constexpr int kDitherPatternCount = 8;

// One 8x8 pattern, indexed [y mod 8][x mod 8]; values 0..15.
using DitherTable = std::array<std::array<std::uint8_t, 8>, 8>;

static_assert(static_cast<int>(DitherPattern::kHalfTone) -
                  static_cast<int>(DitherPattern::kRandomDots) + 1 ==
              kDitherPatternCount);

// Whether `pattern` is one of the eight ordered patterns.
constexpr bool IsOrderedPattern(DitherPattern pattern) {
  return pattern >= DitherPattern::kRandomDots && pattern <= DitherPattern::kHalfTone;
}

// The table of an ordered pattern; nothing else may be asked for.
const DitherTable& DitherPatternTable(DitherPattern pattern);

// The table of `pattern`, null when it is not an ordered pattern (none, Floyd-Steinberg or
// a number no pattern has).
inline const DitherTable* OrderedDitherTable(DitherPattern pattern) {
  return IsOrderedPattern(pattern) ? &DitherPatternTable(pattern) : nullptr;
}

// Red, green and blue as plain integers: dithered values are neither clamped nor bytes.
struct RgbValue {
  int red;
  int green;
  int blue;
};

// The pixel's red, green and blue with the pattern's offsets (2 x v - 16, -16..+14) added,
// each component taking its cell as ditherSynthesis says. A pattern that is not ordered adds
// nothing; the number of ditherSynthesis is read modulo 4 (kRotate, kPileUp, kMoveX, kMoveY).
RgbValue DitherOffset(DitherPattern pattern, DitherSynthesis synthesis, int x, int y,
                      ColorValue pixel);

// The offsets of the 64 cells of one pattern and synthesis, cell (y mod 8) x 8 + (x mod 8):
// what DitherOffset adds, worked out once per picture.
using DitherOffsets = std::array<RgbValue, 64>;
DitherOffsets MakeDitherOffsets(DitherPattern pattern, DitherSynthesis synthesis);

// The eight cells of picture row y (0 or more), to be indexed by x mod 8.
inline const RgbValue* DitherCellRow(const DitherOffsets& cells, int y) {
  return cells.data() + (y & 7) * 8;
}

}  // namespace quorlin
