/*
 * Splits a screen's pattern and color tables into distinct 8x8 tiles. A tile is keyed by its 8
 * pattern bytes and 8 color bytes together. The three thirds are scanned place by place: a new
 * tile is appended to patterns and colors, and names records each place's tile index. Without
 * sharing, the index restarts in each third, so the same tile may be stored once per third.
 */
#include "output/data_tiles.h"

#include <algorithm>
#include <map>

namespace quorlin {

namespace {

constexpr std::size_t kColorTable = 0x2000;
constexpr std::size_t kThirdBytes = 0x800;
constexpr int kTileBytes = 8;
using TileKey = std::array<std::uint8_t, 2 * kTileBytes>;

}  // namespace

TileSet CollectTiles(const VramImage& vram, bool shared) {
  TileSet set;
  // `all` is never cleared, so `distinct` counts the different tiles of the whole screen in both
  // modes.
  std::map<TileKey, int> all;  // for the count of the whole screen
  std::map<TileKey, int> index;
  for (int third = 0; third < 3; ++third) {
    if (!shared) index.clear();
    const int first = static_cast<int>(set.patterns.size()) / kTileBytes;
    for (int place = 0; place < 256; ++place) {
      // Place p of third t sits at t*0x800 + p*8 in the pattern table, and 0x2000 bytes further in
      // the color table; third 1, place 3 gives 0x818 and 0x2818.
      const std::size_t at = third * kThirdBytes + static_cast<std::size_t>(place) * kTileBytes;
      TileKey key{};
      std::copy_n(vram.bytes.begin() + static_cast<std::ptrdiff_t>(at), kTileBytes, key.begin());
      std::copy_n(vram.bytes.begin() + static_cast<std::ptrdiff_t>(kColorTable + at), kTileBytes,
                  key.begin() + kTileBytes);
      all.emplace(key, 0);
      auto [it, added] = index.emplace(key, static_cast<int>(index.size()));
      if (added) {
        set.patterns.insert(set.patterns.end(), key.begin(), key.begin() + kTileBytes);
        set.colors.insert(set.colors.end(), key.begin() + kTileBytes, key.end());
      }
      set.names[static_cast<std::size_t>(third * 256 + place)] =
          static_cast<std::uint8_t>(it->second & 0xFF);
    }
    // Without sharing, each third's count is the number of tiles it added. With sharing, all three
    // counts are set to the whole screen's distinct count after the loop.
    set.counts[static_cast<std::size_t>(third)] =
        shared ? 0 : static_cast<int>(set.patterns.size()) / kTileBytes - first;
  }
  set.distinct = static_cast<int>(all.size());
  if (shared) set.counts = {set.distinct, set.distinct, set.distinct};
  return set;
}

}  // namespace quorlin
