#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "plugins/image/readers.h"

namespace quorlin_image {
namespace {

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

int ReadFromFile(GifFileType* gif, GifByteType* buffer, int length) {
  return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

// Reads the extensions up to the first image; returns the transparent colour index that
// a graphic control extension set for it (-1 for none), or false when the file ends or
// breaks before an image.
bool SkipToFirstImage(GifFileType* gif, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return true;
    if (type != EXTENSION_RECORD_TYPE) return false;  // the end, before any image
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    // Graphic control: size 4, flags (bit 0: transparency), delay (2), index.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
      transparent = (block[1] & 1) ? block[4] : -1;
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
  }
}

}  // namespace

// The first frame laid on a canvas of the logical screen's size (grown to hold the frame
// when the screen is smaller); everything the frame leaves uncovered or transparent is
// black, and so are indexes beyond the colour map.
int ReadGif(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  int error = 0;
  const GifFile gif(DGifOpen(file, ReadFromFile, &error));
  if (!gif) return error == D_GIF_ERR_NOT_GIF_FILE ? QUORLIN_PICTURE_UNKNOWN : QUORLIN_PICTURE_BROKEN;
  int transparent;
  if (!SkipToFirstImage(gif.get(), transparent) || DGifGetImageDesc(gif.get()) != GIF_OK)
    return QUORLIN_PICTURE_BROKEN;

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
    return QUORLIN_PICTURE_BROKEN;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) return QUORLIN_PICTURE_BROKEN;
  const std::uint64_t frameRight = std::uint64_t(frame.Left) + std::uint64_t(frame.Width);
  const std::uint64_t frameBottom = std::uint64_t(frame.Top) + std::uint64_t(frame.Height);
  const std::uint64_t width = std::max<std::uint64_t>(std::uint64_t(std::max(gif->SWidth, 0)), frameRight);
  const std::uint64_t height = std::max<std::uint64_t>(std::uint64_t(std::max(gif->SHeight, 0)), frameBottom);
  const int allocated = out.Allocate(width, height);
  if (allocated != QUORLIN_PICTURE_OK) return allocated;

  std::vector<GifByteType> line;
  try {
    line.resize(static_cast<std::size_t>(frame.Width));
  } catch (...) {
    return QUORLIN_PICTURE_NO_MEMORY;
  }
  // Interlaced frames come in four passes: every 8th row from 0, every 8th from 4, every
  // 4th from 2, every 2nd from 1.
  static constexpr int kFirst[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  int done = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const int first = frame.Interlace ? kFirst[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int row = first; row < frame.Height; row += step, ++done) {
      if (!progress.Report(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(frame.Height)))
        return QUORLIN_PICTURE_CANCELLED;
      if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) return QUORLIN_PICTURE_BROKEN;
      std::uint8_t* bgr = out.RowFromTop(frame.Top + row) + std::size_t(frame.Left) * 3;
      for (int x = 0; x < frame.Width; ++x, bgr += 3) {
        const int index = line[static_cast<std::size_t>(x)];
        if (index == transparent || index >= map->ColorCount) continue;  // stays black
        const GifColorType& c = map->Colors[index];
        bgr[0] = c.Blue;
        bgr[1] = c.Green;
        bgr[2] = c.Red;
      }
    }
  }
  return QUORLIN_PICTURE_OK;
}

}  // namespace quorlin_image
