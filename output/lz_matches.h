#pragma once
// The matches of the LZ compressors (internal to output/).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorlin::lz {

// One earlier copy of the bytes at a position: `length` bytes match at `offset` back.
struct Match {
  int offset;
  int length;
};

// For every position, the matches worth knowing, nearest first: each longer than the one
// before (so every length up to a match's is found at its offset or a nearer one), and with
// `others` > 0 also up to that many more of two bytes or longer, for parsers to whom a farther
// offset may be worth more later. Lengths are at most `maxLength`, offsets at most `window`,
// at most `chainLimit` earlier positions are looked at. A position inside a very long match
// (a run) gets that match shortened by one instead of a new search.
class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> data, int window, int maxLength, int chainLimit,
              int others = 0);
  std::span<const Match> At(std::size_t position) const {
    return {matches_.data() + start_[position], matches_.data() + start_[position + 1]};
  }

 private:
  std::vector<Match> matches_;
  std::vector<std::size_t> start_;
};

// How many bytes at `a` equal those at `b` (b < a), up to `limit`.
inline int MatchLength(std::span<const std::uint8_t> data, std::size_t a, std::size_t b,
                       int limit) {
  int n = 0;
  const std::size_t end = data.size();
  while (n < limit && a + n < end && data[a + n] == data[b + n]) ++n;
  return n;
}

}  // namespace quorlin::lz
