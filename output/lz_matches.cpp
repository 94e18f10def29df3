/*
 * Finds earlier copies of each position's bytes by walking a chain of earlier positions that start
 * with the same two bytes, nearest first. All positions' matches sit in one flat array, and start_
 * marks where each position's run begins.
 */
#include "output/lz_matches.h"

#include <algorithm>

namespace quorlin::lz {

MatchFinder::MatchFinder(std::span<const std::uint8_t> data, int window, int maxLength,
                         int chainLimit, int others) {
  const std::size_t n = data.size();
  // One extra entry closes the last position's range, so At(i) can always read start_[i + 1].
  start_.assign(n + 1, 0);
  matches_.reserve(n * (others > 0 ? 8 : 2));
  // Chains of earlier positions with the same two bytes, newest first.
  std::vector<int> head(65536, -1);
  std::vector<int> previous(n, -1);
  constexpr int kLongMatch = 256;  // past this, the next position reuses the match
  Match carried{0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    start_[i] = matches_.size();
    const int limit = static_cast<int>(std::min<std::size_t>(maxLength, n - i));
    // Inside a long run, the previous match still holds one byte shorter at the same offset: 300
    // bytes at i gives 299 at i + 1.
    if (carried.length > kLongMatch) {
      carried.length = std::min(carried.length - 1, limit);
      matches_.push_back(carried);
    } else if (i + 1 < n) {
      const int key = data[i] << 8 | data[i + 1];
      int best = 1;
      int steps = 0;
      int extra = 0;
      for (int p = head[key]; p >= 0 && steps < chainLimit; p = previous[p], ++steps) {
        const int offset = static_cast<int>(i) - p;
        if (offset > window) break;
        // A mismatch at index best means this copy cannot be longer than the best one.
        if (data[p + best] != data[i + best] && extra >= others) continue;  // cannot beat it
        const int length = MatchLength(data, i, p, limit);
        if (length > best) {
          best = length;
          matches_.push_back({offset, length});
          if (length >= limit) break;
        } else if (extra < others && length >= 2) {
          ++extra;
          matches_.push_back({offset, length});
        }
      }
      carried = Match{0, 0};
      if (best > kLongMatch)
        for (std::size_t k = start_[i]; k < matches_.size(); ++k)
          if (matches_[k].length == best) carried = matches_[k];
    }
    // Added only after the search, so a position never finds itself at offset 0.
    if (i + 1 < n) {
      const int key = data[i] << 8 | data[i + 1];
      previous[i] = head[key];
      head[key] = static_cast<int>(i);
    }
  }
  start_[n] = matches_.size();
}

}  // namespace quorlin::lz
