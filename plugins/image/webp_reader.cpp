#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "plugins/image/colour_profile.h"
#include "plugins/image/readers.h"

namespace quorlin_image {
namespace {

// WebP files keep their size in 32 bits; larger ones are not read.
constexpr long kMaxFileBytes = 0x7FFFFFFF;
// Still pictures are fed to the decoder in pieces of this size so that progress shows.
constexpr std::size_t kFeedBytes = 64 * 1024;

bool ReadWholeFile(std::FILE* file, std::vector<std::uint8_t>& bytes) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  if (size < 0 || size > kMaxFileBytes || std::fseek(file, 0, SEEK_SET) != 0) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (...) {
    return false;
  }
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct IncrementalDecoderDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// The first frame of an animation, as the whole canvas, whose size `out` has already.
int ReadFirstFrame(const std::vector<std::uint8_t>& bytes, OutputBitmap& out) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return QUORLIN_PICTURE_BROKEN;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = {bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return QUORLIN_PICTURE_BROKEN;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return QUORLIN_PICTURE_BROKEN;
  if (static_cast<std::int64_t>(info.canvas_width) != out.Width() ||
      static_cast<std::int64_t>(info.canvas_height) != out.Height())
    return QUORLIN_PICTURE_BROKEN;
  std::uint8_t* rgba = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp) || rgba == nullptr)
    return QUORLIN_PICTURE_BROKEN;
  const std::size_t stride = std::size_t{info.canvas_width} * 4;
  for (std::int32_t y = 0; y < out.Height(); ++y)
    PutRgbaRow(rgba + stride * static_cast<std::size_t>(y), out.RowFromTop(y), info.canvas_width);
  return QUORLIN_PICTURE_OK;
}

// A still picture, decoded piece by piece as the bytes are handed over, into `out`, which
// has its size already.
int ReadStill(const std::vector<std::uint8_t>& bytes, std::uint64_t width, std::uint64_t height,
              OutputBitmap& out, ProgressReporter& progress) {
  const std::unique_ptr<WebPIDecoder, IncrementalDecoderDeleter> decoder(WebPINewRGB(MODE_RGBA, nullptr, 0, 0));
  if (!decoder) return QUORLIN_PICTURE_NO_MEMORY;
  if (!progress.Report(0, height)) return QUORLIN_PICTURE_CANCELLED;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  for (std::size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < bytes.size();) {
    fed = std::min(bytes.size(), fed + kFeedBytes);
    status = WebPIUpdate(decoder.get(), bytes.data(), fed);
    int rowsDone = 0;
    if (WebPIDecGetRGB(decoder.get(), &rowsDone, nullptr, nullptr, nullptr) != nullptr &&
        !progress.Report(static_cast<std::uint64_t>(std::max(rowsDone, 0)), height))
      return QUORLIN_PICTURE_CANCELLED;
  }
  if (status != VP8_STATUS_OK) return QUORLIN_PICTURE_BROKEN;  // broken, or cut short
  int rows = 0, w = 0, h = 0, stride = 0;
  const std::uint8_t* rgba = WebPIDecGetRGB(decoder.get(), &rows, &w, &h, &stride);
  if (rgba == nullptr || static_cast<std::uint64_t>(w) != width ||
      static_cast<std::uint64_t>(h) != height || rows != h || stride < w * 4)
    return QUORLIN_PICTURE_BROKEN;
  for (std::int32_t y = 0; y < h; ++y)
    PutRgbaRow(rgba + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), out.RowFromTop(y),
               static_cast<std::size_t>(w));
  return QUORLIN_PICTURE_OK;
}

}  // namespace

int ReadWebp(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(file, bytes)) return QUORLIN_PICTURE_READ_ERROR;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
      features.width <= 0 || features.height <= 0)
    return QUORLIN_PICTURE_BROKEN;
  // The size (of the canvas, for an animation) is checked before a decoder allocates its own
  // pictures of that size. Both routes write every row of a picture they deliver.
  const int allocated = out.AllocateForOverwrite(static_cast<std::uint64_t>(features.width),
                                                 static_cast<std::uint64_t>(features.height));
  if (allocated != QUORLIN_PICTURE_OK) return allocated;
  const int result = features.has_animation
                         ? ReadFirstFrame(bytes, out)
                         : ReadStill(bytes, static_cast<std::uint64_t>(features.width),
                                     static_cast<std::uint64_t>(features.height), out, progress);
  if (result != QUORLIN_PICTURE_OK) return result;
  // An ICCP chunk of the extended format holds the picture's colour profile.
  const WebPData data = {bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux != nullptr) {
    if (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
      WebPChunkIterator chunk;
      if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        ConvertProfileToSrgb(out, chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
      } else {
        out.NoteUnusableProfile();
      }
    }
    WebPDemuxDelete(demux);
  }
  return QUORLIN_PICTURE_OK;
}

}  // namespace quorlin_image
