#pragma once
#include <cstddef>
#include <cstdint>

#include "plugins/quorlin_plugin.h"

namespace quorlin_image {

// Pictures of more pixels than this are refused: 2^28 pixels already make a 768 MiB
// 24-bit bitmap, and the program refuses anything larger as well.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Reports progress to the program's callback as a percentage (done x 100 / total with
// total 100, which keeps the program's 32-bit arithmetic exact), only when it changes.
class ProgressReporter {
 public:
  ProgressReporter(QuorlinProgressCallback callback, std::int32_t data)
      : callback_(callback), data_(data) {}
  // False when the program asked to stop.
  [[nodiscard]] bool Report(std::uint64_t done, std::uint64_t total);

 private:
  QuorlinProgressCallback callback_;
  std::int32_t data_;
  int lastPercent_ = -1;
};

// The decoded picture: 24 bits per pixel, rows bottom-up, each padded to 4 bytes, held in
// a malloc block that Deliver hands to the program.
class OutputBitmap {
 public:
  OutputBitmap() = default;
  ~OutputBitmap();
  OutputBitmap(const OutputBitmap&) = delete;
  OutputBitmap& operator=(const OutputBitmap&) = delete;

  // QUORLIN_PICTURE_OK, QUORLIN_PICTURE_TOO_LARGE (no pixels, or more than kMaxPixels)
  // or QUORLIN_PICTURE_NO_MEMORY. The pixels start black.
  int Allocate(std::uint64_t width, std::uint64_t height);
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Row y counted from the top: Width() pixels of blue, green, red.
  std::uint8_t* RowFromTop(std::int32_t y) {
    return pixels_ + static_cast<std::size_t>(height_ - 1 - y) * rowBytes_;
  }
  // Builds the information block and hands both blocks to the program.
  int Deliver(void** info, std::int32_t* infoSize, void** pixels, std::int32_t* pixelSize);

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t rowBytes_ = 0;
  std::uint8_t* pixels_ = nullptr;
  std::size_t pixelBytes_ = 0;
};

// Converts decoded pixels into a row of blue, green, red. Transparent pixels are laid on
// black: each component becomes c x alpha / 255, rounded to nearest.
void PutRgbaRow(const std::uint8_t* rgba, std::uint8_t* bgr, std::size_t width);
void PutRgbRow(const std::uint8_t* rgb, std::uint8_t* bgr, std::size_t width);

}  // namespace quorlin_image
