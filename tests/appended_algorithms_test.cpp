// The algorithms that come after the design's: the Floyd-Steinberg spread (ditherPattern 9)
// and the J, K, Y search of SCREEN10-12 (yjkAlgorithm 5).
#include <gtest/gtest.h>

#include <cstring>

#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "engine/palette_generate.h"
#include "engine/quantize_palette.h"
#include "engine/quantize_yjk.h"

namespace quorlin {
namespace {

// Every pixel has the same colour.
WorkImage Flat(int w, int h, ColorValue c) {
  WorkImage image(w, h);
  std::fill(image.pixels.begin(), image.pixels.end(), c);
  return image;
}

// Starts from ResetSetting and fixes the error multiplier at 0.5 for every test.
ConvertSetting Setting(int mode, int pattern) {
  ConvertSetting s;
  ResetSetting(s);
  s.screenMode = mode;
  s.ditherPattern = pattern;
  s.errorMultiply = 0.5f;
  return s;
}

// Black in entry 0, white in entry 1, every other entry out of use.
PaletteList BlackAndWhite(ConvertSetting& s) {
  PaletteList list;
  list.count = 16;
  list.colors[1] = MakeColor(255, 255, 255);
  for (int i = 2; i < 16; ++i) s.colorMode[i] = 1;
  return list;
}

TEST(FloydSteinberg, MixesTwoColoursInTheRightProportion) {
  NullUserInterface ui;
  for (int grey : {64, 128, 200}) {
    ConvertSetting s = Setting(2, 9);
    const PaletteList list = BlackAndWhite(s);
    auto vram = MakeVramImage();
    ASSERT_TRUE(QuantizePaletteMode(Flat(256, 212, MakeColor(grey, grey, grey)), *vram, s,
                                    ScreenModeOf(s.screenMode), list, {}, ui));
    int white = 0;
    // Each byte holds two 4-bit pixels, 128 bytes per 256-pixel row. With only entries 0 and 1
    // usable, every nibble is 0 or 1, so the sum counts white pixels; for grey 128 about 128/255
    // of 54,272 pixels should be white, within 1%.
    for (int i = 0; i < 128 * 212; ++i) white += (vram->bytes[i] >> 4) + (vram->bytes[i] & 15);
    EXPECT_NEAR(static_cast<double>(white) / (256 * 212), grey / 255.0, 0.01) << grey;
  }
}

TEST(FloydSteinberg, WithoutErrorDiffusionItIsNoDither) {
  NullUserInterface ui;
  WorkImage picture(64, 32);
  for (int i = 0; i < 64 * 32; ++i) picture.pixels[i] = MakeColor(i * 7, i * 3, i);
  for (int mode : {2, 5}) {
    ConvertSetting fs = Setting(mode, 9), none = Setting(mode, 0);
    // With errorDiffusion 0 there is no error to spread, so pattern 9 must give the same bytes as
    // pattern 0 once each has its own palette.
    fs.errorDiffusion = none.errorDiffusion = 0;
    PaletteList list;
    ASSERT_TRUE(CreatePalette(fs, picture, list, ui));
    ConvertSetting noneCopy = none;
    PaletteList list2;
    ASSERT_TRUE(CreatePalette(noneCopy, picture, list2, ui));
    auto a = MakeVramImage(), b = MakeVramImage();
    ASSERT_TRUE(QuantizePaletteMode(picture, *a, fs, ScreenModeOf(fs.screenMode), list, {}, ui));
    ASSERT_TRUE(QuantizePaletteMode(picture, *b, noneCopy, ScreenModeOf(noneCopy.screenMode), list2,
                                    {}, ui));
    EXPECT_EQ(a->bytes, b->bytes) << mode;
  }
}

TEST(FloydSteinberg, Screen8KeepsGridColoursAndMixesOthers) {
  NullUserInterface ui;
  struct Case {
    ColorValue color;
    bool onGrid;
  } cases[] = {{MakeColor(73, 146, 255), true}, {MakeColor(100, 200, 30), false}, {0, true}};
  for (const Case& c : cases) {
    ConvertSetting s = Setting(5, 9);
    auto vram = MakeVramImage();
    ASSERT_TRUE(QuantizePaletteMode(Flat(256, 212, c.color), *vram, s, ScreenModeOf(s.screenMode),
                                    PaletteList{}, {}, ui));
    double sum[3] = {};
    bool same = true;
    for (int i = 0; i < 256 * 212; ++i) {
      const ColorValue shown = Screen8ByteColor(vram->bytes[i]);
      sum[0] += RedOf(shown);
      sum[1] += GreenOf(shown);
      sum[2] += BlueOf(shown);
      same = same && vram->bytes[i] == vram->bytes[0];
    }
    EXPECT_EQ(same, c.onGrid);
    EXPECT_NEAR(sum[0] / (256 * 212), RedOf(c.color), 1.5);
    EXPECT_NEAR(sum[1] / (256 * 212), GreenOf(c.color), 1.5);
    EXPECT_NEAR(sum[2] / (256 * 212), BlueOf(c.color), 1.5);
  }
}

// The colour of byte p of a YJK line, as the video processor shows it.
ColorValue YjkColor(const std::uint8_t* group, int p) {
  auto chroma = [](int high, int low) {
    // Six-bit two's complement from the low three bits of two bytes: high 1 and low 2 give 10, and
    // high 7 and low 7 give 63, which becomes -1.
    const int v = (high & 7) << 3 | (low & 7);
    return v > 31 ? v - 64 : v;
  };
  // K comes from the first two bytes of the four-byte group and J from the last two.
  const int k = chroma(group[1], group[0]), j = chroma(group[3], group[2]);
  // Y is the top five bits of each byte, so every pixel in a group has its own Y with a shared J
  // and K.
  const int y = group[p] >> 3;
  // Clamps to 0 to 31 and scales to 0 to 255: 31 gives 255 and 16 gives 131.
  auto level = [](int v) { return 255 * (v < 0 ? 0 : (v > 31 ? 31 : v)) / 31; };
  return MakeColor(level(y + j), level(y + k), level(5 * y / 4 - k / 4 - j / 2));
}

TEST(YjkSearch, FlatColoursComeOutNearOnAverage) {
  NullUserInterface ui;
  for (int mode : {7, 6}) {
    for (ColorValue c : {MakeColor(128, 128, 128), MakeColor(200, 40, 60), MakeColor(20, 90, 230),
                         MakeColor(250, 250, 10)}) {
      ConvertSetting s = Setting(mode, 0);
      SetYjkAlgorithm(s, YjkAlgorithm::kLeastErrorSearch);
      auto vram = MakeVramImage();
      ASSERT_TRUE(QuantizeYjk(Flat(256, 212, c), *vram, s, ScreenModeOf(mode), ui));
      double sum[3] = {};
      // Steps one four-byte group at a time and decodes its four pixels.
      for (int i = 0; i < 256 * 212; i += 4) {
        for (int p = 0; p < 4; ++p) {
          if (mode == 6) {
            ASSERT_EQ(vram->bytes[i + p] & 8, 0);  // SCREEN10/11: Y even, attribute 0
          }
          const ColorValue shown = YjkColor(&vram->bytes[i], p);
          sum[0] += RedOf(shown);
          sum[1] += GreenOf(shown);
          sum[2] += BlueOf(shown);
        }
      }
      EXPECT_NEAR(sum[0] / (256 * 212), RedOf(c), 3) << mode << " " << std::hex << c;
      EXPECT_NEAR(sum[1] / (256 * 212), GreenOf(c), 3) << mode << " " << std::hex << c;
      EXPECT_NEAR(sum[2] / (256 * 212), BlueOf(c), 3) << mode << " " << std::hex << c;
    }
  }
}

// Converting a picture the search made, with the same setting, gives the same picture: every
// group of it has an exact encoding, and the search takes it (with the setting's dither and
// error diffusion on, and in SCREEN10/11 with its even Y values too).
TEST(YjkSearch, ItsOwnPictureComesBackExactly) {
  NullUserInterface ui;
  WorkImage photo(256, 212);
  for (int y = 0; y < 212; ++y)
    for (int x = 0; x < 256; ++x)
      photo.at(x, y) =
          MakeColor((x * 7 + y * 3) % 256, (x * y / 40 + 60) % 256, (255 - x + (x ^ y) % 37) % 256);
  for (int mode : {7, 6}) {
    for (int pattern : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " pattern " << pattern);
      ConvertSetting s = Setting(mode, pattern);
      SetYjkAlgorithm(s, YjkAlgorithm::kLeastErrorSearch);
      auto first = MakeVramImage();
      ASSERT_TRUE(QuantizeYjk(photo, *first, s, ScreenModeOf(mode), ui));
      WorkImage shown(256, 212);
      // i & ~3 is the start of the pixel's group and i & 3 its place within the group.
      for (int i = 0; i < 256 * 212; ++i) shown.pixels[i] = YjkColor(&first->bytes[i & ~3], i & 3);
      auto again = MakeVramImage();
      ASSERT_TRUE(QuantizeYjk(shown, *again, s, ScreenModeOf(mode), ui));
      int same = 0;
      for (int i = 0; i < 256 * 212; ++i)
        same += YjkColor(&again->bytes[i & ~3], i & 3) == shown.pixels[i];
      EXPECT_EQ(same, 256 * 212);
    }
  }
}

TEST(YjkSearch, BlackNeverUsesByteZeroWhenColourZeroIsKept) {
  NullUserInterface ui;
  for (int mode : {7, 6}) {
    ConvertSetting s = Setting(mode, 0);
    SetYjkAlgorithm(s, YjkAlgorithm::kLeastErrorSearch);
    // With colour zero kept, pure black must still decode to black but never be stored as byte 0;
    // the first 16 bytes cover the picture's 16 pixels.
    s.colorZeroMode = 1;
    auto vram = MakeVramImage();
    ASSERT_TRUE(QuantizeYjk(Flat(8, 2, 0), *vram, s, ScreenModeOf(mode), ui));
    for (int i = 0; i < 16; ++i) {
      EXPECT_NE(vram->bytes[i], 0);
      EXPECT_EQ(YjkColor(&vram->bytes[i & ~3], i & 3), 0u);
    }
  }
}

TEST(YjkSearch, RefusesWhatCannotBeStored) {
  NullUserInterface ui;
  ConvertSetting s = Setting(7, 0);
  SetYjkAlgorithm(s, YjkAlgorithm::kLeastErrorSearch);
  auto vram = MakeVramImage();
  // Both sizes, 6 by 2 and 1024 by 200, are expected to make QuantizeYjk return false.
  EXPECT_FALSE(QuantizeYjk(Flat(6, 2, 0), *vram, s, ScreenModeOf(7), ui));
  EXPECT_FALSE(QuantizeYjk(Flat(1024, 200, 0), *vram, s, ScreenModeOf(7), ui));
}

}  // namespace
}  // namespace quorlin
