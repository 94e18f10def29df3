#include "engine/quality_score.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "output/render.h"

namespace quorlin {
namespace {

WorkImage Flat(int w, int h, ColorValue c) {
  WorkImage image(w, h);
  std::fill(image.pixels.begin(), image.pixels.end(), c);
  return image;
}

// The CIEDE2000 difference of two sRGB colours, straight from Little CMS.
double DeltaE(ColorValue a, ColorValue b) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::uint8_t rgb[6] = {std::uint8_t(RedOf(a)), std::uint8_t(GreenOf(a)), std::uint8_t(BlueOf(a)),
                         std::uint8_t(RedOf(b)), std::uint8_t(GreenOf(b)), std::uint8_t(BlueOf(b))};
  cmsCIELab out[2];
  cmsDoTransform(t, rgb, out, 2);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return cmsCIE2000DeltaE(&out[0], &out[1], 1, 1, 1);
}

TEST(QualityScore, FlatPicturesScoreTheirColourDifference) {
  struct Case {
    ColorValue reference, shown;
  } cases[] = {
      {MakeColor(128, 128, 128), MakeColor(128, 128, 128)},
      {MakeColor(200, 30, 30), MakeColor(182, 36, 36)},
      {MakeColor(0, 0, 0), MakeColor(255, 255, 255)},
      {MakeColor(10, 120, 240), MakeColor(0, 109, 255)},
  };
  for (const Case& c : cases) {
    QualityScorer scorer(Flat(32, 20, c.reference));
    EXPECT_NEAR(scorer.Score(Flat(32, 20, c.shown)), DeltaE(c.reference, c.shown), 0.02)
        << std::hex << c.reference << " " << c.shown;
  }
}

TEST(QualityScore, ADitherIsJudgedByTheColourItMixes) {
  // Black and white dots against the grey they mix, and against black: the blur makes the
  // checkerboard nearly grey, far nearer than either of its colours.
  WorkImage checker(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) checker.at(x, y) = ((x + y) & 1) ? MakeColor(255, 255, 255) : 0;
  QualityScorer grey(Flat(64, 64, MakeColor(128, 128, 128)));
  const double dots = grey.Score(checker);
  EXPECT_LT(dots, 3.0);
  EXPECT_LT(dots, DeltaE(MakeColor(128, 128, 128), 0) / 5);
}

TEST(QualityScore, ComparesOnlyTheRowsAskedForAndRefusesSmallPictures) {
  WorkImage reference = Flat(16, 10, MakeColor(50, 60, 70));
  WorkImage shown = Flat(16, 10, MakeColor(50, 60, 70));
  for (int x = 0; x < 16; ++x) shown.at(x, 9) = MakeColor(255, 0, 0);
  EXPECT_GT(QualityScorer(reference).Score(shown), 0.5);
  // Five rows compared: the blur repeats row 4 at the edge and never reads the red row.
  EXPECT_NEAR(QualityScorer(reference, 5).Score(shown), 0.0, 1e-9);
  EXPECT_LT(QualityScorer(reference).Score(Flat(16, 9, 0)), 0);
  EXPECT_LT(QualityScorer(reference).Score(Flat(15, 10, 0)), 0);
  // A wider picture is cut to the reference's width.
  EXPECT_NEAR(QualityScorer(reference).Score(Flat(20, 10, MakeColor(50, 60, 70))), 0.0, 1e-9);
}

TEST(QualityScore, BlurKeepsFlatPlanesAndSpreadsADot) {
  std::vector<float> planes(9 * 9 * 3, 0.25f);
  GaussianBlur3(planes, 9, 9);
  for (float v : planes) EXPECT_NEAR(v, 0.25f, 1e-6);
  std::vector<float> dot(9 * 9 * 3, 0.0f);
  dot[(4 * 9 + 4) * 3] = 1.0f;
  GaussianBlur3(dot, 9, 9);
  float sum = 0;
  for (std::size_t i = 0; i < dot.size(); i += 3) sum += dot[i];
  EXPECT_NEAR(sum, 1.0f, 1e-5);
  EXPECT_NEAR(dot[(4 * 9 + 4) * 3], 0.39905f * 0.39905f, 1e-4);  // the centre tap squared
  EXPECT_EQ(dot[(4 * 9 + 4) * 3 + 1], 0.0f);                     // planes stay apart
}

// The blur against a plain two-dimensional sum with the edges repeated, and the sampled blur
// of the quick score against the whole blur, sampled: the same values, to the bit.
TEST(QualityScore, SampledBlurIsTheWholeBlurSampled) {
  const int width = 13, rows = 11;
  std::vector<float> planes(static_cast<std::size_t>(width) * rows * 3);
  unsigned seed = 7;
  for (float& v : planes) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<float>((seed >> 16) % 256) / 255.0f;
  }
  double w[4], sum = 0;
  for (int d = 0; d < 4; ++d) sum += (d ? 2 : 1) * (w[d] = std::exp(-0.5 * d * d));
  std::vector<float> whole = planes;
  GaussianBlur3(whole, width, rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double expected = 0;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int sy = std::clamp(y + dy, 0, rows - 1), sx = std::clamp(x + dx, 0, width - 1);
            expected += w[std::abs(dy)] * w[std::abs(dx)] / (sum * sum) *
                        planes[(static_cast<std::size_t>(sy) * width + sx) * 3 + c];
          }
        EXPECT_NEAR(whole[(static_cast<std::size_t>(y) * width + x) * 3 + c], expected, 1e-5);
      }
  for (int step : {1, 2, 3}) {
    const std::vector<float> sampled = GaussianBlur3Sampled(planes, width, rows, step);
    std::size_t i = 0;
    for (int y = 0; y < rows; y += step)
      for (int x = 0; x < width; x += step)
        for (int c = 0; c < 3; ++c, ++i) {
          ASSERT_LT(i, sampled.size());
          EXPECT_EQ(sampled[i], whole[(static_cast<std::size_t>(y) * width + x) * 3 + c]) << step;
        }
    EXPECT_EQ(i, sampled.size());
  }
}

// What the MSX shows, read back from the preview at the screen's own size.
TEST(ShownScreen, OnePreviewPixelPerScreenPixel) {
  struct Case {
    int mode;
    bool line192, interlace;
    int width, height, rows;
  } cases[] = {
      {2, false, false, 256, 212, 212},  // SCREEN5
      {2, true, false, 256, 192, 192},   // 192 lines between bands
      {2, false, true, 256, 424, 424},   // an interlaced frame
      {4, false, false, 512, 212, 212},  // SCREEN7, 512 wide
      {8, false, false, 256, 256, 212},  // 256 lines: the preview shows 212
      {0, false, false, 256, 192, 192},  // SCREEN2/4
      {1, false, false, 64, 48, 48},     // SCREEN3
  };
  for (const Case& c : cases) {
    ConvertSetting s;
    ResetSetting(s);
    s.screenMode = c.mode;
    s.line192 = c.line192;
    s.interlace = c.interlace;
    EXPECT_EQ(ShownScreenRows(s, c.height), c.rows) << c.mode;
    RgbPicture preview;
    for (int y = 0; y < RgbPicture::kHeight; ++y)
      for (int x = 0; x < RgbPicture::kWidth; ++x) {
        std::uint8_t* p = preview.Pixel(x, y);
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(y >> 8);
      }
    const WorkImage shown = ShownScreen(preview, s, c.width, c.height);
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.rows);
    const int last = c.rows - 1;
    const int preview_row = GreenOf(shown.at(0, last)) | BlueOf(shown.at(0, last)) << 8;
    const int step = (c.mode <= 1) ? 384 / c.height : (c.interlace ? 1 : 2);
    const int top = (c.mode <= 1 || c.line192) ? 20 : 0;
    EXPECT_EQ(preview_row, top + last * step) << c.mode;
    EXPECT_EQ(RedOf(shown.at(c.width - 1, 0)), ((c.width - 1) * 512 / c.width) & 0xFF) << c.mode;
  }
}

TEST(ShownScreen, AScreen5ScoreOfItsOwnPictureIsZero) {
  ConvertSetting s;
  ResetSetting(s);
  auto vram = MakeVramImage();
  for (std::size_t i = 0; i < 128 * 212; ++i) vram->bytes[i] = static_cast<std::uint8_t>(i * 37);
  RgbPicture preview;
  RenderScreen(*vram, preview, s);
  const WorkImage shown = ShownScreen(preview, s, 256, 212);
  EXPECT_EQ(QualityScorer(shown).Score(shown), 0.0);
}

// The detail: a dark picture with a small white window and two flat halves.
TEST(QualityScore, DetailFindsTheBrightestPixelsAndDotsOnFlatColour) {
  WorkImage reference(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      reference.at(x, y) = x < 32 ? MakeColor(40, 40, 40) : MakeColor(20, 60, 20);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      reference.at(x, y) = MakeColor(255, 255, 255);  // 80 of 4096 pixels
  const QualityScorer scorer(reference);
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    const ScoreDetail same = scorer.Detail(reference, quick);
    EXPECT_NEAR(same.mean, 0.0, 1e-6);
    EXPECT_NEAR(same.brightest, 0.0, 1e-6);
    EXPECT_EQ(same.flatTexture, 0.0);
    // The window drawn grey: a small change of the mean, a large one where it is brightest.
    WorkImage grey = reference;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) grey.at(x, y) = MakeColor(146, 146, 146);
    const ScoreDetail dull = scorer.Detail(grey, quick);
    EXPECT_GT(dull.brightest, 20.0);
    EXPECT_LT(dull.mean, 2.0);
    EXPECT_EQ(dull.mean, quick ? scorer.QuickScore(grey) : scorer.Score(grey));
    // One pixel in 16 of the lower left dotted with another colour: 1 in 32 of the flat
    // pixels (the quick detail too looks at every flat pixel). Dots only 8 brighter are not
    // seen as dots.
    WorkImage dotted = reference, faint = reference;
    for (int y = 8; y < 64; y += 4) {
      for (int x = 0; x < 32; x += 4) {
        dotted.at(x, y) = MakeColor(0, 0, 0);
        faint.at(x, y) = MakeColor(48, 48, 48);
      }
    }
    const ScoreDetail dots = scorer.Detail(dotted, quick);
    EXPECT_GT(dots.flatTexture, 0.02);
    EXPECT_LT(dots.flatTexture, 0.04);
    EXPECT_EQ(scorer.Detail(faint, quick).flatTexture, 0.0);
    // The whole left area drawn in one other colour is flat still.
    WorkImage shifted = reference;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 32; ++x)
        if (shifted.at(x, y) == MakeColor(40, 40, 40)) shifted.at(x, y) = MakeColor(36, 36, 36);
    EXPECT_LT(scorer.Detail(shifted, quick).flatTexture, 0.01);
  }
}

// A photo's smooth areas are not flat: every pixel differs a little from its neighbours.
TEST(QualityScore, ANoisyPictureHasNoFlatArea) {
  WorkImage noisy(48, 48);
  for (int i = 0; i < 48 * 48; ++i) noisy.pixels[i] = MakeColor(100 + (i * 7) % 3, 100, 100);
  const QualityScorer scorer(noisy);
  WorkImage dotted = noisy;
  for (int i = 0; i < 48 * 48; i += 2) dotted.pixels[i] = 0;
  EXPECT_EQ(scorer.Detail(dotted).flatTexture, 0.0);
}

}  // namespace
}  // namespace quorlin
