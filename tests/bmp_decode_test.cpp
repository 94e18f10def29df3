/*
 * Tests DecodeBmp, which turns a packed bitmap into a WorkImage whose pixels run top-down. A
 * packed bitmap is an info header, then optional masks and a colour table, then bottom-up rows,
 * with no 14-byte file header. Small blocks are built byte by byte with Header, Table and Quad.
 * The one DecodeCases list feeds both the decoding checks and the truncation checks, so a case
 * added there is tested both ways. Refusal tests check that a bad or unsupported block returns
 * false, leaves the caller's image unchanged and gives a reason. Sample files are decoded with
 * their file header cut off, then compared with each other or with pixels read straight from their
 * bytes.
 */
#include "input/bmp_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Le16 and Le32 write least significant byte first, which is how the multi-byte header fields are
// laid out.
Bytes Le16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A colour-table entry: blue, green, red, reserved.
Bytes Quad(int r, int g, int b, int reserved = 0) {
  // The bytes are stored blue, green, red, reserved, while the arguments are given as r, g, b.
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
          static_cast<std::uint8_t>(reserved)};
}

// An info header of `headerSize` bytes (at least 40); fields past the first 40 are zero.
Bytes Header(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression = 0,
             std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40) {
  // The fields in order are: size, width, height, planes (1), bit count, compression, image size
  // (0), two resolution fields with the same fixed value, colours used, and colours important (0).
  Bytes out = Cat({Le32(headerSize), Le32(static_cast<std::uint32_t>(w)),
                   Le32(static_cast<std::uint32_t>(h)), Le16(1), Le16(bits), Le32(compression),
                   Le32(0), Le32(2835), Le32(2835), Le32(colorsUsed), Le32(0)});
  // Longer headers, such as 124 bytes, are padded with zeros, so any masks such a header would
  // hold read as zero.
  if (headerSize > out.size()) out.resize(headerSize, 0);
  return out;
}

// A block whose header-size field says `headerSize` whatever the block holds.
Bytes WithHeaderSize(Bytes block, std::uint32_t headerSize) {
  // Only the first four bytes, the size field, are overwritten; the rest of the block stays as
  // built.
  const Bytes field = Le32(headerSize);
  std::copy(field.begin(), field.end(), block.begin());
  return block;
}

// A table of `n` distinct entries: entry i is red i, green 255 - i, blue (i * 7) & 255.
Bytes Table(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) {
    // i & 255 keeps each value in byte range for tables longer than 256 entries. The reserved byte
    // is 0xAA rather than zero.
    Bytes q = Quad(i & 255, 255 - (i & 255), (i * 7) & 255, 0xAA);
    out.insert(out.end(), q.begin(), q.end());
  }
  return out;
}
// Used only for i below 256, where it equals entry i of Table.
ColorValue TableColor(int i) { return MakeColor(i, 255 - i, (i * 7) & 255); }

struct DecodeCase {
  const char* name;
  Bytes block;
  int width;
  int height;
  std::vector<ColorValue> expected;  // top-down
};

std::vector<DecodeCase> DecodeCases() {
  const ColorValue black = 0;
  // Worked cases: in the 1-bit 3-wide case, byte 0b10100000 gives bits 1, 0, 1 from bit 7 down. In
  // the 4-bit case, bytes 0x1F 0x3E give nibbles 1, F, 3, and the rest is padding. In the 16-bit
  // case, 0x0020 is green 1 of 63, and 1 * 255 / 63 = 4 gives 0x00000400. In the bitfields case,
  // 0x8410 read as 5-6-5 gives 16, 32, 16, so its 5-5-5 masks are ignored.
  return {
      {"1bit_colorsUsed0_reads_two_entries",
       Cat({Header(3, 1, 1), Quad(10, 20, 30), Quad(200, 100, 50), Bytes{0b10100000, 0, 0, 0}}),
       3,
       1,
       {MakeColor(200, 100, 50), MakeColor(10, 20, 30), MakeColor(200, 100, 50)}},
      {"1bit_leftmost_pixel_in_bit7_across_bytes_and_rows",
       Cat({Header(10, 2, 1, 0, 2), Table(2), Bytes{0x00, 0x40, 0, 0}, Bytes{0x80, 0x80, 0, 0}}),
       10,
       2,
       {TableColor(1), TableColor(0), TableColor(0), TableColor(0), TableColor(0),
        TableColor(0), TableColor(0), TableColor(0), TableColor(1), TableColor(0),
        TableColor(0), TableColor(0), TableColor(0), TableColor(0), TableColor(0),
        TableColor(0), TableColor(0), TableColor(0), TableColor(0), TableColor(1)}},
      {"4bit_3wide_high_nibble_first_padding_ignored",
       Cat({Header(3, 1, 4), Table(16), Bytes{0x1F, 0x3E, 0xEE, 0xEE}}),
       3,
       1,
       {TableColor(1), TableColor(15), TableColor(3)}},
      {"8bit_colorsUsed16_pixels_64_bytes_after_header",
       Cat({Header(2, 1, 8, 0, 16), Table(16), Bytes{5, 15, 0, 0}}),
       2,
       1,
       {TableColor(5), TableColor(15)}},
      {"8bit_index_beyond_stored_table_is_black",
       Cat({Header(4, 1, 8, 0, 2), Table(2), Bytes{1, 2, 255, 0}}),
       4,
       1,
       {TableColor(1), black, black, TableColor(0)}},
      {"8bit_colorsUsed300_keeps_256_and_skips_whole_table",
       Cat({Header(2, 1, 8, 0, 300), Table(300), Bytes{255, 7, 0, 0}}),
       2,
       1,
       {TableColor(255), TableColor(7)}},
      {"8bit_rows_bottom_up",
       Cat({Header(1, 3, 8, 0, 4), Table(4), Bytes{3, 0, 0, 0}, Bytes{2, 0, 0, 0},
            Bytes{1, 0, 0, 0}}),
       1,
       3,
       {TableColor(1), TableColor(2), TableColor(3)}},
      {"16bit_565_words_compression0",
       Cat({Header(4, 1, 16), Le16(0xF800), Le16(0x07E0), Le16(0x001F), Le16(0x0020)}),
       4,
       1,
       {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00000400}},
      {"16bit_bitfields_40byte_header_skips_masks_and_ignores_them",
       Cat({Header(1, 1, 16, 3), Le32(0x7C00), Le32(0x03E0), Le32(0x001F), Le16(0x8410), Le16(0)}),
       1,
       1,
       {MakeColor(16 * 255 / 31, 32 * 255 / 63, 16 * 255 / 31)}},
      {"24bit_1wide_rows_of_4_bytes",
       Cat({Header(1, 2, 24), Bytes{1, 2, 3, 0xEE}, Bytes{4, 5, 6, 0xEE}}),
       1,
       2,
       {MakeColor(6, 5, 4), MakeColor(3, 2, 1)}},
      {"24bit_2x2_red_green_blue_white",
       Cat({Header(2, 2, 24), Bytes{0, 0, 255, 0, 255, 0, 0, 0},
            Bytes{255, 0, 0, 255, 255, 255, 0, 0}}),
       2,
       2,
       {0x00FF0000, 0x00FFFFFF, 0x000000FF, 0x0000FF00}},
      {"24bit_bitfields_reads_no_masks",
       Cat({Header(1, 1, 24, 3), Bytes{9, 8, 7, 0}}),
       1,
       1,
       {MakeColor(7, 8, 9)}},
      {"32bit_bitfields_40byte_header_skips_12_bytes",
       Cat({Header(2, 1, 32, 3), Le32(0xFF), Le32(0xFF00), Le32(0xFF0000), Bytes{1, 2, 3, 0xFF},
            Bytes{4, 5, 6, 0x80}}),
       2,
       1,
       {MakeColor(3, 2, 1), MakeColor(6, 5, 4)}},
      {"32bit_compression0_fourth_byte_ignored",
       Cat({Header(1, 1, 32), Bytes{10, 20, 30, 0xFF}}),
       1,
       1,
       {MakeColor(30, 20, 10)}},
      {"124byte_header_table_follows_it",
       Cat({Header(2, 1, 8, 0, 3, 124), Table(3), Bytes{2, 1, 0, 0}}),
       2,
       1,
       {TableColor(2), TableColor(1)}},
      {"124byte_header_32bit_bitfields_masks_inside_header",
       Cat({Header(1, 1, 32, 3, 0, 124), Bytes{7, 8, 9, 0}}),
       1,
       1,
       {MakeColor(9, 8, 7)}},
  };
}

TEST(DecodeBmp, DecodesEveryDepthAndLayout) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    WorkImage img;
    // Every case must decode; the size and each pixel are then compared in top-down order.
    ASSERT_TRUE(DecodeBmp(c.block, img));
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    ASSERT_EQ(img.pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(img.pixels[i], c.expected[i]) << "pixel " << i;
    }
  }
}

// Every prefix of a valid block is missing part of its table, masks or rows, and must be
// refused without a read past its end (the sanitizer build catches such a read).
TEST(DecodeBmp, RefusesEveryTruncationOfAValidBlock) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    // Every length from empty up to one byte short of the whole block is tried.
    for (std::size_t len = 0; len < c.block.size(); ++len) {
      // An exact-size copy, so that a read past `len` leaves the allocation.
      const Bytes prefix(c.block.begin(), c.block.begin() + static_cast<std::ptrdiff_t>(len));
      WorkImage img;
      EXPECT_FALSE(DecodeBmp(prefix, img)) << "length " << len;
    }
  }
}

struct RefusalCase {
  const char* name;
  Bytes block;
};

// Each block has one thing wrong with it. Worked numbers: a width of 0x40000000 at 4 bytes per
// pixel needs 2^32 bytes per row, and 65536 squared is 2^32 pixels, both past 32 bits.
TEST(DecodeBmp, RefusesUnsupportedAndMalformedHeaders) {
  const Bytes row24 = {1, 2, 3, 0};
  const Bytes header24 = Header(1, 1, 24);
  const std::vector<RefusalCase> cases = {
      {"empty", {}},
      {"header_cut_at_39", Bytes(header24.begin(), header24.begin() + 39)},
      {"core_header_12", WithHeaderSize(Cat({Header(1, 1, 24), row24}), 12)},
      {"header_size_39", WithHeaderSize(Cat({Header(1, 1, 24), row24}), 39)},
      {"rle8", Cat({Header(1, 1, 8, 1, 2), Table(2), Bytes{0, 0, 0, 0}})},
      {"rle4", Cat({Header(1, 1, 4, 2, 2), Table(2), Bytes{0, 0, 0, 0}})},
      {"jpeg", Cat({Header(1, 1, 24, 4), row24})},
      {"png", Cat({Header(1, 1, 24, 5), row24})},
      {"bit_count_0", Cat({Header(1, 1, 0), row24})},
      {"bit_count_2", Cat({Header(1, 1, 2, 0, 4), Table(4), row24})},
      {"bit_count_15", Cat({Header(1, 1, 15), row24})},
      {"bit_count_48", Cat({Header(1, 1, 48), row24, row24})},
      {"top_down", Cat({Header(1, -1, 24), row24})},
      {"height_0", Cat({Header(1, 0, 24), row24})},
      {"width_0", Cat({Header(0, 1, 24), row24})},
      {"width_negative", Cat({Header(-1, 1, 24), row24})},
      {"width_int_min", Cat({Header(INT32_MIN, 1, 24), row24})},
      {"header_size_past_end", WithHeaderSize(Cat({Header(1, 1, 24), row24}), 45)},
      {"header_size_4g", WithHeaderSize(Cat({Header(1, 1, 24), row24}), 0xFFFFFFFFu)},
      {"table_after_header_past_end",
       WithHeaderSize(Cat({Header(1, 1, 8, 0, 1), Table(1), Bytes{0, 0, 0, 0}}), 44)},
      {"table_past_end", Cat({Header(1, 1, 8), Table(2), Bytes{0, 0, 0, 0}})},
      {"colors_used_4g", Cat({Header(1, 1, 8, 0, 0xFFFFFFFFu), Table(2), Bytes{0, 0, 0, 0}})},
      {"masks_missing", Cat({Header(1, 1, 32, 3), Bytes{1, 2, 3, 0}})},
      {"last_row_padding_missing", Cat({Header(1, 2, 24), row24, Bytes{1, 2, 3}})},
      {"huge_width_and_height", Cat({Header(INT32_MAX, INT32_MAX, 32), row24})},
      {"row_bytes_beyond_32_bits", Cat({Header(0x40000000, 4, 32), row24})},
      {"65536_squared_overflows_32_bits", Cat({Header(65536, 65536, 32), row24})},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // As in the truncation test, an exact copy means a read past the end leaves the allocation.
    const Bytes exact(c.block);
    // The image starts as one pixel holding a marker value, so any change made by a refused decode
    // shows.
    WorkImage img(1, 1);
    img.pixels[0] = 0x123456;
    EXPECT_FALSE(DecodeBmp(exact, img));
    // A refused block leaves the caller's picture as it was.
    EXPECT_EQ(img.width, 1);
    EXPECT_EQ(img.height, 1);
    ASSERT_EQ(img.pixels.size(), 1u);
    EXPECT_EQ(img.pixels[0], 0x123456u);
  }
}

// The reason names the refused variant in words; a compression with no name is given by its
// number.
TEST(DecodeBmp, ARefusalSaysWhichVariantWasRefused) {
  const Bytes row24 = {1, 2, 3, 0};
  const struct {
    const char* why;
    Bytes block;
  } cases[] = {
      {"the header is cut short", Bytes(10, 0)},
      {"a header of 12 bytes", WithHeaderSize(Cat({Header(1, 1, 24), row24}), 12)},
      {"RLE8 compression", Cat({Header(1, 1, 8, 1, 2), Table(2), Bytes{0, 0, 0, 0}})},
      {"RLE4 compression", Cat({Header(1, 1, 4, 2, 2), Table(2), Bytes{0, 0, 0, 0}})},
      {"JPEG compression", Cat({Header(1, 1, 24, 4), row24})},
      {"compression 9", Cat({Header(1, 1, 24, 9), row24})},
      {"2 bits per pixel", Cat({Header(1, 1, 2, 0, 4), Table(4), row24})},
      {"top-down rows", Cat({Header(1, -1, 24), row24})},
      {"a size of 0 x 1 pixels", Cat({Header(0, 1, 24), row24})},
      {"the file ends before its pixels do", Cat({Header(1, 2, 24), row24, Bytes{1, 2, 3}})},
  };
  for (const auto& c : cases) {
    WorkImage img;
    std::string why;
    EXPECT_FALSE(DecodeBmp(c.block, img, &why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

// A complete 1-bit block of one pixel more than the cap: refused for its size alone.
TEST(DecodeBmp, RefusesMorePixelsThanTheCapEvenWhenTheBlockHoldsThem) {
  const int w = 16384;
  const int h = 16385;
  // The product is computed in 64 bits, so it cannot wrap before the comparison.
  static_assert(std::uint64_t{16384} * 16385 > kMaxPicturePixels);
  Bytes block = Cat({Header(w, h, 1), Table(2)});
  // A 1-bit row of 16384 pixels is 2048 bytes, already a multiple of 4, so w / 8 * h bytes hold
  // every row with no padding.
  block.resize(block.size() + static_cast<std::size_t>(w / 8) * h, 0);
  WorkImage img;
  EXPECT_FALSE(DecodeBmp(block, img));
  // Width 0 shows that the default image was left as it was.
  EXPECT_EQ(img.width, 0);
}

// --- the sample pictures ---

Bytes ReadSample(const std::string& name) {
  // QUORLIN_SAMPLES is a macro naming the folder the sample files are read from.
  std::ifstream in(std::string(QUORLIN_SAMPLES) + "/" + name, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be read gives an empty vector, which this expectation reports. 54 is the
  // 14-byte file header plus a 40-byte info header.
  EXPECT_GT(file.size(), 54u) << name;
  return file;
}

// The packed bitmap of a BMP file: the file without its 14-byte file header.
Bytes PackedSample(const std::string& name) {
  Bytes file = ReadSample(name);
  // A file shorter than its file header gives an empty block, which DecodeBmp refuses.
  if (file.size() < 14) return {};
  return Bytes(file.begin() + 14, file.end());
}

WorkImage DecodeSample(const std::string& name) {
  WorkImage img;
  // EXPECT rather than ASSERT, so a failed decode still returns the image, left as default-built.
  EXPECT_TRUE(DecodeBmp(PackedSample(name), img)) << name;
  return img;
}

TEST(DecodeBmpSamples, EveryDepthDecodesAtFullSize) {
  for (const char* name :
       {"chelsea.bmp", "chelsea-1bit.bmp", "chelsea-4bit.bmp", "chelsea-8bit.bmp",
        "chelsea-16bit-565.bmp", "chelsea-32bit-v5header.bmp"}) {
    SCOPED_TRACE(name);
    const WorkImage img = DecodeSample(name);
    EXPECT_EQ(img.width, 451);
    EXPECT_EQ(img.height, 300);
    // Each pixel's top byte is zero, the 32-bit sample's included.
    for (ColorValue c : img.pixels) ASSERT_EQ(c >> 24, 0u);
  }
  const WorkImage coffee = DecodeSample("coffee-512x424.bmp");
  EXPECT_EQ(coffee.width, 512);
  EXPECT_EQ(coffee.height, 424);
}

TEST(DecodeBmpSamples, ThirtyTwoBitV5HeaderIsTheSamePictureAsTheTwentyFourBitOne) {
  const WorkImage ref = DecodeSample("chelsea.bmp");
  const WorkImage img = DecodeSample("chelsea-32bit-v5header.bmp");
  ASSERT_EQ(img.pixels.size(), ref.pixels.size());
  EXPECT_TRUE(img.pixels == ref.pixels);
  // Spot checks against the picture as stored: top-left, bottom-right, centre.
  EXPECT_EQ(img.at(0, 0), MakeColor(143, 120, 104));
  EXPECT_EQ(img.at(450, 299), MakeColor(162, 138, 128));
  EXPECT_EQ(img.at(200, 150), MakeColor(125, 64, 35));
}

TEST(DecodeBmpSamples, SixteenBit565IsCloseToTheTwentyFourBitOne) {
  const WorkImage ref = DecodeSample("chelsea.bmp");
  const WorkImage img = DecodeSample("chelsea-16bit-565.bmp");
  ASSERT_EQ(img.pixels.size(), ref.pixels.size());
  // Five or six bits per component lose up to one step of 8 (or 4) levels.
  int worst = 0;
  for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
    worst = std::max({worst, std::abs(RedOf(img.pixels[i]) - RedOf(ref.pixels[i])),
                      std::abs(GreenOf(img.pixels[i]) - GreenOf(ref.pixels[i])),
                      std::abs(BlueOf(img.pixels[i]) - BlueOf(ref.pixels[i]))});
  }
  // The bound 10 is a little above the 8 levels that one 5-bit step spans.
  EXPECT_LE(worst, 10);
  EXPECT_EQ(img.at(0, 0), MakeColor(139, 117, 98));
}

// Reads pixel (x, y from the top) of a palette sample straight from its file.
ColorValue PalettePixel(const Bytes& file, int x, int y) {
  // Reads a little-endian 32-bit value at a byte offset in the whole file.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(file[at + 3]) << 24));
  };
  // Offsets count from the start of the file: 10 is the pixel offset in the file header, and 18,
  // 22 and 28 are width, height and bit count, each 14 past its place in the info header.
  const std::size_t pixelOffset = u32(10);
  const int w = static_cast<int>(u32(18));
  const int h = static_cast<int>(u32(22));
  const int bits = file[28];
  // Rows are padded to 4 bytes. For 451 pixels of 4 bits: (1804 + 31) / 32 * 4 = 228 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>((w * bits + 31) / 32 * 4);
  // Rows are stored bottom-up, so y counted from the top is stored row h - 1 - y.
  const std::size_t row = pixelOffset + static_cast<std::size_t>(h - 1 - y) * rowBytes;
  const int bitPos = x * bits;
  const int byte = file[row + static_cast<std::size_t>(bitPos / 8)];
  // The leftmost pixel sits in the high bits. For 4 bits and x = 1, bitPos is 4 and the shift is 8
  // - 4 - 4 = 0, which picks the low nibble.
  const int index = (byte >> (8 - bits - bitPos % 8)) & ((1 << bits) - 1);
  // The colour table is read as starting right after a 40-byte info header, with 4 bytes per entry
  // stored blue first.
  const std::size_t entry = 14 + 40 + static_cast<std::size_t>(index) * 4;
  return MakeColor(file[entry + 2], file[entry + 1], file[entry]);
}

TEST(DecodeBmpSamples, PaletteSamplesAgreeWithTheirOwnTables) {
  for (const char* name : {"chelsea-1bit.bmp", "chelsea-4bit.bmp", "chelsea-8bit.bmp"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadSample(name);
    const WorkImage img = DecodeSample(name);
    ASSERT_EQ(img.width, 451);
    // The points checked are the four corners, the centre and one point inside the picture.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
             {0, 0}, {450, 299}, {450, 0}, {0, 299}, {200, 150}, {101, 33}}) {
      EXPECT_EQ(img.at(x, y), PalettePixel(file, x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(DecodeSample("chelsea-8bit.bmp").at(0, 0), MakeColor(147, 123, 108));
}

// The RLE8 sample is refused with its reason instead of being decoded.
TEST(DecodeBmpSamples, Rle8IsRefused) {
  WorkImage img;
  std::string why;
  EXPECT_FALSE(DecodeBmp(PackedSample("chelsea-8bit-rle8.bmp"), img, &why));
  EXPECT_EQ(why, "RLE8 compression");
}

}  // namespace
}  // namespace quorlin
