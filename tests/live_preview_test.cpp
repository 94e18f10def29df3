/*
 * Checks that LivePreview, which converts in the background and reports results through a
 * callback, matches the main conversion path. It also checks that a burst of requests collapses to
 * the newest one. Collector gathers callback results under a mutex and lets the test block until
 * the result for a given request number is complete. Converted reproduces the main path:
 * FitSource, then ConvertFitted, then RenderScreen. Each test compares the preview's pixels with
 * that path's pixels.
 */
#include "app/live_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/convert_image.h"
#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "input/source_list.h"
#include "output/render.h"
#include "tests/bmp_builder.h"

namespace quorlin {
namespace {

// Loads the sample image from the QUORLIN_SAMPLES folder and returns its packed data.
PackedBitmap Sample() {
  SourceList sources;
  NullUserInterface ui;
  const int index = sources.LoadSourceFile(std::string(QUORLIN_SAMPLES) + "/chelsea.bmp", ui);
  return sources.Data(index);
}

// Collects the results; waits for the one with a score of a request.
class Collector {
 public:
  void Add(const LivePreview::Result& r) {
    std::lock_guard lock(mutex_);
    results_.push_back(r);
    changed_.notify_all();
  }
  // Waits at most 30 seconds. A result counts as final when it is the newest result, belongs to
  // the given request, and has either a score or no picture; no picture means the conversion
  // failed.
  LivePreview::Result WaitForScore(std::uint64_t request) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return !results_.empty() && results_.back().request == request &&
             (results_.back().score || !results_.back().picture);
    });
    return results_.back();
  }
  std::vector<LivePreview::Result> All() {
    std::lock_guard lock(mutex_);
    return results_;
  }

 private:
  // Guards results_; Add notifies changed_ after each push so that waiters re-check their
  // condition.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LivePreview::Result> results_;
};

// The preview the real conversion shows for that setting.
RgbPicture Converted(const PackedBitmap& data, ConvertSetting s) {
  NullUserInterface ui;
  WorkImage fitted;
  EXPECT_TRUE(FitSource(data, s, fitted, ui));
  std::unique_ptr<VramImage> vram;
  int count = 0;
  // count receives a value from the conversion that this helper does not use.
  EXPECT_TRUE(ConvertFitted(fitted, s, vram, count, ui));
  RgbPicture picture;
  RenderScreen(*vram, picture, s);
  return picture;
}

TEST(LivePreview, TheNewestSettingWinsAndShowsWhatTheConversionShows) {
  const PackedBitmap data = Sample();
  Collector collector;
  LivePreview preview(data, [&](const LivePreview::Result& r) { collector.Add(r); });
  ConvertSetting s;
  ResetSetting(s);
  s.resize = 1;
  std::uint64_t last = 0;
  // A burst of changes, among them new fittings (mode, size).
  for (int mode : {2, 5, 7, 2, 4}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      s.screenMode = mode;
      s.ditherPattern = pattern;
      last = preview.Request(s);
    }
  }
  const LivePreview::Result result = collector.WaitForScore(last);
  ASSERT_TRUE(result.picture);
  ASSERT_TRUE(result.score);
  EXPECT_GT(*result.score, 0);
  // The newest request's picture must equal what the main conversion shows for the final setting.
  EXPECT_EQ(result.picture->rgb, Converted(data, s).rgb);
  // Results come in the order asked for, each picture before its score.
  std::uint64_t previous = 0;
  for (const auto& r : collector.All()) {
    EXPECT_GE(r.request, previous);
    previous = r.request;
  }
  // Each request may give at most two results, a picture and a score, so fewer than 40 results
  // shows that some requests were skipped.
  EXPECT_LT(collector.All().size(), 2u * 20u);
}

TEST(LivePreview, AFailedConversionSaysWhy) {
  Collector collector;
  LivePreview preview(Sample(), [&](const LivePreview::Result& r) { collector.Add(r); });
  ConvertSetting s;
  ResetSetting(s);
  // Setting colorMode 1 on all sixteen entries makes palette creation fail, which is reported as a
  // message with no picture.
  for (int i = 0; i < 16; ++i) s.colorMode[i] = 1;
  const LivePreview::Result result = collector.WaitForScore(preview.Request(s));
  EXPECT_FALSE(result.picture);
  EXPECT_EQ(result.message, "Cannot create palette.\nNeed two palettes or more.");
}

TEST(LivePreview, AutoImprovesOnTheSetting) {
  LivePreview preview(Sample(), [](const LivePreview::Result&) {});
  ConvertSetting s;
  ResetSetting(s);
  s.resize = 1;
  s.screenMode = 5;
  const auto found = preview.Auto(s, 2);
  ASSERT_TRUE(found);
  // Auto returns a setting that scores lower than the one it started from, and keeps the screen
  // mode.
  EXPECT_LT(found->score, found->startScore);
  EXPECT_EQ(found->setting.screenMode, 5);
}

// Red and blue columns in SCREEN7 (512 pixels wide), and red and blue lines interlaced in
// SCREEN5: the live preview shows the stripes the conversion shows, and at half size each
// pixel mixes a red and a blue one instead of keeping only the red.
TEST(LivePreview, StripesOfA512WideOrInterlacedScreenShowAsTheConversionShowsThem) {
  struct Case {
    int mode;
    bool interlace;
    bool columns;
  };
  // The first case is mode 4 with columns (SCREEN7, per the comment above); the second is mode 2
  // with interlaced rows (SCREEN5).
  for (const Case c : {Case{4, false, true}, Case{2, true, false}}) {
    // Stripes alternate with x for columns or with y for rows: even positions are red, odd
    // positions are blue.
    const std::vector<std::uint8_t> bmp = testing::PackedBmp24(512, 424, [&](int x, int y) {
      return ((c.columns ? x : y) % 2 == 0) ? MakeColor(255, 0, 0) : MakeColor(0, 0, 255);
    });
    const PackedBitmap data(bmp);
    Collector collector;
    LivePreview preview(data, [&](const LivePreview::Result& r) { collector.Add(r); });
    ConvertSetting s;
    ResetSetting(s);
    s.screenMode = c.mode;
    s.interlace = c.interlace ? 1 : 0;
    s.errorDiffusion = 0;
    s.ditherPattern = 0;
    const LivePreview::Result result = collector.WaitForScore(preview.Request(s));
    ASSERT_TRUE(result.picture) << result.message;
    const RgbPicture main = Converted(data, s);
    EXPECT_EQ(result.picture->rgb, main.rgb) << c.mode;
    const std::uint8_t* first = main.Pixel(0, 0);
    const std::uint8_t* second = c.columns ? main.Pixel(1, 0) : main.Pixel(0, 1);
    EXPECT_EQ(first[0], 255) << c.mode;   // red
    EXPECT_EQ(second[2], 255) << c.mode;  // blue
    EXPECT_EQ(second[0], 0) << c.mode;
    // value_or(1) makes a missing score fail this check.
    EXPECT_LT(result.score.value_or(1), 0.01);
    const HalfPicture half = HalveRgbPicture(*result.picture);
    // The offsets are 3 bytes per pixel: pixel 0, pixel 100 of the first row, and pixel 40 of row
    // 100.
    for (int at : {0, 3 * 100, 3 * (HalfPicture::kWidth * 100 + 40)}) {
      // Mixing red 255 with blue's 0 in each channel gives 128; keeping only the red pixel would
      // give 255 and 0.
      EXPECT_EQ(half.rgb[at], 128) << c.mode;
      EXPECT_EQ(half.rgb[at + 1], 0) << c.mode;
      EXPECT_EQ(half.rgb[at + 2], 128) << c.mode;
    }
  }
}

}  // namespace
}  // namespace quorlin
