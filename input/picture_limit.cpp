/*
 * Checks picture sizes against kMaxPicturePixels. It does so for plain dimensions and for the info
 * header of a packed bitmap the decoder would otherwise accept. It also builds the message shown
 * when a picture is refused.
 */
#include "input/picture_limit.h"

#include "input/bmp_layout.h"

namespace quorlin {

bool ExceedsPictureLimit(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height == 0) return false;
  // |height| is at most 2^63; the limit of 2^28 caps the width before the product is formed.
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  // The height is negated in unsigned arithmetic, so the most negative int64 gives 2^63 instead of
  // overflowing.
  const std::uint64_t h =
      height < 0 ? 0 - static_cast<std::uint64_t>(height) : static_cast<std::uint64_t>(height);
  // Each side is capped first, so the product of two values of at most 2^28 stays at or below 2^56
  // and cannot wrap.
  if (w > kMaxPicturePixels || h > kMaxPicturePixels) return true;
  return w * h > kMaxPicturePixels;
}

std::optional<PictureSize> OversizedBitmap(std::span<const std::uint8_t> packed) {
  if (packed.size() < kBmpInfoHeaderSize) return std::nullopt;
  const BmpInfoHeader header = ReadBmpInfoHeader(packed.data());
  const std::uint32_t bits = header.bitCount;
  if (header.headerSize < kBmpInfoHeaderSize ||
      (header.compression != 0 && header.compression != 3) ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      header.width <= 0 || header.height <= 0)
    return std::nullopt;
  if (!ExceedsPictureLimit(header.width, header.height)) return std::nullopt;
  return PictureSize{header.width, header.height};
}

std::string TooLargeText(const PictureSize& size) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
  // kMaxPicturePixels >> 20 gives whole megapixels counted in binary: 2^28 >> 20 is 256.
  return "Too large: " + std::to_string(size.width) + " x " + std::to_string(size.height) + " = " +
         std::to_string(pixels) + " pixels; the limit is " + std::to_string(kMaxPicturePixels) +
         " pixels (" + std::to_string(kMaxPicturePixels >> 20) + " megapixels).";
}

}  // namespace quorlin
