#pragma once
#include <cstddef>
#include <cstdint>

namespace quorlin_image {

// The orientation tag (1..8) of an Exif block, the payload of a JPEG APP1 segment that
// begins with "Exif\0\0"; 1 (as stored) when there is none, it is out of range or the block
// is malformed. Reads nothing outside the `size` bytes at `data`.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// Whether the orientation turns the picture by a quarter (width and height swap).
inline bool SwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// For a picture of w x h stored pixels shown with `orientation`, the stored pixel that
// appears at (x, y) of the shown picture (whose size is h x w when SwapsAxes).
inline void StoredPixel(int orientation, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                        std::uint32_t y, std::uint32_t& sx, std::uint32_t& sy) {
  switch (orientation) {
    case 2:
      sx = w - 1 - x;
      sy = y;
      break;  // mirrored left to right
    case 3:
      sx = w - 1 - x;
      sy = h - 1 - y;
      break;  // turned half round
    case 4:
      sx = x;
      sy = h - 1 - y;
      break;  // mirrored top to bottom
    case 5:
      sx = y;
      sy = x;
      break;  // mirrored along the main diagonal
    case 6:
      sx = y;
      sy = h - 1 - x;
      break;  // to be turned a quarter clockwise
    case 7:
      sx = w - 1 - y;
      sy = h - 1 - x;
      break;  // mirrored along the other diagonal
    case 8:
      sx = w - 1 - y;
      sy = x;
      break;  // to be turned a quarter anticlockwise
    default:
      sx = x;
      sy = y;
      break;
  }
}

}  // namespace quorlin_image
