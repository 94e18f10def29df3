#include "input/bmp_decode.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "input/bmp_layout.h"

namespace quorlin {
namespace {

// 5- and 6-bit components widened to 8 bits with truncating division.
constexpr std::array<std::uint8_t, 32> MakeWiden5() {
  std::array<std::uint8_t, 32> t{};
  for (int i = 0; i < 32; ++i) t[i] = static_cast<std::uint8_t>(i * 255 / 31);
  return t;
}
constexpr std::array<std::uint8_t, 64> MakeWiden6() {
  std::array<std::uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(i * 255 / 63);
  return t;
}
constexpr auto kWiden5 = MakeWiden5();
constexpr auto kWiden6 = MakeWiden6();

// Every index a pixel of up to 8 bits can hold; entries not stored stay black.
using ColorTable = std::array<ColorValue, 256>;

// Each Decode* turns one stored row into one output row of `w` pixels. The caller has
// checked that the block holds every row in full, so no pixel is checked again.
void DecodeRow1(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable& table) {
  for (std::size_t x = 0; x < w; ++x) dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
}

void DecodeRow4(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable& table) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t pair = src[x >> 1];
    dst[x] = table[(x & 1) ? (pair & 0x0F) : (pair >> 4)];
  }
}

void DecodeRow8(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable& table) {
  for (std::size_t x = 0; x < w; ++x) dst[x] = table[src[x]];
}

// Always 5-6-5, whatever masks the bitmap states.
void DecodeRow16(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable&) {
  for (std::size_t x = 0; x < w; ++x) {
    const unsigned word = ReadLe16(src + 2 * x);
    dst[x] = MakeColor(kWiden5[word >> 11], kWiden6[(word >> 5) & 0x3F], kWiden5[word & 0x1F]);
  }
}

// Blue, green, red and one more byte read as a little-endian word and byte-swapped give
// red, green, blue from the top: shifted down by a byte, the colour word (one load and two
// operations where three byte loads would take eight).
ColorValue SwappedColor(const std::uint8_t* p) { return __builtin_bswap32(ReadLe32(p)) >> 8; }

// Every pixel but the last reads the first byte of the next one; the last is read byte by
// byte, as its fourth byte may lie past the end of the block.
void DecodeRow24(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable&) {
  std::size_t x = 0;
  for (; x + 1 < w; ++x, src += 3) dst[x] = SwappedColor(src);
  if (x < w) dst[x] = MakeColor(src[2], src[1], src[0]);
}

void DecodeRow32(const std::uint8_t* src, ColorValue* dst, std::size_t w, const ColorTable&) {
  for (std::size_t x = 0; x < w; ++x, src += 4) dst[x] = SwappedColor(src);
}

using RowDecoder = void (*)(const std::uint8_t*, ColorValue*, std::size_t, const ColorTable&);

// Where the rows begin, counted from the start of the bitmap, by its first 40 bytes.
std::uint64_t PixelOffset(const BmpInfoHeader& header) {
  return std::uint64_t{header.headerSize} + BmpTableBytes(header);
}

// Why a bitmap is refused: the variant, in a few words.
std::string CompressionText(std::uint32_t compression) {
  switch (compression) {
    case 1: return "RLE8 compression";
    case 2: return "RLE4 compression";
    case 4: return "JPEG compression";
    case 5: return "PNG compression";
    default: return "compression " + std::to_string(compression);
  }
}

// Decodes the bitmap `data`, or, when `rowBlock` is not empty, the bitmap whose header and
// colour table are `data` and whose rows, beginning right where `data` ends, are `rowBlock`.
// A refused bitmap gets its reason in `why` (when not null).
bool Decode(std::span<const std::uint8_t> data, std::span<const std::uint8_t> rowBlock,
            WorkImage& out, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (data.size() < kBmpInfoHeaderSize) return refuse("the header is cut short");
  const std::uint8_t* block = data.data();
  const BmpInfoHeader header = ReadBmpInfoHeader(block);
  const std::uint32_t headerSize = header.headerSize;
  const std::int32_t width = header.width;
  const std::int32_t height = header.height;

  // Run-length compression (1, 2) and everything else but plain rows and bit fields.
  if (header.compression != 0 && header.compression != 3)
    return refuse(CompressionText(header.compression));
  // The old 12-byte core header has other field widths; top-down rows are not taken.
  if (headerSize < kBmpInfoHeaderSize)
    return refuse("a header of " + std::to_string(headerSize) + " bytes");
  if (height < 0 && width > 0) return refuse("top-down rows");
  if (width <= 0 || height <= 0)
    return refuse("a size of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels");

  // All sizes in 64 bits: width and height are below 2^31, so nothing here overflows.
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  if (w * h > kMaxPicturePixels)
    return refuse(std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, too many to take");

  RowDecoder decodeRow;
  switch (header.bitCount) {
    case 1: decodeRow = DecodeRow1; break;
    case 4: decodeRow = DecodeRow4; break;
    case 8: decodeRow = DecodeRow8; break;
    case 16: decodeRow = DecodeRow16; break;
    case 24: decodeRow = DecodeRow24; break;
    case 32: decodeRow = DecodeRow32; break;
    default: return refuse(std::to_string(header.bitCount) + " bits per pixel");
  }
  const std::uint64_t rowBytes = BmpRowBytes(header.bitCount, w);
  const std::uint64_t tableEntries = BmpColorTableEntries(header.bitCount, header.colorsUsed);
  const std::uint64_t pixelOffset = PixelOffset(header);
  const std::uint64_t size = data.size() + rowBlock.size();
  if (pixelOffset > size || rowBytes * h > size - pixelOffset)
    return refuse("the file ends before its pixels do");

  ColorTable table{};
  const std::uint64_t stored = std::min<std::uint64_t>(tableEntries, table.size());
  for (std::uint64_t i = 0; i < stored; ++i) {
    const std::uint8_t* entry = block + headerSize + 4 * i;  // blue, green, red, reserved
    table[i] = MakeColor(entry[2], entry[1], entry[0]);
  }

  WorkImage image;
  try {
    // Every pixel is written below.
    image = WorkImage::Uncleared(width, height);
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory");
  }

  // Rows are stored bottom-up: output row 0 comes from the last stored row.
  const std::size_t wPixels = static_cast<std::size_t>(w);
  const std::size_t rowStep = static_cast<std::size_t>(rowBytes);
  const std::size_t rows = static_cast<std::size_t>(h);
  const std::uint8_t* pixels = rowBlock.empty() ? block + pixelOffset : rowBlock.data();
  ColorValue* dst = image.pixels.data();
  for (std::size_t y = 0; y < rows; ++y, dst += wPixels) {
    decodeRow(pixels + (rows - 1 - y) * rowStep, dst, wPixels, table);
  }
  out = std::move(image);
  return true;
}

}  // namespace

bool DecodeBmp(std::span<const std::uint8_t> data, WorkImage& out, std::string* why) {
  return Decode(data, std::span<const std::uint8_t>(), out, why);
}

bool DecodeBmp(const PackedBitmap& bitmap, WorkImage& out, std::string* why) {
  const std::span<const std::uint8_t> head = bitmap.Head();
  const std::span<const std::uint8_t> rows = bitmap.Rows();
  if (rows.empty()) return DecodeBmp(head, out, why);
  if (head.size() >= kBmpInfoHeaderSize &&
      PixelOffset(ReadBmpInfoHeader(head.data())) == head.size())
    return Decode(head, rows, out, why);
  // Rows that do not begin where the first block ends (no plug-in picture is held so) are
  // read from the bitmap copied into one block, as its layout says.
  const std::vector<std::uint8_t> whole = bitmap.Bytes();
  return Decode(whole, std::span<const std::uint8_t>(), out, why);
}

}  // namespace quorlin
