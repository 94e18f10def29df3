#include "app/memory_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/file_stream.h"
#include "input/picture_header.h"
#include "input/picture_limit.h"

namespace quorlin {
namespace {

// Bytes a pixel, measured with quorlin-cli convert (peak RSS over pictures of 16 and 64
// megapixels). A conversion peaks either while the picture is decoded or after: the decoded
// 24-bit bitmap and the work image made from it take 7 bytes a pixel whatever the format
// (10 when the quality score is worked out), while the decoder's own pictures are freed
// before the work image is made. Decoders that hold the whole picture: libwebp decodes a
// picture with alpha, or a lossless one, into RGBA (4 bytes a pixel), a lossless one through
// an ARGB picture besides (4 more), from the file read whole; a progressive JPEG keeps every
// coefficient of every component (2 bytes a sample).
constexpr double kConvertBytesPerPixel = 7.0;
constexpr double kScoreBytesPerPixel = 3.0;
constexpr double kBitmapBytesPerPixel = 3.0;
constexpr double kWebpRgbaBytesPerPixel = 4.0;
constexpr double kWebpLosslessBytesPerPixel = 4.0;
constexpr double kJpegCoefficientBytesPerSample = 2.0;
constexpr double kJpegMostSamplesPerPixel = 3.0;  // when the frame header does not tell
// What a conversion takes whatever the picture's size: the screen images, the preview, the
// quantiser's tables.
constexpr double kConversionBytes = 32.0 * 1024 * 1024;

// The bytes of the decoding phase beyond the 24-bit bitmap.
double DecoderBytes(const PictureHeader& h, double pixels) {
  switch (h.format) {
    case PictureFormat::kWebp: {
      // The decoder's pictures are of the bitstream it decodes: an animation's first frame.
      double decoded = pixels;
      if (h.frameWidth > 0 && h.frameHeight > 0)
        decoded = std::min(pixels,
                           static_cast<double>(h.frameWidth) * static_cast<double>(h.frameHeight));
      double perPixel = 0;
      if (h.lossless)
        perPixel = kWebpRgbaBytesPerPixel + kWebpLosslessBytesPerPixel;
      else if (h.alpha)
        perPixel = kWebpRgbaBytesPerPixel;
      return static_cast<double>(h.fileBytes) + perPixel * decoded;
    }
    case PictureFormat::kJpeg:
      if (!h.progressive) return 0;
      return kJpegCoefficientBytesPerSample *
             (h.samplesPerPixel > 0 ? h.samplesPerPixel : kJpegMostSamplesPerPixel) * pixels;
    default: return 0;
  }
}

}  // namespace

std::uint64_t EstimatePictureMemory(const std::string& path, bool scored) {
  const PictureHeader h = ReadPictureFileHeader(path);
  double pixels = static_cast<double>(h.sizeHidden ? kMaxPicturePixels : kUnknownPicturePixels);
  if (h.width > 0 && h.height > 0) {
    // Refused before it is decoded.
    if (ExceedsPictureLimit(h.width, h.height)) return static_cast<std::uint64_t>(kConversionBytes);
    pixels = static_cast<double>(h.width) * static_cast<double>(h.height);
  }
  const double decoding = kBitmapBytesPerPixel * pixels + DecoderBytes(h, pixels);
  const double converting = (kConvertBytesPerPixel + (scored ? kScoreBytesPerPixel : 0)) * pixels;
  return static_cast<std::uint64_t>(std::ceil(kConversionBytes + std::max(decoding, converting)));
}

std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (std::size_t at = 0; at < meminfo.size();) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kib = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
      if (kib > (std::numeric_limits<std::uint64_t>::max() >> 10) / 10) return std::nullopt;
      kib = kib * 10 + static_cast<std::uint64_t>(line[digits] - '0');
    }
    if (digits == 0 || line.substr(digits) != " kB") return std::nullopt;
    return kib << 10;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> AvailableMemory() {
  const FileStreamPtr file = OpenFileStream("/proc/meminfo", "rb");
  if (!file) return std::nullopt;
  std::string text(16384, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const std::size_t n = ReadFileStream(file.get(), text.data() + length, text.size() - length);
    if (n == 0) break;
    length += n;
  }
  text.resize(length);
  return ParseMemAvailable(text);
}

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  std::uint64_t whole = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (whole > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    whole = whole * 10 + digit;
  }
  const std::size_t wholeDigits = at;
  std::uint64_t fraction = 0, scale = 1;  // fraction / scale
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      if (scale < 1'000'000'000'000ull) {
        fraction = fraction * 10 + static_cast<std::uint64_t>(text[at] - '0');
        scale *= 10;
      }
    if (scale == 1 && wholeDigits == 0) return std::nullopt;
  } else if (wholeDigits == 0) {
    return std::nullopt;
  }
  int shift = 0;
  if (at < text.size()) {
    switch (text[at]) {
      case 'k':
      case 'K': shift = 10; break;
      case 'm':
      case 'M': shift = 20; break;
      case 'g':
      case 'G': shift = 30; break;
      case 't':
      case 'T': shift = 40; break;
      default: return std::nullopt;
    }
    ++at;
  }
  if (at != text.size()) return std::nullopt;
  if (shift == 0 && scale != 1) return std::nullopt;  // no fraction of a byte
  if (whole > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  // The fraction's bytes, rounded down: 1.5G is 1610612736 bytes.
  const std::uint64_t bytes =
      (whole << shift) +
      static_cast<std::uint64_t>(static_cast<long double>(fraction) / scale *
                                 static_cast<long double>(std::uint64_t{1} << shift));
  if (bytes < (whole << shift) || bytes == 0) return std::nullopt;
  return bytes;
}

bool JobMemoryPlan::MayStart(std::size_t job) const {
  if (running_ == 0) return true;
  const std::uint64_t need = estimates_[job];
  return kProgramMemory <= budget_ && need <= budget_ - kProgramMemory &&
         inUse_ <= budget_ - kProgramMemory - need;
}

void JobMemoryPlan::Start(std::size_t job) {
  inUse_ += estimates_[job];
  ++running_;
}

void JobMemoryPlan::Finish(std::size_t job) {
  inUse_ -= estimates_[job];
  --running_;
}

}  // namespace quorlin
