#pragma once
// The fuzz entries of the plug-in route: the packed bitmap built from a plug-in's two blocks,
// and the image plug-in's decoders. Shared by the libFuzzer targets and the regression test.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "fuzz/core_entries.h"
#include "input/plugin_loader.h"
#include "plugins/quorlin_plugin.h"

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
  QUORLIN_FUZZ_CHECK(std::equal(info.begin(), info.begin() + headerSize, packed->begin()));
  // Whatever was packed in a compression the decoder knows is decoded.
  const std::uint32_t compression = static_cast<std::uint32_t>(Le32(info, 16));
  if (compression == 0 || compression == 3) {
    WorkImage image;
    QUORLIN_FUZZ_CHECK(DecodeBmp(*packed, image));
  }
  return FuzzBmpDecode(*packed);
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

// One picture file decoded by an import plug-in's GetPicture, then packed and decoded as
// the program does.
inline bool FuzzImagePluginWith(Bytes data, QuorlinGetPictureFunction getPicture) {
  const std::string path = Scratch().File("picture");
  if (!WriteFile(path, data)) return true;
  void* info = nullptr;
  void* pixels = nullptr;
  std::int32_t infoSize = -1;
  std::int32_t pixelSize = -1;
  ProgressBroken() = false;
  const std::int32_t result = getPicture(path.c_str(), 0, QUORLIN_PICTURE_FROM_FILE, &info, &infoSize,
                                         &pixels, &pixelSize, CheckProgress, 0);
  struct Blocks {
    void* info;
    void* pixels;
    ~Blocks() {
      std::free(info);
      std::free(pixels);
    }
  } blocks{info, pixels};
  QUORLIN_FUZZ_CHECK(!ProgressBroken());
  if (result != QUORLIN_PICTURE_OK) {
    QUORLIN_FUZZ_CHECK(info == nullptr && pixels == nullptr);
    return true;
  }
  QUORLIN_FUZZ_CHECK(info != nullptr && pixels != nullptr && infoSize >= 40 && pixelSize > 0);
  const std::optional<PackedBitmap> packed =
      PackPluginPicture(Bytes(static_cast<const std::uint8_t*>(info), static_cast<std::size_t>(infoSize)),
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
