#pragma once
#include <cstdint>

// Multi-byte values as bitmaps and the files around them store them: least significant
// byte first. Taken byte by byte, so that neither the address nor the machine's own byte
// order matters; the compiler merges the bytes into one load or store where it can.

namespace quorlin {

constexpr std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Two's complement, as the sizes of a bitmap header are stored.
constexpr std::int32_t ReadLeI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(ReadLe32(p));
}

constexpr void WriteLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace quorlin
