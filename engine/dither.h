#pragma once
#include <array>
#include <cstdint>

#include "base/color.h"

namespace quorlin {

// The eight ordered-dither patterns, selected by ditherPattern 1..8 (0: no dither).
constexpr int kDitherPatternCount = 8;

// One 8x8 pattern, indexed [y mod 8][x mod 8]; values 0..15.
using DitherTable = std::array<std::array<std::uint8_t, 8>, 8>;

// The table of pattern 1..8; nothing else may be asked for.
const DitherTable& DitherPatternTable(int pattern);

// Red, green and blue as plain integers: dithered values are neither clamped nor bytes.
struct RgbValue {
  int red;
  int green;
  int blue;
};

// The pixel's red, green and blue with the pattern's offsets (2 x v - 16, -16..+14) added,
// each component taking its cell as ditherSynthesis says. A pattern outside 1..8 adds
// nothing; ditherSynthesis is read modulo 4 (0 "rotate", 1 "pile up", 2 "move X", 3 "move Y").
RgbValue DitherOffset(int pattern, int synthesis, int x, int y, ColorValue pixel);

// The offsets of the 64 cells of one pattern and synthesis, cell (y mod 8) x 8 + (x mod 8):
// what DitherOffset adds, worked out once per picture.
using DitherOffsets = std::array<RgbValue, 64>;
DitherOffsets MakeDitherOffsets(int pattern, int synthesis);

// The eight cells of picture row y (0 or more), to be indexed by x mod 8.
inline const RgbValue* DitherCellRow(const DitherOffsets& cells, int y) {
  return cells.data() + (y & 7) * 8;
}

}  // namespace quorlin
