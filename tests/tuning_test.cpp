#include "app/tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "app/convert_image.h"
#include "base/convert_setting.h"
#include "base/setting_values.h"
#include "input/clipboard.h"
#include "input/packed_bitmap.h"
#include "input/source_list.h"
#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

PackedBitmap Sample(const char* name) {
  SourceList sources;
  testing::RecordingUserInterface ui;
  const int index = sources.LoadSourceFile(std::string(QUORLIN_SAMPLES) + "/" + name, ui);
  EXPECT_GE(index, 0) << name;
  return index >= 0 ? sources.Data(index) : PackedBitmap();
}

ConvertSetting Fitting(int mode) {
  ConvertSetting s;
  ResetSetting(s);
  s.screenMode = mode;
  s.resize = 1;
  s.resampleMode = 1;
  return s;
}

TEST(Tuning, TrialsScoreAndLeaveTheStartingSettingAlone) {
  const PackedBitmap data = Sample("chelsea.bmp");
  testing::RecordingUserInterface ui;
  for (int mode : {2, 5, 7, 0}) {
    ConvertSetting s = Fitting(mode);
    auto picture = TuningPicture::Make(data, s, ui);
    ASSERT_TRUE(picture);
    const ConvertSetting before = s;
    const auto trial = TryConversion(*picture, s, ui);
    ASSERT_TRUE(trial);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    EXPECT_GT(trial->score, 0.3) << mode;
    EXPECT_LT(trial->score, 8.0) << mode;
    // The same setting scores the same; no error diffusion and no dither score worse in
    // SCREEN5, where 16 colours need them.
    EXPECT_EQ(TryConversion(*picture, s, ui)->score, trial->score);
    if (mode == 2) {
      ConvertSetting plain = s;
      plain.errorDiffusion = 0;
      plain.ditherPattern = 0;
      EXPECT_GT(TryConversion(*picture, plain, ui)->score, trial->score);
    }
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Tuning, AFailedConversionGivesItsMessage) {
  testing::RecordingUserInterface ui;
  ConvertSetting s = Fitting(2);
  for (int i = 0; i < 16; ++i) s.colorMode[i] = 1;  // every entry "no use"
  auto picture = TuningPicture::Make(Sample("chelsea.bmp"), s, ui);
  ASSERT_TRUE(picture);
  EXPECT_FALSE(TryConversion(*picture, s, ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot create palette.\nNeed two palettes or more.");
  EXPECT_FALSE(AutoTune(*picture, s, 2, ui));
  EXPECT_FALSE(TuningPicture::Make(PackedBitmap(), s, ui));
}

TEST(Tuning, AutoBeatsTheDefaultAndKeepsWhatTheUserFixed) {
  const PackedBitmap data = Sample("coffee-256x212.bmp");
  testing::RecordingUserInterface ui;
  ConvertSetting s = Fitting(2);
  s.colorMode[15] = 2;  // white held
  s.palette[15] = {7, 7, 7};
  s.fillColor = MakeColor(1, 2, 3);
  auto picture = TuningPicture::Make(data, s, ui);
  ASSERT_TRUE(picture);
  const auto result = AutoTune(*picture, s, 2, ui);
  ASSERT_TRUE(result);
  EXPECT_LT(result->score, result->startScore);
  EXPECT_GT(result->trials, 10);
  const ConvertSetting& best = result->setting;
  EXPECT_EQ(best.screenMode, s.screenMode);
  EXPECT_EQ(best.resize, s.resize);
  EXPECT_EQ(best.resampleMode, s.resampleMode);
  EXPECT_EQ(best.fillColor, s.fillColor);
  EXPECT_EQ(std::memcmp(best.palette, s.palette, sizeof s.palette), 0);
  EXPECT_EQ(std::memcmp(best.colorMode, s.colorMode, sizeof s.colorMode), 0);
  EXPECT_DOUBLE_EQ(TryConversion(*picture, best, ui)->score, result->score);
  EXPECT_FALSE(ChangedFields(s, best).empty());
  EXPECT_TRUE(PassesGuards(result->detail, result->startDetail));
}

// A trial remembers the palette it made; the screen is the one a conversion without that
// memory makes, for every selection and palette sort; the banded picture takes the whole
// picture's palette.
TEST(Tuning, ARememberedPaletteGivesTheSameScreen) {
  const PackedBitmap data = Sample("coffee-256x212.bmp");
  testing::RecordingUserInterface ui;
  for (PaletteSelect select :
       {PaletteSelect::kScatter, PaletteSelect::kMaximum, PaletteSelect::kCluster})
    for (int sort : {0, 1, 3}) {
      ConvertSetting s = Fitting(2);
      s.paletteSelectMode = static_cast<std::int32_t>(select);
      s.paletteSort = sort;
      s.colorMode[3] = 2;  // one entry held
      s.palette[3] = {5, 1, 2};
      auto picture = TuningPicture::Make(data, s, ui);
      ASSERT_TRUE(picture);
      auto banded = picture->Banded();
      ASSERT_TRUE(banded);
      const auto onBands = TryConversion(*banded, s, ui);  // makes the palette
      const auto first = TryConversion(*picture, s, ui);   // from the remembered palette
      ASSERT_TRUE(onBands && first);
      ConvertSetting plain = s;
      plain.colorZeroColor = picture->fittedFor().colorZeroColor;
      std::unique_ptr<VramImage> vram;
      int colors = 0;
      ASSERT_TRUE(ConvertFitted(picture->Fitted(0), plain, vram, colors, ui));
      const std::string what =
          "selection " + std::to_string(plain.paletteSelectMode) + ", sort " + std::to_string(sort);
      EXPECT_EQ(vram->bytes, first->vram->bytes) << what;
      EXPECT_EQ(std::memcmp(plain.palette, first->setting.palette, sizeof plain.palette), 0)
          << what;
      // That sort orders only what a conversion chooses, so a remembered palette is not used.
      if (PaletteSortOf(s) != PaletteSort::kIncreaseAutoOnly) {
        EXPECT_EQ(std::memcmp(plain.palette, onBands->setting.palette, sizeof plain.palette), 0)
            << what;
      }
      EXPECT_EQ(first->setting.fixedPalette, 0);
    }
}

TEST(Tuning, GuardsAllowALittleAndNoMore) {
  const ScoreDetail start{2.0, 4.0, 3.0, 0.01};
  struct Case {
    ScoreDetail candidate;
    bool passes;
  } cases[] = {
      {{1.0, 4.0, 3.0, 0.01}, true},
      {{1.0, 4.21, 3.8, 0.011}, true},   // within 3% + 0.1, 10% + 0.5 and a fifth of a point
      {{1.0, 4.23, 3.0, 0.01}, false},   // the brightest
      {{1.0, 4.0, 3.81, 0.01}, false},   // the most saturated
      {{1.0, 4.0, 3.0, 0.0125}, false},  // dots on flat colour
  };
  for (const Case& c : cases)
    EXPECT_EQ(PassesGuards(c.candidate, start), c.passes)
        << c.candidate.brightest << " " << c.candidate.flatTexture;
}

// Flat-colour art in colours the MSX lacks: Auto may not dot the flat areas the starting
// setting keeps flat, nor lose the small bright window, whatever the mean says; and it finds
// the same setting whether it runs its trials on one thread or two.
TEST(Tuning, AutoKeepsFlatColourFlatAndIsTheSameOnAnyNumberOfThreads) {
  // 0xAARRGGBB words.
  std::vector<std::uint32_t> art(256 * 212);
  for (int y = 0; y < 212; ++y)
    for (int x = 0; x < 256; ++x)
      art[y * 256 + x] = y < 120 ? 0xFF78AAE6u : (x < 128 ? 0xFF5A963Cu : 0xFFC87846u);
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 50; ++x) art[y * 256 + x] = 0xFFFFFFF0u;
  testing::RecordingUserInterface ui;
  ConvertSetting s = Fitting(2);
  auto picture = TuningPicture::Make(PackArgbPicture(256, 212, art), s, ui);
  ASSERT_TRUE(picture);
  const auto one = AutoTune(*picture, s, 1, ui);
  const auto two = AutoTune(*picture, s, 2, ui);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(std::memcmp(&one->setting, &two->setting, sizeof s), 0);
  EXPECT_EQ(one->score, two->score);
  EXPECT_LE(one->score, one->startScore);
  EXPECT_LE(one->detail.flatTexture, one->startDetail.flatTexture + 0.01);
  EXPECT_TRUE(PassesGuards(one->detail, one->startDetail));
}

// A cancel set before the search, or while it runs, ends it with a cancelled result that
// hands back the starting setting; the progress it heard never went back and ended below 100.
TEST(Tuning, ACancelledSearchReturnsTheStartingSetting) {
  const PackedBitmap data = Sample("chelsea.bmp");
  testing::RecordingUserInterface ui;
  const ConvertSetting start = Fitting(2);
  auto picture = TuningPicture::Make(data, start, ui);
  ASSERT_TRUE(picture);

  std::atomic<bool> cancel{true};
  AutoControl before;
  before.cancel = &cancel;
  std::optional<AutoResult> found = AutoTune(*picture, start, 2, ui, before);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->cancelled);
  EXPECT_EQ(found->trials, 0);
  EXPECT_EQ(std::memcmp(&found->setting, &start, sizeof start), 0);

  // Cancelled from within, after the fifth trial: the trials then running end, no more start.
  cancel = false;
  std::vector<int> heard;
  AutoControl during;
  during.cancel = &cancel;
  during.progress = [&](int percent) {
    heard.push_back(percent);
    if (heard.size() == 5) cancel = true;
  };
  found = AutoTune(*picture, start, 2, ui, during);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->cancelled);
  EXPECT_EQ(std::memcmp(&found->setting, &start, sizeof start), 0);
  EXPECT_LE(heard.size(), 5u + 2u);  // at most the trials that were running on both threads
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_LT(heard.back(), 100);

  // Left alone, the same search reaches 100 and is not cancelled.
  cancel = false;
  heard.clear();
  AutoControl whole;
  whole.progress = [&](int percent) { heard.push_back(percent); };
  found = AutoTune(*picture, start, 2, ui, whole);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->cancelled);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), 100);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Tuning, ChangedFieldsNameFieldsWithTheirTexts) {
  ConvertSetting a;
  ResetSetting(a);
  ConvertSetting b = a;
  EXPECT_TRUE(ChangedFields(a, b).empty());
  b.ditherPattern = 4;
  b.errorMultiply = 0.5f;
  b.netTile = 1;
  b.fillColor = MakeColor(255, 0, 16);
  b.errorIgnore = 8;
  const std::vector<std::string> expected = {"errorIgnore=8", "errorMultiply=0.5",
                                             "ditherPattern=pattern of brick", "netTile=on",
                                             "fillColor=#FF0010"};
  EXPECT_EQ(ChangedFields(a, b), expected);
}

}  // namespace
}  // namespace quorlin
