#pragma once
#include <cstddef>
#include <cstdint>

// Where the pieces of a packed bitmap (info header, colour table or masks, pixel rows) lie,
// as both the BMP decoder and the packing of a plug-in's blocks work it out.

namespace quorlin {

// The smallest info header taken; the old 12-byte core header has other field widths.
inline constexpr std::size_t kBmpInfoHeaderSize = 40;

// The fields of the info header that decide the layout.
struct BmpInfoHeader {
  std::uint32_t headerSize;
  std::int32_t width;
  std::int32_t height;  // positive: rows bottom-up
  std::uint32_t bitCount;
  std::uint32_t compression;  // 3: bit fields
  std::uint32_t colorsUsed;
};

// Reads the fields from the first kBmpInfoHeaderSize bytes at `header`.
BmpInfoHeader ReadBmpInfoHeader(const std::uint8_t* header);

// Entries of the colour table behind the header, for bit counts 1, 4 and 8: colorsUsed,
// or every index the pixels can hold when it is 0. Deeper pixels have no table: 0.
std::uint64_t BmpColorTableEntries(std::uint32_t bitCount, std::uint32_t colorsUsed);

// Bytes from the end of the header to the first row: the colour table of 4 bytes an entry,
// or for 16 and 32 bits with bit fields the three 4-byte masks, which follow a 40-byte
// header and lie inside a larger one. The bit count is one of 1, 4, 8, 16, 24 and 32.
std::uint64_t BmpTableBytes(const BmpInfoHeader& header);

// Bytes of one stored row of `width` pixels: the row's bits padded to a whole number of
// 4-byte units. For a width below 2^31 and a bit count up to 32, nothing overflows.
std::uint64_t BmpRowBytes(std::uint32_t bitCount, std::uint64_t width);

}  // namespace quorlin
