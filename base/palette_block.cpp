/*
 * Packs 16 palette entries into the 32-byte video-memory block and back, three bits per component;
 * DecodePaletteBlock undoes EncodePaletteBlock for levels 0..7.
 */
#include "base/palette_block.h"

namespace quorlin {

PaletteBlock EncodePaletteBlock(std::span<const PaletteEntry, kPaletteBlockEntries> palette) {
  PaletteBlock block{};
  for (int i = 0; i < kPaletteBlockEntries; ++i) {
    const PaletteEntry& e = palette[i];
    // Red 5, blue 3 and green 7 give the bytes 0x53 and 0x07.
    block[2 * i] = static_cast<std::uint8_t>(((e.red & 7) << 4) | (e.blue & 7));
    block[2 * i + 1] = static_cast<std::uint8_t>(e.green & 7);
  }
  return block;
}

void DecodePaletteBlock(const PaletteBlock& block,
                        std::span<PaletteEntry, kPaletteBlockEntries> palette) {
  for (int i = 0; i < kPaletteBlockEntries; ++i) {
    palette[i].red = (block[2 * i] >> 4) & 7;
    palette[i].blue = block[2 * i] & 7;
    palette[i].green = block[2 * i + 1] & 7;
  }
}

}  // namespace quorlin
