/*
 * Reads the info-header fields that decide a packed bitmap's layout and, from them, works out the
 * bytes of its colour table or masks and of each padded row.
 */
#include "input/bmp_layout.h"

#include "base/little_endian.h"

namespace quorlin {

BmpInfoHeader ReadBmpInfoHeader(const std::uint8_t* header) {
  BmpInfoHeader h;
  h.headerSize = ReadLe32(header);
  h.width = ReadLeI32(header + 4);
  h.height = ReadLeI32(header + 8);
  h.bitCount = ReadLe16(header + 14);
  h.compression = ReadLe32(header + 16);
  h.colorsUsed = ReadLe32(header + 32);
  return h;
}

std::uint64_t BmpColorTableEntries(std::uint32_t bitCount, std::uint32_t colorsUsed) {
  if (bitCount > 8) return 0;
  return colorsUsed != 0 ? colorsUsed : (std::uint64_t{1} << bitCount);
}

std::uint64_t BmpTableBytes(const BmpInfoHeader& header) {
  switch (header.bitCount) {
    case 16:
    case 32: return header.compression == 3 && header.headerSize == kBmpInfoHeaderSize ? 12 : 0;
    default: return 4 * BmpColorTableEntries(header.bitCount, header.colorsUsed);
  }
}

std::uint64_t BmpRowBytes(std::uint32_t bitCount, std::uint64_t width) {
  // For 24 bits and width 5: 120 bits plus 31 is 151, divided by 32 gives 4 units of 4 bytes, so
  // each row takes 16 bytes.
  return (bitCount * width + 31) / 32 * 4;
}

}  // namespace quorlin
