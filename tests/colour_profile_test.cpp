// Pictures with an embedded ICC profile come out of the image plug-in in sRGB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/tuning.h"
#include "base/convert_setting.h"
#include "base/work_image.h"
#include "engine/quality_score.h"
#include "input/bmp_decode.h"
#include "input/plugin_loader.h"
#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

// Holds the sRGB originals and the pictures tagged with other or broken colour profiles that the
// tests compare against them.
const std::string kPictures = std::string(QUORLIN_TEST_DATA) + "/icc/";

class ColourProfileTest : public ::testing::Test {
 protected:
  // Plug-ins are enumerated again for every test from the build's plugin folder; LoadViaPlugins
  // relies on this having been done.
  void SetUp() override { plugins_.EnumeratePlugins(std::string(QUORLIN_BINARY_DIR) + "/plugin/"); }

  // When no plug-in loads the file, the test is marked failed and an empty PackedBitmap comes
  // back, so the caller's own checks still run.
  PackedBitmap Load(const std::string& name, testing::RecordingUserInterface& ui) {
    auto packed = plugins_.LoadViaPlugins(kPictures + name, ui);
    EXPECT_TRUE(packed) << name;
    return packed ? std::move(*packed) : PackedBitmap();
  }
  // A failed decode marks the test failed but still returns whatever image holds, so later
  // assertions report too.
  WorkImage Decode(const std::string& name, testing::RecordingUserInterface& ui) {
    WorkImage image;
    EXPECT_TRUE(DecodeBmp(Load(name, ui), image)) << name;
    return image;
  }

  PluginTable plugins_;
};

// Returns the largest absolute difference of any red, green or blue component over all pixels of
// a. b must hold at least as many pixels as a. For example, pixels (10,20,30) and (12,17,30) give
// 3.
int LargestDifference(const WorkImage& a, const WorkImage& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    largest = std::max({largest, std::abs(RedOf(a.pixels[i]) - RedOf(b.pixels[i])),
                        std::abs(GreenOf(a.pixels[i]) - GreenOf(b.pixels[i])),
                        std::abs(BlueOf(a.pixels[i]) - BlueOf(b.pixels[i]))});
  }
  return largest;
}

TEST_F(ColourProfileTest, TaggedPicturesComeOutAsTheirSrgbOriginal) {
  testing::RecordingUserInterface ui;
  const WorkImage png = Decode("original.png", ui);
  const WorkImage jpeg = Decode("original.jpg", ui);
  // Each case pairs a tagged picture with the original that it must match, together with its two
  // tolerances.
  const struct {
    const char* name;
    const WorkImage& original;
    int largest;   // the most a component may differ
    double score;  // the most the blurred pictures may differ
  } cases[] = {
      {"adobe-rgb.png", png, 3, 0.3},     // 8 bits in another space and back
      {"adobe-rgb.webp", png, 3, 0.3},    // lossless WebP
      {"display-p3.jpg", jpeg, 24, 0.6},  // each JPEG loses in its own colours
  };
  for (const auto& c : cases) {
    const WorkImage tagged = Decode(c.name, ui);
    ASSERT_EQ(tagged.width, c.original.width) << c.name;
    ASSERT_EQ(tagged.height, c.original.height) << c.name;
    // The per-component bound catches any single stray pixel, while the QualityScorer built from
    // the original judges the tagged picture as a whole.
    EXPECT_LE(LargestDifference(tagged, c.original), c.largest) << c.name;
    EXPECT_LT(QualityScorer(c.original).Score(tagged), c.score) << c.name;
  }
  // One recorder serves every decode above, so a readable profile must never cause any message.
  EXPECT_TRUE(ui.messages.empty());
}

// With the same setting and resize on, the original and the Adobe RGB copy are converted in each
// of three modes.
TEST_F(ColourProfileTest, TaggedAndOriginalConvertAlike) {
  testing::RecordingUserInterface ui;
  for (int mode : {2, 5, 7}) {
    ConvertSetting s;
    ResetSetting(s);
    s.screenMode = mode;
    s.resize = 1;
    auto original = TuningPicture::Make(Load("original.png", ui), s, ui);
    auto tagged = TuningPicture::Make(Load("adobe-rgb.png", ui), s, ui);
    ASSERT_TRUE(original && tagged);
    const auto a = TryConversion(*original, s, ui);
    const auto b = TryConversion(*tagged, s, ui);
    // a->score scores the original's own conversion, and b is scored here against the original
    // picture too, so both numbers measure distance from the same source and may differ by at most
    // 0.15.
    ASSERT_TRUE(a && b);
    // Each result measured against the original picture.
    EXPECT_NEAR(original->Score(*b->vram, b->setting), a->score, 0.15) << mode;
  }
}

TEST_F(ColourProfileTest, ABrokenProfileWarnsAndIsReadAsSrgb) {
  const struct {
    const char* name;
    const char* original;
  } cases[] = {{"broken-profile.png", "original.png"}, {"broken-profile.jpg", "original.jpg"}};
  for (const auto& c : cases) {
    // A fresh recorder for each case lets OnlyMessage see this picture's warning alone.
    testing::RecordingUserInterface ui;
    const WorkImage broken = Decode(c.name, ui);
    EXPECT_EQ(ui.OnlyMessage(),
              "Warning: The colour profile of this picture cannot be read; its colours are taken "
              "as sRGB.")
        << c.name;
    // The original is decoded with a separate recorder so that it is checked to stay silent, and
    // the broken picture must match it exactly, as if read as sRGB.
    testing::RecordingUserInterface quiet;
    const WorkImage original = Decode(c.original, quiet);
    EXPECT_EQ(LargestDifference(broken, original), 0) << c.name;
    EXPECT_TRUE(quiet.messages.empty());
  }
}

}  // namespace
}  // namespace quorlin
