#pragma once
// Helpers shared by the fuzz targets and by the regression test that replays their findings.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/color.h"
#include "tests/scratch_folder.h"

namespace quorlin::fuzz {

using Bytes = std::span<const std::uint8_t>;

// An invariant an entry checks: prints where it broke and makes the entry report failure.
#define QUORLIN_FUZZ_CHECK(cond)                                                        \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      return false;                                                                     \
    }                                                                                   \
  } while (0)

using testing::ScratchFolder;

// The folder of this process; made on first use.
inline const ScratchFolder& Scratch() {
  static const ScratchFolder folder(ScratchFolder::Where::kMemoryWhereThereIsOne, "quorlin-fuzz");
  return folder;
}

inline bool WriteFile(const std::string& path, Bytes bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts one input into two parts: the first two bytes (little-endian) give the length of the
// first part, cut to what is there; the rest is the second part.
struct TwoParts {
  Bytes first;
  Bytes second;
};
inline TwoParts SplitInput(Bytes data) {
  if (data.size() < 2) return {data.subspan(0, 0), data.subspan(data.size())};
  const std::size_t wanted = data[0] | (std::size_t{data[1]} << 8);
  const Bytes rest = data.subspan(2);
  const std::size_t n = wanted < rest.size() ? wanted : rest.size();
  return {rest.subspan(0, n), rest.subspan(n)};
}

inline void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP file of w x h pixels, 24 bits, 40-byte header; pixel (x, y) counted from the top.
template <typename Pixel>
std::vector<std::uint8_t> SmallBmpFile(int w, int h, Pixel pixel) {
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> b(54 + stride * static_cast<std::size_t>(h));
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutLe32(b, 10, 54);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, static_cast<std::uint32_t>(w));
  PutLe32(b, 22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const ColorValue c = pixel(x, y);
      std::uint8_t* p =
          &b[54 + stride * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x)];
      p[0] = static_cast<std::uint8_t>(BlueOf(c));
      p[1] = static_cast<std::uint8_t>(GreenOf(c));
      p[2] = static_cast<std::uint8_t>(RedOf(c));
    }
  return b;
}

}  // namespace quorlin::fuzz
