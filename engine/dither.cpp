#include "engine/dither.h"

namespace quorlin {
namespace {

constexpr DitherTable kPatterns[kDitherPatternCount] = {
    // 1 "random dots"
    {{{0, 15, 7, 14, 6, 15, 5, 15},
      {13, 4, 9, 2, 12, 7, 8, 2},
      {6, 12, 1, 10, 7, 13, 4, 10},
      {11, 3, 8, 5, 11, 0, 12, 3},
      {5, 15, 0, 14, 2, 9, 1, 14},
      {9, 6, 10, 4, 12, 3, 13, 0},
      {1, 13, 3, 8, 5, 10, 4, 11},
      {14, 2, 9, 6, 11, 1, 8, 7}}},
    // 2 "net dots"
    {{{0, 11, 2, 9, 0, 11, 2, 9},
      {15, 4, 13, 6, 15, 4, 13, 6},
      {3, 8, 1, 10, 3, 8, 1, 10},
      {12, 7, 14, 5, 12, 7, 14, 5},
      {0, 11, 2, 9, 0, 11, 2, 9},
      {15, 4, 13, 6, 15, 4, 13, 6},
      {3, 8, 1, 10, 3, 8, 1, 10},
      {12, 7, 14, 5, 12, 7, 14, 5}}},
    // 3 "net dots(double length)"
    {{{0, 11, 2, 9, 0, 11, 2, 9},
      {0, 11, 2, 9, 0, 11, 2, 9},
      {15, 4, 13, 6, 15, 4, 13, 6},
      {15, 4, 13, 6, 15, 4, 13, 6},
      {3, 8, 1, 10, 3, 8, 1, 10},
      {3, 8, 1, 10, 3, 8, 1, 10},
      {12, 7, 14, 5, 12, 7, 14, 5},
      {12, 7, 14, 5, 12, 7, 14, 5}}},
    // 4 "pattern of brick"
    {{{0, 1, 2, 3, 3, 4, 5, 6},
      {11, 12, 13, 4, 2, 13, 14, 7},
      {10, 15, 14, 5, 1, 12, 15, 8},
      {9, 8, 7, 6, 0, 11, 10, 9},
      {5, 6, 0, 1, 2, 3, 3, 4},
      {14, 7, 11, 12, 13, 4, 2, 13},
      {15, 8, 10, 15, 14, 5, 1, 12},
      {10, 9, 9, 8, 7, 6, 0, 11}}},
    // 5 "pattern of grain"
    {{{9, 10, 7, 0, 5, 8, 9, 7},
      {11, 13, 8, 4, 6, 11, 13, 12},
      {14, 15, 14, 10, 11, 14, 15, 14},
      {12, 13, 11, 11, 12, 12, 13, 11},
      {9, 8, 10, 12, 13, 11, 12, 10},
      {5, 4, 9, 14, 15, 14, 11, 8},
      {4, 0, 6, 11, 13, 12, 10, 7},
      {8, 5, 7, 5, 9, 10, 9, 9}}},
    // 6 "rough net"
    {{{3, 11, 3, 11, 3, 11, 3, 11},
      {15, 7, 15, 7, 15, 7, 15, 7},
      {3, 11, 3, 11, 3, 11, 3, 11},
      {15, 7, 15, 7, 15, 7, 15, 7},
      {3, 11, 3, 11, 3, 11, 3, 11},
      {15, 7, 15, 7, 15, 7, 15, 7},
      {3, 11, 3, 11, 3, 11, 3, 11},
      {15, 7, 15, 7, 15, 7, 15, 7}}},
    // 7 "lite net"
    {{{0, 7, 1, 6, 0, 7, 1, 6},
      {10, 2, 8, 4, 10, 2, 8, 4},
      {2, 5, 0, 6, 2, 5, 0, 6},
      {8, 4, 9, 3, 8, 4, 9, 3},
      {0, 7, 1, 6, 0, 7, 1, 6},
      {10, 2, 8, 4, 10, 2, 8, 4},
      {2, 5, 0, 6, 2, 5, 0, 6},
      {8, 4, 9, 3, 8, 4, 9, 3}}},
    // 8 "half tone": the even rows have two 8s side by side at x = 2 and 3.
    {{{8, 0, 8, 8, 0, 8, 0, 8},
      {0, 8, 0, 0, 8, 0, 8, 0},
      {8, 0, 8, 8, 0, 8, 0, 8},
      {0, 8, 0, 0, 8, 0, 8, 0},
      {8, 0, 8, 8, 0, 8, 0, 8},
      {0, 8, 0, 0, 8, 0, 8, 0},
      {8, 0, 8, 8, 0, 8, 0, 8},
      {0, 8, 0, 0, 8, 0, 8, 0}}},
};

int Offset(int value) { return 2 * value - 16; }

// The offsets of one cell; x and y are reduced to the 8x8 repeat here (x & 7 is x mod 8
// for the non-negative coordinates of a picture).
RgbValue CellOffsets(const DitherTable& t, DitherSynthesis synthesis, int x, int y) {
  const int xs = x & 7;
  const int ys = y & 7;
  // A setting file may hold any number: its low two bits choose.
  switch (static_cast<DitherSynthesis>(static_cast<std::int32_t>(synthesis) & 3)) {
    case DitherSynthesis::kRotate:  // red reads the pattern transposed, blue transposed and
                                    // mirrored
      return {Offset(t[xs][ys]), Offset(t[ys][xs]), Offset(t[7 - xs][ys])};
    case DitherSynthesis::kPileUp: return {Offset(t[ys][xs]), Offset(t[ys][xs]), Offset(t[ys][xs])};
    case DitherSynthesis::kMoveX:
      return {Offset(t[ys][xs]), Offset(t[ys][(xs + 1) & 7]), Offset(t[ys][(xs + 2) & 7])};
    default:  // DitherSynthesis::kMoveY
      return {Offset(t[ys][xs]), Offset(t[(ys + 1) & 7][xs]), Offset(t[(ys + 2) & 7][xs])};
  }
}

}  // namespace

const DitherTable& DitherPatternTable(DitherPattern pattern) {
  return kPatterns[static_cast<int>(pattern) - static_cast<int>(DitherPattern::kRandomDots)];
}

RgbValue DitherOffset(DitherPattern pattern, DitherSynthesis synthesis, int x, int y,
                      ColorValue pixel) {
  RgbValue v{RedOf(pixel), GreenOf(pixel), BlueOf(pixel)};
  const DitherTable* table = OrderedDitherTable(pattern);
  if (table == nullptr) return v;
  const RgbValue o = CellOffsets(*table, synthesis, x, y);
  v.red += o.red;
  v.green += o.green;
  v.blue += o.blue;
  return v;
}

DitherOffsets MakeDitherOffsets(DitherPattern pattern, DitherSynthesis synthesis) {
  DitherOffsets cells{};
  const DitherTable* table = OrderedDitherTable(pattern);
  if (table == nullptr) return cells;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) cells[y * 8 + x] = CellOffsets(*table, synthesis, x, y);
  }
  return cells;
}

}  // namespace quorlin
