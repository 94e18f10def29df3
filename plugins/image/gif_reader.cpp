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
  return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length),
                                     static_cast<std::FILE*>(gif->UserData)));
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

// A broken file, with giflib's reason; a file that ends early is told as such.
int Broken(OutputBitmap& out, int error) {
  if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON)
    out.NoteFailure("truncated GIF data");
  else
    out.NoteFailure("damaged GIF data", error != 0 ? GifErrorString(error) : nullptr);
  return QUORLIN_PICTURE_BROKEN;
}

}  // namespace

// The first frame on a canvas of the logical screen's size, as browsers and image libraries
// show it: what lies outside the screen is cut off. A frame's place is two 16-bit numbers
// that can put a frame of a few pixels tens of thousands of pixels away; a canvas grown to
// hold it made a picture of 151 megapixels out of a 223-byte file. Only a screen without
// area takes the frame's size, with the frame at its top left. Everything the frame leaves
// uncovered or transparent is black, and so are indexes beyond the colour map.
int ReadGif(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  int error = 0;
  const GifFile gif(DGifOpen(file, ReadFromFile, &error));
  if (!gif) return error == D_GIF_ERR_NOT_GIF_FILE ? QUORLIN_PICTURE_UNKNOWN : Broken(out, error);
  int transparent;
  if (!SkipToFirstImage(gif.get(), transparent)) {
    if (gif->Error == 0) {
      out.NoteFailure("the GIF file holds no picture");
      return QUORLIN_PICTURE_BROKEN;
    }
    return Broken(out, gif->Error);
  }
  if (DGifGetImageDesc(gif.get()) != GIF_OK) return Broken(out, gif->Error);

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
    return QUORLIN_PICTURE_BROKEN;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) return QUORLIN_PICTURE_BROKEN;
  const bool screenHasArea = gif->SWidth > 0 && gif->SHeight > 0;
  const std::int64_t width = screenHasArea ? gif->SWidth : frame.Width;
  const std::int64_t height = screenHasArea ? gif->SHeight : frame.Height;
  const std::int64_t left = screenHasArea ? frame.Left : 0;
  const std::int64_t top = screenHasArea ? frame.Top : 0;
  const int allocated =
      out.Allocate(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  if (allocated != QUORLIN_PICTURE_OK) return allocated;

  // The frame's columns and rows that fall on the canvas: [0, shownWidth) and [0, shownRows).
  const std::int64_t shownWidth = std::clamp<std::int64_t>(width - left, 0, frame.Width);
  const std::int64_t shownRows = std::clamp<std::int64_t>(height - top, 0, frame.Height);
  // Nothing of the frame shows: its data need not be decoded at all.
  if (shownWidth == 0 || shownRows == 0) return QUORLIN_PICTURE_OK;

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
      // Rows come in order within a pass: the rest of the last pass lies below the canvas
      // (earlier passes go on to rows further up in the next pass).
      if (row >= shownRows && pass == passes - 1) return QUORLIN_PICTURE_OK;
      if (!progress.Report(static_cast<std::uint64_t>(done),
                           static_cast<std::uint64_t>(frame.Height)))
        return QUORLIN_PICTURE_CANCELLED;
      if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK)
        return Broken(out, gif->Error);
      if (row >= shownRows) continue;
      std::uint8_t* bgr =
          out.RowFromTop(static_cast<std::int32_t>(top + row)) + std::size_t(left) * 3;
      for (std::int64_t x = 0; x < shownWidth; ++x, bgr += 3) {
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
