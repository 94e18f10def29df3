#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "plugins/quorlin_plugin.h"

namespace quorlin {

// The most pixels a picture may have, whichever way it comes: a BMP file, a plug-in's blocks
// or the clipboard. 2^28 (16384 x 16384, 256 megapixels counted in binary): a 200-megapixel
// phone photo converts, while the largest picture allowed already takes a gigabyte once
// decoded, and its width x height and every block size stay within 32-bit integers. The
// plug-in interface states the same number, so that plug-ins refuse larger pictures before
// they decode them.
inline constexpr std::uint64_t kMaxPicturePixels = QUORLIN_MAX_PICTURE_PIXELS;

// The size a picture states for itself, kept when it is refused for being too large.
struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Whether a picture of width x height has more than kMaxPicturePixels pixels. A negative
// height (a bitmap stored top-down) counts by its size; a width or height of 0 or less is
// not too large (the readers refuse such pictures for what they are).
bool ExceedsPictureLimit(std::int64_t width, std::int64_t height);

// The size a packed bitmap's info header states when the bitmap is one that DecodeBmp
// takes but for its size, which exceeds the limit; nothing otherwise (a block too short
// for the header, or a header the decoder refuses for what it is, such as a bit count or
// compression it does not read or a height below 1).
std::optional<PictureSize> OversizedBitmap(std::span<const std::uint8_t> packed);

// What quorlin-cli says after "Read error" about a picture refused for its size: the
// reason, the picture's size and the limit, e.g. "Too large: 20000 x 20000 = 400000000
// pixels; the limit is 268435456 pixels (256 megapixels)."
std::string TooLargeText(const PictureSize& size);

}  // namespace quorlin
