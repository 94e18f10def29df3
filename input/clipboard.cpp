/*
 * Turns clipboard picture data into packed bitmaps. A BMP block either has its file header
 * stripped or is taken whole. An ARGB picture is written out as a 40-byte info header followed by
 * 32-bit rows, stored bottom-up.
 */
#include "input/clipboard.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/little_endian.h"

namespace quorlin {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

}  // namespace

PackedBitmap ClipboardBmpBlock(std::span<const std::uint8_t> block) {
  if (block.size() >= 2 && block[0] == 'B' && block[1] == 'M') {
    // A BMP file must hold both the 14-byte file header and a 40-byte info header, 54 bytes in
    // all, before the file header is sliced off.
    if (block.size() < kFileHeaderBytes + kInfoHeaderBytes) return {};
    return PackedBitmap(block.subspan(kFileHeaderBytes));
  }
  if (block.size() < kInfoHeaderBytes) return {};
  return PackedBitmap(block);
}

PackedBitmap PackArgbPicture(int width, int height, std::span<const std::uint32_t> pixels) {
  if (width < 1 || height < 1) return {};
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (pixels.size() < w * h) return {};
  // Every byte is written below: the header's fields not named there are 0.
  PictureBuffer<std::uint8_t> out(kInfoHeaderBytes + w * h * 4);
  std::uint8_t* p = out.data();
  std::fill_n(p, kInfoHeaderBytes, std::uint8_t{0});
  WriteLe32(p + 0, kInfoHeaderBytes);
  WriteLe32(p + 4, static_cast<std::uint32_t>(width));
  WriteLe32(p + 8, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  WriteLe16(p + 12, 1);
  WriteLe16(p + 14, 32);
  WriteLe32(p + 20, static_cast<std::uint32_t>(w * h * 4));
  std::uint8_t* row = p + kInfoHeaderBytes;
  for (std::size_t y = 0; y < h; ++y) {
    // Stored row y comes from source row h - 1 - y. With h = 3, the first stored row is source row
    // 2, the bottom one.
    const std::uint32_t* src = pixels.data() + (h - 1 - y) * w;
    for (std::size_t x = 0; x < w; ++x, row += 4) {
      row[0] = static_cast<std::uint8_t>(src[x]);        // blue
      row[1] = static_cast<std::uint8_t>(src[x] >> 8);   // green
      row[2] = static_cast<std::uint8_t>(src[x] >> 16);  // red
      row[3] = 0;
    }
  }
  return PackedBitmap(std::move(out));
}

}  // namespace quorlin
