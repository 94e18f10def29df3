#pragma once
// The kind of picture a file holds, told by its first bytes. Header only and standing alone
// (it includes nothing of the project): the image plug-in compiles it in as well, so that the
// program and the plug-in tell a file's format the same way.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorlin {

enum class PictureFormat { kUnknown, kPng, kJpeg, kGif, kWebp, kBmp };

// The bytes at a file's start that SniffPictureFormat needs to tell every format.
inline constexpr std::size_t kPictureFormatBytes = 12;

// The format the first `size` bytes at `head` announce: PNG's signature, a JPEG's start of
// image followed by a marker, "GIF87a" or "GIF89a", a RIFF file of form "WEBP", a BMP's "BM".
// Bytes too few for a signature, or any other, are of an unknown format.
inline PictureFormat SniffPictureFormat(const std::uint8_t* head, std::size_t size) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, kPng, 8) == 0) return PictureFormat::kPng;
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
    return PictureFormat::kJpeg;
  if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return PictureFormat::kGif;
  if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
    return PictureFormat::kWebp;
  if (size >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::kBmp;
  return PictureFormat::kUnknown;
}

}  // namespace quorlin
