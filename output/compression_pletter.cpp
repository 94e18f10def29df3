// The Pletter 0.5 bit stream, as MSX decoders take it (no length prefix).
//
// Bits are read from the top of a bit byte; when one is used up, the next byte of the stream
// becomes the bit byte, wherever the stream then is. The first byte is a bit byte whose top
// three bits give the offset mode m (0-5); then:
//   the first output byte, as it is;
//   then blocks, each told by one bit:
//     0  a literal byte follows;
//     1  a copy: its length minus one in the interlaced gamma code (the value starts at 1;
//        each 1 bit is followed by a bit shifted into the value, a 0 bit ends), then one
//        offset byte c: offsets 1-128 are c + 1 (c < 80h); otherwise e more bits v (top bit
//        first, e = 0 in mode 0, m + 1 in the others) and the offset is
//        v * 128 + (c & 7Fh) + 129: at most 256, 640, 1152, 2176, 4224 or 8320.
//   A length value of 65536 or more ends the data (sixteen 1-bit pairs).
// Each mode trades longer far offsets for one bit more each; the compressor tries all.
#include <algorithm>
#include <array>
#include <limits>

#include "output/compression.h"
#include "output/lz_matches.h"

namespace quorlin {

namespace {

constexpr int kModes = 6;
constexpr int kMaxLength = 65535;
// Mode 0 has no extra offset bits; mode m > 0 has m + 1.
constexpr int ExtraBits(int mode) { return mode == 0 ? 0 : mode + 1; }
constexpr int MaxOffset(int mode) { return 128 + (128 << ExtraBits(mode)); }

int GammaBits(int value) {  // bits of the interlaced gamma code of value >= 1
  int bits = 1;
  while (value > 1) {
    value >>= 1;
    bits += 2;
  }
  return bits;
}

class BitWriter {
 public:
  explicit BitWriter(int mode) : out_{static_cast<std::uint8_t>(mode << 5)}, mask_(0x10) {}
  void Bit(bool bit) {
    if (mask_ == 0) {
      mask_ = 0x80;
      bitByte_ = out_.size();
      out_.push_back(0);
    }
    if (bit) out_[bitByte_] |= mask_;
    mask_ >>= 1;
  }
  void Byte(std::uint8_t byte) { out_.push_back(byte); }
  void Gamma(int value) {
    int top = 1;
    while (top * 2 <= value) top *= 2;
    for (top >>= 1; top > 0; top >>= 1) {
      Bit(true);
      Bit(value & top);
    }
    Bit(false);
  }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
  std::size_t bitByte_ = 0;
  unsigned mask_;
};

struct Step {
  int length = 1;  // 1: a literal
  int offset = 0;
};

}  // namespace

std::vector<std::uint8_t> CompressPletter(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  if (n == 0) return {};
  const lz::MatchFinder finder(data, MaxOffset(kModes - 1), kMaxLength, 4096);
  constexpr int kAllLengths = 96;  // longer matches are tried at their full length only

  std::vector<std::uint8_t> best;
  std::vector<long long> cost(n + 1);
  std::vector<Step> steps(n + 1);
  for (int mode = 0; mode < kModes; ++mode) {
    // Cheapest way to write the bytes from each position to the end.
    cost[n] = 0;
    for (std::size_t i = n - 1; i >= 1; --i) {
      cost[i] = 9 + cost[i + 1];
      steps[i] = Step{};
      int tried = 1;  // lengths up to this are done by nearer offsets
      for (const lz::Match& m : finder.At(i)) {
        if (m.offset > MaxOffset(mode)) break;
        const int offsetBits = m.offset <= 128 ? 8 : 8 + ExtraBits(mode);
        auto consider = [&](int length) {
          const long long c = 1 + GammaBits(length - 1) + offsetBits + cost[i + length];
          if (c < cost[i]) {
            cost[i] = c;
            steps[i] = Step{length, m.offset};
          }
        };
        for (int length = std::max(tried + 1, 2); length <= std::min(m.length, kAllLengths);
             ++length)
          consider(length);
        if (m.length > kAllLengths) consider(m.length);
        tried = m.length;
      }
    }
    BitWriter w(mode);
    w.Byte(data[0]);
    for (std::size_t i = 1; i < n;) {
      const Step s = steps[i];
      if (s.length == 1) {
        w.Bit(false);
        w.Byte(data[i]);
      } else {
        w.Bit(true);
        w.Gamma(s.length - 1);
        if (s.offset <= 128) {
          w.Byte(static_cast<std::uint8_t>(s.offset - 1));
        } else {
          const int v = s.offset - 129;
          w.Byte(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
          for (int bit = ExtraBits(mode) - 1; bit >= 0; --bit) w.Bit((v >> 7 >> bit) & 1);
        }
      }
      i += s.length;
    }
    // The end: a copy whose length overflows sixteen bits.
    w.Bit(true);
    for (int k = 0; k < 33; ++k) w.Bit(true);
    std::vector<std::uint8_t> out = w.Take();
    if (best.empty() || out.size() < best.size()) best = std::move(out);
  }
  return best;
}

std::optional<std::vector<std::uint8_t>> DecompressPletter(std::span<const std::uint8_t> packed,
                                                           std::size_t maxSize) {
  std::vector<std::uint8_t> out;
  std::size_t p = 0;
  unsigned bits = 0;
  int left = 0;
  bool ok = true;
  auto byte = [&]() -> std::uint8_t {
    if (p >= packed.size()) {
      ok = false;
      return 0;
    }
    return packed[p++];
  };
  auto bit = [&]() -> bool {
    if (left == 0) {
      bits = byte();
      left = 8;
    }
    --left;
    return (bits >> left) & 1;
  };
  bits = byte();
  left = 5;
  const int mode = static_cast<int>(bits >> 5);
  if (maxSize == 0) return std::nullopt;
  out.push_back(byte());
  while (ok) {
    if (!bit()) {
      if (out.size() >= maxSize) return std::nullopt;
      out.push_back(byte());
      continue;
    }
    long value = 1;
    while (ok && bit()) {
      value = value << 1 | bit();
      if (value > 0xFFFF) return ok ? std::optional(std::move(out)) : std::nullopt;
    }
    const std::size_t length = static_cast<std::size_t>(value) + 1;
    std::size_t offset = byte();
    if (offset & 0x80) {
      int v = 0;
      for (int k = 0; k < ExtraBits(mode); ++k) v = v << 1 | bit();
      offset = static_cast<std::size_t>(v) * 128 + (offset & 0x7F) + 129;
    } else {
      offset += 1;
    }
    if (!ok || offset > out.size() || out.size() + length > maxSize) return std::nullopt;
    for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - offset]);
  }
  return std::nullopt;
}

}  // namespace quorlin
