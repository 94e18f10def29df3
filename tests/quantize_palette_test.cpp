/*
 * Tests the palette quantiser: QuantizePaletteMode turns a WorkImage into the VRAM bytes of a
 * palette screen mode. Each pixel takes the nearest allowed palette entry by squared distance,
 * after an optional 8 by 8 dither offset and any carried error. Error diffusion passes a scaled
 * error to the right and down. A net tile picks mixes from a pair table and draws their two
 * entries as a checkerboard, and the colour-0 key turns a chosen colour into index 0. SCREEN8
 * levels come from arithmetic, and SCREEN2/4 and SCREEN3 pictures are rearranged into tile tables.
 * ReferenceQuantize restates the rules literally, 16-bit wraparound included, and whole VRAM
 * images are compared with it.
 */
#include "engine/quantize_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/null_user_interface.h"
#include "base/setting_values.h"
#include "engine/dither.h"
#include "engine/error_spread.h"
#include "engine/quantize_common.h"
#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

// screenMode values as the code under test numbers them, so kScreen10 is 6 and kScreen5Tall is 8.
// Tests also pass 11 as a mode that quantises like SCREEN8.
constexpr int kScreen2 = 0;
constexpr int kScreen3 = 1;
constexpr int kScreen5 = 2;
constexpr int kScreen6 = 3;
constexpr int kScreen7 = 4;
constexpr int kScreen8 = 5;
constexpr int kScreen5Tall = 8;
constexpr int kScreen10 = 6;

// A setting that quantises plainly: no dither, no error diffusion, no net tile.
ConvertSetting PlainSetting(int mode) {
  // Turns off the three steps that move a pixel before the search, so each result follows from the
  // nearest-colour rule alone.
  ConvertSetting s = DefaultSetting();
  s.screenMode = mode;
  s.ditherPattern = 0;
  s.errorDiffusion = 0;
  s.netTile = 0;
  return s;
}

ConvertSetting DiffusingSetting(int mode, float multiply, int ignore = 0) {
  ConvertSetting s = PlainSetting(mode);
  // Only the diffusion switch, the multiplier and the ignore threshold change. Ignore 0 drops no
  // error.
  s.errorDiffusion = 1;
  s.errorMultiply = multiply;
  s.errorIgnore = ignore;
  return s;
}

// Entries 0.. take the given colours; the rest stay black.
PaletteList MakePalette(std::initializer_list<ColorValue> colors) {
  PaletteList list;
  int i = 0;
  for (ColorValue c : colors) list.colors[i++] = c;
  // count is always 16, so entries left unlisted take part in the search unless a test marks them
  // out of use with colorMode 1.
  list.count = 16;
  return list;
}

ColorValue Grey(int v) { return MakeColor(v, v, v); }

WorkImage Filled(int w, int h, ColorValue c) {
  WorkImage image(w, h);
  std::fill(image.pixels.begin(), image.pixels.end(), c);
  return image;
}

WorkImage Row(std::initializer_list<ColorValue> pixels) {
  WorkImage image(static_cast<int>(pixels.size()), 1);
  std::copy(pixels.begin(), pixels.end(), image.pixels.begin());
  return image;
}

struct Outcome {
  std::unique_ptr<VramImage> vram = MakeVramImage();
  bool result = false;
  // Reads one byte of the VRAM image the run wrote into.
  std::uint8_t operator[](std::size_t i) const { return vram->bytes[i]; }
};

Outcome Quantize(const WorkImage& image, const ConvertSetting& s, const PaletteList& list,
                 std::span<const TilePair> pairs = {}) {
  // Each run writes into its own fresh VRAM image.
  Outcome run;
  NullUserInterface ui;
  // NullUserInterface takes the progress reports. An empty pairs span means no net-tile table.
  run.result =
      QuantizePaletteMode(image, *run.vram, s, ScreenModeOf(s.screenMode), list, pairs, ui);
  return run;
}

// --- Dither patterns ----------------------------------------------------------------------

// The patterns as they are listed: rows y = 0..7 separated by slashes, each row x = 0..7.
const char* const kListedPatterns[8] = {
    "0 15 7 14 6 15 5 15 / 13 4 9 2 12 7 8 2 / 6 12 1 10 7 13 4 10 / 11 3 8 5 11 0 12 3 / "
    "5 15 0 14 2 9 1 14 / 9 6 10 4 12 3 13 0 / 1 13 3 8 5 10 4 11 / 14 2 9 6 11 1 8 7",
    "0 11 2 9 0 11 2 9 / 15 4 13 6 15 4 13 6 / 3 8 1 10 3 8 1 10 / 12 7 14 5 12 7 14 5 / "
    "0 11 2 9 0 11 2 9 / 15 4 13 6 15 4 13 6 / 3 8 1 10 3 8 1 10 / 12 7 14 5 12 7 14 5",
    "0 11 2 9 0 11 2 9 / 0 11 2 9 0 11 2 9 / 15 4 13 6 15 4 13 6 / 15 4 13 6 15 4 13 6 / "
    "3 8 1 10 3 8 1 10 / 3 8 1 10 3 8 1 10 / 12 7 14 5 12 7 14 5 / 12 7 14 5 12 7 14 5",
    "0 1 2 3 3 4 5 6 / 11 12 13 4 2 13 14 7 / 10 15 14 5 1 12 15 8 / 9 8 7 6 0 11 10 9 / "
    "5 6 0 1 2 3 3 4 / 14 7 11 12 13 4 2 13 / 15 8 10 15 14 5 1 12 / 10 9 9 8 7 6 0 11",
    "9 10 7 0 5 8 9 7 / 11 13 8 4 6 11 13 12 / 14 15 14 10 11 14 15 14 / "
    "12 13 11 11 12 12 13 11 / 9 8 10 12 13 11 12 10 / 5 4 9 14 15 14 11 8 / "
    "4 0 6 11 13 12 10 7 / 8 5 7 5 9 10 9 9",
    "3 11 3 11 3 11 3 11 / 15 7 15 7 15 7 15 7 / 3 11 3 11 3 11 3 11 / 15 7 15 7 15 7 15 7 / "
    "3 11 3 11 3 11 3 11 / 15 7 15 7 15 7 15 7 / 3 11 3 11 3 11 3 11 / 15 7 15 7 15 7 15 7",
    "0 7 1 6 0 7 1 6 / 10 2 8 4 10 2 8 4 / 2 5 0 6 2 5 0 6 / 8 4 9 3 8 4 9 3 / "
    "0 7 1 6 0 7 1 6 / 10 2 8 4 10 2 8 4 / 2 5 0 6 2 5 0 6 / 8 4 9 3 8 4 9 3",
    "8 0 8 8 0 8 0 8 / 0 8 0 0 8 0 8 0 / 8 0 8 8 0 8 0 8 / 0 8 0 0 8 0 8 0 / "
    "8 0 8 8 0 8 0 8 / 0 8 0 0 8 0 8 0 / 8 0 8 8 0 8 0 8 / 0 8 0 0 8 0 8 0",
};

// Reads the 64 numbers of one listing row by row into t[y][x].
DitherTable ParseListing(const std::string& text) {
  DitherTable t{};
  std::istringstream in(text);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int v = -1;
      in >> v;
      t[y][x] = static_cast<std::uint8_t>(v);
    }
    std::string slash;
    // Seven slashes separate the eight rows, so one token is skipped after each of rows 0 to 6.
    if (y < 7) in >> slash;
  }
  return t;
}

TEST(DitherPatterns, MatchTheListing) {
  // Pattern numbers start at 1, because 0 is kNone and has no listing.
  for (int p = 1; p <= kDitherPatternCount; ++p) {
    const DitherTable expected = ParseListing(kListedPatterns[p - 1]);
    const DitherTable& actual = DitherPatternTable(static_cast<DitherPattern>(p));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(actual[y][x], expected[y][x]) << "pattern " << p << " x " << x << " y " << y;
      }
    }
  }
}

TEST(DitherOffset, EachSynthesisReadsItsOwnCells) {
  // "random dots" has no symmetry, so a wrong cell shows.
  const DitherTable t = ParseListing(kListedPatterns[0]);
  // Maps a cell value 0..15 to an offset from -16 to +14 in steps of 2.
  auto off = [](int v) { return 2 * v - 16; };
  using Cells = std::function<RgbValue(int, int)>;
  // One expectation for each synthesis value. With 0, red reads the transposed cell, green the
  // plain cell, and blue the transposed cell mirrored in x. With 1, the plain cell goes to every
  // component. With 2, green and blue come from the cells one and two to the right. With 3, they
  // come from the cells one and two below.
  const Cells expected[4] = {
      [&](int x, int y) {
        return RgbValue{off(t[x % 8][y % 8]), off(t[y % 8][x % 8]), off(t[7 - x % 8][y % 8])};
      },
      [&](int x, int y) {
        const int v = off(t[y % 8][x % 8]);
        return RgbValue{v, v, v};
      },
      [&](int x, int y) {
        return RgbValue{off(t[y % 8][x % 8]), off(t[y % 8][(x + 1) % 8]),
                        off(t[y % 8][(x + 2) % 8])};
      },
      [&](int x, int y) {
        return RgbValue{off(t[y % 8][x % 8]), off(t[(y + 1) % 8][x % 8]),
                        off(t[(y + 2) % 8][x % 8])};
      },
  };
  const ColorValue pixel = MakeColor(100, 120, 140);
  for (int s = 0; s < 4; ++s) {
    // x and y run to 15, so every index's wrap mod 8 is exercised.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const RgbValue want = expected[s](x, y);
        const RgbValue got =
            DitherOffset(DitherPattern::kRandomDots, static_cast<DitherSynthesis>(s), x, y, pixel);
        EXPECT_EQ(got.red, 100 + want.red) << "synthesis " << s << " at " << x << "," << y;
        EXPECT_EQ(got.green, 120 + want.green) << "synthesis " << s << " at " << x << "," << y;
        EXPECT_EQ(got.blue, 140 + want.blue) << "synthesis " << s << " at " << x << "," << y;
      }
    }
  }
}

TEST(DitherOffset, NoPatternKeepsThePixelAndResultsAreNotClamped) {
  // With no pattern, the pixel comes back unchanged.
  const RgbValue plain =
      DitherOffset(DitherPattern::kNone, DitherSynthesis::kRotate, 5, 3, MakeColor(1, 2, 3));
  EXPECT_EQ(plain.red, 1);
  EXPECT_EQ(plain.green, 2);
  EXPECT_EQ(plain.blue, 3);
  // "random dots" cell (0,0) is 0 (offset -16), cell (1,0) is 15 (offset +14).
  EXPECT_EQ(DitherOffset(DitherPattern::kRandomDots, DitherSynthesis::kPileUp, 0, 0, Grey(0)).red,
            -16);
  EXPECT_EQ(
      DitherOffset(DitherPattern::kRandomDots, DitherSynthesis::kPileUp, 1, 0, Grey(255)).blue,
      269);
}

TEST(DitherOffset, HalfTonePiledUpOnGrey128) {
  // 128 is an offset of 0 (cell 8) and 112 an offset of -16 (cell 0). Pile-up moves all three
  // components alike, so red stands for the second row.
  const int firstRow[8] = {128, 112, 128, 128, 112, 128, 112, 128};
  const int secondRow[8] = {112, 128, 112, 112, 128, 112, 128, 112};
  for (int x = 0; x < 8; ++x) {
    const RgbValue a =
        DitherOffset(DitherPattern::kHalfTone, DitherSynthesis::kPileUp, x, 0, Grey(128));
    const RgbValue b =
        DitherOffset(DitherPattern::kHalfTone, DitherSynthesis::kPileUp, x, 1, Grey(128));
    EXPECT_EQ(a.red, firstRow[x]) << x;
    EXPECT_EQ(a.green, firstRow[x]) << x;
    EXPECT_EQ(a.blue, firstRow[x]) << x;
    EXPECT_EQ(b.red, secondRow[x]) << x;
  }
}

TEST(DitherOffset, PrecomputedCellsAgreeWithDitherOffset) {
  // Starts at pattern 0, whose offsets from a pixel of 0 must all be 0.
  for (int p = 0; p <= kDitherPatternCount; ++p) {
    for (int s = 0; s < 4; ++s) {
      const auto pattern = static_cast<DitherPattern>(p);
      const auto synthesis = static_cast<DitherSynthesis>(s);
      const DitherOffsets cells = MakeDitherOffsets(pattern, synthesis);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // From a pixel of 0, DitherOffset returns the bare offset, which the precomputed cell at
          // y * 8 + x must hold.
          const RgbValue d = DitherOffset(pattern, synthesis, x, y, 0);
          EXPECT_EQ(cells[y * 8 + x].red, d.red) << p << " " << s << " " << x << "," << y;
          EXPECT_EQ(cells[y * 8 + x].green, d.green) << p << " " << s << " " << x << "," << y;
          EXPECT_EQ(cells[y * 8 + x].blue, d.blue) << p << " " << s << " " << x << "," << y;
        }
      }
    }
  }
}

// --- Error arithmetic and the colour-0 key -----------------------------------------------

TEST(ErrorFactor, MultiplyTimes1024TruncatedOnlyWithDiffusion) {
  struct Case {
    std::uint8_t diffusion;
    float multiply;
    int factor;
  };
  // The factor is errorMultiply × 1024, truncated: 0.43 gives 440.32, so 440, and 0.0009 gives
  // 0.92, so 0. It is 0 without diffusion and for NaN. It keeps its sign and saturates at the int
  // maximum for 1e10.
  const Case cases[] = {
      {1, 0.5f, 512},
      {1, 0.43f, 440},  // 440.32
      {1, 0.001f, 1},
      {1, 0.0009f, 0},  // rounds to nothing: no diffusion
      {0, 0.5f, 0},
      {1, -0.25f, -256},
      {1, std::numeric_limits<float>::quiet_NaN(), 0},
      {1, 1e10f, std::numeric_limits<int>::max()},
  };
  for (const Case& c : cases) {
    ConvertSetting s = PlainSetting(kScreen5);
    s.errorDiffusion = c.diffusion;
    s.errorMultiply = c.multiply;
    EXPECT_EQ(ErrorFactor(s), c.factor) << c.multiply << " diffusion " << int(c.diffusion);
  }
}

TEST(ScaleError, TruncatesTowardZeroClampsAndIgnoresSmallErrors) {
  struct Case {
    int difference;
    int factor;
    int ignore;
    int error;
  };
  // The error is difference × factor / 1024, truncated toward zero, clamped to 16 bits, and zeroed
  // when its size is below ignore. So 21 gives 10.5, then 10. 38 gives 19, below 20, so 0, while
  // 40 gives 20 and is kept. 1000 × 65536 / 1024 = 64000 clamps to 32767. A negative ignore drops
  // nothing.
  const Case cases[] = {
      {21, 512, 0, 10},
      {-21, 512, 0, -10},
      {38, 512, 20, 0},
      {-38, 512, 20, 0},
      {40, 512, 20, 20},
      {-40, 512, 20, -20},
      {1, 512, 0, 0},
      {21, 0, 0, 0},
      {1000, 65536, 0, 32767},
      {-1000, 65536, 0, -32768},
      {-1000, 65536, 255, -32768},
      {5, 512, -1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleError(c.difference, c.factor, c.ignore), c.error)
        << c.difference << " x " << c.factor << " ignore " << c.ignore;
  }
}

TEST(ColorZeroKey, ColourWithSourceBitsClearedOnlyWhenAModeIsSet) {
  ConvertSetting s = PlainSetting(kScreen5);
  // The key is empty with colorZeroMode 0. Otherwise it is colorZeroColor with the low sourceBits
  // bits of each component cleared: 4 bits turn AB into A0, and 1 bit turns AB into AA.
  s.colorZeroColor = 0x00ABCDEF;
  s.colorZeroMode = 0;
  EXPECT_FALSE(ColorZeroKey(s).has_value());
  s.colorZeroMode = 1;
  EXPECT_EQ(ColorZeroKey(s), ColorValue{0x00ABCDEF});
  s.sourceBits = 4;
  EXPECT_EQ(ColorZeroKey(s), ColorValue{0x00A0C0E0});
  s.colorZeroMode = 2;
  s.sourceBits = 1;
  EXPECT_EQ(ColorZeroKey(s), ColorValue{0x00AACCEE});
}

// --- The palette loop ----------------------------------------------------------------------

TEST(PaletteSearch, ExactColourTakesItsIndexAndTheLowerOfTwoEqualEntries) {
  // (32, 64, 96) equals entries 3 and 7, and the lower index wins. (9, 99, 199) equals entry 9,
  // giving byte 0x39. Grey 182 is entry 6 and black is entry 0, giving 0x60.
  const PaletteList list =
      MakePalette({Grey(0), Grey(36), Grey(73), MakeColor(32, 64, 96), Grey(109), Grey(146),
                   Grey(182), MakeColor(32, 64, 96), Grey(219), MakeColor(9, 99, 199)});
  const Outcome run =
      Quantize(Row({MakeColor(32, 64, 96), MakeColor(9, 99, 199), Grey(182), Grey(0)}),
               PlainSetting(kScreen5), list);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run[0], 0x39);
  EXPECT_EQ(run[1], 0x60);
}

TEST(PaletteSearch, NearestBySquaredDistanceWithComponentsAlike) {
  // Entry 1 is nearer by the sum of differences (30 against 34), entry 2 by squares
  // (900 against 578).
  const PaletteList list =
      MakePalette({Grey(0), MakeColor(130, 100, 100), MakeColor(117, 117, 100)});
  ConvertSetting s = PlainSetting(kScreen5);
  // Entries 3 to 15 are MakePalette's black leftovers. Marking them out of use leaves only the
  // three listed entries to compete.
  for (int k = 3; k < 16; ++k) s.colorMode[k] = 1;
  const Outcome run = Quantize(Row({Grey(100), MakeColor(100, 100, 140)}), s, list);
  // (100,100,140): entry 0 has 10000+10000+19600, entry 1 900+1600, entry 2 289+289+1600.
  EXPECT_EQ(run[0], 0x22);
}

TEST(PaletteSearch, EntriesLeftOutAreNeverChosen) {
  const PaletteList list = MakePalette({Grey(0), Grey(0), Grey(40)});
  struct Case {
    bool noColorZero;
    int noUse;  // entry with colorMode 1, -1 for none
    std::uint8_t byte;
  };
  // Entries 0 and 1 are both black. Black takes entry 0, the first of equals, unless noColorZero
  // skips it or it is out of use; either way it takes entry 1. With entry 0 skipped and entry 1
  // out of use, it falls to grey 40, entry 2.
  const Case cases[] = {{false, -1, 0x00}, {true, -1, 0x11}, {false, 0, 0x11}, {true, 1, 0x22}};
  for (const Case& c : cases) {
    ConvertSetting s = PlainSetting(kScreen5);
    for (int k = 3; k < 16; ++k) s.colorMode[k] = 1;
    s.noColorZero = c.noColorZero;
    if (c.noUse >= 0) s.colorMode[c.noUse] = 1;
    const Outcome run = Quantize(Row({Grey(0), Grey(0)}), s, list);
    EXPECT_EQ(run[0], c.byte) << "noColorZero " << c.noColorZero << " no use " << c.noUse;
  }
}

TEST(PaletteSearch, WithEveryEntryOutOfUseEveryPixelIsIndexZero) {
  ConvertSetting s = DiffusingSetting(kScreen5, 0.5f);
  // Every entry is out of use, so nothing is found and each pixel is written as index 0, diffusion
  // or not.
  for (auto& m : s.colorMode) m = 1;
  const Outcome run = Quantize(Filled(8, 2, Grey(200)), s, MakePalette({Grey(0), Grey(200)}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run[i], 0) << i;
}

TEST(PaletteLayout, SixteenColourModesPackTwoPixelsPerByteLeftInTheHighNibble) {
  const PaletteList list = MakePalette(
      {Grey(0), Grey(36), Grey(73), Grey(109), Grey(146), Grey(182), Grey(219), Grey(255)});
  WorkImage image(4, 2);
  // Levels 1 to 7, then 0, fill the 4 by 2 image row by row, and each pixel is exactly one entry.
  const int levels[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  for (int i = 0; i < 8; ++i) image.pixels[i] = list.colors[levels[i]];
  for (int mode : {kScreen5, kScreen7, kScreen5Tall}) {
    const Outcome run = Quantize(image, PlainSetting(mode), list);
    // The left pixel of each pair goes to the high nibble.
    EXPECT_EQ(run[0], 0x12) << mode;
    EXPECT_EQ(run[1], 0x34) << mode;
    EXPECT_EQ(run[2], 0x56) << mode;  // row 1 follows at width / 2
    EXPECT_EQ(run[3], 0x70) << mode;
    // Bytes past the picture's four bytes are not written.
    EXPECT_EQ(run[4], 0x00) << mode;
  }
}

TEST(PaletteLayout, InterlacedFrameIsOnePictureLineAfterLine) {
  // SCREEN5 interlaced: 424 lines of 128 bytes in display order.
  WorkImage image = Filled(256, 424, Grey(0));
  // Only the last line, 423, is white. At 128 bytes per line it fills bytes 423 × 128 to 423 × 128
  // + 127.
  for (int x = 0; x < 256; ++x) image.at(x, 423) = Grey(255);
  const Outcome run = Quantize(image, PlainSetting(kScreen5), MakePalette({Grey(0), Grey(255)}));
  EXPECT_EQ(run[422 * 128 + 127], 0x00);
  EXPECT_EQ(run[423 * 128], 0x11);
  EXPECT_EQ(run[423 * 128 + 127], 0x11);
  EXPECT_EQ(run[424 * 128], 0x00);
}

TEST(PaletteLayout, Screen6UsesFourEntriesFourPixelsPerByte) {
  // Entry 5 matches the last pixel exactly but lies beyond the four entries of SCREEN6.
  const PaletteList list =
      MakePalette({Grey(0), Grey(73), Grey(146), Grey(255), Grey(0), Grey(120)});
  // Two bits per pixel, leftmost in the top bits. Grey 146, 255, 0 and 73 are entries 2, 3, 0 and
  // 1, giving 10 11 00 01. Black also equals entry 4, but only entries 0 to 3 are searched.
  const Outcome run = Quantize(
      Row({Grey(146), Grey(255), Grey(0), Grey(73), Grey(73), Grey(0), Grey(255), Grey(120)}),
      PlainSetting(kScreen6), list);
  EXPECT_EQ(run[0], 0b10'11'00'01);
  EXPECT_EQ(run[1], 0b01'00'11'10);  // 120 is nearest to 146 (entry 2)
  // Eight pixels fill two bytes, and the third byte is untouched.
  EXPECT_EQ(run[2], 0);
}

TEST(ErrorDiffusion, LeftAndAboveNeighboursReceiveTheScaledError) {
  // Grey 100 between black (entry 0) and white (entry 1), errorMultiply 0.5:
  // (0,0) 100 -> black, error 50; (1,0) 150 -> white, error -105 / 2 = -52;
  // (0,1) 100 + 50 from above only -> white, error -52; (1,1) 100 - 52 - 52 = -4 -> black.
  const PaletteList list = MakePalette({Grey(0), Grey(255)});
  ConvertSetting s = DiffusingSetting(kScreen5, 0.5f);
  // Entries 2 to 15 are out of use, so only black and white compete.
  for (int k = 2; k < 16; ++k) s.colorMode[k] = 1;
  const Outcome run = Quantize(Filled(2, 2, Grey(100)), s, list);
  // Width 2 puts each row in one byte: row 0 is black then white, and row 1 is white then black.
  EXPECT_EQ(run[0], 0x01);
  EXPECT_EQ(run[1], 0x10);

  // With errorIgnore 51 the error 50 is dropped and the grey stays black throughout.
  s.errorIgnore = 51;
  const Outcome ignored = Quantize(Filled(2, 2, Grey(100)), s, list);
  EXPECT_EQ(ignored[0], 0x00);
  EXPECT_EQ(ignored[1], 0x00);

  // Without diffusion no error moves.
  const Outcome plain = Quantize(Filled(2, 2, Grey(100)), PlainSetting(kScreen5), list);
  EXPECT_EQ(plain[0], 0x00);
}

TEST(ErrorDiffusion, ColourZeroKeyIsWrittenAfterTheErrorOfTheChosenColourMovedOn) {
  // Entry 3 is the key. Pixel 0 (110) picks entry 3 and is written as 0; its error against
  // entry 3 is 5, so pixel 1 (112 + 5 = 117) picks entry 4 (130). An error taken against
  // black would push it to 167 and entry 5.
  const PaletteList list =
      MakePalette({Grey(0), Grey(0), Grey(0), Grey(100), Grey(130), Grey(200)});
  ConvertSetting s = DiffusingSetting(kScreen5, 0.5f);
  // The two extra blacks (entries 1 and 2) and entries 6 to 15 are out of use, leaving black, 100,
  // 130 and 200.
  s.colorMode[1] = s.colorMode[2] = 1;
  for (int k = 6; k < 16; ++k) s.colorMode[k] = 1;
  s.colorZeroMode = 1;
  s.colorZeroColor = Grey(100);
  const Outcome keyed = Quantize(Row({Grey(110), Grey(112)}), s, list);
  // The high nibble 0 is pixel 0 on the key, and the low nibble 4 is pixel 1 on entry 4.
  EXPECT_EQ(keyed[0], 0x04);

  ConvertSetting plain = PlainSetting(kScreen5);
  plain.colorZeroMode = 1;
  plain.colorZeroColor = 0x00123456;  // with sourceBits 4: 0x00103050
  plain.sourceBits = 4;
  // Entry 3 equals the key once the key's low 4 bits per component are cleared. So pixel 0 picks
  // entry 3 and is written as 0, and white is entry 1.
  const PaletteList keyList = MakePalette({Grey(0), Grey(255), Grey(0), 0x00103050});
  EXPECT_EQ(Quantize(Row({0x00103050, Grey(255)}), plain, keyList)[0], 0x01);
  plain.colorZeroMode = 0;
  // With the key off, the same pixel keeps index 3.
  EXPECT_EQ(Quantize(Row({0x00103050, Grey(255)}), plain, keyList)[0], 0x31);
}

TEST(NetTile, PairDrawsACheckerboardAndErrorIsTakenAgainstTheMix) {
  const PaletteList list = MakePalette({Grey(50), Grey(0), Grey(255)});
  const TilePair pairs[] = {{Grey(0), 1, 1}, {Grey(127), 1, 2}, {Grey(255), 2, 2}};
  // With diffusion the error is taken against the pair colour 127, which leaves an error of 0. So
  // both runs draw the same picture.
  for (bool diffuse : {false, true}) {
    ConvertSetting s = diffuse ? DiffusingSetting(kScreen5, 0.5f) : PlainSetting(kScreen5);
    s.netTile = 1;
    const Outcome run = Quantize(Filled(4, 2, Grey(127)), s, list, pairs);
    // Grey 127 matches the middle pair exactly. Its entry 1 goes to even (x + y) cells and entry 2
    // to odd ones, so row 1, which starts on an odd cell, reads 0x21.
    EXPECT_EQ(run[0], 0x12) << diffuse;
    EXPECT_EQ(run[1], 0x12) << diffuse;
    EXPECT_EQ(run[2], 0x21) << diffuse;
    EXPECT_EQ(run[3], 0x21) << diffuse;
  }
  // Grey 200 with diffusion: (0,0) -> white pair 2, error (200 - 255) / 2 = -27;
  // (1,0) 173 -> mix (distance 46^2 x 3 against 82^2 x 3): odd cell, entry 2.
  ConvertSetting s = DiffusingSetting(kScreen5, 0.5f);
  s.netTile = 1;
  EXPECT_EQ(Quantize(Row({Grey(200), Grey(200)}), s, list, pairs)[0], 0x22);
}

TEST(NetTile, EmptyPairListFallsBackToThePalette) {
  ConvertSetting s = PlainSetting(kScreen5);
  s.netTile = 1;
  // An empty pair span makes the net tile fall back to the palette: black and white match entries
  // 1 and 2.
  const Outcome run =
      Quantize(Row({Grey(0), Grey(255)}), s, MakePalette({Grey(50), Grey(0), Grey(255)}));
  EXPECT_EQ(run[0], 0x12);
}

TEST(Progress, ReportedBeforeEachRow) {
  testing::RecordingUserInterface ui;
  auto vram = MakeVramImage();
  ASSERT_TRUE(QuantizePaletteMode(Filled(4, 3, Grey(9)), *vram, PlainSetting(kScreen5),
                                  ScreenModeOf(kScreen5), MakePalette({Grey(0)}), {}, ui));
  // Progress is reported before each row as row × 100 / height, so three rows give 0, 33 and 66,
  // with no closing 100.
  EXPECT_EQ(ui.progressBars, (std::vector<int>{0, 33, 66}));
  ui.progressBars.clear();
  // SCREEN8 reports the same way, even with an empty palette.
  ASSERT_TRUE(QuantizePaletteMode(Filled(4, 3, Grey(9)), *vram, PlainSetting(kScreen8),
                                  ScreenModeOf(kScreen8), PaletteList{}, {}, ui));
  EXPECT_EQ(ui.progressBars, (std::vector<int>{0, 33, 66}));
}

TEST(Dispatch, YjkModesAreNotHandledHere) {
  const Outcome run = Quantize(Filled(4, 1, Grey(255)), PlainSetting(kScreen10),
                               MakePalette({Grey(255), Grey(255)}));
  // kScreen10 is refused and its VRAM is left unwritten.
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run[0], 0);
}

TEST(Dispatch, PictureLargerThanVideoMemoryKeepsToIt) {
  // 512 x 600 at 4 bits needs 150 KB: only the 512 rows that fit are written.
  const Outcome run = Quantize(Filled(512, 600, Grey(255)), PlainSetting(kScreen7),
                               MakePalette({Grey(0), Grey(255)}));
  EXPECT_TRUE(run.result);
  // The last byte of video memory holds two white pixels, index 1.
  EXPECT_EQ(run[VramImage::kSize - 1], 0x11);
}

// --- SCREEN8 -------------------------------------------------------------------------------

TEST(Screen8, LevelsFromArithmetic) {
  struct Case {
    ColorValue pixel;
    bool noColorZero;
    std::uint8_t byte;
  };
  // Red and green levels are 7 × (v + 18) / 255 and blue is 3 × (v + 36) / 255, clamped. Green
  // sits in bits 5 to 7, red in 2 to 4 and blue in 0 to 1. Grey 128 gives 4, 4 and 1: 0x80 | 0x10
  // | 0x01 = 0x91. Blue 146 gives 3 × 182 / 255 = 2. Under noColorZero, black becomes byte 4.
  const Case cases[] = {
      {Grey(128), false, 0x91},
      {Grey(255), false, 0xFF},
      {Grey(0), false, 0x00},
      {Grey(0), true, 0x04},
      {MakeColor(255, 0, 0), false, 0x1C},
      {MakeColor(0, 255, 0), false, 0xE0},
      {MakeColor(0, 0, 146), false, 0x02},
  };
  for (const Case& c : cases) {
    // Mode 11 must give the same bytes as SCREEN8.
    for (int mode : {kScreen8, 11}) {
      ConvertSetting s = PlainSetting(mode);
      s.noColorZero = c.noColorZero;
      EXPECT_EQ(Quantize(Row({c.pixel}), s, PaletteList{})[0], c.byte)
          << std::hex << c.pixel << " mode " << std::dec << mode;
    }
  }
}

TEST(Screen8, NetTileSplitsHalfwayLevelsOverTheCheckerboard) {
  ConvertSetting s = PlainSetting(kScreen8);
  s.netTile = 1;
  // On the doubled scale, grey 128 gives 14 × 137 / 255 = 7 for red and green and 6 × 146 / 255 =
  // 3 for blue. Each level is halved, and odd cells add the remainder.
  const Outcome run = Quantize(Filled(2, 2, Grey(128)), s, PaletteList{});
  // Double-scale levels 7, 7, 3: levels 3, 3, 1 on even cells and 4, 4, 2 on odd cells.
  EXPECT_EQ(run[0], 0x6D);
  EXPECT_EQ(run[1], 0x92);
  EXPECT_EQ(run[2], 0x92);
  EXPECT_EQ(run[3], 0x6D);
  // Levels that are whole on the doubled scale draw flat.
  const Outcome white = Quantize(Filled(2, 1, Grey(255)), s, PaletteList{});
  EXPECT_EQ(white[0], 0xFF);
  EXPECT_EQ(white[1], 0xFF);
}

TEST(Screen8, ColourZeroKeyAppliesToThePlacedColour) {
  ConvertSetting s = PlainSetting(kScreen8);
  s.noColorZero = 1;
  s.colorZeroMode = 1;
  s.colorZeroColor = MakeColor(36, 0, 0);  // the colour of byte 4
  // noColorZero turns black into byte 4, whose colour is the key, so it is written as 0. White is
  // not the key and stays 0xFF.
  const Outcome run = Quantize(Row({Grey(0), Grey(255)}), s, PaletteList{});
  EXPECT_EQ(run[0], 0x00);
  EXPECT_EQ(run[1], 0xFF);
}

// --- SCREEN2/4 and SCREEN3 tables ----------------------------------------------------------

// Writes the eight 4-bit indices of block c in row y of the 256 x 192 picture.
void PutBlock(VramImage& vram, int y, int c, const std::array<int, 8>& indices) {
  // Row y of the 256-pixel 4-bit picture takes 128 bytes, and block c starts at byte c × 4, with
  // two pixels per byte.
  for (int i = 0; i < 8; i += 2) {
    vram.bytes[y * 128 + c * 4 + i / 2] =
        static_cast<std::uint8_t>((indices[i] << 4) | indices[i + 1]);
  }
}

// Offset of row y of block c in the pattern table: each band of 8 rows holds 32 blocks of 8 bytes.
// The colour table lies 0x2000 further on.
std::size_t PatternAt(int y, int c) { return (y / 8) * 256 + c * 8 + (y % 8); }

TEST(Screen2Blocks, MainAndSecondColourAndPattern) {
  // Entries 1..3 and 6 lie on one line of red: 1 at 100, 2 at 150, 3 at 50, 6 at 75.
  const PaletteList list = MakePalette({Grey(0), MakeColor(100, 100, 100), MakeColor(150, 100, 100),
                                        MakeColor(50, 100, 100), Grey(200), Grey(30),
                                        MakeColor(75, 100, 100), Grey(60), Grey(90), Grey(250)});
  struct Case {
    const char* what;
    std::array<int, 8> indices;
    std::uint8_t pattern;
    std::uint8_t colors;
  };
  // Each block keeps two colours. The main one, the most frequent, goes in the high nibble and its
  // pixels become set bits. The second goes in the low nibble, and between equally far candidates
  // the later listed is taken. Other pixels draw the nearer of the two, the second on a tie. A
  // one-colour block has pattern 0 and its colour in the low nibble.
  const Case cases[] = {
      {"one index", {6, 6, 6, 6, 6, 6, 6, 6}, 0x00, 0x06},
      {"five 4s and three 9s", {4, 9, 4, 4, 9, 4, 9, 4}, 0b1011'0101, 0x49},
      {"equal counts: the first to reach four", {7, 7, 2, 2, 2, 2, 7, 7}, 0b0011'1100, 0x27},
      {"equally far seconds: the later listed", {1, 1, 1, 1, 1, 2, 3, 1}, 0b1111'1101, 0x13},
      {"halfway pixels draw the second colour", {1, 1, 1, 1, 3, 3, 6, 1}, 0b1111'0001, 0x13},
  };
  for (const Case& c : cases) {
    auto vram = MakeVramImage();
    PutBlock(*vram, 9, 5, c.indices);
    ReduceScreen2Blocks(*vram, list);
    EXPECT_EQ(vram->bytes[PatternAt(9, 5)], c.pattern) << c.what;
    EXPECT_EQ(vram->bytes[0x2000 + PatternAt(9, 5)], c.colors) << c.what;
  }
}

TEST(Screen2Blocks, TablesReplaceTheFirst16KilobytesOnly) {
  const PaletteList list = MakePalette({Grey(0), Grey(255)});
  auto vram = MakeVramImage();
  // 0x6000 bytes are 192 rows of 128, so every pixel starts as index 1.
  std::fill(vram->bytes.begin(), vram->bytes.begin() + 0x6000, 0x11);  // all index 1
  PutBlock(*vram, 191, 31, {0, 1, 0, 1, 0, 1, 0, 1});
  ReduceScreen2Blocks(*vram, list);
  // A block of one colour gives pattern 0 with that colour in the low nibble.
  EXPECT_EQ(vram->bytes[PatternAt(0, 0)], 0x00);
  EXPECT_EQ(vram->bytes[0x2000 + PatternAt(0, 0)], 0x01);
  EXPECT_EQ(vram->bytes[0x17FF], 0b1010'1010);  // main colour 0 came first
  EXPECT_EQ(vram->bytes[0x37FF], 0x01);
  // Bytes after the two tables, up to 16 KB, are cleared.
  EXPECT_EQ(vram->bytes[0x1800], 0x00);
  EXPECT_EQ(vram->bytes[0x3FFF], 0x00);
  EXPECT_EQ(vram->bytes[0x4000], 0x11);  // the 4-bit picture beyond 16 KB stays
  // PutBlock wrote bytes 0x5FFC to 0x5FFF, so 0x5FFB is the last byte of the old picture that is
  // left as it was.
  EXPECT_EQ(vram->bytes[0x5FFB], 0x11);
}

TEST(Screen2Blocks, WholeConversionGivesTheTileTables) {
  const PaletteList list = MakePalette({Grey(0), Grey(36), Grey(73), Grey(109), Grey(146)});
  WorkImage image = Filled(256, 192, Grey(146));  // index 4 everywhere
  const int row[8] = {4, 9, 4, 4, 9, 4, 9, 4};
  // Row 10, pixels 16 to 23, forms block 2. Pixels marked 9 in row are drawn grey 36, which is
  // entry 1.
  for (int x = 0; x < 8; ++x) image.at(16 + x, 10) = row[x] == 9 ? Grey(36) : Grey(146);
  const Outcome run = Quantize(image, PlainSetting(kScreen2), list);
  EXPECT_EQ(run[PatternAt(10, 2)], 0b1011'0101);
  // The main colour is 4 and the second is 1.
  EXPECT_EQ(run[0x2000 + PatternAt(10, 2)], 0x41);
  EXPECT_EQ(run[PatternAt(10, 3)], 0x00);
  // The next block holds only index 4.
  EXPECT_EQ(run[0x2000 + PatternAt(10, 3)], 0x04);
}

TEST(Screen3Blocks, RowsOf32BytesMoveToThePatternGenerator) {
  auto vram = MakeVramImage();
  // 48 rows of 32 bytes make the 64 by 48 picture at 4 bits, 0x600 bytes in all.
  for (int i = 0; i < 48 * 32; ++i) vram->bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ArrangeScreen3Blocks(*vram);
  for (int r = 0; r < 48; ++r) {
    for (int k = 0; k < 32; ++k) {
      // Row r, byte k moves to line r % 8 of block k in band r / 8.
      ASSERT_EQ(vram->bytes[(r / 8) * 256 + k * 8 + (r % 8)],
                static_cast<std::uint8_t>((r * 32 + k) * 7 + 1))
          << r << "," << k;
    }
  }
  // Everything from 0x600 up to 16 KB is cleared.
  for (std::size_t i = 0x600; i < 0x4000; ++i) ASSERT_EQ(vram->bytes[i], 0) << i;
}

TEST(Screen3Blocks, WholeConversionPlacesEachBlock) {
  const PaletteList list = MakePalette({Grey(0), Grey(36), Grey(73), Grey(109), Grey(146)});
  WorkImage image = Filled(64, 48, Grey(0));
  image.at(3, 9) = Grey(73);   // block (3, 9): low nibble of byte 1 of row 9
  image.at(2, 9) = Grey(146);  // block (2, 9): its high nibble
  const Outcome run = Quantize(image, PlainSetting(kScreen3), list);
  EXPECT_EQ(run[1 * 256 + 1 * 8 + 1], 0x42);
}

// --- Against a literal reading of the rules ------------------------------------------------

struct ReferenceStats {
  // Counts squared distances that passed the int32 maximum and were cut to 32 bits.
  int wrappedDistances = 0;
  // Counts error-slot sums that left the 16-bit range and wrapped.
  int wrappedSlots = 0;
};

struct Slot {
  // The error carried for one pixel, a signed 16-bit value per component.
  std::int16_t c[3];
};

// Two error lines of width + 5 slots, sequential searches, no precomputation.
void ReferenceQuantize(const WorkImage& image, const ConvertSetting& s, const PaletteList& list,
                       std::span<const TilePair> pairs, VramImage& vram, ReferenceStats& stats) {
  // Two error lines swap every row. Row y reads line y % 2, where slot x holds the error from
  // above plus the error from the left, and writes the other line for row y + 1.
  const int width = image.width;
  const int lines = image.height;
  const int factor = s.errorDiffusion ? static_cast<int>(s.errorMultiply * 1024) : 0;
  const bool screen8 = IsScreen8Mode(s.screenMode);
  const bool screen6 = PaletteEntryCount(s.screenMode) == 4;
  std::vector<Slot> errorLines[2] = {std::vector<Slot>(width + 5, Slot{{0, 0, 0}}),
                                     std::vector<Slot>(width + 5, Slot{{0, 0, 0}})};
  // Blue byte for each of SCREEN8's four blue levels.
  const int blueBytes[4] = {0, 73, 146, 255};
  for (int y = 0; y < lines; ++y) {
    std::vector<Slot>& current = errorLines[y % 2];
    std::vector<Slot>& next = errorLines[(y + 1) % 2];
    for (int x = 0; x < width; ++x) {
      const RgbValue d =
          DitherOffset(DitherPatternOf(s), DitherSynthesisOf(s), x, y, image.at(x, y));
      int v[3] = {d.red, d.green, d.blue};
      // Carried error is added to the dithered value only when the factor is non-zero.
      if (factor != 0) {
        for (int i = 0; i < 3; ++i) v[i] += current[x].c[i];
      }
      ColorValue chosen = 0;
      int index = 0;
      if (screen8) {
        int level[3];
        if (s.netTile) {
          // The net tile works on a doubled scale, with 15 red and green steps and 7 blue steps.
          const int two[3] = {std::clamp(14 * (v[0] + 9) / 255, 0, 14),
                              std::clamp(14 * (v[1] + 9) / 255, 0, 14),
                              std::clamp(6 * (v[2] + 18) / 255, 0, 6)};
          // Each level is halved, and odd (x + y) cells take the remainder, so a level between two
          // steps alternates as a checkerboard.
          for (int i = 0; i < 3; ++i) level[i] = two[i] / 2 + ((x + y) % 2 == 1 ? two[i] % 2 : 0);
        } else {
          level[0] = std::clamp(7 * (v[0] + 18) / 255, 0, 7);
          level[1] = std::clamp(7 * (v[1] + 18) / 255, 0, 7);
          level[2] = std::clamp(3 * (v[2] + 36) / 255, 0, 3);
        }
        // Green in bits 5 to 7, red in 2 to 4, blue in 0 to 1.
        index = level[1] << 5 | level[0] << 2 | level[2];
        if (index == 0 && s.noColorZero) index = 4;
        // The placed colour is rebuilt from the byte, so the error and the key use what is shown.
        chosen =
            MakeColor(LevelToByte((index >> 2) & 7), LevelToByte(index >> 5), blueBytes[index & 3]);
      } else {
        std::int32_t best = std::numeric_limits<std::int32_t>::max();
        int found = -1;
        auto distance = [&](ColorValue c) {
          const std::int64_t dr = RedOf(c) - v[0], dg = GreenOf(c) - v[1], db = BlueOf(c) - v[2];
          const std::int64_t sum = dr * dr + dg * dg + db * db;
          if (sum > std::numeric_limits<std::int32_t>::max()) ++stats.wrappedDistances;
          // The sum is cut to 32 bits through unsigned, so a wrapped distance can look small and
          // win.
          return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
        };
        if (s.netTile && !pairs.empty()) {
          // Only a strictly nearer candidate replaces the best, so ties keep the lower entry, and
          // an exact match ends the search.
          for (std::size_t k = 0; k < pairs.size(); ++k) {
            const std::int32_t dist = distance(pairs[k].color);
            if (dist < best) {
              best = dist;
              found = static_cast<int>(k);
              if (dist == 0) break;
            }
          }
          if (found >= 0) {
            chosen = pairs[found].color;
            // Even (x + y) cells draw the pair's first entry, odd cells its second.
            index = (x + y) % 2 == 0 ? pairs[found].a : pairs[found].b;
          }
        } else {
          // noColorZero starts the search at entry 1, and SCREEN6 searches only entries 0 to 3.
          for (int k = s.noColorZero ? 1 : 0; k <= (screen6 ? 3 : 15); ++k) {
            if (ColorModeOf(s, k) == ColorMode::kNoUse) continue;
            const std::int32_t dist = distance(list.colors[k]);
            if (dist < best) {
              best = dist;
              found = k;
              if (dist == 0) break;
            }
          }
          if (found >= 0) {
            chosen = list.colors[found];
            index = found;
          }
        }
        // If nothing was found, entry 0's colour is used for the error and the index stays 0.
        if (found < 0) chosen = list.colors[0];
      }
      if (factor != 0) {
        const int c[3] = {RedOf(chosen), GreenOf(chosen), BlueOf(chosen)};
        for (int i = 0; i < 3; ++i) {
          // Each component is scaled in 64 bits, truncated toward zero, clamped to 16 bits, and
          // dropped if below errorIgnore.
          int e = static_cast<int>(static_cast<std::int64_t>(v[i] - c[i]) * factor / 1024);
          e = std::clamp(e, -32768, 32767);
          if (std::abs(e) < s.errorIgnore) e = 0;
          // The error is added to the right neighbour's slot in this line with 16-bit wraparound.
          // It is written, not added, into the slot below, replacing that slot's stale value.
          const int sum = current[x + 1].c[i] + e;
          if (sum < -32768 || sum > 32767) ++stats.wrappedSlots;
          current[x + 1].c[i] = static_cast<std::int16_t>(sum);
          next[x].c[i] = static_cast<std::int16_t>(e);
        }
      }
      // The key turns the placed colour into index 0 only after its error has been passed on.
      if (ColorZeroUsed(s) && chosen == ColorZeroKey(s)) index = 0;
      const std::size_t p = static_cast<std::size_t>(y) * width + x;
      if (screen8) {
        vram.bytes[p] = static_cast<std::uint8_t>(index);
      } else if (screen6) {
        if (x % 4 == 0) {
          // The first pixel of a byte overwrites it, and later pixels OR in lower bit pairs.
          vram.bytes[p / 4] = static_cast<std::uint8_t>(index << 6);
        } else {
          vram.bytes[p / 4] |= static_cast<std::uint8_t>(index << (6 - 2 * (x % 4)));
        }
      } else if (x % 2 == 0) {
        // An even pixel sets the high nibble and clears the low one, and an odd pixel keeps the
        // high nibble.
        vram.bytes[p / 2] = static_cast<std::uint8_t>(index << 4);
      } else {
        vram.bytes[p / 2] = static_cast<std::uint8_t>((vram.bytes[p / 2] & 0xF0) | index);
      }
    }
  }
}

WorkImage NoisyGradient(int w, int h, unsigned seed) {
  // A fixed seed makes the picture the same on every run. Noise from -20 to 20 is added to red and
  // blue and taken from green.
  std::mt19937 random(seed);
  WorkImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int noise = static_cast<int>(random() % 41) - 20;
      image.at(x, y) = MakeColor(std::clamp(x * 255 / w + noise, 0, 255),
                                 std::clamp(y * 255 / h - noise, 0, 255),
                                 std::clamp((x + y) * 4 % 256 + noise, 0, 255));
    }
  }
  return image;
}

PaletteList LevelPalette() {
  PaletteList list;
  for (int i = 0; i < 16; ++i) {
    // Three differently stepped 3-bit level sequences give the red, green and blue of each entry.
    list.colors[i] =
        MakeColor(LevelToByte(i & 7), LevelToByte((i * 3) & 7), LevelToByte((i * 5 + 2) & 7));
  }
  list.count = 16;
  return list;
}

// Plain colours and every mix of two of the first n entries, as a net-tile table holds them.
std::vector<TilePair> MixTable(const PaletteList& list, int n) {
  std::vector<TilePair> pairs;
  // Since a ≤ b, a equal to b gives the plain colour and each mix appears once: 10 pairs for 4
  // entries, 136 for 16. Each component is the truncated average.
  for (int a = 0; a < n; ++a) {
    for (int b = a; b < n; ++b) {
      const ColorValue ca = list.colors[a], cb = list.colors[b];
      pairs.push_back({MakeColor((RedOf(ca) + RedOf(cb)) / 2, (GreenOf(ca) + GreenOf(cb)) / 2,
                                 (BlueOf(ca) + BlueOf(cb)) / 2),
                       a, b});
    }
  }
  return pairs;
}

struct Variant {
  const char* name;
  std::function<void(ConvertSetting&)> apply;
};

TEST(AgainstLiteralRules, EveryModeAndOptionGivesTheSameVideoMemory) {
  // Each variant switches on a different mix of dither, synthesis, diffusion, ignore, net tile,
  // noColorZero, unused entries and the key.
  const Variant variants[] = {
      {"plain", [](ConvertSetting&) {}},
      {"dither", [](ConvertSetting& s) { s.ditherPattern = 1; }},
      {"diffusion",
       [](ConvertSetting& s) {
         s.errorDiffusion = 1;
         s.errorMultiply = 0.43f;
       }},
      {"dither rotate and diffusion",
       [](ConvertSetting& s) {
         s.ditherPattern = 4;
         s.ditherSynthesis = 0;
         s.errorDiffusion = 1;
         s.errorMultiply = 0.5f;
       }},
      {"move X, ignore 3",
       [](ConvertSetting& s) {
         s.ditherPattern = 5;
         s.ditherSynthesis = 2;
         s.errorDiffusion = 1;
         s.errorMultiply = 0.3f;
         s.errorIgnore = 3;
       }},
      {"move Y, net tile, no colour 0",
       [](ConvertSetting& s) {
         s.ditherPattern = 7;
         s.ditherSynthesis = 3;
         s.errorDiffusion = 1;
         s.errorMultiply = 0.25f;
         s.netTile = 1;
         s.noColorZero = 1;
       }},
      {"entries out of use, key",
       [](ConvertSetting& s) {
         s.ditherPattern = 2;
         s.errorDiffusion = 1;
         s.errorMultiply = 0.5f;
         s.colorMode[2] = s.colorMode[9] = 1;
         s.colorZeroMode = 1;
         // The key is one entry's colour, so pixels really choose it.
         s.colorZeroColor = LevelPalette().colors[5];
       }},
  };
  // Mode 11 is checked alongside SCREEN8.
  const int modes[] = {kScreen5, kScreen6, kScreen7, kScreen8, 11};
  const PaletteList list = LevelPalette();
  const WorkImage image = NoisyGradient(37, 23, 7);
  for (int mode : modes) {
    // SCREEN6 gets pairs built from its four entries only.
    const std::vector<TilePair> pairs = MixTable(list, mode == kScreen6 ? 4 : 16);
    for (const Variant& v : variants) {
      ConvertSetting s = PlainSetting(mode);
      v.apply(s);
      ReferenceStats stats;
      auto expected = MakeVramImage();
      ReferenceQuantize(image, s, list, pairs, *expected, stats);
      const Outcome run = Quantize(image, s, list, pairs);
      // The whole VRAM image is compared, so bytes that neither side writes must agree too.
      const auto mismatch =
          std::mismatch(expected->bytes.begin(), expected->bytes.end(), run.vram->bytes.begin());
      EXPECT_TRUE(mismatch.first == expected->bytes.end())
          << "mode " << mode << ", " << v.name << ": first difference at byte "
          << (mismatch.first - expected->bytes.begin());
    }
  }
}

TEST(AgainstLiteralRules, RunawayErrorsWrapSlotsAndDistances) {
  // A white picture with only dark entries in use drives the errors to their 16-bit
  // limits, slowly with the multiplier 0.5 and at once with 60 (products still within 32
  // bits): slot sums wrap, and squared distances pass 2^31.
  const PaletteList list = MakePalette({Grey(0), Grey(36), MakeColor(73, 0, 0), Grey(20)});
  for (int mode : {kScreen5, kScreen8}) {
    for (float multiply : {60.0f, 0.5f}) {
      ConvertSetting s = DiffusingSetting(mode, multiply);
      for (int k = 4; k < 16; ++k) s.colorMode[k] = 1;
      s.ditherPattern = 3;
      const WorkImage image = Filled(160, 120, Grey(255));
      ReferenceStats stats;
      auto expected = MakeVramImage();
      ReferenceQuantize(image, s, list, {}, *expected, stats);
      const Outcome run = Quantize(image, s, list);
      // Slot sums wrap in SCREEN5 with either multiplier, and in SCREEN8 with 60.
      if (mode == kScreen5 || multiply > 1) {
        EXPECT_GT(stats.wrappedSlots, 0) << mode << " x " << multiply;
      }
      // Only the palette search computes distances, so SCREEN8 never wraps one.
      if (mode == kScreen5 && multiply > 1) {
        EXPECT_GT(stats.wrappedDistances, 0);
      }
      // Whatever wrapped, the bytes must equal the reference's exactly.
      EXPECT_TRUE(
          std::equal(expected->bytes.begin(), expected->bytes.end(), run.vram->bytes.begin()))
          << mode << " x " << multiply;
    }
  }
}

}  // namespace
}  // namespace quorlin
