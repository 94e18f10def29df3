/*
 * Runs the preview's conversions on one worker thread, which the constructor starts and the
 * destructor stops and joins. Request stores the newest setting under the mutex and wakes the
 * worker. Work takes that setting and reuses the fitted picture while SameFitting holds. It then
 * converts and renders, and reports through the callback: first the picture, then its score unless
 * another request or a stop is already waiting. Auto fits a picture of its own on the calling
 * thread, so it touches none of the worker's fields but the constant picture.
 */
#include "app/live_preview.h"

#include <new>

#include "base/null_user_interface.h"
#include "base/setting_values.h"

namespace quorlin {

// When colour 0 mode is the appointed point, colorZeroColor is left out of the comparison, so two
// such settings count as alike whatever colour each holds.
bool SameFitting(const ConvertSetting& a, const ConvertSetting& b) {
  return a.screenMode == b.screenMode && a.resize == b.resize && a.resampleMode == b.resampleMode &&
         a.aspectMode == b.aspectMode && a.interlace == b.interlace && a.line192 == b.line192 &&
         a.fillColor == b.fillColor && a.colorZeroMode == b.colorZeroMode &&
         a.colorZeroX == b.colorZeroX && a.colorZeroY == b.colorZeroY &&
         (ColorZeroModeOf(a) == ColorZeroMode::kAppointedPoint ||
          a.colorZeroColor == b.colorZeroColor);
}

// worker_ is declared last, so the thread starts only after picture_, ready_, the mutex and every
// other field it reads are built.
LivePreview::LivePreview(const PackedBitmap& picture, Ready ready)
    : picture_(picture), ready_(std::move(ready)), worker_([this] { Work(); }) {}

LivePreview::~LivePreview() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Setting stopping_ and dropping the waiting setting under the lock makes the worker skip the
    // score of a conversion it is running and return at its next wait, so join does not wait for a
    // second conversion.
    waiting_.reset();
  }
  wake_.notify_all();
  worker_.join();
}

std::uint64_t LivePreview::Request(const ConvertSetting& setting) {
  std::uint64_t number;
  {
    std::lock_guard lock(mutex_);
    waiting_ = setting;
    // The worker stamps its result with requests_ as it stands when it takes the setting, so a
    // request replaced before the worker took it gets no result of its own: two quick requests
    // yield one result numbered 2.
    number = ++requests_;
  }
  wake_.notify_all();
  return number;
}

std::optional<AutoResult> LivePreview::Auto(const ConvertSetting& setting, int threads,
                                            const AutoControl& control) {
  NullUserInterface quiet;
  auto picture = TuningPicture::Make(picture_, setting, quiet);
  if (!picture) return std::nullopt;
  return AutoTune(*picture, setting, threads, quiet, control);
}

HalfPicture HalveRgbPicture(const RgbPicture& preview) {
  HalfPicture half;
  std::uint8_t* out = half.rgb.data();
  for (int y = 0; y < HalfPicture::kHeight; ++y) {
    const std::uint8_t* top = preview.Pixel(0, 2 * y);
    const std::uint8_t* bottom = preview.Pixel(0, 2 * y + 1);
    // top and bottom step 6 bytes, two RGB pixels, for each output pixel; adding 2 before dividing
    // by 4 rounds the mean to nearest: 10+11+11+11 = 43 gives (43+2)/4 = 11.
    for (int x = 0; x < HalfPicture::kWidth; ++x, top += 6, bottom += 6) {
      for (int c = 0; c < 3; ++c)
        *out++ =
            static_cast<std::uint8_t>((top[c] + top[c + 3] + bottom[c] + bottom[c + 3] + 2) / 4);
    }
  }
  return half;
}

void LivePreview::Work() {
  for (;;) {
    ConvertSetting setting;
    Result result;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
      if (stopping_) return;
      setting = *waiting_;
      waiting_.reset();
      result.request = requests_;
    }
    FirstMessageUserInterface ui;
    std::optional<Trial> trial;
    try {
      // fitted_ is reset before Make so the old fitted picture is freed before the new one is
      // allocated, and stays empty if Make fails or throws.
      if (!fitted_ || !SameFitting(fitted_->fittedFor(), setting)) {
        fitted_.reset();
        fitted_ = TuningPicture::Make(picture_, setting, ui);
      }
      if (fitted_) trial = TryConversion(*fitted_, setting, ui, false, false);
      if (trial) {
        auto picture = std::make_shared<RgbPicture>();
        RenderScreen(*trial->vram, *picture, trial->setting);
        result.picture = std::move(picture);
        result.converted = trial->setting;
      }
    } catch (const std::bad_alloc&) {
      // A bad_alloc in fitting, converting or rendering ends this request with a message and no
      // picture; the loop goes on with the next request.
      ui.message = "Not enough memory";
    }
    result.message = ui.message;
    ready_(result);
    if (!trial) continue;
    {
      // A newer setting waits: its picture matters more than this one's score.
      std::lock_guard lock(mutex_);
      if (waiting_ || stopping_) continue;
    }
    // fitted_ is still the picture this trial came from, as only this thread changes it.
    result.score = fitted_->Score(*trial->vram, trial->setting);
    ready_(result);
  }
}

}  // namespace quorlin
