#include "engine/resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorlin {

namespace {

const ColorValue* SourceRow(const WorkImage& src, std::int64_t y) {
  return src.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(src.width);
}

ColorValue* DestRow(WorkImage& dst, int y) {
  return dst.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dst.width);
}

bool HasPixels(const WorkImage& image) { return image.width > 0 && image.height > 0; }

// The masked block copy of the top-left rows x cols pixels; progress row x 100 / progressRows.
void CopyMasked(const WorkImage& src, WorkImage& dst, int rows, int cols, ColorValue mask,
                int progressRows, UserInterface& ui) {
  for (int y = 0; y < rows; ++y) {
    ReportRowProgress(ui, y, progressRows);
    const ColorValue* in = SourceRow(src, y);
    ColorValue* out = DestRow(dst, y);
    for (int x = 0; x < cols; ++x) out[x] = in[x] & mask;
  }
}

// Both stretching members keep a picture that already has the screen's size as it is.
bool IsIdentity(const WorkImage& src, const WorkImage& dst, int pw, int ph) {
  return src.width == dst.width && src.width == pw && src.height == dst.height && src.height == ph;
}

// idx x n / nOut with the product formed first and the division truncating; 64 bits so
// that huge pictures cannot overflow the product.
std::int64_t ScaledIndex(std::int64_t idx, int n, int nOut) { return idx * n / nOut; }

int ClampIndex(std::int64_t i, int n) {
  return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
}

// One source sample of an output position and its weight.
struct Tap {
  int index;
  float weight;
};

// The source positions of every output position along one axis, worked out once per call.
// Every value is computed exactly as the per-pixel arithmetic would: products in integers,
// converted to single precision, then divided; each operation rounded to float.
struct AxisPlan {
  std::vector<int> whole;          // idx x n / nOut in integers (clamped for reading)
  std::vector<float> fraction;     // float(idx x n) / nOut minus the integer position
  std::vector<std::size_t> first;  // taps of position i: first[i] .. first[i + 1] - 1
  std::vector<Tap> taps;
  std::vector<float> weightSum;  // the weights of the taps summed in order, or 1 when growing
};

// n source pixels stretched to nOut; only the first `count` positions are planned.
// Growing: two taps, ix with 1 - f and ix + 1 with f, weight 1.
// Otherwise a ramp over lo .. hi (both included): the k-th tap weighs 1 - k / span, so
// the first weighs 1 and the last 0; a span of 0 is one tap of weight 1.
AxisPlan PlanAxis(int n, int nOut, int count, bool grow) {
  AxisPlan plan;
  plan.whole.resize(static_cast<std::size_t>(count));
  plan.fraction.resize(static_cast<std::size_t>(count));
  plan.first.resize(static_cast<std::size_t>(count) + 1);
  plan.weightSum.resize(static_cast<std::size_t>(count));
  const float out = static_cast<float>(nOut);
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const float q = static_cast<float>(static_cast<std::int64_t>(n) * i) / out;
    const float hi = static_cast<float>((static_cast<std::int64_t>(i) + 1) * n) / out;
    const std::int64_t whole = ScaledIndex(i, n, nOut);
    const float fraction = q - static_cast<float>(whole);
    plan.whole[at] = ClampIndex(whole, n);
    plan.fraction[at] = fraction;
    plan.first[at] = plan.taps.size();
    if (grow) {
      plan.taps.push_back({ClampIndex(whole, n), 1.0f - fraction});
      plan.taps.push_back({ClampIndex(whole + 1, n), fraction});
      plan.weightSum[at] = 1.0f;
      continue;
    }
    const auto lo = static_cast<std::int64_t>(q);  // truncation toward zero
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo;
    float sum = 0.0f;
    for (std::int64_t k = 0; k <= span; ++k) {
      const float weight =
          span == 0 ? 1.0f : 1.0f - static_cast<float>(k) / static_cast<float>(span);
      sum = sum + weight;
      // A weight of 0 adds exactly nothing to a sum of non-negative terms, so the
      // closing tap of a ramp is left out without changing any result.
      if (weight != 0.0f) plan.taps.push_back({ClampIndex(lo + k, n), weight});
    }
    plan.weightSum[at] = sum;
  }
  plan.first[static_cast<std::size_t>(count)] = plan.taps.size();
  return plan;
}

// The red, green and blue components of a pixel as three single-precision lanes. Every
// operation works lane by lane with exactly the rounding of the same scalar operation, so
// the vector form gives the same sums as one float per component.
#if defined(__SSE2__) && !defined(QUORLIN_RESAMPLE_SCALAR)
struct Rgb {
  __m128 v = _mm_setzero_ps();
};

inline Rgb Components(ColorValue p) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = _mm_cvtsi32_si128(static_cast<int>(p));
  lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(lanes, zero), zero);
  return {_mm_cvtepi32_ps(lanes)};
}
inline Rgb Times(Rgb p, float w) { return {_mm_mul_ps(p.v, _mm_set1_ps(w))}; }
inline Rgb Plus(Rgb s, Rgb t) { return {_mm_add_ps(s.v, t.v)}; }

// Each component is trunc(sum / total) of which the low 8 bits are kept.
inline ColorValue Compose(Rgb s, float total) {
  const __m128i lanes =
      _mm_and_si128(_mm_cvttps_epi32(_mm_div_ps(s.v, _mm_set1_ps(total))), _mm_set1_epi32(0xFF));
  alignas(16) std::uint32_t c[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(c), lanes);
  return (c[2] << 16) | (c[1] << 8) | c[0];
}
#else
struct Rgb {
  float c[3] = {0.0f, 0.0f, 0.0f};
};

inline Rgb Components(ColorValue p) {
  return {{static_cast<float>(RedOf(p)), static_cast<float>(GreenOf(p)),
           static_cast<float>(BlueOf(p))}};
}
inline Rgb Times(Rgb p, float w) { return {{p.c[0] * w, p.c[1] * w, p.c[2] * w}}; }
inline Rgb Plus(Rgb s, Rgb t) { return {{s.c[0] + t.c[0], s.c[1] + t.c[1], s.c[2] + t.c[2]}}; }

// Each component is trunc(sum / total) of which the low 8 bits are kept.
inline ColorValue Compose(Rgb s, float total) {
  std::uint32_t c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = static_cast<std::uint32_t>(static_cast<std::int32_t>(s.c[k] / total)) & 0xFFu;
  return (c[2] << 16) | (c[1] << 8) | c[0];
}
#endif

// The horizontal value of one source row at output column x: s = s + P x weight in tap order.
inline Rgb HorizontalValue(const ColorValue* row, const AxisPlan& cols, std::size_t x) {
  Rgb s;
  const Tap* tap = cols.taps.data() + cols.first[x];
  const Tap* end = cols.taps.data() + cols.first[x + 1];
  for (; tap != end; ++tap) s = Plus(s, Times(Components(row[tap->index]), tap->weight));
  return s;
}

// The horizontal values of columns x and x + 1 together: two independent running sums
// keep the processor busy while each keeps its own order of additions.
inline void HorizontalPair(const ColorValue* row, const AxisPlan& cols, std::size_t x, Rgb& a,
                           Rgb& b) {
  const Tap* ta = cols.taps.data() + cols.first[x];
  const Tap* endA = cols.taps.data() + cols.first[x + 1];
  const Tap* tb = endA;
  const Tap* endB = cols.taps.data() + cols.first[x + 2];
  Rgb sa, sb;
  for (; ta != endA && tb != endB; ++ta, ++tb) {
    sa = Plus(sa, Times(Components(row[ta->index]), ta->weight));
    sb = Plus(sb, Times(Components(row[tb->index]), tb->weight));
  }
  for (; ta != endA; ++ta) sa = Plus(sa, Times(Components(row[ta->index]), ta->weight));
  for (; tb != endB; ++tb) sb = Plus(sb, Times(Components(row[tb->index]), tb->weight));
  a = sa;
  b = sb;
}

}  // namespace

void ResampleCopy(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui) {
  if (!HasPixels(src) || !HasPixels(dst)) return;
  CopyMasked(src, dst, std::min(src.height, dst.height), std::min(src.width, dst.width),
             SourceBitsMask(sourceBits), dst.height, ui);
}

void ResampleHalfWidth(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui) {
  if (!HasPixels(src) || !HasPixels(dst)) return;
  const ColorValue mask = SourceBitsMask(sourceBits);
  const int cols = std::min(dst.width, src.width / 2);
  const int rows = std::min(src.height, dst.height);
  for (int y = 0; y < rows; ++y) {
    ReportRowProgress(ui, y, dst.height);
    const ColorValue* in = SourceRow(src, y);
    ColorValue* out = DestRow(dst, y);
    for (int x = 0; x < cols; ++x) {
      const ColorValue a = in[2 * x];
      const ColorValue b = in[2 * x + 1];
      const int red = (RedOf(a) + RedOf(b)) / 2;
      const int green = (GreenOf(a) + GreenOf(b)) / 2;
      const int blue = (BlueOf(a) + BlueOf(b)) / 2;
      out[x] = MakeColor(red, green, blue) & mask;
    }
  }
}

namespace {

// What both resamplers start from: nothing to do without pixels or a placed size, a plain
// masked copy when nothing is stretched, else the source size and the output rows and
// columns that lie on the screen.
struct ResampleFrame {
  ColorValue mask;
  int w, h;  // source size
  int rows, cols;
};
std::optional<ResampleFrame> BeginResample(const WorkImage& src, WorkImage& dst, int pw, int ph,
                                           int sourceBits, UserInterface& ui) {
  if (!HasPixels(src) || !HasPixels(dst) || pw <= 0 || ph <= 0) return std::nullopt;
  const ColorValue mask = SourceBitsMask(sourceBits);
  if (IsIdentity(src, dst, pw, ph)) {
    CopyMasked(src, dst, ph, pw, mask, ph, ui);
    return std::nullopt;
  }
  return ResampleFrame{mask, src.width, src.height, std::min(ph, dst.height),
                       std::min(pw, dst.width)};
}

}  // namespace

void ResampleNormal(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                    UserInterface& ui) {
  const std::optional<ResampleFrame> frame = BeginResample(src, dst, pw, ph, sourceBits, ui);
  if (!frame) return;
  const auto [mask, w, h, rows, cols] = *frame;
  for (int y = 0; y < rows; ++y) {
    ReportRowProgress(ui, y, ph);
    const ColorValue* in = SourceRow(src, ClampIndex(ScaledIndex(y, h, ph), h));
    ColorValue* out = DestRow(dst, y);
    for (int x = 0; x < cols; ++x) {
      const int sx = ClampIndex(ScaledIndex(x, w, pw), w);
      out[x] = (in[sx] & 0x00FFFFFFu) & mask;
    }
  }
}

void ResampleAntialias(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                       UserInterface& ui) {
  const std::optional<ResampleFrame> frame = BeginResample(src, dst, pw, ph, sourceBits, ui);
  if (!frame) return;
  const auto [mask, w, h, rows, cols] = *frame;
  const bool growX = w < pw;
  const bool growY = h < ph;
  const AxisPlan colPlan = PlanAxis(w, pw, cols, growX);
  const AxisPlan rowPlan = PlanAxis(h, ph, rows, growY);
  const auto ucols = static_cast<std::size_t>(cols);

  if (growX && growY) {
    // Bilinear: the four weights are formed first, then the pixels are summed in the
    // order top-left, top-right, bottom-left, bottom-right; the total weight is 1.
    for (int y = 0; y < rows; ++y) {
      ReportRowProgress(ui, y, ph);
      const auto uy = static_cast<std::size_t>(y);
      const float fy = rowPlan.fraction[uy];
      const float oneMinusFy = 1.0f - fy;
      const ColorValue* top = SourceRow(src, rowPlan.whole[uy]);
      const ColorValue* bottom = SourceRow(src, ClampIndex(rowPlan.whole[uy] + 1, h));
      ColorValue* out = DestRow(dst, y);
      for (std::size_t x = 0; x < ucols; ++x) {
        const Tap& left = colPlan.taps[colPlan.first[x]];
        const Tap& right = colPlan.taps[colPlan.first[x] + 1];
        const float fx = colPlan.fraction[x];
        const float oneMinusFx = 1.0f - fx;
        const float w00 = oneMinusFx * oneMinusFy;
        const float w01 = fx * oneMinusFy;
        const float w10 = oneMinusFx * fy;
        const float w11 = fx * fy;
        Rgb s = Times(Components(top[left.index]), w00);
        s = Plus(s, Times(Components(top[right.index]), w01));
        s = Plus(s, Times(Components(bottom[left.index]), w10));
        s = Plus(s, Times(Components(bottom[right.index]), w11));
        out[x] = Compose(s, 1.0f) & mask;
      }
    }
    return;
  }

  if (growY) {
    // Enlarging down but not across: the horizontal value of row iy alone; the next row
    // does not take part.
    for (int y = 0; y < rows; ++y) {
      ReportRowProgress(ui, y, ph);
      const ColorValue* row = SourceRow(src, rowPlan.whole[static_cast<std::size_t>(y)]);
      ColorValue* out = DestRow(dst, y);
      for (std::size_t x = 0; x < ucols; ++x)
        out[x] = Compose(HorizontalValue(row, colPlan, x), colPlan.weightSum[x]) & mask;
    }
    return;
  }

  // Shrinking or keeping the height: the horizontal values of rows y0 .. y1 are summed
  // with their ramp weights, row by row into one running sum per output column, which
  // keeps each pixel's additions in row order.
  std::vector<Rgb> sums(ucols);
  for (int y = 0; y < rows; ++y) {
    ReportRowProgress(ui, y, ph);
    const auto uy = static_cast<std::size_t>(y);
    std::fill(sums.begin(), sums.end(), Rgb{});
    float verticalSum = 0.0f;
    for (std::size_t t = rowPlan.first[uy]; t < rowPlan.first[uy + 1]; ++t) {
      const Tap& rowTap = rowPlan.taps[t];
      const float vw = rowTap.weight;
      verticalSum = verticalSum + vw;
      const ColorValue* row = SourceRow(src, rowTap.index);
      std::size_t x = 0;
      for (; x + 1 < ucols; x += 2) {
        Rgb a, b;
        HorizontalPair(row, colPlan, x, a, b);
        sums[x] = Plus(sums[x], Times(a, vw));
        sums[x + 1] = Plus(sums[x + 1], Times(b, vw));
      }
      if (x < ucols) sums[x] = Plus(sums[x], Times(HorizontalValue(row, colPlan, x), vw));
    }
    ColorValue* out = DestRow(dst, y);
    for (std::size_t x = 0; x < ucols; ++x) {
      const float total = colPlan.weightSum[x] * verticalSum;
      out[x] = Compose(sums[x], total) & mask;
    }
  }
}

}  // namespace quorlin
