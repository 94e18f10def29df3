/*
 * Tests RenderScreen, which turns a VramImage into a 512x424 RgbPicture using the screen mode,
 * interlace, line192 and palette of a ConvertSetting. It also tests SavePreviewBmp, which writes
 * that picture as a 24-bit BMP file. For each test the fixture resets the setting, makes a fresh
 * VRAM image and pre-fills the picture with 0x5A, so any byte left unwritten shows up. Expected
 * colours are worked out apart from the renderer where possible: the kE table, Screen8Color and
 * the YJK formula, with YjkGroup packing chroma as stored data holds it.
 */
#include "output/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/vram_image.h"

namespace quorlin {
namespace {

using Color3 = std::array<int, 3>;

// Widening to ints lets results compare with Color3 literals and print as numbers in failure
// messages.
Color3 At(const RgbPicture& p, int x, int y) {
  const std::uint8_t* q = p.Pixel(x, y);
  return {q[0], q[1], q[2]};
}

// Scans every channel of every pixel in the row, so one stray non-zero channel makes the row not
// black.
bool RowIsBlack(const RgbPicture& p, int y) {
  const std::uint8_t* q = p.Pixel(0, y);
  return std::all_of(q, q + RgbPicture::kRowBytes, [](std::uint8_t b) { return b == 0; });
}

// Stricter than the opposite of RowIsBlack: one pure black pixel anywhere fails the row. That is
// why tests that use it first make every palette entry non-black.
bool RowHasNoBlackPixel(const RgbPicture& p, int y) {
  for (int x = 0; x < RgbPicture::kWidth; ++x) {
    if (At(p, x, y) == Color3{0, 0, 0}) return false;
  }
  return true;
}

// Writes raw ints with no range check, so tests can feed out-of-range levels and see which bits
// the renderer keeps.
void SetPalette(ConvertSetting& s, int index, int red, int green, int blue) {
  s.palette[index].red = red;
  s.palette[index].green = green;
  s.palette[index].blue = blue;
}

Color3 Level3(int red, int green, int blue) {
  return {LevelToByte(red), LevelToByte(green), LevelToByte(blue)};
}

// The 5-bit YJK level expansion written out: 255 * i / 31.
constexpr int kE[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                        90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                        180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// One YJK group of four Y values sharing J and K, as the converter stores it.
std::array<std::uint8_t, 4> YjkGroup(std::array<int, 4> y, int j, int k) {
  // Masking to 6 bits gives the two's complement form of a chroma value in -32..31. For j = -3, ju
  // is 61, so byte 2 carries 5 and byte 3 carries 7. Each Y fills the top five bits of its byte.
  const int ju = j & 63, ku = k & 63;
  return {static_cast<std::uint8_t>(y[0] << 3 | (ku & 7)),
          static_cast<std::uint8_t>(y[1] << 3 | (ku >> 3)),
          static_cast<std::uint8_t>(y[2] << 3 | (ju & 7)),
          static_cast<std::uint8_t>(y[3] << 3 | (ju >> 3))};
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh VRAM image per test keeps bytes written by one test out of the next.
    ResetSetting(setting);
    vram = MakeVramImage();
    // Anything left from before must be covered by the black fill.
    std::fill(picture.rgb.begin(), picture.rgb.end(), std::uint8_t{0x5A});
  }
  void Render() { RenderScreen(*vram, picture, setting); }
  void Fill(std::uint8_t v) { vram->bytes.fill(v); }
  void Put(std::size_t at, std::uint8_t v) { vram->bytes[at] = v; }

  ConvertSetting setting{};
  std::unique_ptr<VramImage> vram;
  RgbPicture picture;
};

TEST_F(RenderTest, ModesOutsideTheTableDrawOnlyBlack) {
  Fill(0xF8);
  // -2147483647 - 1 spells INT_MIN, because the literal 2147483648 does not fit in int. An
  // all-zero result shows that nothing from the 0xF8 fill was drawn.
  for (int mode : {14, 15, 1000, -1, -2147483647 - 1}) {
    setting.screenMode = mode;
    Render();
    ASSERT_EQ(picture.rgb.size(), RgbPicture::kBytes);
    EXPECT_TRUE(
        std::all_of(picture.rgb.begin(), picture.rgb.end(), [](std::uint8_t b) { return b == 0; }))
        << "mode " << mode;
  }
}

TEST_F(RenderTest, AWrongSizedTargetIsMadeWhole) {
  // Ten bytes is far short of kBytes, so the renderer must resize the buffer. The white
  // bottom-right pixel proves that the last row was written.
  picture.rgb.assign(10, 0x77);
  setting.screenMode = 5;
  Fill(0xFF);
  Render();
  ASSERT_EQ(picture.rgb.size(), RgbPicture::kBytes);
  EXPECT_EQ(At(picture, 511, 423), (Color3{255, 255, 255}));
}

// Which rows are black bands, for every mode and every combination of interlace and line192.
TEST_F(RenderTest, BlackBandsOnlyFor192LinePictures) {
  // With every entry white, no pixel outside a band can be black in the palette modes.
  for (int i = 0; i < 16; ++i) SetPalette(setting, i, 7, 7, 7);
  Fill(0xF8);  // white in the palette modes and YJK, (219, 255, 0) in SCREEN8
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    for (int interlace = 0; interlace < 2; ++interlace) {
      for (int line192 = 0; line192 < 2; ++line192) {
        setting.screenMode = mode;
        setting.interlace = static_cast<std::uint8_t>(interlace);
        setting.line192 = static_cast<std::uint8_t>(line192);
        Render();
        // Modes 0 and 1 always get bands, other modes only with line192. Each band is 20 rows,
        // because 424 - 384 = 40 split between top and bottom.
        const bool banded = mode == 0 || mode == 1 || line192 != 0;
        for (int y = 0; y < RgbPicture::kHeight; ++y) {
          const bool band = banded && (y < 20 || y >= 404);
          ASSERT_EQ(band ? RowIsBlack(picture, y) : RowHasNoBlackPixel(picture, y), true)
              << "mode " << mode << " interlace " << interlace << " line192 " << line192 << " row "
              << y;
        }
      }
    }
  }
}

// SCREEN8 colour of a byte, as the layout defines it.
Color3 Screen8Color(int b) {
  // Bits 2-4 give red, bits 5-7 green and bits 0-1 blue. For example, 0x1C is 000 111 00, which is
  // red level 7 and nothing else.
  return {kLevelBytes[(b >> 2) & 7], kLevelBytes[(b >> 5) & 7], kBlue2Bytes[b & 3]};
}

// Output row r shows stored line r of an interlaced frame and line r / 2 otherwise; the
// 256-line variants show only as many lines as fit.
TEST_F(RenderTest, OutputRowsToStoredLines) {
  struct Case {
    int mode;
    bool interlace;
    bool line192;
  };
  const Case cases[] = {{5, false, false},  {5, true, false},  {5, false, true}, {5, true, true},
                        {11, false, false}, {11, true, false}, {11, false, true}};
  for (const Case& c : cases) {
    // Every stored line its own byte value, repeating every 256 lines.
    for (std::size_t line = 0; line < 512; ++line) {
      // Seven is odd, so line * 7 + 3 takes all 256 byte values over any 256 consecutive lines.
      // Each output row therefore traces back to a single stored line.
      std::fill_n(vram->bytes.begin() + line * 256, 256, static_cast<std::uint8_t>(line * 7 + 3));
    }
    setting.screenMode = c.mode;
    setting.interlace = c.interlace;
    setting.line192 = c.line192;
    Render();
    const int rows = c.line192 ? 384 : 424;
    const int top = c.line192 ? 20 : 0;
    for (int r = 0; r < rows; ++r) {
      const int line = c.interlace ? r : r / 2;
      const int b = static_cast<std::uint8_t>(line * 7 + 3);
      ASSERT_EQ(At(picture, 0, top + r), Screen8Color(b))
          << "mode " << c.mode << " interlace " << c.interlace << " line192 " << c.line192
          << " output row " << r;
      ASSERT_EQ(At(picture, 511, top + r), Screen8Color(b));
    }
  }
}

TEST_F(RenderTest, InterlacedScreen7FrameMapsOneToOne) {
  setting.screenMode = 4;
  setting.interlace = 1;
  for (int i = 0; i < 16; ++i) SetPalette(setting, i, i & 7, (i >> 1) & 7, 7 - (i & 7));
  // (line % 16) * 0x11 puts the same index in both nibbles. With interlace, row 19 therefore shows
  // index 3, which is palette (3, 1, 4).
  for (std::size_t line = 0; line < 424; ++line) {
    std::fill_n(vram->bytes.begin() + line * 256, 256,
                static_cast<std::uint8_t>((line % 16) * 0x11));
  }
  Render();
  for (int r = 0; r < 424; ++r) {
    const int i = r % 16;
    ASSERT_EQ(At(picture, 300, r), Level3(i & 7, (i >> 1) & 7, 7 - (i & 7))) << "row " << r;
  }
}

TEST_F(RenderTest, Screen5With256LinesShowsItsFirst212Lines) {
  setting.screenMode = 8;
  SetPalette(setting, 1, 7, 0, 0);
  SetPalette(setting, 2, 0, 0, 7);
  std::fill_n(vram->bytes.begin(), 212 * 128, std::uint8_t{0x11});
  std::fill_n(vram->bytes.begin() + 212 * 128, 44 * 128, std::uint8_t{0x22});
  Render();
  for (int y = 0; y < 424; ++y) ASSERT_EQ(At(picture, 100, y), (Color3{255, 0, 0})) << "row " << y;
}

TEST_F(RenderTest, Screen8Colours) {
  setting.screenMode = 5;
  const struct {
    std::uint8_t value;
    Color3 rgb;
  } cases[] = {{0xFF, {255, 255, 255}}, {0x1C, {255, 0, 0}}, {0x03, {0, 0, 255}},
               {0xE0, {0, 255, 0}},     {0x00, {0, 0, 0}},   {0x01, {0, 0, 73}},
               {0x02, {0, 0, 146}},     {0x24, {36, 36, 0}}};
  for (std::size_t i = 0; i < std::size(cases); ++i) Put(10 + i, cases[i].value);
  Render();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int x = 2 * static_cast<int>(10 + i);
    EXPECT_EQ(At(picture, x, 0), cases[i].rgb) << "byte " << int(cases[i].value);
    EXPECT_EQ(At(picture, x + 1, 1), cases[i].rgb) << "byte " << int(cases[i].value);
  }
}

TEST_F(RenderTest, Screen5HighNibbleFirstTwoColumnsEach) {
  setting.screenMode = 2;
  SetPalette(setting, 1, 7, 0, 0);
  SetPalette(setting, 2, 0, 7, 0);
  SetPalette(setting, 3, 0, 0, 7);
  // 0x12 puts index 1 in columns 0-1 and then index 2 in columns 2-3. Byte 1 is zero, so column 4
  // uses entry 0.
  Put(0, 0x12);
  Put(127, 0x31);
  Render();
  EXPECT_EQ(At(picture, 0, 0), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 1, 1), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 2, 0), (Color3{0, 255, 0}));
  EXPECT_EQ(At(picture, 3, 0), (Color3{0, 255, 0}));
  EXPECT_EQ(At(picture, 4, 0), (Color3{0, 0, 0}));
  EXPECT_EQ(At(picture, 508, 0), (Color3{0, 0, 255}));
  EXPECT_EQ(At(picture, 509, 0), (Color3{0, 0, 255}));
  EXPECT_EQ(At(picture, 510, 1), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 511, 1), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 0, 2), (Color3{0, 0, 0}));  // line 1 is empty
}

TEST_F(RenderTest, Screen6TwoBitsPerPixelFromTheTop) {
  setting.screenMode = 3;
  SetPalette(setting, 0, 1, 1, 1);
  SetPalette(setting, 1, 7, 0, 0);
  SetPalette(setting, 2, 0, 7, 0);
  SetPalette(setting, 3, 0, 0, 7);
  SetPalette(setting, 4, 7, 7, 7);  // out of the 2-bit range: never shown
  Put(0, 0x1B);                     // 00 01 10 11
  Put(127, 0xE4);                   // 11 10 01 00
  Render();
  // Byte 0 shows its pixels top bits first in columns 0-3. Byte 127 holds them reversed, so column
  // 511 - x must match column x.
  const Color3 expect[] = {Level3(1, 1, 1), {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(At(picture, x, 0), expect[x]) << "column " << x;
    EXPECT_EQ(At(picture, 511 - x, 1), expect[x]) << "column " << 511 - x;
  }
  EXPECT_EQ(At(picture, 4, 0), Level3(1, 1, 1));
}

TEST_F(RenderTest, Screen7OneColumnPerNibble) {
  setting.screenMode = 4;
  SetPalette(setting, 10, 7, 0, 0);
  SetPalette(setting, 11, 0, 7, 0);
  // Byte 0 fills columns 0-1 and byte 255 fills columns 510-511, high nibble first.
  Put(0, 0xAB);
  Put(255, 0xBA);
  Render();
  EXPECT_EQ(At(picture, 0, 0), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 1, 0), (Color3{0, 255, 0}));
  EXPECT_EQ(At(picture, 510, 1), (Color3{0, 255, 0}));
  EXPECT_EQ(At(picture, 511, 1), (Color3{255, 0, 0}));
  EXPECT_EQ(At(picture, 2, 0), (Color3{0, 0, 0}));
}

TEST_F(RenderTest, PaletteComponentsKeepTheirLowThreeBits) {
  setting.screenMode = 2;
  // Only the low three bits count. 15 gives 7, 8 gives 0 and -1 gives 7. Below, 0x7FFFFFFA gives
  // 2, 9 gives 1 and -8 gives 0.
  SetPalette(setting, 1, 15, 8, -1);
  SetPalette(setting, 2, 0x7FFFFFFA, 9, -8);
  Put(0, 0x12);
  Render();
  EXPECT_EQ(At(picture, 0, 0), (Color3{255, 0, 255}));
  EXPECT_EQ(At(picture, 2, 0), (Color3{LevelToByte(2), LevelToByte(1), 0}));
}

TEST_F(RenderTest, YjkKnownGroups) {
  struct Case {
    int mode;
    std::array<int, 4> y;
    int j, k;
    std::array<Color3, 4> rgb;
  };
  // For Y 14 with J = K = 1, red and green are kE[15] = 123. Blue is 5 * 14 / 4 = 17, so kE[17] =
  // 139.
  const Case cases[] = {
      {7,
       {31, 31, 31, 31},
       0,
       0,
       {{{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}}},
      {7,
       {14, 14, 14, 14},
       1,
       1,
       {{{123, 123, 139}, {123, 123, 139}, {123, 123, 139}, {123, 123, 139}}}},
      {13,
       {14, 14, 14, 14},
       1,
       1,
       {{{123, 123, 139}, {123, 123, 139}, {123, 123, 139}, {123, 123, 139}}}},
      // Negative chroma divides toward zero: -3 / 4 = 0 and -3 / 2 = -1, so blue is
      // 5 * 10 / 4 + 1 = 13, not 15.
      {7, {10, 0, 31, 10}, -3, -3, {{{57, 57, 106}, {0, 0, 8}, {230, 230, 255}, {57, 57, 106}}}},
      // The extremes clamp at both ends.
      {7, {0, 31, 0, 31}, -32, 31, {{{0, 255, 74}, {0, 255, 255}, {0, 255, 74}, {0, 255, 255}}}},
      // SCREEN10/11 decodes the same way; its Y values are even.
      {6, {30, 2, 0, 16}, 2, -2, {{{255, 230, 255}, {32, 0, 8}, {16, 0, 0}, {148, 115, 156}}}},
      {12, {30, 2, 0, 16}, 2, -2, {{{255, 230, 255}, {32, 0, 8}, {16, 0, 0}, {148, 115, 156}}}},
  };
  for (const Case& c : cases) {
    // With all other bytes zeroed, only group 2 is checked. Its four pixels fill columns 16-23,
    // two columns each.
    vram->bytes.fill(0);
    const auto g = YjkGroup(c.y, c.j, c.k);
    std::copy(g.begin(), g.end(), vram->bytes.begin() + 8);  // group 2 of line 0
    setting.screenMode = c.mode;
    Render();
    for (int p = 0; p < 4; ++p) {
      for (int col = 0; col < 2; ++col) {
        EXPECT_EQ(At(picture, 16 + 2 * p + col, 0), c.rgb[p])
            << "mode " << c.mode << " Y " << c.y[p] << " J " << c.j << " K " << c.k << " pixel "
            << p;
      }
    }
  }
}

// Every J and K against the formula worked out per pixel.
TEST_F(RenderTest, YjkEveryChromaPair) {
  setting.screenMode = 7;
  // Clamping before the lookup models saturation at both ends of 0..31.
  auto clampE = [](int v) { return kE[std::clamp(v, 0, 31)]; };
  for (int j = -32; j < 32; ++j) {
    for (int k = -32; k < 32; ++k) {
      const std::size_t line =
          static_cast<std::size_t>(j + 32) * 4 + static_cast<std::size_t>(k + 32) / 16;
      const std::size_t at = line * 256 + static_cast<std::size_t>((k + 32) % 16) * 4 * 4;
      // Y values shift with J and K, so each chroma pair is checked at several brightnesses.
      const int y0 = (j + k + 64) % 32;
      const auto g = YjkGroup({y0, 31 - y0, (y0 * 5) % 32, (y0 * 11) % 32}, j, k);
      std::copy(g.begin(), g.end(), vram->bytes.begin() + at);
    }
  }
  setting.interlace = 1;  // 424 distinct lines
  Render();
  for (int j = -32; j < 32; ++j) {
    for (int k = -32; k < 32; ++k) {
      const int line = (j + 32) * 4 + (k + 32) / 16;
      // The group at byte g * 16 is group 4g, and each group spans eight columns, so it starts at
      // column g * 32.
      const int x = ((k + 32) % 16) * 4 * 4 * 2;
      const int y0 = (j + k + 64) % 32;
      const int ys[4] = {y0, 31 - y0, (y0 * 5) % 32, (y0 * 11) % 32};
      for (int p = 0; p < 4; ++p) {
        const int y = ys[p];
        // C++ division truncates toward zero, so -3 / 4 counts as 0.
        const Color3 want{clampE(y + j), clampE(y + k), clampE(5 * y / 4 - k / 4 - j / 2)};
        ASSERT_EQ(At(picture, x + 2 * p, line), want) << "J " << j << " K " << k << " Y " << y;
      }
    }
  }
}

TEST_F(RenderTest, Screen2TileTables) {
  setting.screenMode = 0;
  SetPalette(setting, 4, 7, 0, 0);
  SetPalette(setting, 10, 0, 0, 7);
  // Cell row 1, column 2, line 3 of the cell: picture line 11, pixels 16 to 23.
  Put(1 * 256 + 2 * 8 + 3, 0x81);
  // The colour table follows the pattern table at 0x2000. 0x4A draws set bits in entry 4 (red) and
  // clear bits in entry 10 (blue).
  Put(0x2000 + 1 * 256 + 2 * 8 + 3, 0x4A);
  // The last line of the last cell.
  Put(23 * 256 + 31 * 8 + 7, 0xFF);
  Put(0x2000 + 23 * 256 + 31 * 8 + 7, 0x40);
  Render();
  const Color3 red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
  for (int row : {42, 43}) {
    EXPECT_EQ(At(picture, 30, row), black);
    for (int x = 32; x < 48; ++x) {
      const bool one = x < 34 || x >= 46;
      EXPECT_EQ(At(picture, x, row), one ? red : blue) << "column " << x << " row " << row;
    }
    EXPECT_EQ(At(picture, 48, row), black);
  }
  EXPECT_EQ(At(picture, 40, 41), black);
  EXPECT_EQ(At(picture, 40, 44), black);
  EXPECT_EQ(At(picture, 496, 402), red);
  EXPECT_EQ(At(picture, 511, 403), red);
  EXPECT_EQ(At(picture, 495, 403), black);
}

TEST_F(RenderTest, Screen3Blocks) {
  setting.screenMode = 1;
  SetPalette(setting, 0, 0, 7, 0);
  SetPalette(setting, 12, 7, 0, 7);
  // Blocks (4, 10) and (5, 10) share the byte (10 / 8) * 256 + (5 / 2) * 8 + 10 % 8.
  Put(256 + 16 + 2, 0x0C);
  Render();
  const Color3 green{0, 255, 0}, magenta{255, 0, 255};
  for (int row = 100; row < 108; ++row) {
    for (int x = 32; x < 40; ++x) EXPECT_EQ(At(picture, x, row), green) << x << "," << row;
    for (int x = 40; x < 48; ++x) EXPECT_EQ(At(picture, x, row), magenta) << x << "," << row;
  }
  // Zero bytes elsewhere also select entry 0, so the neighbours are green, not black.
  EXPECT_EQ(At(picture, 40, 99), green);  // block (5, 9)
  EXPECT_EQ(At(picture, 40, 108), green);
  EXPECT_EQ(At(picture, 48, 100), green);
  EXPECT_TRUE(RowIsBlack(picture, 19));
  EXPECT_FALSE(RowIsBlack(picture, 20));
}

// SCREEN2/4 and SCREEN3 ignore interlace and line192 altogether.
TEST_F(RenderTest, TileModesIgnoreInterlaceAndLine192) {
  // Adding i >> 8 shifts each 256-byte stretch, so lines differ and a wrong line mapping would
  // change the picture.
  for (std::size_t i = 0; i < VramImage::kSize; ++i)
    vram->bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
  for (int i = 0; i < 16; ++i) SetPalette(setting, i, i & 7, (i * 3) & 7, (i * 5) & 7);
  for (int mode : {0, 1}) {
    setting.screenMode = mode;
    setting.interlace = 0;
    setting.line192 = 0;
    Render();
    // Copy of the plain render; each other interlace and line192 combination must match it byte
    // for byte.
    const std::vector<std::uint8_t> plain = picture.rgb;
    for (auto [interlace, line192] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
      setting.interlace = static_cast<std::uint8_t>(interlace);
      setting.line192 = static_cast<std::uint8_t>(line192);
      Render();
      EXPECT_EQ(picture.rgb, plain)
          << "mode " << mode << " interlace " << interlace << " line192 " << line192;
    }
  }
}

// --- BMP export ------------------------------------------------------------------------

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is widened before the shift by 24, because a byte of 128 or more promoted to int
  // would overflow there.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}

class SavePreviewBmpTest : public RenderTest {
 protected:
  // Only the shared test folder is created, never folders inside name, so a name with a missing
  // subfolder stays uncreatable.
  std::string TempPath(const char* name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "quorlin_render_test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }
};

TEST_F(SavePreviewBmpTest, WritesA24BitBottomUpFile) {
  setting.screenMode = 5;
  setting.line192 = 1;
  for (std::size_t line = 0; line < 212; ++line) {
    for (std::size_t x = 0; x < 256; ++x)
      vram->bytes[line * 256 + x] = static_cast<std::uint8_t>(line + x * 3);
  }
  const std::string path = TempPath("preview.bmp");
  ASSERT_TRUE(SavePreviewBmp(path, *vram, setting));
  const auto file = ReadAll(path);
  // 54 header bytes plus 424 rows of 512 * 3 = 1536 bytes. 1536 is a multiple of four, so rows
  // need no padding: 54 + 651264.
  ASSERT_EQ(file.size(), 651318u);
  ASSERT_EQ(file.size(), kPreviewBmpFileSize);

  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // Offsets follow the BMP file header and 40-byte info header: data at 54, width 512, positive
  // height 424 meaning bottom-up rows, one plane, 24 bits, no compression, 1000 pixels per metre
  // each way.
  const struct {
    std::size_t offset;
    int bytes;
    std::uint32_t value;
  } fields[] = {{2, 4, 651318}, {6, 4, 0},     {10, 4, 54}, {14, 4, 40}, {18, 4, 512},
                {22, 4, 424},   {26, 2, 1},    {28, 2, 24}, {30, 4, 0},  {34, 4, 0x9F000},
                {38, 4, 1000},  {42, 4, 1000}, {46, 4, 0},  {50, 4, 0}};
  for (const auto& f : fields) {
    EXPECT_EQ(f.bytes == 4 ? Le32(file, f.offset) : Le16(file, f.offset), f.value)
        << "offset " << f.offset;
  }

  // The file must hold exactly what RenderScreen draws for the same input.
  Render();
  for (int row = 0; row < 424; ++row) {
    // File row 0 is the bottom picture row, and each pixel is stored blue, green, red.
    const int y = 423 - row;
    for (int x = 0; x < 512; ++x) {
      const std::size_t at =
          54 + static_cast<std::size_t>(row) * 1536 + static_cast<std::size_t>(x) * 3;
      const Color3 rgb = At(picture, x, y);
      ASSERT_EQ((Color3{file[at + 2], file[at + 1], file[at]}), rgb) << "x " << x << " y " << y;
    }
  }
  // The bottom band is the start of the pixel data.
  EXPECT_TRUE(std::all_of(file.begin() + 54, file.begin() + 54 + 20 * 1536,
                          [](std::uint8_t b) { return b == 0; }));
  std::filesystem::remove(path);
}

TEST_F(SavePreviewBmpTest, FileThatCannotBeCreated) {
  const std::string path = TempPath("no-such-folder/preview.bmp");
  std::string failure;
  EXPECT_FALSE(SavePreviewBmp(path, *vram, setting, &failure));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(failure, path + ": No such file or directory");
}

TEST_F(SavePreviewBmpTest, ADeviceIsNeverWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string failure;
  // The expected message names the file kind, so this path is refused as not a regular file.
  EXPECT_FALSE(SavePreviewBmp("/dev/full", *vram, setting, &failure));
  EXPECT_EQ(failure, "/dev/full: not a regular file (a character device)");
}

}  // namespace
}  // namespace quorlin
