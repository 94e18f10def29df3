#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "base/work_image.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// A 512x424 24-bit picture, rows from the top down, bytes red, green, blue.
struct RgbPicture {
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 424;
  static constexpr std::size_t kRowBytes = kWidth * 3;
  static constexpr std::size_t kBytes = kRowBytes * kHeight;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kBytes);

  // The three bytes (red, green, blue) of pixel (x, y); x < 512, y < 424.
  std::uint8_t* Pixel(int x, int y) {
    return rgb.data() + static_cast<std::size_t>(y) * kRowBytes + static_cast<std::size_t>(x) * 3;
  }
  const std::uint8_t* Pixel(int x, int y) const {
    return rgb.data() + static_cast<std::size_t>(y) * kRowBytes + static_cast<std::size_t>(x) * 3;
  }
};

// Size of the BMP file SavePreviewBmp writes: 54 header bytes and 424 rows of 1,536 bytes.
constexpr std::size_t kPreviewBmpFileSize = 54 + RgbPicture::kBytes;

// Fills the whole picture with black, then draws the screen held in vram in MSX colours,
// scaled to the full 512-pixel width. Reads screenMode, palette, interlace and line192 of
// the setting; a screenMode outside 0..13 leaves the picture black. Cannot fail.
void RenderScreen(const VramImage& vram, RgbPicture& target, const ConvertSetting& setting);

// What the MSX shows at the screen's own resolution, read back from a picture RenderScreen
// drew: one pixel of the preview per screen pixel, `width` x `height` being the screen size
// of the conversion. Only the lines the preview shows are returned (a 256-line screen shows
// 212 of them), so the result can be lower than `height`.
WorkImage ShownScreen(const RgbPicture& preview, const ConvertSetting& setting, int width,
                      int height);
// How many lines ShownScreen returns for a screen of `height` lines.
int ShownScreenRows(const ConvertSetting& setting, int height);

// Renders the screen as RenderScreen does and writes it to path as a 512x424 24-bit
// bottom-up BMP file of 651,318 bytes. The file is written whole or not at all: false when it
// cannot be created or finished, and then the earlier file of that name stays as it was and
// `failure` (when given) receives "path: reason". With `files`, the finished file takes its
// name when that set publishes its files.
[[nodiscard]] bool SavePreviewBmp(const std::string& path, const VramImage& vram,
                                  const ConvertSetting& setting, std::string* failure = nullptr,
                                  FileSet* files = nullptr);

}  // namespace quorlin
