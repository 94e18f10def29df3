#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/vram_image.h"

namespace quorlin {

// SCREEN2/4's 768 tiles with identical ones (the same 8 pattern and 8 colour bytes) kept once.
struct TileSet {
  // Each distinct tile's 8 pattern bytes, then the same for its colours, in order of first
  // appearance: the first third's tiles, then the second's and the third's (one run when shared).
  std::vector<std::uint8_t> patterns;
  std::vector<std::uint8_t> colors;
  std::array<std::uint8_t, 768> names{};  // each place's tile, counted within its third's tiles
  std::array<int, 3> counts{};            // distinct tiles per third (shared: all three the same)
  int distinct = 0;                       // distinct tiles of the whole screen
};

// The tiles of a SCREEN2/4 video memory whose name table shows pattern N of its third at
// place N (as the conversion lays them out). With `shared` one set serves all three thirds; it
// holds more than 256 tiles when the screen has more distinct ones, which no name table reaches.
TileSet CollectTiles(const VramImage& vram, bool shared);

}  // namespace quorlin
