#pragma once
#include <array>

#include "base/color.h"

namespace quorlin {

// One ColorValue per palette index (16, 4 for SCREEN6, 256 for SCREEN8) and the
// colour count the palette stage reports (16, 4, 256, or 0 for the YJK modes).
struct PaletteList {
  std::array<ColorValue, 256> colors{};
  int count = 0;
};

// One 50%:50% net-tile candidate: the mix colour and the two entries it alternates.
// a == b is the plain colour of that entry.
struct TilePair {
  ColorValue color;
  std::int32_t a;
  std::int32_t b;
};
constexpr int kMaxTilePairs = 136;
using TilePairTable = std::array<TilePair, kMaxTilePairs>;

}  // namespace quorlin
