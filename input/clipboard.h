#pragma once
#include <cstdint>
#include <span>

#include "input/source_list.h"

namespace quorlin {

// The packed bitmap of a clipboard "image/bmp" block: a BMP file loses its 14-byte file
// header, a block without one is taken as it is. Empty for a block too short to hold either.
PackedBitmap ClipboardBmpBlock(std::span<const std::uint8_t> block);

// A picture given as width x height words 0xAARRGGBB, rows from the top down, packed as a
// 32-bit bottom-up bitmap of its size with the alpha dropped (an info header and the rows).
// Empty for a size below 1.
PackedBitmap PackArgbPicture(int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace quorlin
