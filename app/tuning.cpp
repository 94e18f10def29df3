#include "app/tuning.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "app/convert_image.h"
#include "base/null_user_interface.h"
#include "base/screen_mode.h"
#include "base/setting_fields.h"
#include "engine/quality_score.h"
#include "output/render.h"

namespace quorlin {
namespace {

// Keeps the first message of a trial; shows nothing and reports no progress, so that trials
// can run on any thread.
class TrialUserInterface : public NullUserInterface {
 public:
  void ShowMessage(MessageKind, std::string_view text) override {
    if (message.empty()) message = text;
  }
  std::string message;
};

// One coordinate of the search: the values it takes, each applied to a setting.
struct Coordinate {
  std::vector<std::function<void(ConvertSetting&)>> values;
  bool again = true;  // tried again in the second pass (the fields that depend on others)
};

std::vector<Coordinate> Coordinates(const ConvertSetting& start) {
  const int mode = start.screenMode;
  const bool yjk = IsYjkMode(mode);
  std::vector<Coordinate> list;
  auto intField = [](std::int32_t ConvertSetting::*field, std::vector<int> values) {
    Coordinate c;
    for (int v : values) c.values.push_back([field, v](ConvertSetting& s) { s.*field = v; });
    return c;
  };
  auto flagField = [](std::uint8_t ConvertSetting::*field) {
    Coordinate c;
    for (int v : {0, 1})
      c.values.push_back([field, v](ConvertSetting& s) { s.*field = static_cast<std::uint8_t>(v); });
    return c;
  };
  // Error diffusion first: how much of the error is spread decides which dither is best.
  Coordinate diffusion;
  diffusion.values.push_back([](ConvertSetting& s) { s.errorDiffusion = 0; });
  for (float m : {0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.43f, 0.45f, 0.5f}) {
    diffusion.values.push_back([m](ConvertSetting& s) {
      s.errorDiffusion = 1;
      s.errorMultiply = m;
    });
  }
  if (yjk) {
    list.push_back(intField(&ConvertSetting::yjkAlgorithm, {0, 1, 2, 3, 4, 5}));
    list.push_back(std::move(diffusion));
    list.push_back(intField(&ConvertSetting::ditherPattern, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    list.push_back(flagField(&ConvertSetting::recalcJK));
  } else {
    list.push_back(std::move(diffusion));
    list.push_back(intField(&ConvertSetting::ditherPattern, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    list.push_back(intField(&ConvertSetting::ditherSynthesis, {0, 1, 2, 3}));
  }
  list.push_back(intField(&ConvertSetting::errorIgnore, {0, 2, 4, 8, 16}));
  list.back().again = false;
  if (!yjk) list.push_back(flagField(&ConvertSetting::netTile));
  if (IsPaletteMode(mode) && !start.fixedPalette)
    list.push_back(intField(&ConvertSetting::paletteSelectMode, {0, 1}));
  list.push_back(intField(&ConvertSetting::sourceBits, {0, 1, 2, 3, 4}));
  list.back().again = false;
  return list;
}

// Counts the trials of a search against those it plans, for its progress and its cancel.
class SearchSteps {
 public:
  SearchSteps(const AutoControl& control, int planned) : control_(control), planned_(std::max(planned, 1)) {}
  bool Cancelled() const { return control_.cancel != nullptr && control_.cancel->load(); }
  // One more trial done.
  void Done() {
    if (!control_.progress) return;
    std::lock_guard lock(mutex_);
    ++done_;
    control_.progress(std::min(99, done_ * 100 / planned_));
  }
  void Finished() {
    if (!control_.progress) return;
    std::lock_guard lock(mutex_);
    control_.progress(100);
  }

 private:
  const AutoControl& control_;
  const int planned_;
  std::mutex mutex_;
  int done_ = 0;
};

// Runs `count` jobs on up to `threads` threads.
void RunParallel(int count, int threads, const std::function<void(int)>& job) {
  threads = std::clamp(threads, 1, std::max(count, 1));
  if (threads == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<int> next{0};
  auto work = [&]() {
    for (int i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

std::string FieldValueText(const SettingField& field, const ConvertSetting& s) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s) + field.offset;
  char text[64];
  switch (field.kind) {
    case SettingKind::Flag:
      return *bytes ? "on" : "off";
    case SettingKind::Float: {
      float v;
      std::memcpy(&v, bytes, sizeof v);
      std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
      return text;
    }
    case SettingKind::Color: {
      std::uint32_t c;
      std::memcpy(&c, bytes, sizeof c);
      std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
      return text;
    }
    case SettingKind::Byte:
    case SettingKind::Int:
      break;
  }
  const std::int32_t v = ReadFieldInteger(s, field);
  if (field.texts != nullptr) {
    const auto texts = field.texts();
    const long long at = static_cast<long long>(v) - field.firstValue;
    if (at >= 0 && at < static_cast<long long>(texts.size())) return texts[static_cast<std::size_t>(at)];
  }
  return std::to_string(v);
}

}  // namespace

TuningPicture::~TuningPicture() = default;

std::unique_ptr<TuningPicture> TuningPicture::Make(const PackedBitmap& data,
                                                   const ConvertSetting& setting,
                                                   UserInterface& ui) {
  std::unique_ptr<TuningPicture> picture(new TuningPicture());
  picture->data_ = data;
  picture->fittedFor_ = setting;
  auto fitted = std::make_unique<WorkImage>();
  ConvertSetting exact = setting;
  exact.sourceBits = 0;
  if (!FitSource(data, exact, *fitted, ui)) return nullptr;
  picture->fittedFor_.colorZeroColor = exact.colorZeroColor;
  try {
    const ConvertSetting& s = picture->fittedFor_;
    const int rows = ShownScreenRows(s, fitted->height);  // the lines the preview shows
    picture->scorer_ = std::make_unique<QualityScorer>(*fitted, rows);
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return nullptr;
  }
  picture->fitted_[0] = std::move(fitted);
  return picture;
}

const WorkImage& TuningPicture::Fitted(int sourceBits) {
  const int bits = std::clamp(sourceBits, 0, 4);
  if (!fitted_[bits]) {
    // The same fit with fewer bits: the picture stays decodable, as it was fitted before.
    ConvertSetting s = fittedFor_;
    s.sourceBits = bits;
    auto fitted = std::make_unique<WorkImage>();
    NullUserInterface quiet;
    if (!FitSource(data_, s, *fitted, quiet)) return *fitted_[0];
    fitted_[bits] = std::move(fitted);
  }
  return *fitted_[bits];
}

double TuningPicture::Score(const VramImage& vram, const ConvertSetting& setting,
                            bool quick) const {
  RgbPicture preview;
  RenderScreen(vram, preview, setting);
  const WorkImage& reference = *fitted_[0];
  const WorkImage shown = ShownScreen(preview, setting, reference.width, reference.height);
  return quick ? scorer_->QuickScore(shown) : scorer_->Score(shown);
}

std::optional<Trial> TryConversion(TuningPicture& picture, const ConvertSetting& setting,
                                   UserInterface& ui, bool quickScore, bool score) {
  Trial trial;
  trial.setting = setting;
  trial.setting.colorZeroColor = picture.fittedFor().colorZeroColor;
  const WorkImage& fitted = picture.Fitted(setting.sourceBits);
  TrialUserInterface quiet;
  int colorCount = 0;
  try {
    if (!ConvertFitted(fitted, trial.setting, trial.vram, colorCount, quiet)) {
      ui.ShowMessage(MessageKind::kError, quiet.message);
      return std::nullopt;
    }
    if (score) trial.score = picture.Score(*trial.vram, trial.setting, quickScore);
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return std::nullopt;
  }
  return trial;
}

std::optional<AutoResult> AutoTune(TuningPicture& picture, const ConvertSetting& start,
                                   int threads, UserInterface& ui, const AutoControl& control) {
  const std::vector<Coordinate> coordinates = Coordinates(start);
  // Planned: the start twice, both passes, a few fields put back and the exact score at the end.
  int planned = 2 + 4 + 1;
  for (const Coordinate& coordinate : coordinates)
    planned += static_cast<int>(coordinate.values.size()) * (coordinate.again ? 2 : 1);
  SearchSteps steps(control, planned);
  AutoResult result;
  auto cancelled = [&]() -> std::optional<AutoResult> {
    result.setting = start;
    result.score = result.startScore;
    result.cancelled = true;
    return result;
  };
  if (steps.Cancelled()) return cancelled();

  ConvertSetting best = start;
  best.colorZeroColor = picture.fittedFor().colorZeroColor;
  const std::optional<Trial> first = TryConversion(picture, best, ui);
  if (!first) return std::nullopt;
  steps.Done();
  for (int bits = 0; bits <= 4; ++bits) (void)picture.Fitted(bits);  // before the threads
  result.startScore = first->score;
  result.trials = 1;
  if (steps.Cancelled()) return cancelled();
  const std::optional<Trial> quickFirst = TryConversion(picture, best, ui, true);
  if (!quickFirst) return std::nullopt;
  steps.Done();
  double bestQuick = quickFirst->score;

  for (int pass = 0; pass < 2; ++pass) {
    bool improved = false;
    for (const Coordinate& coordinate : coordinates) {
      if (pass > 0 && !coordinate.again) continue;
      std::vector<ConvertSetting> candidates;
      for (const auto& apply : coordinate.values) {
        ConvertSetting s = best;
        apply(s);
        if (std::memcmp(&s, &best, sizeof s) != 0) candidates.push_back(s);
      }
      std::vector<double> scores(candidates.size(), -1.0);
      RunParallel(static_cast<int>(candidates.size()), threads, [&](int i) {
        if (steps.Cancelled()) return;
        NullUserInterface quiet;
        const std::optional<Trial> trial = TryConversion(picture, candidates[i], quiet, true);
        if (trial) scores[i] = trial->score;
        steps.Done();
      });
      if (steps.Cancelled()) return cancelled();
      result.trials += static_cast<int>(candidates.size());
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (scores[i] >= 0 && scores[i] < bestQuick - 1e-9) {
          bestQuick = scores[i];
          best = candidates[i];
          improved = true;
        }
      }
    }
    if (!improved) break;
  }
  // A field that changed without mattering (the synthesis of a pattern no longer used, the
  // multiply with error diffusion off) goes back to what the user had.
  for (const SettingField& field : SettingFields()) {
    const std::size_t width = FieldWidth(field);
    const auto* from = reinterpret_cast<const unsigned char*>(&start) + field.offset;
    auto* to = reinterpret_cast<unsigned char*>(&best) + field.offset;
    if (std::memcmp(from, to, width) == 0) continue;
    if (steps.Cancelled()) return cancelled();
    ConvertSetting reverted = best;
    std::memcpy(reinterpret_cast<unsigned char*>(&reverted) + field.offset, from, width);
    NullUserInterface quiet;
    const std::optional<Trial> trial = TryConversion(picture, reverted, quiet, true);
    ++result.trials;
    steps.Done();
    if (trial && trial->score <= bestQuick) {
      best = reverted;
      bestQuick = trial->score;
    }
  }
  // The estimate chose; the exact score decides whether the choice beats the start.
  if (steps.Cancelled()) return cancelled();
  const std::optional<Trial> chosen = TryConversion(picture, best, ui);
  if (chosen && chosen->score < result.startScore) {
    result.setting = best;
    result.score = chosen->score;
  } else {
    result.setting = start;
    result.score = result.startScore;
  }
  result.setting.colorZeroColor = start.colorZeroColor;
  steps.Finished();
  return result;
}

std::optional<double> ScoreSource(const SourceList& sources, int index, const ConvertSetting& setting,
                                  UserInterface& ui) {
  auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
  if (!picture) return std::nullopt;
  const std::optional<Trial> trial = TryConversion(*picture, setting, ui);
  if (!trial) return std::nullopt;
  return trial->score;
}

std::optional<double> ScoreResult(const SourceList& sources, int index, const ConvertSetting& setting,
                                  const VramImage& vram, UserInterface& ui) {
  try {
    auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
    if (!picture) return std::nullopt;
    return picture->Score(vram, setting);
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return std::nullopt;
  }
}

std::optional<AutoResult> AutoTuneSource(const SourceList& sources, int index,
                                         const ConvertSetting& setting, int threads, UserInterface& ui) {
  auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
  if (!picture) return std::nullopt;
  return AutoTune(*picture, setting, threads, ui);
}

std::string ScoreText(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "dE %.2f", score);
  return text;
}

std::string AutoReportText(const AutoResult& found, const std::vector<std::string>& changed) {
  std::string line = ScoreText(found.score) + " (Auto; the starting setting " + ScoreText(found.startScore) + ")";
  line += changed.empty() ? ": nothing changed" : ":";
  for (std::size_t i = 0; i < changed.size(); ++i) line += (i ? ", " : " ") + changed[i];
  return line;
}

std::vector<std::string> ChangedFields(const ConvertSetting& before, const ConvertSetting& after) {
  std::vector<std::string> changed;
  for (const SettingField& field : SettingFields()) {
    const std::string a = FieldValueText(field, before);
    const std::string b = FieldValueText(field, after);
    if (a != b) changed.push_back(std::string(field.name) + "=" + b);
  }
  return changed;
}

}  // namespace quorlin
