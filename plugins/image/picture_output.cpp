/*
 * Builds the 24-bit bottom-up bitmap that the readers fill and hands it to the program. A reader
 * sizes the block with Allocate or AllocateForOverwrite and writes rows through RowFromTop.
 * Deliver then adds a 40-byte information header and gives up both malloc blocks. After a
 * too-large refusal, DeliverRefusal reports the stated size in a header with no pixels.
 */
#include "plugins/image/picture_output.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorlin_image {
namespace {

constexpr std::int32_t kInfoHeaderSize = 40;
// 2 MiB, the alignment and unit for the huge-page advice below.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rounds to nearest, e.g. c 200 at alpha 128: (25600 + 127) / 255 = 100.
std::uint8_t OverBlack(unsigned c, unsigned alpha) {
  return static_cast<std::uint8_t>((c * alpha + 127) / 255);
}

// An information header of a 24-bit picture of width x height (both positive: bottom-up).
std::uint8_t* NewInfoHeader(std::uint32_t width, std::uint32_t height, std::uint32_t pixelBytes) {
  // calloc leaves every field not set below at zero, including the compression field.
  auto* header = static_cast<std::uint8_t*>(std::calloc(kInfoHeaderSize, 1));
  if (header == nullptr) return nullptr;
  PutLe32(header, kInfoHeaderSize);
  PutLe32(header + 4, width);
  PutLe32(header + 8, height);
  PutLe16(header + 12, 1);   // planes
  PutLe16(header + 14, 24);  // bits per pixel
  // Zero when only a refused size is stated, as DeliverRefusal does.
  PutLe32(header + 20, pixelBytes);
  return header;
}

}  // namespace

bool ProgressReporter::Report(std::uint64_t done, std::uint64_t total) {
  if (callback_ == nullptr || total == 0) return true;
  if (done > total) done = total;
  // done is clamped first, so the percentage stays within 0 to 100; e.g. 3 of 8 gives 37.
  const int percent = static_cast<int>(done * 100 / total);
  // Skipping an unchanged percentage also means a repeated report never reaches the callback.
  if (percent == lastPercent_) return true;
  lastPercent_ = percent;
  return callback_(percent, 100, data_) == QUORLIN_PROGRESS_CONTINUE;
}

OutputBitmap::~OutputBitmap() { std::free(pixels_); }

int OutputBitmap::Allocate(std::uint64_t width, std::uint64_t height) {
  return AllocateBlock(width, height, true);
}

int OutputBitmap::AllocateForOverwrite(std::uint64_t width, std::uint64_t height) {
  return AllocateBlock(width, height, false);
}

int OutputBitmap::AllocateBlock(std::uint64_t width, std::uint64_t height, bool black) {
  if (width == 0 || height == 0) {
    NoteFailure("the picture has no pixels");
    return QUORLIN_PICTURE_BROKEN;
  }
  // Each side is checked alone before the product, so the product is only formed from sides within
  // the limit.
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
    refusedWidth_ = width;
    refusedHeight_ = height;
    return QUORLIN_PICTURE_TOO_LARGE;
  }
  // At most 3 x 2^28 + 3 x 2^28 bytes: the size fits the interface's 32-bit block size.
  const std::size_t rowBytes = static_cast<std::size_t>((3 * width + 3) / 4 * 4);
  // Rows are padded to a multiple of 4 bytes: width 5 takes 15 bytes, rounded to 16.
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(height);
  std::uint8_t* pixels = nullptr;
  if (black) {
    pixels = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  } else if (bytes < kHugePageBytes) {
    pixels = static_cast<std::uint8_t*>(std::malloc(bytes));
  } else {
    // Still a block that the program frees with free, as the plug-in interface requires.
    void* block = nullptr;
    if (posix_memalign(&block, kHugePageBytes, bytes) == 0) {
      pixels = static_cast<std::uint8_t*>(block);
      // Only advice; the part past the last whole 2 MB stays in small pages, so that no
      // more memory is taken than the block's size.
      (void)madvise(pixels, bytes / kHugePageBytes * kHugePageBytes, MADV_HUGEPAGE);
    }
  }
  if (pixels == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
  // Only the 1 to 3 padding bytes per row are cleared; the reader writes the rest.
  if (!black && rowBytes != 3 * width) {
    for (std::size_t y = 0; y < height; ++y)
      std::memset(pixels + y * rowBytes + 3 * width, 0, rowBytes - 3 * width);
  }
  // A second allocation replaces any earlier block.
  std::free(pixels_);
  pixels_ = pixels;
  pixelBytes_ = bytes;
  rowBytes_ = rowBytes;
  width_ = static_cast<std::int32_t>(width);
  height_ = static_cast<std::int32_t>(height);
  return QUORLIN_PICTURE_OK;
}

void OutputBitmap::DeliverRefusal(void** info, std::int32_t* infoSize) const {
  // Every format read here keeps its sizes below 2^31; larger ones could not be stated.
  constexpr std::uint64_t kLargest = 0x7FFFFFFF;
  // A zero width means no picture was refused, so nothing is delivered.
  if (refusedWidth_ == 0 || refusedWidth_ > kLargest || refusedHeight_ > kLargest) return;
  std::uint8_t* header = NewInfoHeader(static_cast<std::uint32_t>(refusedWidth_),
                                       static_cast<std::uint32_t>(refusedHeight_), 0);
  if (header == nullptr) return;
  *info = header;
  *infoSize = kInfoHeaderSize;
}

int OutputBitmap::Deliver(void** info, std::int32_t* infoSize, void** pixels,
                          std::int32_t* pixelSize) {
  if (pixels_ == nullptr) return QUORLIN_PICTURE_BROKEN;
  std::uint8_t* header =
      NewInfoHeader(static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_),
                    static_cast<std::uint32_t>(pixelBytes_));
  if (header == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
  *info = header;
  *infoSize = kInfoHeaderSize;
  *pixels = pixels_;
  *pixelSize = static_cast<std::int32_t>(pixelBytes_);
  // The program now owns the block; clearing it keeps the destructor from freeing it.
  pixels_ = nullptr;
  pixelBytes_ = 0;
  return QUORLIN_PICTURE_OK;
}

void PutRgbaRow(const std::uint8_t* rgba, std::uint8_t* bgr, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    const unsigned alpha = rgba[3];
    bgr[0] = OverBlack(rgba[2], alpha);
    bgr[1] = OverBlack(rgba[1], alpha);
    bgr[2] = OverBlack(rgba[0], alpha);
  }
}

void OutputBitmap::NoteFailure(const char* reason, const char* detail) {
  // A null reason is ignored, so it never erases or fills the slot.
  if (failure_[0] != '\0' || reason == nullptr) return;
  if (detail != nullptr && detail[0] != '\0')
    std::snprintf(failure_, sizeof failure_, "%s: %s", reason, detail);
  else
    std::snprintf(failure_, sizeof failure_, "%s", reason);
}

}  // namespace quorlin_image
