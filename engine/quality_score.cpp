#include "engine/quality_score.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>

namespace quorlin {
namespace {

// exp(-d^2 / 2) for d = 0..3, normalised over the seven taps -3..3.
struct Kernel {
  float w[4];
  Kernel() {
    float sum = 0;
    for (int d = 0; d < 4; ++d) {
      w[d] = std::exp(-0.5f * static_cast<float>(d * d));
      sum += d == 0 ? w[d] : 2 * w[d];
    }
    for (float& v : w) v /= sum;
  }
};

// The kernel across one row of `width` pixels of three floats, at every `step`-th pixel:
// out[j] is the blur at pixel j * step. The taps are added in the same order everywhere, so
// that the values do not depend on the step.
void BlurAcross(const float* in, float* out, int width, int step) {
  static const Kernel kernel;
  const float* w = kernel.w;
  for (int x = 0, j = 0; x < width; x += step, ++j) {
    for (int c = 0; c < 3; ++c) {
      float sum = w[0] * in[x * 3 + c];
      for (int d = 1; d < 4; ++d) {
        const int lo = std::max(x - d, 0);
        const int hi = std::min(x + d, width - 1);
        sum += w[d] * (in[lo * 3 + c] + in[hi * 3 + c]);
      }
      out[j * 3 + c] = sum;
    }
  }
}

// The kernel down the rows of `across` (rows of `count` floats), for row y, edges repeated.
void BlurDown(const float* across, float* out, std::size_t count, int y, int rows) {
  static const Kernel kernel;
  const float* w = kernel.w;
  const float* centre = across + static_cast<std::size_t>(y) * count;
  const float* lo[4];
  const float* hi[4];
  for (int d = 1; d < 4; ++d) {
    lo[d] = across + static_cast<std::size_t>(std::max(y - d, 0)) * count;
    hi[d] = across + static_cast<std::size_t>(std::min(y + d, rows - 1)) * count;
  }
  for (std::size_t k = 0; k < count; ++k) {
    float sum = w[0] * centre[k];
    sum += w[1] * (lo[1][k] + hi[1][k]);
    sum += w[2] * (lo[2][k] + hi[2][k]);
    sum += w[3] * (lo[3][k] + hi[3][k]);
    out[k] = sum;
  }
}

}  // namespace

std::vector<float> GaussianBlur3Sampled(const std::vector<float>& planes, int width, int rows,
                                        int step) {
  if (width <= 0 || rows <= 0) return {};
  step = std::max(step, 1);
  const int columns = (width + step - 1) / step;
  const std::size_t count = static_cast<std::size_t>(columns) * 3;
  // Across every row, at the kept columns only; then down, at the kept rows only.
  std::vector<float> across(count * static_cast<std::size_t>(rows));
  for (int y = 0; y < rows; ++y)
    BlurAcross(planes.data() + static_cast<std::size_t>(y) * width * 3,
               across.data() + static_cast<std::size_t>(y) * count, width, step);
  std::vector<float> out(count * static_cast<std::size_t>((rows + step - 1) / step));
  for (int y = 0, i = 0; y < rows; y += step, ++i)
    BlurDown(across.data(), out.data() + static_cast<std::size_t>(i) * count, count, y, rows);
  return out;
}

void GaussianBlur3(std::vector<float>& planes, int width, int rows) {
  if (width <= 0 || rows <= 0) return;
  planes = GaussianBlur3Sampled(planes, width, rows, 1);
}

QualityScorer::QualityScorer(const WorkImage& reference, int rows) {
  width_ = reference.width;
  rows_ = (rows < 0 || rows > reference.height) ? reference.height : rows;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE target = cmsCreateLab4Profile(nullptr);  // D50, as Little CMS keeps Lab
  if (srgb != nullptr && target != nullptr) {
    // No cache: one transform serves several threads at once.
    transform_ = cmsCreateTransform(srgb, TYPE_RGB_FLT, target, TYPE_Lab_FLT,
                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  }
  if (srgb != nullptr) cmsCloseProfile(srgb);
  if (target != nullptr) cmsCloseProfile(target);
  if (transform_ == nullptr) throw std::bad_alloc();
  reference_ = Prepare(reference, 1);
  referencePicture_ = std::make_unique<WorkImage>(WorkImage::Uncleared(width_, rows_));
  for (int y = 0; y < rows_; ++y)
    std::copy_n(reference.pixels.data() + static_cast<std::size_t>(y) * reference.width, width_,
                referencePicture_->pixels.data() + static_cast<std::size_t>(y) * width_);
  extremes_ = FindExtremes(reference_);
  FindFlatAreas();
}

QualityScorer::Extremes QualityScorer::FindExtremes(const std::vector<Lab>& lab) {
  Extremes found;
  if (lab.empty()) return found;
  const std::size_t keep = std::max<std::size_t>(1, lab.size() / 50);
  std::vector<std::uint32_t> order(lab.size());
  std::iota(order.begin(), order.end(), 0u);
  auto take = [&](auto key) {
    std::vector<std::uint32_t> sorted = order;
    // Ties go to the earlier pixel, so that the choice never depends on the sort.
    std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(keep),
                      sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
                        const float ka = key(lab[a]), kb = key(lab[b]);
                        return ka != kb ? ka > kb : a < b;
                      });
    sorted.resize(keep);
    return sorted;
  };
  found.brightest = take([](const Lab& p) { return p.l; });
  found.mostSaturated = take([](const Lab& p) { return std::sqrt(p.a * p.a + p.b * p.b); });
  return found;
}

void QualityScorer::FindFlatAreas() {
  const WorkImage& picture = *referencePicture_;
  const int w = width_, h = rows_;
  const std::size_t count = static_cast<std::size_t>(w) * h;
  auto near = [](ColorValue a, ColorValue b) { return ((a ^ b) & 0x00FFFFFFu) == 0; };
  std::vector<std::uint8_t> flat(count, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const ColorValue centre = picture.at(x, y);
      bool even = true;
      for (int dy = -1; dy <= 1 && even; ++dy)
        for (int dx = -1; dx <= 1 && even; ++dx)
          even =
              near(centre, picture.at(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)));
      flat[static_cast<std::size_t>(y) * w + x] = even ? 1 : 0;
    }
  }
  // Connected areas by union-find over right and lower neighbours.
  std::vector<std::int32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](std::int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
      parent[static_cast<std::size_t>(i)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
      i = parent[static_cast<std::size_t>(i)];
    }
    return i;
  };
  auto join = [&](std::size_t a, std::size_t b) {
    const std::int32_t ra = root(static_cast<std::int32_t>(a)),
                       rb = root(static_cast<std::int32_t>(b));
    if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (!flat[i]) continue;
      if (x + 1 < w && flat[i + 1] && near(picture.pixels[i], picture.pixels[i + 1]))
        join(i, i + 1);
      if (y + 1 < h && flat[i + static_cast<std::size_t>(w)] &&
          near(picture.pixels[i], picture.pixels[i + static_cast<std::size_t>(w)]))
        join(i, i + static_cast<std::size_t>(w));
    }
  }
  std::vector<std::int32_t> size(count, 0);
  for (std::size_t i = 0; i < count; ++i)
    if (flat[i]) ++size[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))];
  flatArea_.assign(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    if (!flat[i]) continue;
    const std::int32_t r = root(static_cast<std::int32_t>(i));
    if (size[static_cast<std::size_t>(r)] >= 64) flatArea_[i] = r;
  }
}

void QualityScorer::PrepareQuick() const {
  std::call_once(quickPrepared_, [this] {
    quickReference_ = Prepare(*referencePicture_, 2);
    quickExtremes_ = FindExtremes(quickReference_);
  });
}

QualityScorer::~QualityScorer() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

std::vector<QualityScorer::Lab> QualityScorer::Prepare(const WorkImage& picture, int step) const {
  const std::size_t count = static_cast<std::size_t>(width_) * rows_;
  std::vector<float> planes(count * 3);
  for (int y = 0; y < rows_; ++y) {
    const ColorValue* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    float* out = planes.data() + static_cast<std::size_t>(y) * width_ * 3;
    for (int x = 0; x < width_; ++x) {
      out[3 * x] = static_cast<float>(RedOf(row[x])) / 255.0f;
      out[3 * x + 1] = static_cast<float>(GreenOf(row[x])) / 255.0f;
      out[3 * x + 2] = static_cast<float>(BlueOf(row[x])) / 255.0f;
    }
  }
  // The blur works on the sRGB values as they are stored, as a screen mixes neighbouring
  // dots for an eye at a distance; the quick score keeps every step-th pixel of it.
  planes = GaussianBlur3Sampled(planes, width_, rows_, step);
  const std::size_t samples = planes.size() / 3;
  std::vector<Lab> lab(samples);
  // In slices, so that a picture of any size is fine with the transform's 32-bit count.
  constexpr std::size_t kSlice = 1 << 16;
  for (std::size_t at = 0; at < samples; at += kSlice) {
    const std::size_t n = std::min(kSlice, samples - at);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), planes.data() + at * 3, lab.data() + at,
                   static_cast<cmsUInt32Number>(n));
  }
  return lab;
}

double QualityScorer::Score(const WorkImage& shown) const { return Compare(shown, 1, reference_); }

double QualityScorer::QuickScore(const WorkImage& shown) const {
  PrepareQuick();
  return Compare(shown, 2, quickReference_);
}

ScoreDetail QualityScorer::Detail(const WorkImage& shown, bool quick) const {
  ScoreDetail detail;
  const int step = quick ? 2 : 1;
  if (quick) PrepareQuick();
  std::vector<float> each;
  detail.mean = Compare(shown, step, quick ? quickReference_ : reference_, &each);
  if (detail.mean < 0) return detail;
  const Extremes& extremes = quick ? quickExtremes_ : extremes_;
  auto meanOver = [&](const std::vector<std::uint32_t>& at) {
    double sum = 0;
    for (const std::uint32_t i : at) sum += each[i];
    return at.empty() ? 0.0 : sum / static_cast<double>(at.size());
  };
  detail.brightest = meanOver(extremes.brightest);
  detail.mostSaturated = meanOver(extremes.mostSaturated);
  // Each flat pixel as (area, drawn colour); after sorting, the longest run of an area is
  // the colour it is mostly drawn in. Every pixel, also for the quick detail: a dot pattern
  // can fall between the pixels a sample takes.
  std::vector<std::uint64_t> drawn;
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::int32_t area = flatArea_[static_cast<std::size_t>(y) * width_ + x];
      if (area < 0) continue;
      const ColorValue c =
          shown.pixels[static_cast<std::size_t>(y) * shown.width + x] & 0x00FFFFFFu;
      drawn.push_back(static_cast<std::uint64_t>(area) << 32 | c);
    }
  }
  if (drawn.empty()) return detail;
  std::sort(drawn.begin(), drawn.end());
  // Colours closer than this in every component count as the same: a step that small (the
  // finest of SCREEN10-12) is not seen as a dot.
  constexpr int kSeen = 16;
  auto near = [](std::uint64_t a, std::uint64_t b) {
    const auto ca = static_cast<ColorValue>(a), cb = static_cast<ColorValue>(b);
    return std::abs(RedOf(ca) - RedOf(cb)) <= kSeen &&
           std::abs(GreenOf(ca) - GreenOf(cb)) <= kSeen &&
           std::abs(BlueOf(ca) - BlueOf(cb)) <= kSeen;
  };
  std::size_t mostly = 0;  // pixels drawn in (nearly) their area's main colour
  for (std::size_t i = 0; i < drawn.size();) {
    const std::uint64_t area = drawn[i] >> 32;
    std::size_t end = i, longest = 0, main = i;
    while (end < drawn.size() && drawn[end] >> 32 == area) {
      std::size_t j = end;
      while (j < drawn.size() && drawn[j] == drawn[end]) ++j;
      if (j - end > longest) {
        longest = j - end;
        main = end;
      }
      end = j;
    }
    for (std::size_t k = i; k < end; ++k) mostly += near(drawn[k], drawn[main]) ? 1 : 0;
    i = end;
  }
  detail.flatTexture =
      static_cast<double>(drawn.size() - mostly) / static_cast<double>(drawn.size());
  return detail;
}

double QualityScorer::Compare(const WorkImage& shown, int step, const std::vector<Lab>& reference,
                              std::vector<float>* each) const {
  if (reference.empty() || shown.width < width_ || shown.height < rows_) return -1.0;
  WorkImage cut;
  const WorkImage* picture = &shown;
  if (shown.width != width_) {
    cut = WorkImage::Uncleared(width_, rows_);
    for (int y = 0; y < rows_; ++y)
      std::copy_n(shown.pixels.data() + static_cast<std::size_t>(y) * shown.width, width_,
                  cut.pixels.data() + static_cast<std::size_t>(y) * width_);
    picture = &cut;
  }
  const std::vector<Lab> lab = Prepare(*picture, step);
  if (each != nullptr) each->resize(lab.size());
  double sum = 0;
  for (std::size_t i = 0; i < lab.size(); ++i) {
    const cmsCIELab a{reference[i].l, reference[i].a, reference[i].b};
    const cmsCIELab b{lab[i].l, lab[i].a, lab[i].b};
    const double d = cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
    if (each != nullptr) (*each)[i] = static_cast<float>(d);
    sum += d;
  }
  return sum / static_cast<double>(lab.size());
}

}  // namespace quorlin
