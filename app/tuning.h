#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "engine/quality_score.h"
#include "input/packed_bitmap.h"
#include "input/source_list.h"

namespace quorlin {

// A picture made ready for trying settings on it in memory: fitted to the screen of a
// setting (which fixes the mode, the size and fitting rules and colour 0), once for each
// number of source bits asked for, with the reference of the quality score prepared. The
// reference is the picture fitted with all of its bits: what the MSX shows is measured
// against the picture itself, whatever bits the setting drops.
class TuningPicture {
 public:
  // Decodes and fits `data` for `setting`. Nothing, after the message has been shown, when
  // the picture cannot be decoded or fitted.
  static std::unique_ptr<TuningPicture> Make(const PackedBitmap& data,
                                             const ConvertSetting& setting, UserInterface& ui);
  ~TuningPicture();

  // The setting the picture was fitted for, with colour 0 picked where it asks for that.
  const ConvertSetting& fittedFor() const { return fittedFor_; }
  // The fitted picture with `sourceBits` (0..4) dropped; fitted on first use, so call it once
  // for each value before trials run on several threads.
  const WorkImage& Fitted(int sourceBits);
  // The mean CIEDE2000 of the score (see QualityScorer) for video memory made with `setting`.
  // `quick` gives QualityScorer's quicker estimate instead.
  double Score(const VramImage& vram, const ConvertSetting& setting, bool quick = false) const;
  // The same score with its detail (QualityScorer::Detail).
  ScoreDetail Detail(const VramImage& vram, const ConvertSetting& setting,
                     bool quick = false) const;
  // The palette the selection of `setting` (SCATTER, MAX or CLUSTER) makes on this picture,
  // worked out once for each palette setting and source bits and then remembered: it is the
  // slow part of a trial, and the trials on a banded picture take the whole picture's palette
  // as a conversion of the whole picture would. Several threads may ask at once; each palette
  // is made once, and asking for one does not wait for another being made. Nothing when no
  // palette is chosen (fixed palettes, the MSX1, modes without a palette).
  std::optional<std::array<PaletteEntry, 16>> MadePalette(const ConvertSetting& setting);
  // Every other band of 16 rows of the picture (rows 0-15, 32-47, ...), one under the
  // other: half the picture with its pixels as they are, for trying many settings at half the
  // cost. Its palettes are those of this picture, which must outlive it. Nothing for
  // an interlaced setting or a picture of fewer than 64 rows.
  std::unique_ptr<TuningPicture> Banded();

 private:
  TuningPicture() = default;
  using Palette = std::optional<std::array<PaletteEntry, 16>>;
  struct KeptPalette {
    ConvertSetting key;  // the fields a palette depends on; the others cleared
    std::shared_future<Palette> palette;
  };
  PackedBitmap data_;
  ConvertSetting fittedFor_{};
  std::array<std::unique_ptr<WorkImage>, 5> fitted_;
  std::unique_ptr<QualityScorer> scorer_;
  int screenWidth_ = 0, screenHeight_ = 0;  // the size of the screen the picture is on
  TuningPicture* whole_ = nullptr;          // of a banded picture: the picture it is part of
  std::mutex paletteMutex_;
  std::vector<KeptPalette> palettes_;
};

// One conversion in memory: the setting after the conversion (its generated palette), the
// video memory and the score.
struct Trial {
  ConvertSetting setting{};
  std::unique_ptr<VramImage> vram;
  double score = -1;
  ScoreDetail detail;  // the score's detail (detail.mean is the score)
};

// Converts the picture with `setting` (whose fitting fields must be those the picture was
// fitted for; sourceBits may differ), without files or previews, and scores the result.
// Nothing when the conversion stops (its message goes to `ui`).
// `score` false leaves the score out (negative), for a caller that shows the picture first.
std::optional<Trial> TryConversion(TuningPicture& picture, const ConvertSetting& setting,
                                   UserInterface& ui, bool quickScore = false, bool score = true);

// What Auto found: the best setting, its score and that of the setting it started from.
// A cancelled search found nothing: its setting is the one it started from.
struct AutoResult {
  ConvertSetting setting{};
  double score = -1;
  double startScore = -1;
  int trials = 0;
  bool cancelled = false;
  ScoreDetail detail;       // of the setting found
  ScoreDetail startDetail;  // of the setting it started from
  int guarded = 0;          // trials that scored better but were turned down by the guards
};

// Auto's guards: what a setting may not do to a picture, measured against the setting Auto
// starts from (the reference). The mean difference of the brightest 2% of the pixels may
// exceed the reference's by at most 3% + 0.1, that of the most saturated 2% by at most
// 10% + 0.5, and the share of the flat areas drawn in other colours than their own by at
// most 0.2 percentage points (ScoreDetail).
bool PassesGuards(const ScoreDetail& candidate, const ScoreDetail& reference);

// How a caller steers a search that runs for seconds.
struct AutoControl {
  // Once set, the search starts no further trial and returns a cancelled result as soon as
  // the trials running have ended (one conversion each).
  const std::atomic<bool>* cancel = nullptr;
  // The share of the search done, 0..100, after each trial; called on any of the search's
  // threads, never twice at once.
  std::function<void(int percent)> progress;
};

// Searches the settings that matter for the mode of `start`, keeping what the user fixed
// (mode, size and fitting, colour 0, and the palette entries marked customize): dither
// pattern and synthesis, error diffusion with its multiply and ignore, net tile, palette
// selection, the SC10-12 algorithm and recalculation, source bits. Returns the setting with
// the lowest score, `start` itself when nothing beats it. The search compares quick scores
// (a quarter of the pixels); the two it returns are exact. `threads` trials run at once.
// Nothing when the starting setting cannot convert the picture. `control` can cancel the
// search and hears how far it is.
std::optional<AutoResult> AutoTune(TuningPicture& picture, const ConvertSetting& start, int threads,
                                   UserInterface& ui, const AutoControl& control = {});

// The score of converting source `index` of `sources` with `setting` (the conversion is made
// again in memory; it gives the same screen). Nothing after the message has been shown.
std::optional<double> ScoreSource(const SourceList& sources, int index,
                                  const ConvertSetting& setting, UserInterface& ui);

// The score of a finished conversion of source `index` of `sources`: `vram` made with
// `setting` (as a preview keeps them). Nothing after the message has been shown.
std::optional<double> ScoreResult(const SourceList& sources, int index,
                                  const ConvertSetting& setting, const VramImage& vram,
                                  UserInterface& ui);

// AutoTune on source `index` of `sources`, starting from `setting`.
std::optional<AutoResult> AutoTuneSource(const SourceList& sources, int index,
                                         const ConvertSetting& setting, int threads,
                                         UserInterface& ui);

// What a conversion of a picture file is asked to measure or tune first.
struct TuningRequest {
  bool score = false;     // measure the setting converted with
  bool autoTune = false;  // convert with the setting Auto finds best
  int threads = 1;        // Auto's trials at once
};
// What it found: the score of the setting converted with, and what Auto changed.
struct TuningReport {
  std::optional<double> score;
  std::optional<AutoResult> found;
  std::vector<std::string> changed;  // ChangedFields of the starting and the found setting
};

// One line about a score for a listing: "dE 2.52".
std::string ScoreText(double score);

// What Auto did, in the words of the command line's listing: "dE 2.23 (Auto; the starting
// setting dE 2.60): errorMultiply=0.35, ditherPattern=net dots", or "...: nothing changed".
// `changed` as ChangedFields gives it.
std::string AutoReportText(const AutoResult& found, const std::vector<std::string>& changed);

// The guards' figures of what Auto found, with the starting setting's in brackets:
// "brightest 2% dE 3.10 (3.30), most saturated 2% dE 4.02 (4.20), flat areas dotted 0.7% (0.7%)".
std::string AutoGuardText(const AutoResult& found);
// "field=value" for each scalar field in which `after` differs from `before`, in record order,
// lists by their texts ("ditherPattern=pattern of brick", "errorMultiply=0.5").
std::vector<std::string> ChangedFields(const ConvertSetting& before, const ConvertSetting& after);

}  // namespace quorlin
