#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/work_image.h"

namespace quorlin {

// How far what the MSX shows is from the picture it was made from, as the eye sees it.
// Both pictures are blurred with a Gaussian of sigma 1 screen pixel (so that a dither is
// judged by the colour it mixes, not by its dots), taken from sRGB to CIELAB through Little
// CMS's sRGB and Lab profiles, and compared pixel by pixel with CIEDE2000. The score is the
// mean difference: 0 is identical, about 1 is at the edge of what can be seen, lower is better.
//
// The reference (the source as fitted to the screen) is prepared once; Score can then be
// called for many results, also from several threads at once.
// The score of one result and what a mean can hide: how the parts of the picture that catch
// the eye first fare, and whether flat colour stays flat.
struct ScoreDetail {
  double mean = -1;           // the score itself (Score, or QuickScore when quick)
  double brightest = -1;      // the mean difference over the brightest 2% of the pixels (by L*)
  double mostSaturated = -1;  // the mean difference over the most saturated 2% (by chroma)
  // Of the pixels in the flat areas of the reference, the share drawn in another colour than
  // the one their area is mostly drawn in, by more than 16 in a component (0 when the
  // picture has no flat area). A flat area
  // is a connected run of at least 64 pixels of one colour whose 3x3 neighbourhoods are all
  // that colour (flat colour as drawn art has it; a photo's smooth areas are not flat).
  double flatTexture = 0;
};

class QualityScorer {
 public:
  // `reference` is the fitted picture; only its first `rows` rows are compared (all of them
  // when `rows` is negative or larger than the picture).
  explicit QualityScorer(const WorkImage& reference, int rows = -1);
  ~QualityScorer();
  QualityScorer(const QualityScorer&) = delete;
  QualityScorer& operator=(const QualityScorer&) = delete;

  int width() const { return width_; }
  int rows() const { return rows_; }

  // The mean CIEDE2000 difference between the reference and `shown`, a picture of at least
  // the reference's width and compared rows at screen resolution. A picture too small to
  // compare, or an empty reference, gives a negative score.
  double Score(const WorkImage& shown) const;

  // The same mean over every other pixel of every other row only (a quarter of the pixels,
  // all of them blurred as before): an estimate about four times as fast, for comparing
  // many results of one picture.
  double QuickScore(const WorkImage& shown) const;

  // The score with its detail, over every pixel or, when `quick`, QuickScore's quarter (the
  // flat areas are looked at whole either way).
  ScoreDetail Detail(const WorkImage& shown, bool quick = false) const;

 private:
  struct Lab {
    float l, a, b;
  };
  // The positions (into a prepared Lab list) of the brightest and the most saturated 2%.
  struct Extremes {
    std::vector<std::uint32_t> brightest, mostSaturated;
  };
  static Extremes FindExtremes(const std::vector<Lab>& lab);
  void FindFlatAreas();
  // The blurred picture in Lab, every `step`-th pixel of every `step`-th row.
  std::vector<Lab> Prepare(const WorkImage& picture, int step) const;
  // The mean difference; with `each`, also every sample's difference.
  double Compare(const WorkImage& shown, int step, const std::vector<Lab>& reference,
                 std::vector<float>* each = nullptr) const;
  void PrepareQuick() const;

  int width_ = 0;
  int rows_ = 0;
  void* transform_ = nullptr;  // the Little CMS transform from sRGB to Lab
  std::vector<Lab> reference_;
  mutable std::once_flag quickPrepared_;  // the quick reference is made on first use
  mutable std::vector<Lab> quickReference_;
  std::unique_ptr<WorkImage> referencePicture_;  // kept for that
  Extremes extremes_;
  mutable Extremes quickExtremes_;
  std::vector<std::int32_t> flatArea_;  // per pixel: its flat area's number, or -1
};

// The blur of the score: a Gaussian of sigma 1 as a normalised 7-tap kernel, applied across
// and then down, edges repeated. `planes` holds width x rows pixels of three floats.
void GaussianBlur3(std::vector<float>& planes, int width, int rows);
// The same blur at every `step`-th pixel of every `step`-th row only (from 0), packed row by
// row: equal to sampling the whole blur, for less work.
std::vector<float> GaussianBlur3Sampled(const std::vector<float>& planes, int width, int rows,
                                        int step);

}  // namespace quorlin
