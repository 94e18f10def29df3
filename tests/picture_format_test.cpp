// The format a picture file's first bytes announce, as the program and the image plug-in tell it.
#include "base/picture_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quorlin {
namespace {

// Each case gives the first bytes of a file and the format expected: whole signatures, signatures
// cut one byte short, signatures with one byte changed, and empty input. Strings holding zero
// bytes are built with an explicit length, since a plain literal would stop at the first zero.
TEST(PictureFormat, TellsEachFormatByItsSignatureAndNeedsTheWholeSignature) {
  struct Case {
    std::string head;
    PictureFormat format;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), PictureFormat::kPng},
      {std::string("\x89PNG\r\n\x1A", 7), PictureFormat::kUnknown},  // cut short
      {"\x89PNG\r\n\x1B\n", PictureFormat::kUnknown},
      {"\xFF\xD8\xFF\xE0", PictureFormat::kJpeg},
      {"\xFF\xD8\xFF", PictureFormat::kJpeg},
      {"\xFF\xD8", PictureFormat::kUnknown},
      {std::string("\xFF\xD8\0", 3), PictureFormat::kUnknown},
      {"GIF87a", PictureFormat::kGif},
      {"GIF89a\x01\x02", PictureFormat::kGif},
      {"GIF88a", PictureFormat::kUnknown},
      {"GIF8", PictureFormat::kUnknown},
      {"RIFF\x10\x20\x30\x40WEBPVP8 ", PictureFormat::kWebp},
      {"RIFF\x10\x20\x30\x40WEBP", PictureFormat::kWebp},
      {"RIFF\x10\x20\x30\x40WAVE", PictureFormat::kUnknown},
      {"RIFF\x10\x20\x30\x40WEB", PictureFormat::kUnknown},
      {"BM", PictureFormat::kBmp},
      {"BA", PictureFormat::kUnknown},
      {"B", PictureFormat::kUnknown},
      {"", PictureFormat::kUnknown},
      {std::string("\xFE\0\0\xFF\x69\0\0", 7), PictureFormat::kUnknown},  // an MSX screen file
  };
  for (const Case& c : cases) {
    // The length passed is the string's own size, so the cut-short cases really end early.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.head.data());
    EXPECT_EQ(SniffPictureFormat(bytes, c.head.size()), c.format) << c.head;
  }
}

}  // namespace
}  // namespace quorlin
