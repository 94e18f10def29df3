#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/picture_format.h"

namespace quorlin {

// What the first bytes of a picture file say about it, read without decoding anything:
// which kind of picture it is (base/picture_format.h) and the size it states.
struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  std::int64_t width = 0;  // the picture (an animation's canvas); 0 when not known
  std::int64_t height = 0;
  std::int64_t fileBytes = 0;  // the file's size, when read from a file
  // A JPEG: whether it is progressive, and the samples of its components for each pixel
  // (3 without subsampling, 1.5 for 4:2:0, 1 for grey; 0 when not known).
  bool progressive = false;
  double samplesPerPixel = 0;
  // A JPEG whose frame header lies behind more segments than are looked through: its size is
  // not known, and it must be taken to be as large as a picture may be.
  bool sizeHidden = false;
  // A WebP: the bitstream that is decoded (an animation's first frame), its size (0 when not
  // known) and kind.
  bool animated = false;
  std::int64_t frameWidth = 0;
  std::int64_t frameHeight = 0;
  bool lossless = false;
  bool alpha = false;  // lossy with an alpha plane, or an extended file that says it has alpha
};

// Reads `count` bytes at `offset` into `buffer`; the bytes read (fewer at the end).
using ReadBytesAt =
    std::function<std::size_t(std::uint64_t offset, void* buffer, std::size_t count)>;

// The header of the picture whose bytes `read` gives: PNG's IHDR, the frame header (SOF) of
// a JPEG (its segments skipped by their lengths, not read), a GIF's logical screen, a WebP's
// canvas (VP8X) and the first of its bitstreams (VP8, VP8L, or the first frame's), a BMP's
// information header. Anything else, or a header cut short, is of an unknown format or size.
PictureHeader ReadPictureHeader(const ReadBytesAt& read);

// The same for a file, opened without blocking; a path that names no regular file, or that
// cannot be read, gives an unknown picture.
PictureHeader ReadPictureFileHeader(const std::string& path);

}  // namespace quorlin
