#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/work_image.h"
#include "input/packed_bitmap.h"
#include "input/picture_limit.h"

namespace quorlin {

// Decodes a packed bitmap (40-byte or larger info header, colour table or masks, pixel
// rows bottom-up; no file header) into a top-down picture whose pixels have bits 24-31
// zero. Bit counts 1, 4, 8, 16 (read as 5-6-5), 24 and 32; compression 0 or 3.
// Returns false, leaving `out` untouched, for any other bitmap: a header size under 40,
// a width or height of 0 or less, more than kMaxPicturePixels pixels, a block too short for
// the header, colour table, masks or rows it announces, or no memory for the picture.
// A pixel index beyond the colour table actually stored reads as black.
// Never reads outside `data`. When `why` is not null, a refused bitmap leaves there what
// was refused, in a few words ("RLE8 compression", "top-down rows", "2 bits per pixel").
[[nodiscard]] bool DecodeBmp(std::span<const std::uint8_t> data, WorkImage& out,
                             std::string* why = nullptr);

// The same for a packed bitmap in either of its forms: the result is that of the bitmap's
// bytes in one block.
[[nodiscard]] bool DecodeBmp(const PackedBitmap& bitmap, WorkImage& out,
                             std::string* why = nullptr);
[[nodiscard]] inline bool DecodeBmp(const std::vector<std::uint8_t>& data, WorkImage& out,
                                    std::string* why = nullptr) {
  return DecodeBmp(std::span<const std::uint8_t>(data), out, why);
}

}  // namespace quorlin
