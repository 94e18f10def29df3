#pragma once
// The fuzz entries of the plug-in route: the packed bitmap built from a plug-in's two blocks,
// and the image plug-in's decoders. Shared by the libFuzzer targets and the regression test.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "fuzz/core_entries.h"
#include "input/plugin_loader.h"
#include "plugins/quorlin_plugin.h"
#ifdef QUORLIN_FUZZ_MSX_PLUGIN_LINKED
#include <algorithm>
#include <iterator>
#include <string>

#include "plugins/msx/msx_screen.h"
#endif

namespace quorlin::fuzz {

// PackPluginPicture on an information block and a pixel block (the input's two parts), then
// the decoder on what it built.
inline bool FuzzPluginPack(Bytes data) {
  const TwoParts parts = SplitInput(data);
  const Bytes info = parts.first;
  const std::optional<PackedBitmap> packed = PackPluginPicture(info, parts.second);
  if (!packed) return true;
  QUORLIN_FUZZ_CHECK(info.size() >= 40 && packed->size() >= 40);
  const std::uint32_t headerSize = static_cast<std::uint32_t>(Le32(info, 0));
  QUORLIN_FUZZ_CHECK(headerSize >= 40 && headerSize <= packed->size());
  QUORLIN_FUZZ_CHECK(std::equal(info.begin(), info.begin() + headerSize, packed->Head().begin()));
  // Whatever was packed in a compression the decoder knows is decoded.
  const std::uint32_t compression = static_cast<std::uint32_t>(Le32(info, 16));
  if (compression == 0 || compression == 3) {
    WorkImage image;
    QUORLIN_FUZZ_CHECK(DecodeBmp(*packed, image));
  }
  // The same picture with its rows left in a malloc block of their own, as a plug-in's
  // picture is kept, holds the same bytes and decodes to the same picture.
  void* rows = std::malloc(parts.second.empty() ? 1 : parts.second.size());
  if (rows == nullptr) return true;
  std::copy(parts.second.begin(), parts.second.end(), static_cast<std::uint8_t*>(rows));
  const std::optional<PackedBitmap> adopted =
      AdoptPluginPicture(info, PackedBitmap::MallocBlock(rows), parts.second.size());
  QUORLIN_FUZZ_CHECK(adopted.has_value() && *adopted == *packed);
  WorkImage fromOne, fromTwo;
  const bool one = DecodeBmp(*packed, fromOne);
  QUORLIN_FUZZ_CHECK(DecodeBmp(*adopted, fromTwo) == one);
  QUORLIN_FUZZ_CHECK(!one || (fromOne.width == fromTwo.width && fromOne.height == fromTwo.height &&
                              fromOne.pixels == fromTwo.pixels));
  return FuzzBmpDecode(packed->Bytes());
}

// What the program's progress callback is told must lie within the header's promise.
inline bool& ProgressBroken() {
  static bool broken = false;
  return broken;
}
inline std::int32_t CheckProgress(std::int32_t done, std::int32_t total, std::int32_t) {
  if (!(total > 0 && done >= 0 && done <= total)) ProgressBroken() = true;
  return QUORLIN_PROGRESS_CONTINUE;
}

// The most pixels the image plug-in under test takes: the fuzz build lowers its limit.
#ifdef QUORLIN_IMAGE_MAX_PIXELS
inline constexpr std::uint64_t kImagePluginMaxPixels = QUORLIN_IMAGE_MAX_PIXELS;
#else
inline constexpr std::uint64_t kImagePluginMaxPixels = QUORLIN_MAX_PICTURE_PIXELS;
#endif

inline std::uint32_t Be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The size a picture file states for itself where the format says it in a fixed place: a
// PNG's header, or a GIF's logical screen when that has an area (the canvas the first frame
// is cut to). Nothing for other files.
inline std::optional<PictureSize> StatedSize(Bytes data) {
  static constexpr std::uint8_t kPng[12] = {0x89, 'P',  'N', 'G', '\r', '\n',
                                            0x1A, '\n', 0,   0,   0,    13};
  if (data.size() >= 24 && std::equal(kPng, kPng + 12, data.begin()) &&
      std::equal(data.begin() + 12, data.begin() + 16, "IHDR"))
    return PictureSize{Be32(data, 16), Be32(data, 20)};
  if (data.size() >= 10 && (std::equal(data.begin(), data.begin() + 6, "GIF87a") ||
                            std::equal(data.begin(), data.begin() + 6, "GIF89a"))) {
    const std::int64_t w = data[6] | (data[7] << 8);
    const std::int64_t h = data[8] | (data[9] << 8);
    if (w > 0 && h > 0) return PictureSize{w, h};
  }
  return std::nullopt;
}

// One picture file decoded by an import plug-in's GetPicture, then packed and decoded as
// the program does. A delivered picture, and the size stated by a refusal as too large, are
// the size the file states where that is known (see StatedSize).
inline bool FuzzImagePluginWith(Bytes data, QuorlinGetPictureFunction getPicture) {
  const std::string path = Scratch().File("picture");
  if (!WriteFile(path, data)) return true;
  void* info = nullptr;
  void* pixels = nullptr;
  std::int32_t infoSize = -1;
  std::int32_t pixelSize = -1;
  ProgressBroken() = false;
  const std::int32_t result = getPicture(path.c_str(), 0, QUORLIN_PICTURE_FROM_FILE, &info,
                                         &infoSize, &pixels, &pixelSize, CheckProgress, 0);
  struct Blocks {
    void* info;
    void* pixels;
    ~Blocks() {
      std::free(info);
      std::free(pixels);
    }
  } blocks{info, pixels};
  QUORLIN_FUZZ_CHECK(!ProgressBroken());
  const std::optional<PictureSize> stated = StatedSize(data);
  if (result != QUORLIN_PICTURE_OK) {
    QUORLIN_FUZZ_CHECK(pixels == nullptr);
    if (info == nullptr) return true;
    // Only a refusal as too large leaves a block: a header with a size over the limit.
    QUORLIN_FUZZ_CHECK(result == QUORLIN_PICTURE_TOO_LARGE && infoSize >= 40);
    const Bytes header(static_cast<const std::uint8_t*>(info), 40);
    const std::int64_t w = Le32(header, 4), h = Le32(header, 8);
    QUORLIN_FUZZ_CHECK(w > 0 && h > 0 &&
                       static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) >
                           kImagePluginMaxPixels);
    QUORLIN_FUZZ_CHECK(!stated || (stated->width == w && stated->height == h));
    return true;
  }
  QUORLIN_FUZZ_CHECK(info != nullptr && pixels != nullptr && infoSize >= 40 && pixelSize > 0);
  const Bytes header(static_cast<const std::uint8_t*>(info), 40);
  QUORLIN_FUZZ_CHECK(!stated ||
                     (stated->width == Le32(header, 4) && stated->height == Le32(header, 8)));
  const std::optional<PackedBitmap> packed = PackPluginPicture(
      Bytes(static_cast<const std::uint8_t*>(info), static_cast<std::size_t>(infoSize)),
      Bytes(static_cast<const std::uint8_t*>(pixels), static_cast<std::size_t>(pixelSize)));
  QUORLIN_FUZZ_CHECK(packed.has_value());
  WorkImage image;
  QUORLIN_FUZZ_CHECK(DecodeBmp(*packed, image));
  return true;
}

#ifdef QUORLIN_FUZZ_IMAGE_PLUGIN_LINKED
// The fuzz target links the plug-in's code and calls it directly.
inline bool FuzzImagePlugin(Bytes data) { return FuzzImagePluginWith(data, &GetPicture); }
#endif

}  // namespace quorlin::fuzz

#ifdef QUORLIN_FUZZ_MSX_PLUGIN_LINKED
namespace quorlin::fuzz {

// The names an MSX screen input is read under: every kind of screen file and a few that are none.
inline constexpr const char* kMsxNames[] = {
    "x.SC2", "x.SC3", "x.SC4", "x.SC5", "x.SC6", "x.SC7", "x.SC8", "x.SCA", "x.SCB", "x.SCC",
    "x.SR2", "x.SR3", "x.SR5", "x.SR6", "x.SR7", "x.SR8", "x.SRA", "x.SRC", "x.S51", "x.S50",
    "x.s61", "x.S70", "x.S81", "x.SA0", "x.SC1", "x.SC0", "x.S20", "x.bmp", "x.SC9", "noextension"};

// The MSX screen plug-in's decoder. Byte 0 picks the name, byte 1 whether the partner field
// (bit 0) and the .PL? file (bit 1) exist; the rest is the screen file and the other file
// (two-byte length of the first, as SplitInput takes it), which serves as the partner and,
// with its first 256 bytes, as the palette file.
inline bool FuzzMsxPlugin(Bytes data) {
  if (data.size() < 2) return true;
  const std::string name = kMsxNames[data[0] % std::size(kMsxNames)];
  const unsigned flags = data[1];
  const TwoParts parts = SplitInput(data.subspan(2));
  // The names of the partner and the palette file of a screen file are screen and palette
  // names of the same picture.
  const std::optional<quorlin_msx::ScreenName> parsed = quorlin_msx::ParseScreenName(name);
  QUORLIN_FUZZ_CHECK(parsed.has_value() == !quorlin_msx::PaletteFileName(name).empty());
  if (!parsed) return true;
  const std::string partner = quorlin_msx::PartnerFieldName(name);
  QUORLIN_FUZZ_CHECK(partner.empty() == (parsed->field < 0));
  if (!partner.empty()) QUORLIN_FUZZ_CHECK(quorlin_msx::PartnerFieldName(partner) == name);

  quorlin_msx::ScreenFiles files{parts.first, std::nullopt, std::nullopt};
  if (flags & 1) files.partner = parts.second;
  if (flags & 2)
    files.palette = parts.second.subspan(0, std::min<std::size_t>(parts.second.size(), 256));
  quorlin_msx::Picture picture;
  const quorlin_msx::DecodeResult result = quorlin_msx::DecodeScreen(*parsed, files, picture);
  if (result.refusal != quorlin_msx::Refusal::kNone) {
    QUORLIN_FUZZ_CHECK(!result.reason.empty());
    return true;
  }
  // A picture the MSX shows: 256 or 512 wide, up to 256 lines, twice that for a pair.
  QUORLIN_FUZZ_CHECK(picture.width == 256 || picture.width == 512);
  QUORLIN_FUZZ_CHECK(picture.height >= 1 && picture.height <= (parsed->field >= 0 ? 512 : 256));
  QUORLIN_FUZZ_CHECK(parsed->field < 0 || picture.height % 2 == 0);
  QUORLIN_FUZZ_CHECK(picture.rgb.size() ==
                     static_cast<std::size_t>(picture.width) * picture.height * 3);
  QUORLIN_FUZZ_CHECK(parts.first.size() >= 7 && parts.first[0] == 0xFE);
  return true;
}

}  // namespace quorlin::fuzz
#endif
