#pragma once
#include <cstddef>
#include <cstdint>

#include "plugins/quorlin_plugin.h"

namespace quorlin_image {

// Pictures of more pixels than this are refused before anything is decoded: the program's
// own limit (2^28 pixels already make a 768 MiB 24-bit bitmap). The fuzz build lowers it
// with QUORLIN_IMAGE_MAX_PIXELS: a file of a few dozen bytes can rightly state a picture of
// that size (a GIF's screen, a lossless WebP or an arithmetic-coded JPEG of one colour), and
// every such input would cost each fuzzing run what converting a 256-megapixel photo costs.
#ifdef QUORLIN_IMAGE_MAX_PIXELS
inline constexpr std::uint64_t kMaxPixels = QUORLIN_IMAGE_MAX_PIXELS;
#else
inline constexpr std::uint64_t kMaxPixels = QUORLIN_MAX_PICTURE_PIXELS;
#endif
static_assert(kMaxPixels <= QUORLIN_MAX_PICTURE_PIXELS);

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

  // QUORLIN_PICTURE_OK, QUORLIN_PICTURE_BROKEN (no pixels), QUORLIN_PICTURE_TOO_LARGE (more
  // than kMaxPixels; the size is kept for DeliverRefusal) or QUORLIN_PICTURE_NO_MEMORY.
  // The pixels start black. The block is zeroed by calloc, whose pages the system backs
  // only when they are written: a file that states a large picture and ends early costs
  // the rows it held, not the picture it stated.
  int Allocate(std::uint64_t width, std::uint64_t height);
  // The same for a reader that writes every pixel of every row itself: the pixels start
  // undefined, only the bytes that pad each row to 4 bytes are set (to 0). A block of
  // megapixels is placed on a 2 MB boundary and the kernel asked to back it with huge
  // pages where it offers them, so that the pixels are faulted in 2 MB at a time instead
  // of 4 KB (a 12-megapixel picture takes 17 faults instead of 8,800).
  int AllocateForOverwrite(std::uint64_t width, std::uint64_t height);
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Row y counted from the top: Width() pixels of blue, green, red.
  std::uint8_t* RowFromTop(std::int32_t y) {
    return pixels_ + static_cast<std::size_t>(height_ - 1 - y) * rowBytes_;
  }
  // Builds the information block and hands both blocks to the program.
  int Deliver(void** info, std::int32_t* infoSize, void** pixels, std::int32_t* pixelSize);
  // The picture carried a colour profile that could not be used: its pixels are as stored.
  void NoteUnusableProfile() { profileUnusable_ = true; }
  bool ProfileUnusable() const { return profileUnusable_; }
  // After Allocate refused a picture as too large: an information header that states its
  // size, for the program to tell the user; nothing when Allocate refused none.
  void DeliverRefusal(void** info, std::int32_t* infoSize) const;
  // Why the picture could not be read, one line for the user ("truncated PNG data"); the
  // first reason noted stays. `detail`, when given and not empty, follows after ": ".
  void NoteFailure(const char* reason, const char* detail = nullptr);
  const char* Failure() const { return failure_; }

 private:
  int AllocateBlock(std::uint64_t width, std::uint64_t height, bool black);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t rowBytes_ = 0;
  std::uint8_t* pixels_ = nullptr;
  std::size_t pixelBytes_ = 0;
  std::uint64_t refusedWidth_ = 0;  // the size of a picture refused as too large
  std::uint64_t refusedHeight_ = 0;
  bool profileUnusable_ = false;
  char failure_[200] = {};  // plain bytes: the readers of separate modules fill it too
};

// Converts decoded RGBA pixels into a row of blue, green, red. Transparent pixels are laid on
// black: each component becomes c x alpha / 255, rounded to nearest.
void PutRgbaRow(const std::uint8_t* rgba, std::uint8_t* bgr, std::size_t width);

}  // namespace quorlin_image
