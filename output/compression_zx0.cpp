// The ZX0 format, version 2.
//
// Bits are read from the top of a bit byte; when one is used up, the next byte of the stream
// becomes the bit byte. Numbers are in the interlaced Elias gamma code: the value starts at 1;
// a 0 bit is followed by a bit shifted into the value, a 1 bit ends it. Three kinds of block:
//   literals:             0, length, the bytes (the first block, always literals, has no 0);
//   copy from last offset: 0, length (only right after literals; the last offset starts at 1);
//   copy from new offset: 1, offset high part h, one byte, length minus one;
// a copy from a new offset follows either kind of block, literals only follow a copy. The
// new offset is h * 128 - (byte >> 1), with h written with its value bits inverted (1 to 255;
// 256 ends the data); the byte's lowest bit is the first bit of the length's code.
// Version 1 ("classic") differs only in h: its bits are not inverted. We neither write nor
// read it; a version 1 stream read as version 2 goes astray and is refused.
//
// The compressor parses optimally in the way that matters here: for every position it keeps
// the cheapest ways to arrive there with each of several last offsets, so copies from the
// last offset are found, and tries every match length of the nearest offsets.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>

#include "output/compression.h"
#include "output/lz_matches.h"

namespace quorlin {

namespace {

constexpr int kMaxOffset = 32640;
constexpr int kMaxLength = 65535;
constexpr int kArrivals = 32;    // ways kept per position, each with its own last offset
constexpr int kAllLengths = 64;  // longer copies are tried at their full length only
constexpr int kChain = 1024;     // earlier positions looked at for copies
constexpr int kOthers = 32;      // copies kept besides the nearest of each length

int GammaBits(int value) { return 2 * std::bit_width(static_cast<unsigned>(value)) - 1; }
int OffsetBits(int offset) { return GammaBits((offset - 1) / 128 + 1) + 7; }

// One way to arrive at a position: what it cost, the last offset it leaves, whether it ends
// in literals (and how many), and where it came from.
struct Arrival {
  int cost;
  std::uint16_t offset;
  std::uint16_t literals;  // > 0: ends in this many literals; 0: ends in a copy
  int from;                // the position the last block starts at
  int fromSlot;            // the way used to arrive there
};

Arrival Make(int cost, int offset, int literals, int from, int fromSlot) {
  return Arrival{cost, static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(literals),
                 from, fromSlot};
}

class BitWriter {
 public:
  void Bit(bool bit) {
    if (backtrack_) {
      if (bit) out_.back() |= 1;
      backtrack_ = false;
      return;
    }
    if (mask_ == 0) {
      mask_ = 0x80;
      bitByte_ = out_.size();
      out_.push_back(0);
    }
    if (bit) out_[bitByte_] |= mask_;
    mask_ >>= 1;
  }
  void Byte(std::uint8_t byte) { out_.push_back(byte); }
  void Gamma(int value, bool invert = false) {
    int top = 1;
    while (top * 2 <= value) top *= 2;
    for (top >>= 1; top > 0; top >>= 1) {
      Bit(false);
      Bit(((value & top) != 0) != invert);
    }
    Bit(true);
  }
  void Backtrack() { backtrack_ = true; }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t bitByte_ = 0;
  unsigned mask_ = 0;
  bool backtrack_ = false;
};

}  // namespace

std::vector<std::uint8_t> CompressZx0(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  if (n == 0) return {};
  const lz::MatchFinder finder(data, kMaxOffset, kMaxLength, kChain, kOthers);

  const auto arrivals = std::make_unique_for_overwrite<Arrival[]>((n + 1) * kArrivals);
  std::vector<std::uint8_t> count(n + 1, 0);
  auto at = [&](std::size_t position) { return arrivals.get() + position * kArrivals; };
  // Keeps a way to arrive at `position` if it is among the cheapest with its kind.
  std::vector<int> worstCost(n + 1, std::numeric_limits<int>::max());  // once all are used
  auto keep = [&](std::size_t position, const Arrival& a) {
    if (a.cost >= worstCost[position]) return;  // no better than any kept, its kind's too
    Arrival* slots = at(position);
    const int used = count[position];
    for (int s = 0; s < used; ++s)
      if (slots[s].offset == a.offset && (slots[s].literals > 0) == (a.literals > 0)) {
        if (a.cost < slots[s].cost) slots[s] = a;
        return;
      }
    if (used < kArrivals) {
      slots[used] = a;
      count[position] = static_cast<std::uint8_t>(used + 1);
      if (used + 1 < kArrivals) return;
    } else {
      int worst = 0;
      for (int s = 1; s < used; ++s)
        if (slots[s].cost > slots[worst].cost) worst = s;
      slots[worst] = a;
    }
    int worst = slots[0].cost;
    for (int s = 1; s < kArrivals; ++s) worst = std::max(worst, slots[s].cost);
    worstCost[position] = worst;
  };

  // How many bytes at a position repeat those `offset` back. A long repeat is measured once:
  // one position on, it is one shorter.
  struct Known {
    std::size_t position = 0;
    int offset = 0;
    int length = 0;
  };
  std::array<Known, 64> known{};
  auto repeatLength = [&](std::size_t position, int offset) {
    Known& k = known[offset % known.size()];
    if (k.offset == offset && k.position < position &&
        k.length > static_cast<int>(position - k.position))
      return k.length - static_cast<int>(position - k.position);
    const int length = lz::MatchLength(data, position, position - offset, kMaxLength);
    if (length > kAllLengths) k = Known{position, offset, length};
    return length;
  };

  // The start: as after a copy, last offset 1; the first literals carry no block bit.
  keep(0, Make(-1, 1, 0, -1, 0));
  for (std::size_t i = 0; i < n; ++i) {
    const Arrival* here = at(i);
    const int used = count[i];
    int cheapest = 0;
    for (int s = 0; s < used; ++s) {
      const Arrival& a = here[s];
      if (a.cost < here[cheapest].cost) cheapest = s;
      // One literal more.
      if (a.literals > 0) {
        if (a.literals < kMaxLength)
          keep(i + 1, Make(a.cost + 8 + GammaBits(a.literals + 1) - GammaBits(a.literals), a.offset,
                           a.literals + 1, a.from, a.fromSlot));
      } else {
        keep(i + 1, Make(a.cost + 1 + GammaBits(1) + 8, a.offset, 1, static_cast<int>(i), s));
        continue;
      }
      // A copy from the last offset, right after literals.
      if (static_cast<std::size_t>(a.offset) <= i) {
        const int length = repeatLength(i, a.offset);
        for (int l = 1; l <= std::min(length, kAllLengths); ++l)
          keep(i + l, Make(a.cost + 1 + GammaBits(l), a.offset, 0, static_cast<int>(i), s));
        if (length > kAllLengths)
          keep(i + length,
               Make(a.cost + 1 + GammaBits(length), a.offset, 0, static_cast<int>(i), s));
      }
    }
    // Copies from new offsets start best from the cheapest way here, whatever it leaves.
    const int base = here[cheapest].cost;
    for (const lz::Match& m : finder.At(i)) {
      const int offsetCost = base + 1 + OffsetBits(m.offset);
      for (int l = 2; l <= std::min(m.length, kAllLengths); ++l)
        keep(i + l,
             Make(offsetCost + GammaBits(l - 1), m.offset, 0, static_cast<int>(i), cheapest));
      if (m.length > kAllLengths)
        keep(i + m.length, Make(offsetCost + GammaBits(m.length - 1), m.offset, 0,
                                static_cast<int>(i), cheapest));
    }
  }

  // The blocks, from the end back.
  struct Block {
    std::size_t start, length;
    int offset;
    bool literal;
  };
  std::vector<Block> blocks;
  {
    const Arrival* end = at(n);
    int slot = 0;
    for (int s = 1; s < count[n]; ++s)
      if (end[s].cost < end[slot].cost) slot = s;
    std::size_t position = n;
    while (position > 0) {
      const Arrival& a = at(position)[slot];
      blocks.push_back(
          {static_cast<std::size_t>(a.from), position - a.from, a.offset, a.literals > 0});
      position = static_cast<std::size_t>(a.from);
      slot = a.fromSlot;
    }
    std::reverse(blocks.begin(), blocks.end());
  }

  BitWriter w;
  int lastOffset = 1;
  bool afterLiterals = false;
  bool first = true;
  for (const Block& b : blocks) {
    if (b.literal) {
      if (!first) w.Bit(false);
      w.Gamma(static_cast<int>(b.length));
      for (std::size_t k = 0; k < b.length; ++k) w.Byte(data[b.start + k]);
      afterLiterals = true;
    } else if (afterLiterals && b.offset == lastOffset) {
      w.Bit(false);
      w.Gamma(static_cast<int>(b.length));
      afterLiterals = false;
    } else {
      w.Bit(true);
      w.Gamma((b.offset - 1) / 128 + 1, true);
      w.Byte(static_cast<std::uint8_t>((127 - (b.offset - 1) % 128) << 1));
      w.Backtrack();
      w.Gamma(static_cast<int>(b.length) - 1);
      lastOffset = b.offset;
      afterLiterals = false;
    }
    first = false;
  }
  w.Bit(true);
  w.Gamma(256, true);
  return w.Take();
}

std::optional<std::vector<std::uint8_t>> DecompressZx0(std::span<const std::uint8_t> packed,
                                                       std::size_t maxSize) {
  std::vector<std::uint8_t> out;
  std::size_t p = 0;
  unsigned bits = 0;
  int left = 0;
  bool backtrack = false;
  bool ok = true;
  auto byte = [&]() -> std::uint8_t {
    if (p >= packed.size()) {
      ok = false;
      return 0;
    }
    return packed[p++];
  };
  auto bit = [&]() -> bool {
    if (backtrack) {
      backtrack = false;
      return packed[p - 1] & 1;
    }
    if (left == 0) {
      bits = byte();
      left = 8;
    }
    --left;
    return (bits >> left) & 1;
  };
  auto gamma = [&](bool invert) -> long {
    long value = 1;
    while (ok && !bit()) {
      value = value << 1 | (bit() != invert);
      if (value > 0x1FFFF) ok = false;
    }
    return value;
  };
  std::size_t lastOffset = 1;
  auto copy = [&](std::size_t length) {
    if (lastOffset > out.size() || out.size() + length > maxSize) {
      ok = false;
      return;
    }
    for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - lastOffset]);
  };
  enum { kLiterals, kLastOffset, kNewOffset } next = kLiterals;
  while (ok) {
    if (next == kLiterals) {
      const std::size_t length = static_cast<std::size_t>(gamma(false));
      if (!ok || out.size() + length > maxSize) return std::nullopt;
      for (std::size_t k = 0; k < length && ok; ++k) out.push_back(byte());
      next = bit() ? kNewOffset : kLastOffset;
    } else if (next == kLastOffset) {
      copy(static_cast<std::size_t>(gamma(false)));
      next = bit() ? kNewOffset : kLiterals;
    } else {
      const long high = gamma(true);
      if (!ok) break;
      if (high == 256) return out;
      if (high > 256) break;
      lastOffset = static_cast<std::size_t>(high * 128 - (byte() >> 1));
      if (!ok) break;
      backtrack = true;
      copy(static_cast<std::size_t>(gamma(false)) + 1);
      next = bit() ? kNewOffset : kLiterals;
    }
  }
  return std::nullopt;
}

}  // namespace quorlin
