/*
 * Finds the orientation by reading the TIFF header that follows the Exif identifier and scanning
 * only the first directory's entries for tag 0x0112. Every read goes through bounds-checked
 * helpers that handle little- or big-endian byte order.
 */
#include "plugins/image/exif_orientation.h"

#include <cstring>

namespace quorlin_image {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}
  bool U16(std::size_t at, std::uint16_t& v) const {
    // Tests at against size first, so size_ - at cannot wrap; with size 10, at 9 leaves 1 byte and
    // fails.
    if (at > size_ || size_ - at < 2) return false;
    const std::uint8_t* p = data_ + at;
    v = static_cast<std::uint16_t>(bigEndian_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    return true;
  }
  bool U32(std::size_t at, std::uint32_t& v) const {
    std::uint16_t a, b;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    // Built from two 16-bit halves, so the same bounds check covers all four bytes.
    v = bigEndian_ ? (std::uint32_t{a} << 16) | b : (std::uint32_t{b} << 16) | a;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
};

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
  static constexpr char kExifId[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
  // The six identifier bytes plus the 8-byte TIFF header must be present before any header field
  // is read.
  if (data == nullptr || size < sizeof kExifId + 8 ||
      std::memcmp(data, kExifId, sizeof kExifId) != 0)
    return 1;
  // The rest is a TIFF structure: byte order, 42, offset of the first directory.
  const std::uint8_t* tiff = data + sizeof kExifId;
  const std::size_t tiffSize = size - sizeof kExifId;
  bool bigEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else {
    return 1;
  }
  const TiffReader reader(tiff, tiffSize, bigEndian);
  std::uint16_t magic, count;
  std::uint32_t directory;
  // The directory offset counts from the TIFF header, not from the Exif identifier.
  if (!reader.U16(2, magic) || magic != 42 || !reader.U32(4, directory) ||
      !reader.U16(directory, count))
    return 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes: tag, type, count, value (a short sits in the first 2 bytes).
    const std::size_t entry = std::size_t{directory} + 2 + std::size_t{i} * 12;
    std::uint16_t tag, type, value;
    std::uint32_t values;
    if (!reader.U16(entry, tag) || !reader.U16(entry + 2, type) || !reader.U32(entry + 4, values) ||
        !reader.U16(entry + 8, value))
      return 1;
    if (tag != kOrientationTag) continue;
    // Only the first matching tag decides; a malformed one gives 1 without looking further.
    if (type != kShortType || values != 1 || value < 1 || value > 8) return 1;
    return value;
  }
  return 1;
}

}  // namespace quorlin_image
