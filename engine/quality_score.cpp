#include "engine/quality_score.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <new>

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

void BlurLine(const float* in, float* out, int count, std::ptrdiff_t stride) {
  static const Kernel kernel;
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      float sum = kernel.w[0] * in[i * stride + c];
      for (int d = 1; d < 4; ++d) {
        const int lo = std::max(i - d, 0);
        const int hi = std::min(i + d, count - 1);
        sum += kernel.w[d] * (in[lo * stride + c] + in[hi * stride + c]);
      }
      out[i * stride + c] = sum;
    }
  }
}

}  // namespace

void GaussianBlur3(std::vector<float>& planes, int width, int rows) {
  if (width <= 0 || rows <= 0) return;
  std::vector<float> line(static_cast<std::size_t>(std::max(width, rows)) * 3);
  for (int y = 0; y < rows; ++y) {
    float* row = planes.data() + static_cast<std::size_t>(y) * width * 3;
    BlurLine(row, line.data(), width, 3);
    std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(width) * 3, row);
  }
  std::vector<float> column(static_cast<std::size_t>(rows) * 3);
  for (int x = 0; x < width; ++x) {
    float* top = planes.data() + static_cast<std::size_t>(x) * 3;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * 3;
    for (int y = 0; y < rows; ++y)
      for (int c = 0; c < 3; ++c) column[y * 3 + c] = top[y * stride + c];
    BlurLine(column.data(), line.data(), rows, 3);
    for (int y = 0; y < rows; ++y)
      for (int c = 0; c < 3; ++c) top[y * stride + c] = line[y * 3 + c];
  }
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
  // dots for an eye at a distance.
  GaussianBlur3(planes, width_, rows_);
  if (step > 1) {
    // Keep the sampled pixels, packed at the front.
    std::size_t kept = 0;
    for (int y = 0; y < rows_; y += step) {
      for (int x = 0; x < width_; x += step) {
        const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
        planes[kept++] = planes[at];
        planes[kept++] = planes[at + 1];
        planes[kept++] = planes[at + 2];
      }
    }
    planes.resize(kept);
  }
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

double QualityScorer::Score(const WorkImage& shown) const {
  return Compare(shown, 1, reference_);
}

double QualityScorer::QuickScore(const WorkImage& shown) const {
  std::call_once(quickPrepared_, [this] { quickReference_ = Prepare(*referencePicture_, 2); });
  return Compare(shown, 2, quickReference_);
}

double QualityScorer::Compare(const WorkImage& shown, int step,
                              const std::vector<Lab>& reference) const {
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
  double sum = 0;
  for (std::size_t i = 0; i < lab.size(); ++i) {
    const cmsCIELab a{reference[i].l, reference[i].a, reference[i].b};
    const cmsCIELab b{lab[i].l, lab[i].a, lab[i].b};
    sum += cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
  }
  return sum / static_cast<double>(lab.size());
}

}  // namespace quorlin
