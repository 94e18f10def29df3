#pragma once
#include <cstddef>
#include <cstdint>

#include "plugins/image/picture_output.h"

namespace quorlin_image {

// Takes the decoded pixels of `out` (blue, green, red) from the colours of the ICC profile
// the picture carries into sRGB, which is how the program reads every picture, with Little
// CMS (perceptual intent, which is the colorimetric one for the matrix profiles of Adobe
// RGB and Display P3). A picture without a profile is not touched. A profile that cannot be
// used on RGB pixels (it cannot be parsed, or describes RGB but cannot be turned into a
// transform) leaves the pixels as stored and is noted on `out`, for the program to warn
// about; a valid profile of another colour space (grey, CMYK) leaves them as they are.
void ConvertProfileToSrgb(OutputBitmap& out, const std::uint8_t* profile, std::size_t size);

}  // namespace quorlin_image
