#include "app/tuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>

#include "app/convert_image.h"
#include "base/null_user_interface.h"
#include "base/screen_mode.h"
#include "base/setting_fields.h"
#include "base/setting_values.h"
#include "engine/palette_generate.h"
#include "engine/quality_score.h"
#include "output/render.h"

namespace quorlin {
namespace {

// How many of the best settings of the search on the banded picture are scored whole.
constexpr int kFinalists = 5;
// The height of the bands of TuningPicture::Banded: a multiple of every dither pattern's.
constexpr int kBandRows = 16;

// The levels of error diffusion Auto tries, off first.
constexpr float kDiffusionLevels[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.43f, 0.45f, 0.5f};
constexpr int kDiffusionCount = static_cast<int>(std::size(kDiffusionLevels));

void SetDiffusion(ConvertSetting& s, int level) {
  s.errorDiffusion = level > 0 ? 1 : 0;
  if (level > 0) s.errorMultiply = kDiffusionLevels[level];
}

// The level of `s` among kDiffusionLevels (the nearest one).
int DiffusionLevel(const ConvertSetting& s) {
  if (!s.errorDiffusion) return 0;
  int best = 1;
  for (int i = 2; i < kDiffusionCount; ++i)
    if (std::abs(kDiffusionLevels[i] - s.errorMultiply) <
        std::abs(kDiffusionLevels[best] - s.errorMultiply))
      best = i;
  return best;
}

// The diffusion levels next to `s`'s own: one below, its own, one above.
std::vector<int> NearLevels(const ConvertSetting& s) {
  const int level = DiffusionLevel(s);
  std::vector<int> levels;
  for (int l = std::max(level - 1, 0); l <= std::min(level + 1, kDiffusionCount - 1); ++l)
    levels.push_back(l);
  return levels;
}

// The fields Auto may choose for the mode of `start`.
struct Fields {
  bool yjk = false;
  bool palette = false;  // the palette selection is free (a palette mode, no fixed palette)
  std::vector<int> patterns, selections;
};

Fields FieldsOf(const ConvertSetting& start) {
  Fields f;
  f.yjk = IsYjkMode(start.screenMode);
  f.palette = IsPaletteMode(start.screenMode) && !start.fixedPalette && !ForMsx1(start);
  for (int p = 0; p < (f.yjk ? 9 : 10); ++p) f.patterns.push_back(p);
  if (f.palette) f.selections = {0, 1, 2};
  return f;
}

// The settings of one step of the search, each made from `from`; fields that do not matter
// for the result (the multiply with diffusion off, the pattern's synthesis with no pattern)
// are left as they are, so that equal settings are tried once.
using Step = std::vector<ConvertSetting>;

void AddUnique(Step& step, const ConvertSetting& s, const ConvertSetting& from) {
  if (std::memcmp(&s, &from, sizeof s) == 0) return;
  for (const ConvertSetting& t : step)
    if (std::memcmp(&s, &t, sizeof s) == 0) return;
  step.push_back(s);
}

// The first look: the choices that decide most, tried together because each changes what
// is best for the others: the palette selection (or the SC10-12 algorithm) with the error
// diffusion and the dither pattern, on a coarse grid.
Step FirstLook(const ConvertSetting& from, const Fields& f) {
  Step step;
  std::vector<int> firsts = f.yjk ? std::vector<int>{0, 1, 2, 3, 4, 5} : f.selections;
  if (firsts.empty()) firsts.push_back(-1);
  const std::vector<int> patterns =
      f.yjk ? std::vector<int>{from.ditherPattern} : std::vector<int>{from.ditherPattern, 0, 2, 9};
  for (int first : firsts) {
    // -1: the diffusion the setting has.
    for (int level : {-1, 0, 2, 4, 8}) {
      if (f.yjk && level == 2) continue;
      for (int pattern : patterns) {
        ConvertSetting s = from;
        if (first >= 0) (f.yjk ? s.yjkAlgorithm : s.paletteSelectMode) = first;
        if (level >= 0) SetDiffusion(s, level);
        s.ditherPattern = pattern;
        // The Floyd-Steinberg spread without diffusion is no dither: tried as such.
        if (pattern == 9 && !s.errorDiffusion) continue;
        AddUnique(step, s, from);
      }
    }
  }
  return step;
}

// Step `which` (0..2) of a round around `from`: 0 every pattern with the diffusion levels
// next to the present one, 1 the palette selection (or the algorithm) with them too, 2 the
// fields that matter less, each on its own (the ignore and source bits in the first round).
constexpr int kRoundSteps = 3;
Step RoundStep(int which, const ConvertSetting& from, const Fields& f, bool first) {
  if (which == 0) {
    Step pattern;
    for (int p : f.patterns) {
      for (int level : NearLevels(from)) {
        ConvertSetting s = from;
        s.ditherPattern = p;
        SetDiffusion(s, level);
        AddUnique(pattern, s, from);
      }
    }
    return pattern;
  }
  if (which == 1) {
    Step selection;
    for (int v : f.yjk ? std::vector<int>{0, 1, 2, 3, 4, 5} : f.selections) {
      for (int level : NearLevels(from)) {
        ConvertSetting s = from;
        (f.yjk ? s.yjkAlgorithm : s.paletteSelectMode) = v;
        SetDiffusion(s, level);
        AddUnique(selection, s, from);
      }
    }
    return selection;
  }
  Step single;
  auto each = [&](auto apply, std::initializer_list<int> values) {
    for (int v : values) {
      ConvertSetting s = from;
      apply(s, v);
      AddUnique(single, s, from);
    }
  };
  if (f.yjk) {
    each([](ConvertSetting& s, int v) { s.recalcJK = static_cast<std::uint8_t>(v); }, {0, 1});
  } else {
    if (DitherPatternOf(from) != DitherPattern::kNone &&
        DitherPatternOf(from) != DitherPattern::kFloydSteinberg)
      each([](ConvertSetting& s, int v) { s.ditherSynthesis = v; }, {0, 1, 2, 3});
    each([](ConvertSetting& s, int v) { s.netTile = static_cast<std::uint8_t>(v); }, {0, 1});
  }
  if (first) {
    if (from.errorDiffusion)
      each([](ConvertSetting& s, int v) { s.errorIgnore = v; }, {0, 2, 4, 8});
    each([](ConvertSetting& s, int v) { s.sourceBits = v; }, {0, 1, 2});
  }
  return single;
}

// Counts the trials of a search against those it plans, for its progress and its cancel.
class SearchSteps {
 public:
  SearchSteps(const AutoControl& control, int planned)
      : control_(control), planned_(std::max(planned, 1)) {}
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
    case SettingKind::Flag: return *bytes ? "on" : "off";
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
    case SettingKind::Int: break;
  }
  const std::int32_t v = ReadFieldInteger(s, field);
  if (field.texts != nullptr) {
    const auto texts = field.texts();
    const long long at = static_cast<long long>(v) - field.firstValue;
    if (at >= 0 && at < static_cast<long long>(texts.size()))
      return texts[static_cast<std::size_t>(at)];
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
  picture->screenWidth_ = fitted->width;
  picture->screenHeight_ = fitted->height;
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
  const WorkImage shown = ShownScreen(preview, setting, screenWidth_, screenHeight_);
  return quick ? scorer_->QuickScore(shown) : scorer_->Score(shown);
}

ScoreDetail TuningPicture::Detail(const VramImage& vram, const ConvertSetting& setting,
                                  bool quick) const {
  RgbPicture preview;
  RenderScreen(vram, preview, setting);
  const WorkImage shown = ShownScreen(preview, setting, screenWidth_, screenHeight_);
  return scorer_->Detail(shown, quick);
}

std::unique_ptr<TuningPicture> TuningPicture::Banded() {
  if (fittedFor_.interlace) return nullptr;
  const int shownRows = std::min(ShownScreenRows(fittedFor_, screenHeight_), Fitted(0).height);
  if (shownRows < 64) return nullptr;
  std::unique_ptr<TuningPicture> banded(new TuningPicture());
  banded->fittedFor_ = fittedFor_;
  banded->screenWidth_ = screenWidth_;
  banded->screenHeight_ = screenHeight_;
  banded->whole_ = this;
  int rows = 0;
  for (int bits = 0; bits <= 4; ++bits) {
    const WorkImage& full = Fitted(bits);
    std::vector<int> kept;
    for (int y = 0; y < full.height; ++y)
      if ((y / kBandRows) % 2 == 0) kept.push_back(y);
    auto part = std::make_unique<WorkImage>(
        WorkImage::Uncleared(full.width, static_cast<int>(kept.size())));
    for (std::size_t i = 0; i < kept.size(); ++i)
      std::copy_n(full.pixels.data() + static_cast<std::size_t>(kept[i]) * full.width, full.width,
                  part->pixels.data() + i * static_cast<std::size_t>(full.width));
    if (bits == 0)
      rows = static_cast<int>(
          std::count_if(kept.begin(), kept.end(), [&](int y) { return y < shownRows; }));
    banded->fitted_[bits] = std::move(part);
  }
  banded->scorer_ = std::make_unique<QualityScorer>(*banded->fitted_[0], rows);
  return banded;
}

std::optional<std::array<PaletteEntry, 16>> TuningPicture::MadePalette(
    const ConvertSetting& setting) {
  if (setting.fixedPalette || !IsPaletteMode(setting.screenMode) || ForMsx1(setting))
    return std::nullopt;
  if (whole_ != nullptr) return whole_->MadePalette(setting);
  // What CreatePalette reads besides the picture.
  ConvertSetting key;
  std::memset(&key, 0, sizeof key);
  key.screenMode = setting.screenMode;
  key.paletteSelectMode = setting.paletteSelectMode;
  key.sourceBits = setting.sourceBits;
  key.noColorZero = setting.noColorZero;
  key.colorZeroMode = setting.colorZeroMode;
  key.colorZeroColor = setting.colorZeroColor;
  key.machine = setting.machine;
  std::memcpy(key.colorMode, setting.colorMode, sizeof key.colorMode);
  std::memcpy(key.palette, setting.palette, sizeof key.palette);
  // The first asker makes the palette outside the lock; later askers for the same one wait
  // for it, and askers for others are not held up.
  std::promise<Palette> made;
  std::shared_future<Palette> asked;
  {
    std::lock_guard lock(paletteMutex_);
    for (const KeptPalette& kept : palettes_)
      if (std::memcmp(&kept.key, &key, sizeof key) == 0) asked = kept.palette;
    if (!asked.valid()) palettes_.push_back({key, made.get_future().share()});
  }
  if (asked.valid()) return asked.get();
  Palette palette;
  try {
    ConvertSetting chosen = setting;
    PaletteList list;
    FirstMessageUserInterface quiet;
    if (CreatePalette(chosen, Fitted(setting.sourceBits), list, quiet)) {
      palette.emplace();
      std::copy(std::begin(chosen.palette), std::end(chosen.palette), palette->begin());
    }
  } catch (...) {
    made.set_exception(std::current_exception());
    throw;
  }
  made.set_value(palette);
  return palette;
}

std::optional<Trial> TryConversion(TuningPicture& picture, const ConvertSetting& setting,
                                   UserInterface& ui, bool quickScore, bool score) {
  Trial trial;
  trial.setting = setting;
  trial.setting.colorZeroColor = picture.fittedFor().colorZeroColor;
  const WorkImage& fitted = picture.Fitted(setting.sourceBits);
  FirstMessageUserInterface quiet;
  int colorCount = 0;
  try {
    // A palette made before for this picture is used as a fixed one: the same conversion
    // without making the palette again (its order is made as usual, except where a fixed
    // palette keeps its order).
    ConvertSetting used = trial.setting;
    const bool kept = PaletteSortOf(used) != PaletteSort::kIncreaseAutoOnly;
    const std::optional<std::array<PaletteEntry, 16>> palette =
        kept ? picture.MadePalette(used) : std::nullopt;
    if (palette) {
      std::copy(palette->begin(), palette->end(), std::begin(used.palette));
      used.fixedPalette = 1;
    }
    if (!ConvertFitted(fitted, used, trial.vram, colorCount, quiet)) {
      ui.ShowMessage(MessageKind::kError, quiet.message);
      return std::nullopt;
    }
    used.fixedPalette = trial.setting.fixedPalette;
    trial.setting = used;
    if (score) {
      trial.detail = picture.Detail(*trial.vram, trial.setting, quickScore);
      trial.score = trial.detail.mean;
    }
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return std::nullopt;
  }
  return trial;
}

namespace {

// How much worse than the reference a setting may make each figure of ScoreDetail.
struct Allowance {
  double brightRelative, brightAbsolute;        // of the brightest 2%: a share of it, and CIEDE2000
  double saturatedRelative, saturatedAbsolute;  // the same for the most saturated 2%
  double flat;                                  // share of the flat areas' pixels
};

bool WithinGuards(const ScoreDetail& candidate, const ScoreDetail& reference, const Allowance& a) {
  return candidate.brightest <= reference.brightest * (1 + a.brightRelative) + a.brightAbsolute &&
         candidate.mostSaturated <=
             reference.mostSaturated * (1 + a.saturatedRelative) + a.saturatedAbsolute &&
         candidate.flatTexture <= reference.flatTexture + a.flat;
}

// The guards themselves: the brightest 2% and the flat areas no worse than the reference
// beyond what no one sees (3% + 0.1, a fifth of a point), the most saturated 2% not much
// worse (10% + 0.5).
constexpr Allowance kGuards{0.03, 0.1, 0.1, 0.5, 0.002};
// The search on part of the picture holds its trials to wider guards (the part has fewer
// of the brightest and most saturated pixels and of the flat areas, and the quick estimate
// is rough); the finalists meet the guards themselves.
constexpr Allowance kSearchGuards{0.3, 1.5, 0.3, 1.5, 0.03};

}  // namespace

bool PassesGuards(const ScoreDetail& candidate, const ScoreDetail& reference) {
  return WithinGuards(candidate, reference, kGuards);
}

std::optional<AutoResult> AutoTune(TuningPicture& picture, const ConvertSetting& start, int threads,
                                   UserInterface& ui, const AutoControl& control) {
  const Fields fields = FieldsOf(start);
  // Planned: the starts, the first look, two rounds, a few fields put back, the finalists, the end.
  const int planned =
      4 + static_cast<int>(FirstLook(start, fields).size()) + 2 * 45 + 4 + kFinalists + 1;
  SearchSteps steps(control, planned);
  AutoResult result;
  auto cancelled = [&]() -> std::optional<AutoResult> {
    result.setting = start;
    result.score = result.startScore;
    result.detail = result.startDetail;
    result.cancelled = true;
    return result;
  };
  if (steps.Cancelled()) return cancelled();

  ConvertSetting best = start;
  best.colorZeroColor = picture.fittedFor().colorZeroColor;
  // The CLUSTER palette of the whole picture takes a while: it is made beside the search.
  std::thread clusterPalette;
  if (fields.palette) {
    ConvertSetting cluster = best;
    cluster.paletteSelectMode = static_cast<std::int32_t>(PaletteSelect::kCluster);
    for (int bits = 0; bits <= 4; ++bits) (void)picture.Fitted(bits);  // before the threads
    clusterPalette = std::thread([&picture, cluster] { (void)picture.MadePalette(cluster); });
  }
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{clusterPalette};

  const std::optional<Trial> first = TryConversion(picture, best, ui);
  if (!first) return std::nullopt;
  steps.Done();
  for (int bits = 0; bits <= 4; ++bits) (void)picture.Fitted(bits);  // before the threads
  result.startScore = first->score;
  result.startDetail = first->detail;
  result.trials = 1;
  if (steps.Cancelled()) return cancelled();

  // The search runs on half of the picture's rows (half the work for each trial) with the
  // quick score, and its finalists are then scored on the whole picture; a picture that
  // cannot be banded is searched whole.
  std::unique_ptr<TuningPicture> banded = picture.Banded();
  TuningPicture& screen = banded ? *banded : picture;
  const bool quick = true;
  const std::optional<Trial> screenFirst = TryConversion(screen, best, ui, quick);
  if (!screenFirst) return std::nullopt;
  steps.Done();
  const ScoreDetail screenGuard = screenFirst->detail;
  double bestScreen = screenFirst->score;
  // Every setting tried that the guards let through, with its score, for the finalists; and
  // those among them that met the guards themselves on the part.
  std::vector<std::pair<double, ConvertSetting>> passed, strict;

  // Tries the settings of one step at once and keeps the best that the guards let through.
  // False when cancelled.
  auto tryStep = [&](const Step& step) {
    std::vector<ScoreDetail> scores(step.size());
    RunParallel(static_cast<int>(step.size()), threads, [&](int i) {
      if (steps.Cancelled()) return;
      NullUserInterface quiet;
      const std::optional<Trial> trial =
          TryConversion(screen, step[static_cast<std::size_t>(i)], quiet, quick);
      if (trial) scores[static_cast<std::size_t>(i)] = trial->detail;
      steps.Done();
    });
    if (steps.Cancelled()) return false;
    result.trials += static_cast<int>(step.size());
    for (std::size_t i = 0; i < step.size(); ++i) {
      if (scores[i].mean < 0) continue;
      if (!WithinGuards(scores[i], screenGuard, banded ? kSearchGuards : kGuards)) {
        if (scores[i].mean < bestScreen) ++result.guarded;
        continue;
      }
      passed.emplace_back(scores[i].mean, step[i]);
      if (PassesGuards(scores[i], screenGuard)) strict.emplace_back(scores[i].mean, step[i]);
      if (scores[i].mean >= bestScreen - 1e-9) continue;
      bestScreen = scores[i].mean;
      best = step[i];
    }
    return true;
  };

  if (!tryStep(FirstLook(best, fields))) return cancelled();
  for (int round = 0; round < 2; ++round) {
    const double before = bestScreen;
    // The second round looks again only at what depends most on the rest: the pattern with
    // the diffusion.
    for (int which = 0; which < (round == 0 ? kRoundSteps : 1); ++which)
      if (!tryStep(RoundStep(which, best, fields, round == 0))) return cancelled();
    // Another round only while the last one still found something worth having.
    if (bestScreen > before * 0.99) break;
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
    const std::optional<Trial> trial = TryConversion(screen, reverted, quiet, quick);
    ++result.trials;
    steps.Done();
    if (trial && trial->score <= bestScreen &&
        WithinGuards(trial->detail, screenGuard, banded ? kSearchGuards : kGuards)) {
      best = reverted;
      bestScreen = trial->score;
      passed.emplace_back(trial->score, reverted);
    }
  }

  // The finalists: the best few settings of the search, scored on the whole picture.
  if (banded) {
    if (clusterPalette.joinable()) clusterPalette.join();
    auto byScore = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(passed.begin(), passed.end(), byScore);
    std::stable_sort(strict.begin(), strict.end(), byScore);
    // The first finalists: the best of the search, the best that met the guards on the part
    // as well (a setting whose highlights fare worse on the whole picture than on the part
    // must not leave none that keeps them), the next best of the search, and the best of
    // each palette selection not among them, since one selection often fills the top places
    // and the guards may then refuse them all.
    Step finalists;  // of every batch, each batch after the last
    AddUnique(finalists, best, start);
    for (std::size_t i = 0; i < strict.size() && i < kFinalists / 2; ++i)
      AddUnique(finalists, strict[i].second, start);
    result.setting = start;
    result.score = result.startScore;
    result.detail = result.startDetail;
    // Scored exactly and held to the guards against the starting setting. When the guards
    // refuse every finalist that beats the start, the next best of the search get one more
    // batch.
    std::size_t first = 0;  // the batch's first finalist
    for (int batch = 0; batch < 2; ++batch) {
      if (batch == 0 && fields.palette) {
        for (const auto& candidate : passed) {
          const PaletteSelect select = PaletteSelectOf(candidate.second);
          const bool firstOfItsKind = std::none_of(
              finalists.begin(), finalists.end(),
              [select](const ConvertSetting& f) { return PaletteSelectOf(f) == select; });
          if (firstOfItsKind) AddUnique(finalists, candidate.second, start);
        }
      }
      for (const auto& [score, s] : passed) {
        if (finalists.size() - first >= static_cast<std::size_t>(kFinalists)) break;
        AddUnique(finalists, s, start);
      }
      const std::size_t count = finalists.size() - first;
      if (count == 0) break;
      if (steps.Cancelled()) return cancelled();
      std::vector<ScoreDetail> scores(count);
      RunParallel(static_cast<int>(count), threads, [&](int i) {
        if (steps.Cancelled()) return;
        NullUserInterface quiet;
        const std::optional<Trial> trial =
            TryConversion(picture, finalists[first + static_cast<std::size_t>(i)], quiet);
        if (trial) scores[static_cast<std::size_t>(i)] = trial->detail;
        steps.Done();
      });
      if (steps.Cancelled()) return cancelled();
      result.trials += static_cast<int>(count);
      bool accepted = false, refused = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (scores[i].mean < 0 || scores[i].mean >= result.score - 1e-9) continue;
        if (!PassesGuards(scores[i], result.startDetail)) {
          ++result.guarded;
          refused = true;
          continue;
        }
        result.setting = finalists[first + i];
        result.score = scores[i].mean;
        result.detail = scores[i];
        accepted = true;
      }
      if (accepted || !refused) break;
      first = finalists.size();
    }
    result.setting.colorZeroColor = start.colorZeroColor;
    steps.Finished();
    return result;
  }

  // The estimate chose; the exact score decides whether the choice beats the start, and the
  // exact guards whether it keeps what the start keeps.
  if (steps.Cancelled()) return cancelled();
  const std::optional<Trial> chosen = TryConversion(picture, best, ui);
  if (chosen && chosen->score < result.startScore &&
      PassesGuards(chosen->detail, result.startDetail)) {
    result.setting = best;
    result.score = chosen->score;
    result.detail = chosen->detail;
  } else {
    result.setting = start;
    result.score = result.startScore;
    result.detail = result.startDetail;
  }
  result.setting.colorZeroColor = start.colorZeroColor;
  steps.Finished();
  return result;
}

std::optional<double> ScoreSource(const SourceList& sources, int index,
                                  const ConvertSetting& setting, UserInterface& ui) {
  auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
  if (!picture) return std::nullopt;
  const std::optional<Trial> trial = TryConversion(*picture, setting, ui);
  if (!trial) return std::nullopt;
  return trial->score;
}

std::optional<double> ScoreResult(const SourceList& sources, int index,
                                  const ConvertSetting& setting, const VramImage& vram,
                                  UserInterface& ui) {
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
                                         const ConvertSetting& setting, int threads,
                                         UserInterface& ui) {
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
  std::string line =
      ScoreText(found.score) + " (Auto; the starting setting " + ScoreText(found.startScore) + ")";
  line += changed.empty() ? ": nothing changed" : ":";
  for (std::size_t i = 0; i < changed.size(); ++i) line += (i ? ", " : " ") + changed[i];
  return line;
}

std::string AutoGuardText(const AutoResult& found) {
  char text[200];
  std::snprintf(text, sizeof text,
                "brightest 2%% dE %.2f (%.2f), most saturated 2%% dE %.2f (%.2f), flat areas "
                "dotted %.1f%% (%.1f%%)",
                found.detail.brightest, found.startDetail.brightest, found.detail.mostSaturated,
                found.startDetail.mostSaturated, 100 * found.detail.flatTexture,
                100 * found.startDetail.flatTexture);
  return text;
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
