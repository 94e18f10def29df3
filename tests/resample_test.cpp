/*
 * Tests the four resampling members, which fill a destination WorkImage from a source picture,
 * clear low colour bits by a source-bits count and report per-row progress through a
 * UserInterface. Helpers build uniform, row-listed or seeded random pictures and check that
 * exactly a top-left block was written. The cases pin exact pixels for copying, half-width
 * averaging, nearest-pixel stretching and antialiasing, and check clipping to the destination,
 * empty sizes and the recorded progress percentages. ReferenceAntialias recomputes every
 * antialiased pixel in single precision, and ResampleAntialias must match it bit for bit.
 */
#include "engine/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

using testing::RecordingUserInterface;

// Destination background: ExpectCovered treats any pixel still equal to it as unwritten and any
// other value as written.
constexpr ColorValue kFill = 0x00123456;

// Serves both as a uniform source and as the untouched destination that later checks compare
// against kFill.
WorkImage Filled(int w, int h, ColorValue c = kFill) {
  WorkImage image(w, h);
  std::fill(image.pixels.begin(), image.pixels.end(), c);
  return image;
}

// A picture from rows of colours, top row first.
WorkImage FromRows(const std::vector<std::vector<ColorValue>>& rows) {
  // Width is taken from the first row, so rows must be non-empty and every row at least that long.
  WorkImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, y) = rows[y][x];
  return image;
}

// Inverse of FromRows, so a whole picture can be compared with one EXPECT_EQ and printed row by
// row on failure.
std::vector<std::vector<ColorValue>> Rows(const WorkImage& image) {
  std::vector<std::vector<ColorValue>> rows(image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) rows[y].push_back(image.at(x, y));
  return rows;
}

// Seeded, so each case can be reproduced; the mask keeps the top byte zero on every source pixel.
WorkImage RandomPicture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  WorkImage image(w, h);
  for (auto& p : image.pixels) p = rng() & 0x00FFFFFFu;
  return image;
}

// Single-component colours let the worked cases follow one channel while the others stay zero.
ColorValue Red(int r) { return MakeColor(r, 0, 0); }
ColorValue Green(int g) { return MakeColor(0, g, 0); }

// Checks that exactly the top-left cols x rows block was written and everything else
// still holds the fill colour.
void ExpectCovered(const WorkImage& dst, int cols, int rows, const std::string& what) {
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) {
      // With cols or rows of 0 no pixel is inside, so the check then demands that nothing at all
      // was written.
      const bool inside = x < cols && y < rows;
      if (inside)
        ASSERT_NE(dst.at(x, y), kFill) << what << " left (" << x << "," << y << ") unwritten";
      else
        ASSERT_EQ(dst.at(x, y), kFill) << what << " wrote outside at (" << x << "," << y << ")";
    }
}

// Each colour byte loses its low bits, so 3 bits gives 0xF8 per byte, while the top byte stays
// set; out-of-range counts clamp, so -1 acts as 0 and 40 as 8.
TEST(SourceBitsMask, ClearsTheLowBitsOfEachColourByte) {
  const struct {
    int bits;
    ColorValue mask;
  } cases[] = {
      {0, 0xFFFFFFFFu}, {1, 0xFFFEFEFEu}, {2, 0xFFFCFCFCu},  {3, 0xFFF8F8F8u},
      {4, 0xFFF0F0F0u}, {8, 0xFF000000u}, {-1, 0xFFFFFFFFu}, {40, 0xFF000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceBitsMask(c.bits), c.mask) << "sourceBits " << c.bits;
}

// Every member with a few sizes: each written pixel of a uniform picture carries the mask.
TEST(Resample, SourceBitsFourReducesEveryMember) {
  using Run = std::function<void(const WorkImage&, WorkImage&, UserInterface&)>;
  const struct {
    const char* name;
    int w, h;
    Run run;
  } cases[] = {
      {"copy", 8, 8, [](auto& s, auto& d, auto& ui) { ResampleCopy(s, d, 4, ui); }},
      {"half width", 16, 8, [](auto& s, auto& d, auto& ui) { ResampleHalfWidth(s, d, 4, ui); }},
      {"normal same size", 8, 8,
       [](auto& s, auto& d, auto& ui) { ResampleNormal(s, d, 8, 8, 4, ui); }},
      {"normal stretched", 5, 3,
       [](auto& s, auto& d, auto& ui) { ResampleNormal(s, d, 8, 8, 4, ui); }},
      {"antialias same size", 8, 8,
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 8, 8, 4, ui); }},
      {"antialias enlarged", 5, 3,
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 8, 8, 4, ui); }},
      {"antialias shrunk", 20, 30,
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 8, 8, 4, ui); }},
  };
  // A uniform source leaves averaging and antialiasing nothing to change, so any difference comes
  // from the mask: 0xAB, 0xCD, 0xEF with four low bits cleared are 0xA0, 0xC0, 0xE0. Each case
  // covers all 64 destination pixels, whether by a same-size copy, by pairing 16 columns into 8 or
  // by stretching.
  for (const auto& c : cases) {
    const WorkImage src = Filled(c.w, c.h, 0x00ABCDEF);
    WorkImage dst = Filled(8, 8);
    RecordingUserInterface ui;
    c.run(src, dst, ui);
    for (ColorValue p : dst.pixels) ASSERT_EQ(p, 0x00A0C0E0u) << c.name;
  }
}

// A 300x100 picture on a 256x212 screen: columns past 255 are dropped and rows 100 to 211 keep the
// fill.
TEST(ResampleCopy, CropsToTheScreenAndKeepsTheFillBelow) {
  const WorkImage src = RandomPicture(300, 100, 1);
  WorkImage dst = Filled(256, 212);
  RecordingUserInterface ui;
  ResampleCopy(src, dst, 0, ui);
  for (int y = 0; y < 212; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(dst.at(x, y), y < 100 ? src.at(x, y) : kFill) << x << "," << y;
  // Once per copied row, before it, as a share of the screen height.
  ASSERT_EQ(ui.progressBars.size(), 100u);
  // The percentage is taken against the screen height 212 rather than the 100 copied rows, so the
  // last entry is 99 * 100 / 212 = 46.
  for (int y = 0; y < 100; ++y) EXPECT_EQ(ui.progressBars[y], y * 100 / 212);
}

// Each destination pixel is the per-component integer mean of source columns 2x and 2x+1 in the
// same row.
TEST(ResampleHalfWidth, FillsAnInterlacedScreenFromATwiceAsWidePicture) {
  const WorkImage src = RandomPicture(512, 424, 2);
  WorkImage dst = Filled(256, 424);
  RecordingUserInterface ui;
  ResampleHalfWidth(src, dst, 0, ui);
  for (int y = 0; y < 424; ++y)
    for (int x = 0; x < 256; ++x) {
      const ColorValue a = src.at(2 * x, y), b = src.at(2 * x + 1, y);
      ASSERT_EQ(dst.at(x, y), MakeColor((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2,
                                        (BlueOf(a) + BlueOf(b)) / 2));
    }
  ASSERT_EQ(ui.progressBars.size(), 424u);
  // The last of 424 rows reports 423 * 100 / 424 = 99, so 100 is never recorded.
  EXPECT_EQ(ui.progressBars[423], 423 * 100 / 424);
}

TEST(ResampleHalfWidth, CoversHalfTheColumnsOfANarrowerPicture) {
  WorkImage dst = Filled(256, 424);
  RecordingUserInterface ui;
  ResampleHalfWidth(RandomPicture(300, 100, 3), dst, 0, ui);
  // 300 source columns pair into 150 destination columns, and only the 100 source rows are
  // written.
  ExpectCovered(dst, 150, 100, "300x100");
  EXPECT_EQ(ui.progressBars.size(), 100u);
}

// 0xFF and 0xFE give (255 + 254) / 2 = 254; the second pair gives red 255 / 2 = 0x7F, green 3 / 2
// = 1 and blue 1 / 2 = 0, hence 0x7F0100.
TEST(ResampleHalfWidth, AveragesEachComponentWithTruncation) {
  const WorkImage src = FromRows({{0x000000FF, 0x000000FE, 0x00FF0001, 0x00000300, 0x00010203}});
  WorkImage dst = Filled(4, 1);
  RecordingUserInterface ui;
  ResampleHalfWidth(src, dst, 0, ui);
  EXPECT_EQ(dst.at(0, 0), 0x000000FEu);
  EXPECT_EQ(dst.at(1, 0), 0x007F0100u);  // the fifth source column has no partner
  EXPECT_EQ(dst.at(2, 0), kFill);
}

// One column pairs into 1 / 2 = 0 output columns, so nothing is written.
TEST(ResampleHalfWidth, APictureOneColumnWideGivesNoColumns) {
  WorkImage dst = Filled(4, 4);
  RecordingUserInterface ui;
  ResampleHalfWidth(Filled(1, 4, 0x00FFFFFF), dst, 0, ui);
  ExpectCovered(dst, 0, 0, "1x4");
}

// 2x2 to 4x4: x = 0 and 1 read source column 0 while x = 2 and 3 read column 1, and rows behave
// the same; progress is y * 100 / 4 for each destination row.
TEST(ResampleNormal, RepeatsEachPixelWhenDoubling) {
  const WorkImage src = FromRows({{Red(1), Red(2)}, {Red(3), Red(4)}});
  WorkImage dst = Filled(4, 4);
  RecordingUserInterface ui;
  ResampleNormal(src, dst, 4, 4, 0, ui);
  EXPECT_EQ(Rows(dst), (std::vector<std::vector<ColorValue>>{{Red(1), Red(1), Red(2), Red(2)},
                                                             {Red(1), Red(1), Red(2), Red(2)},
                                                             {Red(3), Red(3), Red(4), Red(4)},
                                                             {Red(3), Red(3), Red(4), Red(4)}}));
  EXPECT_EQ(ui.progressBars, (std::vector<int>{0, 25, 50, 75}));
}

TEST(ResampleNormal, PicksTheTruncatedSourcePositionAndClearsTheTopByte) {
  // 5 columns to 3: sx = 0, 5/3 = 1, 10/3 = 3; 3 rows to 2: sy = 0, 3/2 = 1.
  WorkImage src(5, 3);
  // Every source pixel carries 0xAB in its top byte while the expected values have zero there, so
  // the nearest-pixel copy must drop it.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.at(x, y) = 0xAB000000u | MakeColor(x, y, 0);
  WorkImage dst = Filled(4, 3);
  RecordingUserInterface ui;
  // The placed size 3x2 is smaller than the 4x3 destination, so column 3 and row 2 must keep the
  // fill.
  ResampleNormal(src, dst, 3, 2, 0, ui);
  EXPECT_EQ(Rows(dst), (std::vector<std::vector<ColorValue>>{
                           {MakeColor(0, 0, 0), MakeColor(1, 0, 0), MakeColor(3, 0, 0), kFill},
                           {MakeColor(0, 1, 0), MakeColor(1, 1, 0), MakeColor(3, 1, 0), kFill},
                           {kFill, kFill, kFill, kFill}}));
}

TEST(ResampleNormal, KeepsExactPositionsWhereA32BitProductWouldOverflow) {
  // 8,500,000 x 255 exceeds 2^31: the source column must still be x x w / pw.
  constexpr int kWide = 8'500'000;
  WorkImage src(kWide, 1);
  // Each pixel holds its own column index, so the value read back names the source column that was
  // chosen.
  for (int x = 0; x < kWide; ++x) src.at(x, 0) = static_cast<ColorValue>(x);
  WorkImage dst = Filled(256, 1);
  RecordingUserInterface ui;
  ResampleNormal(src, dst, 256, 1, 0, ui);
  for (int x = 0; x < 256; ++x)
    ASSERT_EQ(dst.at(x, 0), static_cast<ColorValue>(std::int64_t{x} * kWide / 256)) << x;
}

// The worked cases of the antialiasing resampler, red (or green for the vertical
// cases) values computed by hand in single precision.
TEST(ResampleAntialias, WorkedCases) {
  const struct {
    const char* name;
    std::vector<std::vector<ColorValue>> src;
    int pw, ph;
    std::vector<std::vector<ColorValue>> want;
  } cases[] = {
      // growX: fx = 0, .5, 0, .5 with ix = 0, 0, 1, 1; the right neighbour of the last
      // column is the last column itself.
      {"2x1 to 4x1", {{Red(0), Red(255)}}, 4, 1, {{Red(0), Red(127), Red(255), Red(255)}}},
      // spanX = 2: columns 0, 1, 2 weigh 1, .5, 0: 50 / 1.5; columns 2, 3, 3 (clamped):
      // 327.5 / 1.5.
      {"4x1 to 2x1", {{Red(0), Red(100), Red(200), Red(255)}}, 2, 1, {{Red(33), Red(218)}}},
      // The same ramp down a column.
      {"1x4 to 1x2",
       {{Green(0)}, {Green(100)}, {Green(200)}, {Green(255)}},
       1,
       2,
       {{Green(33)}, {Green(218)}}},
      // Shrinking both ways: weights 1, .5, 0 across and down, total 1.5 x 1.5 = 2.25;
      // (10 + 20 x .5) + (30 + 40 x .5) x .5 = 45, 45 / 2.25 = 20.
      {"2x2 to 1x1", {{Red(10), Red(20)}, {Red(30), Red(40)}}, 1, 1, {{Red(20)}}},
      // Enlarging down only: row iy = 0, 0, 1, 1 alone, the next row takes no part.
      {"2x2 to 2x4",
       {{Red(10), Red(20)}, {Red(200), Red(250)}},
       2,
       4,
       {{Red(10), Red(20)}, {Red(10), Red(20)}, {Red(200), Red(250)}, {Red(200), Red(250)}}},
      // Enlarging down, shrinking across: every row is the horizontal ramp of the one row.
      {"4x1 to 2x3",
       {{Red(0), Red(100), Red(200), Red(255)}},
       2,
       3,
       {{Red(33), Red(218)}, {Red(33), Red(218)}, {Red(33), Red(218)}}},
      // Enlarging across, shrinking down over rows 0, 1 weighing 1, .5: at x = 1,
      // (0 x .5 + 100 x .5) + (200 x .5 + 40 x .5) x .5 = 110 over 1.5: 73.
      {"2x2 to 4x1",
       {{Red(0), Red(100)}, {Red(200), Red(40)}},
       4,
       1,
       {{Red(66), Red(73), Red(80), Red(80)}}},
      // Bilinear: at (1, 1) every weight is .25: 0 + 25 + 50 + 10 = 85.
      {"2x2 to 4x4",
       {{Red(0), Red(100)}, {Red(200), Red(40)}},
       4,
       4,
       {{Red(0), Red(50), Red(100), Red(100)},
        {Red(100), Red(85), Red(70), Red(70)},
        {Red(200), Red(120), Red(40), Red(40)},
        {Red(200), Red(120), Red(40), Red(40)}}},
      // Thirds do not round evenly: fx = 1/3 and 2/3 in single precision.
      {"2x1 to 3x1 of 255", {{Red(0), Red(255)}}, 3, 1, {{Red(0), Red(170), Red(255)}}},
  };
  // The destination is exactly the placed size, so every pixel of every case is compared.
  for (const auto& c : cases) {
    const WorkImage src = FromRows(c.src);
    WorkImage dst = Filled(c.pw, c.ph);
    RecordingUserInterface ui;
    ResampleAntialias(src, dst, c.pw, c.ph, 0, ui);
    EXPECT_EQ(Rows(dst), c.want) << c.name;
  }
}

// A plain per-pixel transcription of the antialiasing arithmetic, every operation in
// single precision in the order the resampler must use; the three components side by side.
struct Sum3 {
  // Red, green and blue in that order, as the pixel lambda fills them.
  float c[3] = {0.0f, 0.0f, 0.0f};
};

// Pixels past the placed size or the screen keep the fill; no source-bits mask is applied, so the
// callers pass 0.
WorkImage ReferenceAntialias(const WorkImage& src, int pw, int ph, int W, int H) {
  WorkImage dst = Filled(W, H);
  const int w = src.width, h = src.height;
  // Identical source, placed and screen sizes skip the float arithmetic and return the source
  // unchanged.
  if (w == W && w == pw && h == H && h == ph) return src;
  // Coordinates are clamped into the picture, so reads at ix + 1 or y0 + j past the edge reuse the
  // last column or row.
  auto pixel = [&](std::int64_t r, std::int64_t c) {
    const ColorValue p = src.at(static_cast<int>(std::clamp<std::int64_t>(c, 0, w - 1)),
                                static_cast<int>(std::clamp<std::int64_t>(r, 0, h - 1)));
    return Sum3{{static_cast<float>(RedOf(p)), static_cast<float>(GreenOf(p)),
                 static_cast<float>(BlueOf(p))}};
  };
  // Weight falls linearly from 1 at k = 0 to 0 at k = span, e.g. span 2 gives 1, .5, 0; a zero
  // span gives its single sample full weight.
  auto ramp = [](int k, int span) {
    return span == 0 ? 1.0f : 1.0f - static_cast<float>(k) / static_cast<float>(span);
  };
  // An axis counts as enlarging only when the source is strictly smaller; an equal size takes the
  // shrinking path with span 1 and weights 1, 0, which reproduces the pixel.
  const bool growX = w < pw, growY = h < ph;
  for (int y = 0; y < std::min(ph, H); ++y) {
    // qy is the float source row of this output row, y0 and y1 bound the rows it spans, and iy
    // comes from exact integer division instead, with fy the float remainder measured against it.
    // For 4 rows to 2, y = 0 gives qy = 0, y0 = 0, y1 = 2 and spanY = 2.
    const float qy = static_cast<float>(std::int64_t{h} * y) / static_cast<float>(ph);
    const int y0 = static_cast<int>(qy);
    const int y1 =
        static_cast<int>(static_cast<float>(std::int64_t{y + 1} * h) / static_cast<float>(ph));
    const int spanY = y1 - y0;
    const int iy = static_cast<int>(std::int64_t{y} * h / ph);
    const float fy = qy - static_cast<float>(iy);
    for (int x = 0; x < std::min(pw, W); ++x) {
      const float qx = static_cast<float>(std::int64_t{w} * x) / static_cast<float>(pw);
      const int x0 = static_cast<int>(qx);
      const int x1 =
          static_cast<int>(static_cast<float>(std::int64_t{x + 1} * w) / static_cast<float>(pw));
      const int spanX = x1 - x0;
      const int ix = static_cast<int>(std::int64_t{x} * w / pw);
      const float fx = qx - static_cast<float>(ix);
      // Holds the weight sum of the last row that horizontal built; spanX is fixed for this
      // column, so every row leaves the same sum and the value left after the vertical loop serves
      // as the horizontal share of the divisor.
      float hweight = 0.0f;
      auto horizontal = [&](int r) {
        Sum3 s;
        hweight = 0.0f;
        // Enlarging across blends columns ix and ix + 1 by fx and counts as a total weight of 1.
        if (growX) {
          const Sum3 a = pixel(r, ix), b = pixel(r, ix + 1);
          for (int k = 0; k < 3; ++k) s.c[k] = a.c[k] * (1.0f - fx) + b.c[k] * fx;
          hweight = 1.0f;
          return s;
        }
        // Shrinking across sums spanX + 1 columns from x0 under the ramp, so the last column
        // weighs 0 but is still read through the clamp.
        for (int j = 0; j <= spanX; ++j) {
          const float wt = ramp(j, spanX);
          const Sum3 p = pixel(r, x0 + j);
          for (int k = 0; k < 3; ++k) s.c[k] = s.c[k] + p.c[k] * wt;
          hweight = hweight + wt;
        }
        return s;
      };
      Sum3 s;
      float total = 1.0f;
      // Both axes enlarging: plain bilinear blend of four neighbours whose weights sum to 1, so
      // total stays 1.
      if (growX && growY) {
        const float w00 = (1.0f - fx) * (1.0f - fy), w01 = fx * (1.0f - fy);
        const float w10 = (1.0f - fx) * fy, w11 = fx * fy;
        const Sum3 p00 = pixel(iy, ix), p01 = pixel(iy, ix + 1);
        const Sum3 p10 = pixel(iy + 1, ix), p11 = pixel(iy + 1, ix + 1);
        for (int k = 0; k < 3; ++k) {
          s.c[k] = p00.c[k] * w00;
          s.c[k] += p01.c[k] * w01;
          s.c[k] += p10.c[k] * w10;
          s.c[k] += p11.c[k] * w11;
        }
      } else if (growY) {
        s = horizontal(iy);
        total = hweight;
      } else {
        // Shrinking down, or equal height: rows y0 to y0 + spanY under the ramp, each itself a
        // horizontal pass, divided by the product of both weight sums, e.g. 1.5 * 1.5 = 2.25 for
        // 2x2 to 1x1.
        float vsum = 0.0f;
        for (int j = 0; j <= spanY; ++j) {
          const float vw = ramp(j, spanY);
          const Sum3 hv = horizontal(y0 + j);
          for (int k = 0; k < 3; ++k) s.c[k] += hv.c[k] * vw;
          vsum += vw;
        }
        total = hweight * vsum;
      }
      int out[3];
      // Float division truncated toward zero and masked to a byte: 50 / 1.5 = 33.3 gives 33.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(s.c[k] / total) & 0xFF;
      dst.at(x, y) = MakeColor(out[0], out[1], out[2]);
    }
  }
  return dst;
}

// The precomputed per-column and per-row positions must give what the per-pixel
// arithmetic gives, bit for bit, in every combination of enlarging and shrinking,
// including placed sizes smaller than the screen and odd ratios.
TEST(ResampleAntialias, MatchesThePerPixelArithmetic) {
  // Covers both axes enlarging, both shrinking, mixed directions, placed sizes below, equal to and
  // above the screen, and sources one pixel wide or one pixel high.
  const struct {
    int w, h, pw, ph, W, H;
  } cases[] = {
      {640, 480, 256, 192, 256, 212},
      {300, 200, 256, 170, 256, 212},
      {100, 80, 256, 204, 256, 212},
      {100, 300, 256, 212, 256, 212},
      {300, 90, 256, 212, 256, 212},
      {97, 53, 512, 424, 512, 424},
      {801, 597, 255, 211, 256, 212},
      {256, 212, 256, 212, 512, 424},
      {256, 212, 128, 106, 256, 212},
      {7, 9, 3, 2, 4, 4},
      {3, 3, 7, 7, 8, 8},
      {1, 1, 5, 3, 8, 8},
      {1000, 1, 256, 212, 256, 212},
      {1, 1000, 256, 212, 256, 212},
  };
  // Pre-increment gives each case its own seed, starting at 11.
  unsigned seed = 10;
  for (const auto& c : cases) {
    const WorkImage src = RandomPicture(c.w, c.h, ++seed);
    WorkImage dst = Filled(c.W, c.H);
    RecordingUserInterface ui;
    ResampleAntialias(src, dst, c.pw, c.ph, 0, ui);
    const WorkImage want = ReferenceAntialias(src, c.pw, c.ph, c.W, c.H);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x)
        ASSERT_EQ(dst.at(x, y), want.at(x, y)) << c.w << "x" << c.h << " to " << c.pw << "x" << c.ph
                                               << " at (" << x << "," << y << ")";
  }
}

// With source, placed and screen sizes all equal, both stretching members must reduce to a masked
// copy; bits 3 checks that the mask still applies on that path.
TEST(Resample, StretchingMembersCopyAScreenSizedPictureUnchangedApartFromTheMask) {
  const WorkImage src = RandomPicture(256, 212, 4);
  for (int bits : {0, 3}) {
    WorkImage normal = Filled(256, 212), antialias = Filled(256, 212);
    RecordingUserInterface ui;
    ResampleNormal(src, normal, 256, 212, bits, ui);
    ResampleAntialias(src, antialias, 256, 212, bits, ui);
    for (std::size_t i = 0; i < src.pixels.size(); ++i) {
      ASSERT_EQ(normal.pixels[i], src.pixels[i] & SourceBitsMask(bits)) << i;
      ASSERT_EQ(antialias.pixels[i], src.pixels[i] & SourceBitsMask(bits)) << i;
    }
  }
}

// 640x480 placed at 256x192 on a 256x212 screen: rows 192 to 211 keep the fill, and progress
// counts against the placed height 192, unlike ResampleCopy, which counts against the screen
// height.
TEST(Resample, StretchingMembersFillOnlyThePlacedSizeAndReportPerPlacedRow) {
  using Run = void (*)(const WorkImage&, WorkImage&, int, int, int, UserInterface&);
  const struct {
    const char* name;
    Run run;
  } members[] = {{"normal", &ResampleNormal}, {"antialias", &ResampleAntialias}};
  for (const auto& m : members) {
    WorkImage dst = Filled(256, 212);
    RecordingUserInterface ui;
    m.run(RandomPicture(640, 480, 5), dst, 256, 192, 0, ui);
    ExpectCovered(dst, 256, 192, m.name);
    ASSERT_EQ(ui.progressBars.size(), 192u) << m.name;
    for (int y = 0; y < 192; ++y) ASSERT_EQ(ui.progressBars[y], y * 100 / 192) << m.name;
  }
}

// A zero placed width or height, or a source with no pixels, must write nothing and report no
// progress; WorkImage(0, 5) tests a zero width on its own.
TEST(Resample, NothingIsDrawnForEmptySizes) {
  using Run = std::function<void(const WorkImage&, WorkImage&, UserInterface&)>;
  const struct {
    const char* name;
    WorkImage src;
    Run run;
  } cases[] = {
      {"normal pw 0", Filled(8, 8, 1),
       [](auto& s, auto& d, auto& ui) { ResampleNormal(s, d, 0, 8, 0, ui); }},
      {"normal ph 0", Filled(8, 8, 1),
       [](auto& s, auto& d, auto& ui) { ResampleNormal(s, d, 8, 0, 0, ui); }},
      {"antialias pw 0", Filled(8, 8, 1),
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 0, 8, 0, ui); }},
      {"antialias ph 0", Filled(8, 8, 1),
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 8, 0, 0, ui); }},
      {"normal of an empty picture", WorkImage(0, 0),
       [](auto& s, auto& d, auto& ui) { ResampleNormal(s, d, 8, 8, 0, ui); }},
      {"antialias of an empty picture", WorkImage(0, 5),
       [](auto& s, auto& d, auto& ui) { ResampleAntialias(s, d, 8, 8, 0, ui); }},
      {"copy of an empty picture", WorkImage(0, 0),
       [](auto& s, auto& d, auto& ui) { ResampleCopy(s, d, 0, ui); }},
  };
  for (const auto& c : cases) {
    WorkImage dst = Filled(8, 8);
    RecordingUserInterface ui;
    c.run(c.src, dst, ui);
    ExpectCovered(dst, 0, 0, c.name);
    EXPECT_TRUE(ui.progressBars.empty()) << c.name;
  }
}

// A placed size beyond the screen is clipped to it: nothing is written outside and the
// written part is the top-left of the full stretch.
TEST(Resample, PlacedSizeLargerThanTheScreenIsClipped) {
  const WorkImage src = RandomPicture(40, 30, 6);
  using Run = void (*)(const WorkImage&, WorkImage&, int, int, int, UserInterface&);
  for (Run run : {Run{&ResampleNormal}, Run{&ResampleAntialias}}) {
    WorkImage full = Filled(64, 48), clipped = Filled(32, 24);
    RecordingUserInterface ui;
    run(src, full, 64, 48, 0, ui);
    // Both runs share one recorder, which is harmless because only pixels are compared.
    run(src, clipped, 64, 48, 0, ui);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(clipped.at(x, y), full.at(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace quorlin
