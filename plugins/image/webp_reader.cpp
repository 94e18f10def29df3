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
// Bitstreams are fed to the decoder in pieces of this size so that progress shows.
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

struct IncrementalDecoderDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
struct DemuxerDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// The bytes of one 24-bit row of `out`, padding included.
std::size_t RowBytes(const OutputBitmap& out) {
  return (3 * static_cast<std::size_t>(out.Width()) + 3) / 4 * 4;
}

// Decodes one bitstream (a still picture, or one frame of an animation: its VP8L data, or
// its VP8 data with the ALPH chunk before it) of width x height pixels into `out` with its
// top-left corner at (left, top), piece by piece as the bytes are handed over. Every pixel
// of that rectangle is written.
//
// A lossy picture without alpha is decoded as blue, green, red straight into the rows of
// `out`, which are bottom-up (the decoder writes them flipped): nothing besides the decoder's
// own few rows is allocated. Any other picture is decoded as RGBA into a block of its own
// size first and laid on black row by row.
int DecodeInto(const std::uint8_t* data, std::size_t size, int width, int height,
               const WebPBitstreamFeatures& features, std::int32_t left, std::int32_t top,
               OutputBitmap& out, ProgressReporter& progress) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return QUORLIN_PICTURE_BROKEN;
  const bool direct = features.format == 1 && !features.has_alpha;
  if (direct) {
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    const std::size_t rowBytes = RowBytes(out);
    config.output.u.RGBA.rgba =
        out.RowFromTop(top + height - 1) + 3 * static_cast<std::size_t>(left);
    config.output.u.RGBA.stride = static_cast<int>(rowBytes);
    config.output.u.RGBA.size =
        rowBytes * static_cast<std::size_t>(height - 1) + 3 * static_cast<std::size_t>(width);
    config.options.flip = 1;
  } else {
    config.output.colorspace = MODE_RGBA;
  }
  // The RGBA picture the decoder allocates is the caller's to free, after the decoder.
  struct FreeOutput {
    WebPDecBuffer* output;
    ~FreeOutput() { WebPFreeDecBuffer(output); }
  } freeOutput{&config.output};
  const std::unique_ptr<WebPIDecoder, IncrementalDecoderDeleter> decoder(
      WebPIDecode(nullptr, 0, &config));
  if (!decoder) return QUORLIN_PICTURE_NO_MEMORY;
  const auto total = static_cast<std::uint64_t>(height);
  if (!progress.Report(0, total)) return QUORLIN_PICTURE_CANCELLED;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  for (std::size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < size;) {
    fed = std::min(size, fed + kFeedBytes);
    status = WebPIUpdate(decoder.get(), data, fed);
    int rowsDone = 0;
    if (WebPIDecGetRGB(decoder.get(), &rowsDone, nullptr, nullptr, nullptr) != nullptr &&
        !progress.Report(static_cast<std::uint64_t>(std::max(rowsDone, 0)), total))
      return QUORLIN_PICTURE_CANCELLED;
  }
  if (status == VP8_STATUS_OUT_OF_MEMORY) return QUORLIN_PICTURE_NO_MEMORY;
  if (status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA) {
    out.NoteFailure("truncated WebP data");
    return QUORLIN_PICTURE_BROKEN;
  }
  if (status != VP8_STATUS_OK) {
    out.NoteFailure("damaged WebP data", status == VP8_STATUS_UNSUPPORTED_FEATURE
                                             ? "a feature libwebp does not know"
                                             : "the bitstream is invalid");
    return QUORLIN_PICTURE_BROKEN;
  }
  int rows = 0, w = 0, h = 0, stride = 0;
  const std::uint8_t* rgba = WebPIDecGetRGB(decoder.get(), &rows, &w, &h, &stride);
  if (rgba == nullptr || w != width || h != height || rows != h) return QUORLIN_PICTURE_BROKEN;
  if (direct) return QUORLIN_PICTURE_OK;
  if (stride < w * 4) return QUORLIN_PICTURE_BROKEN;
  for (std::int32_t y = 0; y < h; ++y)
    PutRgbaRow(rgba + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y),
               out.RowFromTop(top + y) + 3 * static_cast<std::size_t>(left),
               static_cast<std::size_t>(w));
  return QUORLIN_PICTURE_OK;
}

// A still picture, into `out`, which has its size already.
int ReadStill(const std::vector<std::uint8_t>& bytes, const WebPBitstreamFeatures& features,
              OutputBitmap& out, ProgressReporter& progress) {
  return DecodeInto(bytes.data(), bytes.size(), features.width, features.height, features, 0, 0,
                    out, progress);
}

// The first frame of an animation, as the whole canvas. Only that frame is decoded, into
// the canvas at its place; the rest of the canvas is black. The first frame is drawn on a
// canvas that is still transparent, so neither its blending (over nothing) nor its disposal
// (after it is shown) changes what it shows, and the animation's background colour is not
// used: the canvas is laid on black as transparent pixels are.
int ReadFirstFrame(const WebPBitstreamFeatures& canvas, const Demuxer& demux, OutputBitmap& out,
                   ProgressReporter& progress) {
  if (!demux ||
      WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) !=
          static_cast<std::uint32_t>(canvas.width) ||
      WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) !=
          static_cast<std::uint32_t>(canvas.height))
    return QUORLIN_PICTURE_BROKEN;
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    out.NoteFailure("the WebP animation holds no whole first frame");
    return QUORLIN_PICTURE_BROKEN;
  }
  struct Release {
    WebPIterator* frame;
    ~Release() { WebPDemuxReleaseIterator(frame); }
  } release{&frame};
  WebPBitstreamFeatures features;
  if (!frame.complete ||
      WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK ||
      features.width != frame.width || features.height != frame.height || frame.x_offset < 0 ||
      frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0 ||
      frame.x_offset > canvas.width - frame.width || frame.y_offset > canvas.height - frame.height)
    return QUORLIN_PICTURE_BROKEN;
  return DecodeInto(frame.fragment.bytes, frame.fragment.size, frame.width, frame.height, features,
                    frame.x_offset, frame.y_offset, out, progress);
}

}  // namespace

int ReadWebp(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(file, bytes)) return QUORLIN_PICTURE_READ_ERROR;
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (header == VP8_STATUS_NOT_ENOUGH_DATA) out.NoteFailure("truncated WebP data");
  if (header != VP8_STATUS_OK || features.width <= 0 || features.height <= 0)
    return QUORLIN_PICTURE_BROKEN;
  const WebPData data = {bytes.data(), bytes.size()};
  const Demuxer demux(WebPDemux(&data));
  int result = QUORLIN_PICTURE_OK;
  if (features.has_animation) {
    // The canvas starts black; the system backs its pages only where the frame is written,
    // so that a small frame on a large canvas costs little more than the frame.
    result = out.Allocate(static_cast<std::uint64_t>(features.width),
                          static_cast<std::uint64_t>(features.height));
    if (result == QUORLIN_PICTURE_OK) result = ReadFirstFrame(features, demux, out, progress);
  } else {
    // The size is checked before the decoder allocates its own picture of that size.
    result = out.AllocateForOverwrite(static_cast<std::uint64_t>(features.width),
                                      static_cast<std::uint64_t>(features.height));
    if (result == QUORLIN_PICTURE_OK) result = ReadStill(bytes, features, out, progress);
  }
  if (result != QUORLIN_PICTURE_OK) return result;
  // An ICCP chunk of the extended format holds the picture's colour profile.
  if (demux && (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
      ConvertProfileToSrgb(out, chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    } else {
      out.NoteUnusableProfile();
    }
  }
  return QUORLIN_PICTURE_OK;
}

}  // namespace quorlin_image
