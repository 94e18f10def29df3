#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tuning.h"
#include "base/convert_setting.h"
#include "input/packed_bitmap.h"
#include "output/render.h"

namespace quorlin {

// A picture converted in the background with a setting that keeps changing, as the settings
// dialog shows it beside its controls. Each Request replaces any request still waiting: the
// newest setting wins, and a conversion that is overtaken while it runs is shown only if no
// newer one is waiting. Results come back through the callback, called on the worker thread
// (a window system passes them on to its own thread): first the picture, then, unless a newer
// request is already waiting, the same result with its score. Nothing is written anywhere.
class LivePreview {
 public:
  struct Result {
    std::uint64_t request = 0;                  // the number Request gave
    std::shared_ptr<const RgbPicture> picture;  // the preview as the MSX shows it; null on failure
    std::optional<double> score;                // the quality score; nothing until it is known
    std::string message;                        // why the conversion stopped, when it did
    ConvertSetting converted{};  // the setting after the conversion (its palette made)
  };
  using Ready = std::function<void(const Result&)>;

  // Works on a copy of `picture`.
  LivePreview(const PackedBitmap& picture, Ready ready);
  ~LivePreview();  // waits for the conversion that runs, drops the waiting one
  LivePreview(const LivePreview&) = delete;
  LivePreview& operator=(const LivePreview&) = delete;

  // Asks for the picture converted with `setting`; returns the request's number (1, 2, ...).
  std::uint64_t Request(const ConvertSetting& setting);

  // Auto on this picture from `setting`, on the calling thread with `threads` trials at once
  // (the worker goes on meanwhile); any thread may call it, `control` cancels it and hears its
  // progress. Nothing when the setting cannot convert the picture.
  std::optional<AutoResult> Auto(const ConvertSetting& setting, int threads,
                                 const AutoControl& control = {});

 private:
  void Work();

  const PackedBitmap picture_;
  const Ready ready_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<ConvertSetting> waiting_;
  std::uint64_t requests_ = 0;
  bool stopping_ = false;
  std::unique_ptr<TuningPicture> fitted_;  // worker only
  std::thread worker_;
};

// The preview at half its size across and down, each pixel the mean of the 2x2 pixels it
// stands for: a screen 256 pixels wide and 212 lines high shows as it is (RenderScreen draws its
// pixels doubled), the columns of a 512-wide screen and the lines of an interlaced one blend
// as the eye sees them from afar instead of every second one being dropped.
struct HalfPicture {
  static constexpr int kWidth = RgbPicture::kWidth / 2;
  static constexpr int kHeight = RgbPicture::kHeight / 2;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3);
};
HalfPicture HalveRgbPicture(const RgbPicture& preview);

// True when the two settings fit a picture to the screen alike (mode, size and fitting
// rules, fill colour, colour 0), so that a picture fitted for one serves the other.
bool SameFitting(const ConvertSetting& a, const ConvertSetting& b);

}  // namespace quorlin
