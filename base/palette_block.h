#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/color.h"

namespace quorlin {

// The 32-byte palette block of MSX video memory, as BSAVE pictures and .PL? files hold it:
// per entry 0..15 the byte (red << 4) | blue, then the byte green.
constexpr std::size_t kPaletteBlockSize = 32;
constexpr int kPaletteBlockEntries = 16;
using PaletteBlock = std::array<std::uint8_t, kPaletteBlockSize>;

// Each component is taken AND 7: a setting file may carry levels above 7.
PaletteBlock EncodePaletteBlock(std::span<const PaletteEntry, kPaletteBlockEntries> palette);

// Sets all 16 entries from the block; bits outside the three of each component are ignored.
void DecodePaletteBlock(const PaletteBlock& block,
                        std::span<PaletteEntry, kPaletteBlockEntries> palette);

}  // namespace quorlin
