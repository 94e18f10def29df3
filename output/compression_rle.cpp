// Our run-length format, made for the fastest Z80 decoder. Each block starts with one byte:
//   00h          the end of the data;
//   01h-7Fh = n  n literal bytes follow, copied as they are;
//   80h-FFh = n  one byte follows, written n - 7Eh times (2 to 129).
#include <algorithm>

#include "output/compression.h"

namespace quorlin {

namespace {
constexpr std::size_t kMaxLiterals = 0x7F;
constexpr std::size_t kMaxRun = 0xFF - 0x7E;  // 129
}  // namespace

std::vector<std::uint8_t> CompressRle(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + data.size() / kMaxLiterals + 2);
  std::size_t literalStart = 0;  // the literals not yet written are [literalStart, i)
  auto flushLiterals = [&](std::size_t end) {
    while (literalStart < end) {
      const std::size_t count = std::min(kMaxLiterals, end - literalStart);
      out.push_back(static_cast<std::uint8_t>(count));
      out.insert(out.end(), data.begin() + literalStart, data.begin() + literalStart + count);
      literalStart += count;
    }
  };
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < kMaxRun && data[i + run] == data[i]) ++run;
    // Two equal bytes among literals cost two bytes either way; a run is worth it from three,
    // or from two where no literals are pending.
    if (run >= 3 || (run == 2 && literalStart == i)) {
      flushLiterals(i);
      out.push_back(static_cast<std::uint8_t>(run + 0x7E));
      out.push_back(data[i]);
      i += run;
      literalStart = i;
    } else {
      i += run;
    }
  }
  flushLiterals(data.size());
  out.push_back(0x00);
  return out;
}

std::optional<std::vector<std::uint8_t>> DecompressRle(std::span<const std::uint8_t> packed,
                                                       std::size_t maxSize) {
  std::vector<std::uint8_t> out;
  std::size_t p = 0;
  while (p < packed.size()) {
    const std::uint8_t code = packed[p++];
    if (code == 0x00) return out;
    if (code < 0x80) {
      if (packed.size() - p < code || out.size() + code > maxSize) return std::nullopt;
      out.insert(out.end(), packed.begin() + p, packed.begin() + p + code);
      p += code;
    } else {
      const std::size_t count = code - 0x7E;
      if (p >= packed.size() || out.size() + count > maxSize) return std::nullopt;
      out.insert(out.end(), count, packed[p++]);
    }
  }
  return std::nullopt;  // no end mark
}

}  // namespace quorlin
