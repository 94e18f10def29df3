/*
 * Thin forwarding layer: each clipboard picture function passes its arguments unchanged to the
 * input layer's BMP unpacking, picture-limit check or ARGB packing, and returns that result.
 */
#include "app/clipboard_picture.h"

#include "input/clipboard.h"
#include "input/picture_limit.h"

namespace quorlin {

PackedBitmap ClipboardBlockOfBmp(std::span<const std::uint8_t> block) {
  return ClipboardBmpBlock(block);
}

bool ClipboardPictureTooLarge(int width, int height) { return ExceedsPictureLimit(width, height); }

PackedBitmap ClipboardBlockOfPixels(int width, int height, std::span<const std::uint32_t> pixels) {
  return PackArgbPicture(width, height, pixels);
}

}  // namespace quorlin
