#include "input/picture_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "base/file_stream.h"

namespace quorlin {
namespace {

std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t{p[1]} << 8 | p[0]; }
std::uint32_t Le24(const std::uint8_t* p) { return std::uint32_t{p[2]} << 16 | Le16(p); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p + 2) << 16 | Le16(p); }

PictureHeader Sized(PictureFormat format, std::int64_t width, std::int64_t height) {
  PictureHeader header;
  header.format = format;
  if (width > 0 && height > 0) {
    header.width = width;
    header.height = height;
  }
  return header;
}

// How far into a JPEG its frame header is looked for. Segments may pad it without bound;
// one further in is taken to be as large as a picture may be.
constexpr std::uint64_t kJpegHeaderSearch = 64u << 20;

// Reads small pieces of a file through a buffer of its own, so that walking many short
// segments costs few reads.
class BufferedReader {
 public:
  explicit BufferedReader(const ReadBytesAt& read) : read_(read) {}
  std::size_t Read(std::uint64_t at, std::uint8_t* out, std::size_t count) {
    if (at < start_ || at + count > start_ + filled_) {
      start_ = at;
      filled_ = read_(at, buffer_.data(), buffer_.size());
    }
    const std::size_t available =
        at - start_ < filled_ ? static_cast<std::size_t>(filled_ - (at - start_)) : 0;
    const std::size_t n = std::min(count, available);
    std::memcpy(out, buffer_.data() + (at - start_), n);
    return n;
  }

 private:
  const ReadBytesAt& read_;
  std::array<std::uint8_t, 64 * 1024> buffer_{};
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// A JPEG's frame header, behind the segments before it.
PictureHeader JpegHeader(const ReadBytesAt& read) {
  std::uint64_t at = 2;
  BufferedReader buffered(read);
  for (;;) {
    if (at > kJpegHeaderSearch) {
      PictureHeader hidden = Sized(PictureFormat::kJpeg, 0, 0);
      hidden.sizeHidden = true;
      return hidden;
    }
    std::array<std::uint8_t, 5> b{};
    if (buffered.Read(at, b.data(), 4) != 4 || b[0] != 0xFF) break;
    const std::uint8_t marker = b[1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // a scan, or the end, before any frame header
    const std::uint32_t length = Be16(b.data() + 2);
    if (length < 2) break;
    // SOF0 to SOF15, but for DHT (C4), JPG (C8) and DAC (CC): precision, height, width.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Precision, height, width, the number of components, then each one's id, sampling
      // factors and quantisation table.
      std::array<std::uint8_t, 6 + 3 * 255> f{};
      const std::size_t n = read(at + 4, f.data(), std::min<std::size_t>(f.size(), length - 2));
      if (n < 5) break;
      PictureHeader header = Sized(PictureFormat::kJpeg, Be16(f.data() + 3), Be16(f.data() + 1));
      header.progressive = (marker & 0x03) == 0x02;  // SOF2, SOF6, SOF10, SOF14
      const std::size_t components = n >= 6 ? f[5] : 0;
      if (components > 0 && n >= 6 + 3 * components) {
        unsigned hMax = 1, vMax = 1, units = 0;
        for (std::size_t c = 0; c < components; ++c) {
          const unsigned h = f[6 + 3 * c + 1] >> 4, v = f[6 + 3 * c + 1] & 15;
          hMax = std::max(hMax, h);
          vMax = std::max(vMax, v);
          units += h * v;
        }
        header.samplesPerPixel = static_cast<double>(units) / (hMax * vMax);
      }
      return header;
    }
    at += 2 + length;
  }
  return Sized(PictureFormat::kJpeg, 0, 0);
}

// What a WebP bitstream chunk (VP8, VP8L or ALPH) at `at` says; false for another chunk.
bool WebpBitstream(const ReadBytesAt& read, std::uint64_t at, PictureHeader& header) {
  std::array<std::uint8_t, 18> b{};
  if (read(at, b.data(), b.size()) < 8) return false;
  if (std::memcmp(b.data(), "ALPH", 4) == 0) {
    header.alpha = true;  // the VP8 chunk that follows holds the sizes
    const std::uint64_t next =
        at + 8 + ((std::uint64_t{Le32(b.data() + 4)} + 1) & ~std::uint64_t{1});
    if (!WebpBitstream(read, next, header)) return true;
    header.lossless = false;
    return true;
  }
  // A lossy key frame: a 3-byte tag, the start code 9D 01 2A, then 14-bit sizes.
  if (std::memcmp(b.data(), "VP8 ", 4) == 0) {
    if (b[11] == 0x9D && b[12] == 0x01 && b[13] == 0x2A) {
      header.frameWidth = Le16(b.data() + 14) & 0x3FFF;
      header.frameHeight = Le16(b.data() + 16) & 0x3FFF;
    }
    return true;
  }
  // Lossless: the signature 2F, then the width and height less one in 14 bits each.
  if (std::memcmp(b.data(), "VP8L", 4) == 0) {
    header.lossless = true;
    if (b[8] == 0x2F) {
      const std::uint32_t bits = Le32(b.data() + 9);
      header.frameWidth = (bits & 0x3FFF) + 1;
      header.frameHeight = ((bits >> 14) & 0x3FFF) + 1;
    }
    return true;
  }
  return false;
}

PictureHeader WebpHeader(const ReadBytesAt& read, const std::uint8_t* b, std::size_t n) {
  PictureHeader header;
  header.format = PictureFormat::kWebp;
  if (n >= 30 && std::memcmp(b + 12, "VP8X", 4) == 0) {
    // The canvas, then the chunks up to the first bitstream or frame.
    header =
        Sized(PictureFormat::kWebp, std::int64_t{Le24(b + 24)} + 1, std::int64_t{Le24(b + 27)} + 1);
    header.animated = (b[20] & 0x02) != 0;
    const bool alpha = (b[20] & 0x10) != 0;
    const std::uint64_t end = std::uint64_t{Le32(b + 4)} + 8;
    std::uint64_t at = 12 + 8 + ((std::uint64_t{Le32(b + 16)} + 1) & ~std::uint64_t{1});
    for (int chunks = 0; chunks < 64 && at + 8 <= end; ++chunks) {
      std::array<std::uint8_t, 24> c{};
      if (read(at, c.data(), c.size()) < 8) break;
      if (std::memcmp(c.data(), "ANMF", 4) == 0) {
        // The frame's place and size less one, its duration and flags; then its bitstream.
        if (!WebpBitstream(read, at + 8 + 16, header)) break;
        header.frameWidth = std::int64_t{Le24(c.data() + 8 + 6)} + 1;
        header.frameHeight = std::int64_t{Le24(c.data() + 8 + 9)} + 1;
        break;
      }
      if (WebpBitstream(read, at, header)) break;
      at += 8 + ((std::uint64_t{Le32(c.data() + 4)} + 1) & ~std::uint64_t{1});
    }
    header.alpha = header.alpha || alpha;
    return header;
  }
  if (!WebpBitstream(read, 12, header)) return header;
  header.width = header.frameWidth;
  header.height = header.frameHeight;
  return header;
}

PictureHeader BmpHeader(const std::uint8_t* b, std::size_t n) {
  if (n < 26) return Sized(PictureFormat::kBmp, 0, 0);
  if (Le32(b + 14) == 12)
    return Sized(PictureFormat::kBmp, Le16(b + 18), Le16(b + 20));  // OS/2 1.x
  const auto width = static_cast<std::int32_t>(Le32(b + 18));
  const auto height = static_cast<std::int32_t>(Le32(b + 22));
  // A negative height is a bitmap stored top-down.
  return Sized(PictureFormat::kBmp, width, height < 0 ? -std::int64_t{height} : height);
}

}  // namespace

PictureHeader ReadPictureHeader(const ReadBytesAt& read) {
  std::array<std::uint8_t, 32> b{};
  const std::size_t n = read(0, b.data(), b.size());
  const std::uint8_t* p = b.data();
  // A signature whose header is cut short leaves the format unknown as well.
  switch (SniffPictureFormat(p, n)) {
    case PictureFormat::kPng:
      if (n >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0)
        return Sized(PictureFormat::kPng, Be32(p + 16), Be32(p + 20));
      break;
    case PictureFormat::kJpeg: return JpegHeader(read);
    case PictureFormat::kGif:
      if (n >= 10) return Sized(PictureFormat::kGif, Le16(p + 6), Le16(p + 8));
      break;
    case PictureFormat::kWebp:
      if (n >= 20) return WebpHeader(read, p, n);
      break;
    case PictureFormat::kBmp: return BmpHeader(p, n);
    case PictureFormat::kUnknown: break;
  }
  return {};
}

PictureHeader ReadPictureFileHeader(const std::string& path) {
  // Opened without waiting, and read only when it is a file: a named pipe would wait for a
  // writer, a device may never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  const FileStreamPtr file = std::make_unique<FileStream>(fd);
  const auto readAt = [&](std::uint64_t offset, void* buffer, std::size_t count) -> std::size_t {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ||
        !SeekFileStream(file.get(), static_cast<long long>(offset)))
      return 0;
    return ReadFileStream(file.get(), buffer, count);
  };
  PictureHeader header = ReadPictureHeader(readAt);
  header.fileBytes = std::max<long long>(0, FileStreamSize(file.get()));
  return header;
}

}  // namespace quorlin
