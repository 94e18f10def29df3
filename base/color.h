#pragma once
#include <cstdint>

namespace quorlin {

// A 32-bit colour word: red in bits 0-7, green 8-15, blue 16-23, bits 24-31 zero.
using ColorValue = std::uint32_t;

constexpr ColorValue MakeColor(int r, int g, int b) {
  return static_cast<ColorValue>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorValue c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorValue c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorValue c) { return static_cast<int>((c >> 16) & 0xFF); }

// One MSX palette colour, 3-bit levels, stored green, red, blue.
struct PaletteEntry {
  std::int32_t green;
  std::int32_t red;
  std::int32_t blue;
};
static_assert(sizeof(PaletteEntry) == 12);

// The eight MSX levels as 8-bit values and back.
constexpr int kLevelBytes[8] = {0, 36, 73, 109, 146, 182, 219, 255};
// SCREEN8 blue has four levels.
constexpr int kBlue2Bytes[4] = {0, 73, 146, 255};

constexpr int LevelToByte(int level) { return kLevelBytes[level & 7]; }
constexpr int ByteToLevel(int c) { return ((c + 18) * 7) / 255; }

// The colour of a SCREEN8 pixel byte: green in bits 5-7, red in bits 2-4, blue in bits 0-1.
constexpr ColorValue Screen8ByteColor(int byte) {
  return MakeColor(LevelToByte((byte >> 2) & 7), LevelToByte((byte >> 5) & 7),
                   kBlue2Bytes[byte & 3]);
}

// The mask that clears the low `sourceBits` bits of each of the red, green and blue
// bytes and keeps bits 24-31: 0 gives 0xFFFFFFFF, 1 gives 0xFFFEFEFE, 4 gives 0xFFF0F0F0.
// Values below 0 keep everything, values of 8 and more clear every colour bit.
constexpr ColorValue SourceBitsMask(int sourceBits) {
  const int bits = sourceBits < 0 ? 0 : (sourceBits > 8 ? 8 : sourceBits);
  const std::uint32_t keep = (0xFFu << bits) & 0xFFu;
  return 0xFF000000u | keep | (keep << 8) | (keep << 16);
}

}  // namespace quorlin
