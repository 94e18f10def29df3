#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/color.h"

namespace quorlin::testing {

inline void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up packed bitmap (40-byte header, no file header); pixel(x, y) with y from the
// top.
inline std::vector<std::uint8_t> PackedBmp24(int w, int h,
                                             const std::function<ColorValue(int, int)>& pixel) {
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> b(40 + stride * h);
  PutLe32(b, 0, 40);
  PutLe32(b, 4, static_cast<std::uint32_t>(w));
  PutLe32(b, 8, static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const ColorValue c = pixel(x, y);
      std::uint8_t* p = &b[40 + stride * (h - 1 - y) + 3 * x];
      p[0] = static_cast<std::uint8_t>(BlueOf(c));
      p[1] = static_cast<std::uint8_t>(GreenOf(c));
      p[2] = static_cast<std::uint8_t>(RedOf(c));
    }
  return b;
}

// The same as a BMP file: the 14-byte file header in front.
inline std::vector<std::uint8_t> BmpFile24(int w, int h,
                                           const std::function<ColorValue(int, int)>& pixel) {
  const std::vector<std::uint8_t> packed = PackedBmp24(w, h, pixel);
  // Sized whole first: growing a 14-byte vector by insert trips a false array-bounds warning
  // of GCC 12.
  std::vector<std::uint8_t> file(14 + packed.size());
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, static_cast<std::uint32_t>(14 + packed.size()));
  PutLe32(file, 10, 54);
  std::copy(packed.begin(), packed.end(), file.begin() + 14);
  return file;
}

}  // namespace quorlin::testing
