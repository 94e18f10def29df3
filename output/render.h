#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/convert_setting.h"
#include "engine/vram_image.h"

namespace quorlin {

// A 512x424 24-bit picture, rows from the top down, bytes red, green, blue.
struct RgbPicture {
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 424;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kWidth * kHeight * 3);
};

// Draws the screen in MSX colours into the picture.
void RenderScreen(const VramImage& vram, RgbPicture& target, const ConvertSetting& setting);
// The preview as a 512x424 24-bit BMP file (651,318 bytes); false when it cannot be created.
bool SavePreviewBmp(const std::string& path, const VramImage& vram, const ConvertSetting& setting);

}  // namespace quorlin
