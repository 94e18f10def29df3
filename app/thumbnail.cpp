#include "app/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/little_endian.h"
#include "input/bmp_decode.h"
#include "input/picture_header.h"
#include "output/png_file.h"

namespace quorlin {

namespace {

// For each thumbnail pixel along one axis, the source pixels it covers and their shares.
struct Tap {
  int source;
  float weight;
};
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = (i + 1) * step;
    for (int s = static_cast<int>(start); s < from && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (covered > 0) taps[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(covered / step)});
    }
  }
  return taps;
}

// The picture scaled to width x height by averaging; red, green, blue bytes from the top down.
std::vector<std::uint8_t> Scale(const WorkImage& image, int width, int height) {
  const auto columns = AreaTaps(image.width, width);
  const auto rows = AreaTaps(image.height, height);
  // Columns first, into floats of three channels per pixel.
  std::vector<float> narrow(static_cast<std::size_t>(width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (const Tap& t : columns[static_cast<std::size_t>(x)]) {
        const ColorValue c = image.at(t.source, y);
        r += t.weight * static_cast<float>(RedOf(c));
        g += t.weight * static_cast<float>(GreenOf(c));
        b += t.weight * static_cast<float>(BlueOf(c));
      }
      float* out = &narrow[(static_cast<std::size_t>(y) * width + x) * 3];
      out[0] = r;
      out[1] = g;
      out[2] = b;
    }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        float v = 0;
        for (const Tap& t : rows[static_cast<std::size_t>(y)])
          v += t.weight * narrow[(static_cast<std::size_t>(t.source) * width + x) * 3 + k];
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
            static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
  return rgb;
}

}  // namespace

ThumbnailSize FitThumbnail(int width, int height, int xResolution, int yResolution, int size) {
  double shownWidth = width;
  double shownHeight = height;
  // A pixel is 1 / resolution metres wide and high.
  if (xResolution > 0 && yResolution > 0) {
    shownWidth = static_cast<double>(width) / xResolution;
    shownHeight = static_cast<double>(height) / yResolution;
  }
  const double scale = std::min(size / shownWidth, size / shownHeight);
  return {std::clamp(static_cast<int>(std::lround(shownWidth * scale)), 1, size),
          std::clamp(static_cast<int>(std::lround(shownHeight * scale)), 1, size)};
}

ThumbnailStatus MakeThumbnail(const std::string& picturePath, const std::string& pngPath, int size,
                              PluginPictureLoader* plugins, UserInterface& ui) {
  auto readError = [&] {
    ui.ShowMessage(MessageKind::kError, "Read error");
    return ThumbnailStatus::kReadError;
  };
  // The size its header claims decides before anything is decoded.
  const PictureHeader claimed = ReadPictureFileHeader(picturePath);
  if (claimed.width > 0 && claimed.height > 0 && claimed.width * claimed.height > kThumbnailMaxPixels) {
    ui.NoteMessageDetail(picturePath + ": " + std::to_string(claimed.width) + "x" + std::to_string(claimed.height) +
                         " pixels, more than the 4096x4096 a thumbnail is made of");
    return readError();
  }
  SourceList sources;
  const int index = sources.LoadSourceFile(picturePath, ui, plugins);
  if (index < 0) {
    if (!sources.ReadFailureReason().empty()) ui.NoteMessageDetail(sources.ReadFailureReason());
    return readError();
  }
  const PackedBitmap& bitmap = sources.Data(index);
  WorkImage image;
  if (!DecodeBmp(bitmap, image)) return readError();
  const std::span<const std::uint8_t> header = bitmap.Head();
  // The resolution fields of an information header of 40 bytes or more (0: unknown).
  const bool resolutions = header.size() >= 40 && ReadLe32(header.data()) >= 40;
  const int xResolution = resolutions ? ReadLeI32(header.data() + 24) : 0;
  const int yResolution = resolutions ? ReadLeI32(header.data() + 28) : 0;
  sources.ReleaseSource(index);

  const ThumbnailSize fitted = FitThumbnail(image.width, image.height, xResolution, yResolution,
                                            std::clamp(size, kThumbnailMinSize, kThumbnailMaxSize));
  std::string failure;
  bool written = false;
  try {
    const std::vector<std::uint8_t> rgb = Scale(image, fitted.width, fitted.height);
    written = WritePng(pngPath, fitted.width, fitted.height, rgb, &failure);
  } catch (const std::bad_alloc&) {
    failure = pngPath + ": not enough memory";
  }
  if (written) return ThumbnailStatus::kWritten;
  ui.NoteMessageDetail(failure);
  ui.ShowMessage(MessageKind::kError, "Write error");
  return ThumbnailStatus::kWriteError;
}

}  // namespace quorlin
