#pragma once
#include <cstdint>
#include <span>

#include "input/source_list.h"

namespace quorlin {

// The packed bitmap of a clipboard "image/bmp" block: a BMP file loses its 14-byte file
// header, a block without one is taken as it is. Empty for a block too short to hold either.
PackedBitmap ClipboardBlockOfBmp(std::span<const std::uint8_t> block);

// Whether a clipboard picture of that size is over the picture-size limit; such a picture is
// not packed at all (the source list would refuse it anyway).
bool ClipboardPictureTooLarge(int width, int height);

// A clipboard picture given as width x height words 0xAARRGGBB, rows from the top down,
// packed as a 32-bit bitmap with the alpha dropped. Empty for a size below 1.
PackedBitmap ClipboardBlockOfPixels(int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace quorlin
