#include "engine/quantize_yjk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "base/null_user_interface.h"
#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

constexpr int kScreen10 = 6;
constexpr int kScreen12 = 7;
constexpr int kScreen10Tall = 12;
constexpr int kScreen12Tall = 13;

// A setting with every YJK option off: no dither, no error diffusion, J and K kept.
ConvertSetting PlainSetting(int algorithm) {
  ConvertSetting s = DefaultSetting();
  s.yjkAlgorithm = algorithm;
  s.ditherPattern = 0;
  s.errorDiffusion = 0;
  s.recalcJK = 0;
  s.colorZeroMode = 0;
  s.errorIgnore = 0;
  return s;
}

WorkImage Flat(int w, int h, ColorValue c) {
  WorkImage img(w, h);
  std::fill(img.pixels.begin(), img.pixels.end(), c);
  return img;
}

WorkImage RandomPicture(int w, int h, unsigned seed) {
  WorkImage img(w, h);
  std::mt19937 rng(seed);
  // Mostly smooth colours with some hard edges, so that errors pile up.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rng() % 5 == 0)
        img.at(x, y) = MakeColor(rng() % 2 * 255, rng() % 2 * 255, rng() % 2 * 255);
      else
        img.at(x, y) = MakeColor((x * 3 + y) & 255, (y * 5) & 255, (x * y) & 255);
    }
  return img;
}

std::unique_ptr<VramImage> Convert(const WorkImage& img, const ConvertSetting& s, int mode) {
  auto vram = MakeVramImage();
  NullUserInterface ui;
  EXPECT_TRUE(QuantizeYjk(img, *vram, s, ScreenModeOf(mode), ui));
  return vram;
}

std::array<int, 4> GroupBytes(const VramImage& v, std::size_t offset) {
  return {v.bytes[offset], v.bytes[offset + 1], v.bytes[offset + 2], v.bytes[offset + 3]};
}

// Sign-extends the 6-bit chroma values K and J of the group at `offset`.
std::pair<int, int> Chroma(const VramImage& v, std::size_t offset) {
  const int k = (v.bytes[offset] & 7) | ((v.bytes[offset + 1] & 7) << 3);
  const int j = (v.bytes[offset + 2] & 7) | ((v.bytes[offset + 3] & 7) << 3);
  return {k >= 32 ? k - 64 : k, j >= 32 ? j - 64 : j};
}

// --- Luminance of one pixel -------------------------------------------------

struct LuminanceCase {
  int algorithm, r, g, b, j, k, expected;
};

TEST(YjkLuminance, AlgorithmsOnKnownPixels) {
  const LuminanceCase cases[] = {
      // Grey 128: Y0 = 112, J = K = 16.
      {0, 128, 128, 128, 16, 16, 112},
      {1, 128, 128, 128, 16, 16, 112},
      {2, 128, 128, 128, 16, 16, 112},
      {3, 128, 128, 128, 16, 16, 116},
      {4, 128, 128, 128, 16, 16, 106},  // 61 x 112 / 64 = 106.75
      {5, 128, 128, 128, 16, 16, 112},  // unknown algorithm: as "no use"
      {-1, 128, 128, 128, 16, 16, 112},
      // Carried error can make the components negative: divisions truncate toward zero.
      {0, -9, -9, -9, 0, 0, -7},     // ((-4 - 9) / 2 - 9) / 2 = (-6 - 9) / 2
      {2, -9, -9, -9, 0, 0, -8},     // -252 / 29
      {3, -9, -9, -9, 0, 0, -8},     // -945 / 115
      {1, -9, -9, -9, 0, 0, 0},      // the search target is clamped to black
      {2, 10, 20, 30, 50, -40, 28},  // (80 + 320 + 120 - 300 + 600) / 29 = 820 / 29
      // Black: the first step (1, 1, 1) is already farther away.
      {1, 0, 0, 0, 0, 0, 0},
      // Candidate colour stuck at (255, 255, 0) for n = 0 and 1: the tie stops the search.
      {1, 255, 255, 0, 255, 255, 0},
      // White with J = K = 34: blue reaches 255 at 224, where red and green are clamped
      // already; 225 gives the same colour and ends the search.
      {1, 255, 255, 255, 34, 34, 224},
      {4, 255, 255, 255, 34, 34, 213},
      // White with J = K = -6: red and green still rise at 254.
      {1, 255, 255, 255, -6, -6, 254},
      // Every candidate nearer than the last: the search ends at 254.
      {1, 255, 255, 255, 0, 0, 254},
      {4, 255, 255, 255, 0, 0, 242},
  };
  for (const auto& c : cases)
    EXPECT_EQ(YjkLuminance(static_cast<YjkAlgorithm>(c.algorithm), c.r, c.g, c.b, c.j, c.k),
              c.expected)
        << "algorithm " << c.algorithm << " pixel " << c.r << "," << c.g << "," << c.b << " J "
        << c.j << " K " << c.k;
}

// The search as it reads: from 0 upwards, stop at the first step that is not strictly nearer.
int StepByStepSearch(int r, int g, int b, int j, int k) {
  const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  const int tr = clamp(r), tg = clamp(g), tb = clamp(b);
  const auto distance = [&](int n) {
    const int dr = clamp(n + j) - tr, dg = clamp(n + k) - tg,
              db = clamp(5 * n / 4 - j / 2 - k / 4) - tb;
    return dr * dr + dg * dg + db * db;
  };
  int best = distance(0), bestN = 0;
  for (int n = 1; n <= 254; ++n) {
    const int d = distance(n);
    if (d >= best) break;
    best = d;
    bestN = n;
  }
  return bestN;
}

TEST(YjkLuminance, SearchMatchesStepByStepScanOverTheWholeChromaRange) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> component(-40, 300);
  std::vector<int> chroma;
  for (int v = -256; v <= 255; v += 5) chroma.push_back(v);
  for (int v : {-3, -2, -1, 0, 1, 2, 3, 254, 255}) chroma.push_back(v);
  int failures = 0;
  for (int j : chroma)
    for (int k : chroma)
      for (int t = 0; t < 6 && failures < 10; ++t) {
        const int r = component(rng), g = component(rng), b = component(rng);
        const int expected = StepByStepSearch(r, g, b, j, k);
        const int got = YjkLuminance(YjkAlgorithm::kErrorFixBrightness, r, g, b, j, k);
        if (got != expected) {
          ++failures;
          ADD_FAILURE() << "pixel " << r << "," << g << "," << b << " J " << j << " K " << k << ": "
                        << got << " instead of " << expected;
        }
      }
}

// --- Whole groups -----------------------------------------------------------

struct GroupCase {
  const char* name;
  ColorValue pixel;
  int mode, algorithm;
  bool recalc;
  std::array<int, 4> bytes;
};

TEST(QuantizeYjk, GroupBytesOfKnownColours) {
  const ColorValue grey = MakeColor(128, 128, 128);
  const ColorValue blue = MakeColor(0, 0, 255);
  const ColorValue white = MakeColor(255, 255, 255);
  const GroupCase cases[] = {
      // Grey 128: J6 = K6 = 1 (16 x 31 / 255).
      {"grey alg 0", grey, kScreen12, 0, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey alg 1", grey, kScreen12, 1, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey alg 2", grey, kScreen12, 2, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey alg 3 (Y 116)", grey, kScreen12, 3, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey alg 4 (Y 106)", grey, kScreen12, 4, false, {0x69, 0x68, 0x69, 0x68}},
      {"grey alg 0 recalc", grey, kScreen12, 0, true, {0x71, 0x70, 0x71, 0x70}},
      {"grey alg 3 recalc", grey, kScreen12, 3, true, {0x71, 0x70, 0x71, 0x70}},  // J' 12
      {"grey alg 4 recalc", grey, kScreen12, 4, true, {0x6A, 0x68, 0x6A, 0x68}},  // J' 22
      {"grey SCREEN10 alg 0", grey, kScreen10, 0, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey SCREEN10 alg 3", grey, kScreen10, 3, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey SCREEN10 alg 4", grey, kScreen10, 4, false, {0x61, 0x60, 0x61, 0x60}},
      {"grey SCREEN12 tall", grey, kScreen12Tall, 0, false, {0x71, 0x70, 0x71, 0x70}},
      {"grey SCREEN10 tall", grey, kScreen10Tall, 4, false, {0x61, 0x60, 0x61, 0x60}},
      // Blue: Y 127, J = K = -127, J6 = K6 = -15 (not -16): 110001 in two's complement.
      {"blue SCREEN12", blue, kScreen12, 0, false, {0x79, 0x7E, 0x79, 0x7E}},
      {"blue SCREEN12 recalc", blue, kScreen12, 0, true, {0x79, 0x7E, 0x79, 0x7E}},
      {"blue SCREEN10", blue, kScreen10, 0, false, {0x71, 0x76, 0x71, 0x76}},
      // White: Y 223, J = K = 34, J6 = K6 = 4.
      {"white alg 0", white, kScreen12, 0, false, {0xDC, 0xD8, 0xDC, 0xD8}},
      {"white alg 1 (Y 224)", white, kScreen12, 1, false, {0xE4, 0xE0, 0xE4, 0xE0}},
      {"white alg 4 (Y 213)", white, kScreen12, 4, false, {0xD4, 0xD0, 0xD4, 0xD0}},
  };
  for (const auto& c : cases) {
    ConvertSetting s = PlainSetting(c.algorithm);
    s.recalcJK = c.recalc ? 1 : 0;
    const auto vram = Convert(Flat(8, 2, c.pixel), s, c.mode);
    for (std::size_t group : {0u, 4u, 8u, 12u})
      EXPECT_EQ(GroupBytes(*vram, group), c.bytes) << c.name << ", group at " << group;
    EXPECT_EQ(vram->bytes[16], 0) << c.name << ": nothing beyond the picture";
  }
}

TEST(QuantizeYjk, BlackGroupTakesTheZeroSubstituteWhenColourZeroIsReserved) {
  struct Case {
    int mode, colorZeroMode;
    bool diffusion;
    int byte;
  };
  const Case cases[] = {
      {kScreen12, 1, false, 8},    {kScreen12, 2, false, 8}, {kScreen12, 1, true, 8},
      {kScreen10, 1, false, 16},   {kScreen10, 1, true, 16}, {kScreen10Tall, 2, false, 16},
      {kScreen12Tall, 1, true, 8}, {kScreen12, 0, false, 0}, {kScreen10, 0, true, 0},
  };
  for (const auto& c : cases)
    for (int algorithm = 0; algorithm <= 4; ++algorithm) {
      ConvertSetting s = PlainSetting(algorithm);
      s.colorZeroMode = c.colorZeroMode;
      s.errorDiffusion = c.diffusion ? 1 : 0;
      s.errorMultiply = 0.5f;
      const auto vram = Convert(Flat(8, 2, MakeColor(0, 0, 0)), s, c.mode);
      for (int i = 0; i < 16; ++i)
        ASSERT_EQ(vram->bytes[i], c.byte)
            << "mode " << c.mode << " colour-zero mode " << c.colorZeroMode << " diffusion "
            << c.diffusion << " algorithm " << algorithm << " byte " << i;
    }
}

// --- Dither -----------------------------------------------------------------

// Recovers T / 2 at every position of a 16x16 picture: with a grey whose Y (algorithm 0)
// is 8 - m above a multiple of 8, a pixel's Y bits move up exactly when T / 2 >= m.
std::array<std::array<int, 16>, 16> HalfDitherValues(int pattern) {
  std::array<std::array<int, 16>, 16> half{};
  for (int m = 1; m <= 7; ++m) {
    int grey = 0;
    while (YjkLuminance(YjkAlgorithm::kNone, grey, grey, grey, 0, 0) % 8 != 8 - m) ++grey;
    const int plainY = YjkLuminance(YjkAlgorithm::kNone, grey, grey, grey, 0, 0);
    ConvertSetting s = PlainSetting(0);
    s.ditherPattern = pattern;
    const auto vram = Convert(Flat(16, 16, MakeColor(grey, grey, grey)), s, kScreen12);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int yBits = vram->bytes[y * 16 + x] & 0xF8;
        if (yBits != (plainY & 0xF8)) {
          EXPECT_EQ(yBits, (plainY & 0xF8) + 8) << "pattern " << pattern << " at " << x << "," << y;
          ++half[y][x];
        }
      }
  }
  return half;
}

TEST(QuantizeYjk, DitherAddsHalfThePatternValueToY) {
  // Pattern 1 "random dots" and pattern 8 "half tone" halved, rows y = 0..7.
  const int randomDots[8][8] = {{0, 7, 3, 7, 3, 7, 2, 7}, {6, 2, 4, 1, 6, 3, 4, 1},
                                {3, 6, 0, 5, 3, 6, 2, 5}, {5, 1, 4, 2, 5, 0, 6, 1},
                                {2, 7, 0, 7, 1, 4, 0, 7}, {4, 3, 5, 2, 6, 1, 6, 0},
                                {0, 6, 1, 4, 2, 5, 2, 5}, {7, 1, 4, 3, 5, 0, 4, 3}};
  const int halfTone[2][8] = {{4, 0, 4, 4, 0, 4, 0, 4}, {0, 4, 0, 0, 4, 0, 4, 0}};
  const auto dots = HalfDitherValues(1);
  const auto tone = HalfDitherValues(8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(dots[y][x], randomDots[y % 8][x % 8]) << "random dots at " << x << "," << y;
      EXPECT_EQ(tone[y][x], halfTone[y % 2][x % 8]) << "half tone at " << x << "," << y;
    }
}

TEST(QuantizeYjk, DitherNeverLowersYAndStopsAtWhite) {
  for (int pattern = 1; pattern <= 8; ++pattern) {
    ConvertSetting plain = PlainSetting(3);
    ConvertSetting dithered = plain;
    dithered.ditherPattern = pattern;
    const WorkImage img = RandomPicture(32, 16, 7u + pattern);
    const auto a = Convert(img, plain, kScreen12);
    const auto b = Convert(img, dithered, kScreen12);
    for (int i = 0; i < 32 * 16; ++i) {
      const int ya = a->bytes[i] & 0xF8, yb = b->bytes[i] & 0xF8;
      EXPECT_GE(yb, ya) << "pattern " << pattern << " pixel " << i;
      EXPECT_LE(yb, ya + 8) << "pattern " << pattern << " pixel " << i;
    }
  }
  // Y plus the dither is clamped to 255, not carried into bit 8. Groups of three white
  // pixels and one blue have J = K = -6, which gives the white pixels Y 254; "rough net"
  // lifts every pixel by 1 to 7.
  ConvertSetting s = PlainSetting(1);
  s.ditherPattern = 6;
  WorkImage img = Flat(8, 8, MakeColor(255, 255, 255));
  for (int y = 0; y < 8; ++y)
    for (int x = 3; x < 8; x += 4) img.at(x, y) = MakeColor(0, 0, 255);
  const auto vram = Convert(img, s, kScreen12);
  for (int i = 0; i < 64; ++i) {
    if (i % 4 == 3) continue;  // the blue pixels
    EXPECT_EQ(vram->bytes[i] & 0xF8, 0xF8) << i;
  }
}

// --- Error diffusion ----------------------------------------------------------

TEST(QuantizeYjk, ColourErrorGoesToTheNextGroupAndTheRowBelow) {
  // Grey 128, algorithm 0, SCREEN12, factor 512. Each pixel of the first row rebuilds as
  // 131 and passes on (128 - 131) x 512 / 1024 = -1 (truncated toward zero, not -2).
  // Only the fourth pixel's error to the right is used: pixel 4 becomes 127 (Y 111).
  ConvertSetting s = PlainSetting(0);
  s.errorDiffusion = 1;
  s.errorMultiply = 0.5f;
  const auto vram = Convert(Flat(8, 2, MakeColor(128, 128, 128)), s, kScreen12);
  const std::array<int, 8> row0 = {0x71, 0x70, 0x71, 0x70, 0x69, 0x70, 0x71, 0x70};
  // Row 1: the first group is 127 everywhere (J = K = 18, Y 111); the second starts with
  // (128, 128, 132): the -1 from above plus 1 from the left in red and green, +1 + 3 in blue.
  const std::array<int, 8> row1 = {0x6A, 0x68, 0x6A, 0x68, 0x72, 0x68, 0x6A, 0x68};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(vram->bytes[x], row0[x]) << "row 0 x " << x;
    EXPECT_EQ(vram->bytes[8 + x], row1[x]) << "row 1 x " << x;
  }

  // An errorIgnore of 2 drops every error of 1: the picture comes out flat.
  s.errorIgnore = 2;
  const auto ignored = Convert(Flat(8, 2, MakeColor(128, 128, 128)), s, kScreen12);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ignored->bytes[i], (i % 2 == 0) ? 0x71 : 0x70) << i;

  // Error diffusion switched off or with a factor of 0 leaves the picture flat too.
  for (auto [on, multiply] : {std::pair{0, 0.5f}, std::pair{1, 0.0f}, std::pair{1, 0.0009f}}) {
    ConvertSetting off = PlainSetting(0);
    off.errorDiffusion = static_cast<std::uint8_t>(on);
    off.errorMultiply = multiply;
    const auto flat = Convert(Flat(8, 2, MakeColor(128, 128, 128)), off, kScreen12);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(flat->bytes[i], (i % 2 == 0) ? 0x71 : 0x70) << "multiply " << multiply << " " << i;
  }
}

TEST(QuantizeYjk, LuminancePassSpreadsTheLostFifthBitInScreen10) {
  // White, algorithm 0: Y 223 rebuilds exactly (no colour error). In SCREEN10 the
  // five-bit value 27 (222) keeps 208 and passes on (222 - 213) x 512 / 1024 = 4, which
  // lifts the neighbour to 227 (five-bit 28, kept whole as 224): a checkerboard.
  ConvertSetting s = PlainSetting(0);
  s.errorDiffusion = 1;
  s.errorMultiply = 0.5f;
  const auto vram = Convert(Flat(8, 4, MakeColor(255, 255, 255)), s, kScreen10);
  const int chroma[4] = {4, 0, 4, 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(vram->bytes[y * 8 + x], (((x + y) % 2 == 0) ? 208 : 224) | chroma[x % 4])
          << x << "," << y;

  // A threshold above the loss keeps every pixel at 208.
  s.errorIgnore = 5;
  const auto kept = Convert(Flat(8, 4, MakeColor(255, 255, 255)), s, kScreen10);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(kept->bytes[i] & 0xF0, 208) << i;

  // SCREEN12 keeps all five bits, so the same picture stays flat at 216.
  s.errorIgnore = 0;
  const auto twelve = Convert(Flat(8, 4, MakeColor(255, 255, 255)), s, kScreen12);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(twelve->bytes[i] & 0xF8, 216) << i;
}

// --- Properties over whole pictures ---------------------------------------------

struct Variant {
  int mode, algorithm, dither;
  bool diffusion;
};

TEST(QuantizeYjk, PropertiesOfRandomPictures) {
  const Variant variants[] = {
      {kScreen12, 0, 0, false},    {kScreen12, 1, 2, true}, {kScreen12, 2, 1, true},
      {kScreen12, 3, 8, false},    {kScreen12, 4, 4, true}, {kScreen10, 0, 0, true},
      {kScreen10, 1, 5, false},    {kScreen10, 4, 0, true}, {kScreen10Tall, 2, 3, true},
      {kScreen12Tall, 3, 7, true},
  };
  for (const auto& v : variants) {
    const WorkImage img = RandomPicture(64, 24, 100u + v.mode * 10 + v.algorithm);
    ConvertSetting s = PlainSetting(v.algorithm);
    s.ditherPattern = v.dither;
    s.errorDiffusion = v.diffusion ? 1 : 0;
    s.errorMultiply = 0.5f;
    ConvertSetting recalc = s;
    recalc.recalcJK = 1;
    const auto kept = Convert(img, s, v.mode);
    const auto recalculated = Convert(img, recalc, v.mode);
    const bool screen10 = v.mode == kScreen10 || v.mode == kScreen10Tall;
    const int yMask = screen10 ? 0xF0 : 0xF8;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
      // J and K recalculated: the Y bits stay as they are.
      ASSERT_EQ(kept->bytes[i] & yMask, recalculated->bytes[i] & yMask)
          << "mode " << v.mode << " algorithm " << v.algorithm << " pixel " << i;
      if (screen10) {
        ASSERT_EQ(kept->bytes[i] & 0x08, 0) << "attribute bit, pixel " << i;
        ASSERT_EQ(recalculated->bytes[i] & 0x08, 0) << "attribute bit, pixel " << i;
      }
    }
    for (std::size_t g = 0; g < img.pixels.size(); g += 4) {
      const auto [k6, j6] = Chroma(*kept, g);
      // Without recalculation J and K are limited to -256..255: -31..31 after scaling.
      ASSERT_GE(k6, -31) << "group " << g;
      ASSERT_GE(j6, -31) << "group " << g;
    }
    for (std::size_t i = img.pixels.size(); i < img.pixels.size() + 64; ++i)
      ASSERT_EQ(kept->bytes[i], 0);
  }
}

TEST(QuantizeYjk, RepeatedConversionGivesTheSameBytes) {
  ConvertSetting s = DefaultSetting();  // algorithm 1, recalc, dither 2, diffusion 0.43
  const WorkImage img = RandomPicture(256, 212, 99);
  const auto a = Convert(img, s, kScreen12);
  const auto b = Convert(img, s, kScreen12);
  EXPECT_TRUE(a->bytes == b->bytes);
}

// Records that never come from the settings dialog or a setting file: huge factors wrap
// in 32 bits and negative thresholds pass every error, without any undefined arithmetic
// (the sanitizer build checks that) and without writing outside the picture.
TEST(QuantizeYjk, ExtremeRecordsStayWithinThePicture) {
  const WorkImage img = RandomPicture(64, 16, 5);
  for (float multiply : {1e9f, -1e9f, 3.0f, -0.5f, 1e30f}) {
    for (int ignore : {-1000, 0, 40000}) {
      for (int mode : {kScreen10, kScreen12}) {
        ConvertSetting s = PlainSetting(1);
        s.errorDiffusion = 1;
        s.errorMultiply = multiply;
        s.errorIgnore = ignore;
        s.recalcJK = 1;
        s.ditherPattern = 4;
        s.colorZeroMode = 1;
        const auto vram = Convert(img, s, mode);
        for (std::size_t i = 0; i < img.pixels.size(); ++i) {
          ASSERT_NE(vram->bytes[i], 0) << "multiply " << multiply << " pixel " << i;
          if (mode == kScreen10) {
            ASSERT_EQ(vram->bytes[i] & 0x08, 0) << i;
          }
        }
        for (std::size_t i = img.pixels.size(); i < img.pixels.size() + 256; ++i)
          ASSERT_EQ(vram->bytes[i], 0) << "multiply " << multiply << " byte " << i;
      }
    }
  }
}

// --- Interface ------------------------------------------------------------------

TEST(QuantizeYjk, ReportsProgressOncePerRowAndPass) {
  ConvertSetting s = PlainSetting(1);
  testing::RecordingUserInterface ui;
  auto vram = MakeVramImage();
  ASSERT_TRUE(
      QuantizeYjk(Flat(8, 4, MakeColor(10, 20, 30)), *vram, s, ScreenModeOf(kScreen12), ui));
  EXPECT_EQ(ui.progressBars, (std::vector<int>{0, 25, 50, 75}));

  s.errorDiffusion = 1;
  s.errorMultiply = 0.43f;
  testing::RecordingUserInterface ui2;
  ASSERT_TRUE(
      QuantizeYjk(Flat(8, 3, MakeColor(10, 20, 30)), *vram, s, ScreenModeOf(kScreen12), ui2));
  EXPECT_EQ(ui2.progressBars, (std::vector<int>{0, 33, 66, 0, 33, 66}));
  EXPECT_TRUE(ui2.messages.empty());
}

TEST(QuantizeYjk, RefusesPicturesItCannotStore) {
  NullUserInterface ui;
  const ConvertSetting s = PlainSetting(0);
  struct Case {
    const char* name;
    WorkImage img;
  };
  WorkImage mismatched(8, 2);
  mismatched.pixels.resize(12);
  Case cases[] = {
      {"width not a multiple of 4", Flat(6, 2, MakeColor(9, 9, 9))},
      {"empty width", WorkImage(0, 5)},
      {"more pixels than video memory", Flat(256, 513, MakeColor(9, 9, 9))},
      {"pixel count not width x height", mismatched},
  };
  for (auto& c : cases) {
    auto vram = MakeVramImage();
    vram->bytes.fill(0x5A);
    EXPECT_FALSE(QuantizeYjk(c.img, *vram, s, ScreenModeOf(kScreen12), ui)) << c.name;
    EXPECT_TRUE(std::all_of(vram->bytes.begin(), vram->bytes.end(), [](std::uint8_t b) {
      return b == 0x5A;
    })) << c.name;
  }

  // The largest frame (256 x 512, interlaced 256 lines) fills video memory exactly.
  ConvertSetting diffusion = PlainSetting(1);
  diffusion.errorDiffusion = 1;
  diffusion.errorMultiply = 0.5f;
  auto vram = MakeVramImage();
  ASSERT_TRUE(QuantizeYjk(Flat(256, 512, MakeColor(128, 128, 128)), *vram, diffusion,
                          ScreenModeOf(kScreen12Tall), ui));
  EXPECT_NE(vram->bytes[VramImage::kSize - 1], 0);
}

}  // namespace
}  // namespace quorlin
