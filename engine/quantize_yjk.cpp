#include "engine/quantize_yjk.h"
#include "base/setting_values.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "engine/dither.h"
#include "engine/error_spread.h"

namespace quorlin {
namespace {

// A 5-bit luminance as a byte: 255 x i / 31.
constexpr std::array<int, 32> kFiveBitLevels = [] {
  std::array<int, 32> e{};
  for (int i = 0; i < 32; ++i) e[i] = 255 * i / 31;
  return e;
}();

constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr int Clamp255(int v) { return Clamp(v, 0, 255); }

// The luminance pass's loss scaled by errorFactor / 1024: a 32-bit product, truncated
// toward zero, not limited (the additions saturate instead).
int ScaleLoss(int loss, int errorFactor) {
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(loss) *
                                                 static_cast<std::uint32_t>(errorFactor));
  return product / 1024;
}

std::int16_t SaturatingAdd16(std::int16_t v, int e) {
  const long long sum = static_cast<long long>(v) + e;
  return static_cast<std::int16_t>(sum < -32768 ? -32768 : (sum > 32767 ? 32767 : sum));
}

// The Y whose colour (Y + J, Y + K, 5Y/4 - J/2 - K/4, each clamped) is nearest to the
// clamped pixel. Candidates are tried from 0 upwards and the search ends at the first Y
// that does not come strictly nearer, so a tie keeps the smaller Y. The two shortcuts below
// give the same Y as trying every candidate in turn; they only skip steps whose outcome is
// known.
int SearchLuminance(int r, int g, int b, int j, int k) {
  const int tr = Clamp255(r), tg = Clamp255(g), tb = Clamp255(b);
  const int c = -(j / 2) - k / 4;  // blue of candidate n is 5n/4 + c before clamping
  const auto distance = [&](int n) {
    const int dr = Clamp255(n + j) - tr;
    const int dg = Clamp255(n + k) - tg;
    const int db = Clamp255(5 * n / 4 + c) - tb;
    return dr * dr + dg * dg + db * db;
  };

  // While none of the three candidate components has passed its target, each squared
  // difference shrinks or stays, and one of them strictly shrinks at every step when J, K
  // or c is at least 0 (that component rises from the first step on). Every step up to the
  // first such passing comes nearer.
  const int blueRoom = tb - c;  // 5n/4 may rise to this
  const int blueLast = blueRoom < 0 ? -1 : (4 * blueRoom + 3) / 5;
  const int skipTo = std::min({tr - j, tg - k, blueLast, 254});
  int n = (skipTo >= 1 && (j >= 0 || k >= 0 || c >= 0)) ? skipTo : 0;

  // Where no candidate component is clamped, the step from m - 1 to m changes the distance
  // by 2(m + J - tr) - 1 + 2(m + K - tg) - 1 + s(2(5m/4 + c - tb) - s), where s, the rise
  // of 5m/4, is 2 when m is a multiple of 4 and 1 otherwise. Over the steps m = 4q + phase
  // of one phase this grows by 26 per q (36 for phase 0), so the first step of each phase
  // that does not come nearer takes one division; the earliest of the four ends the search.
  if (n < 254 && n + j >= 0 && n + k >= 0 && 5 * n / 4 + c >= 0) {
    const int blueTop = 255 - c;
    const int lastUnclamped =
        std::min({255 - j, 255 - k, blueTop < 0 ? -1 : (4 * blueTop + 3) / 5, 254});
    const int firstStep = n + 1;
    if (lastUnclamped >= firstStep) {
      const int base = 2 * (j - tr) + 2 * (k - tg) - 2;
      int stop = std::numeric_limits<int>::max();
      for (int phase = 0; phase < 4; ++phase) {
        const int s = phase == 0 ? 2 : 1;
        const int changeAtQ0 = base + 4 * phase + s * (2 * (phase + c - tb) - s);
        const int shortfall = std::max(-changeAtQ0, 0);
        const int qNotNearer = phase == 0 ? (shortfall + 35) / 36 : (shortfall + 25) / 26;
        const int q = std::max((firstStep - phase + 3) / 4, qNotNearer);
        stop = std::min(stop, 4 * q + phase);
      }
      if (stop <= lastUnclamped) return stop - 1;
      n = lastUnclamped;  // every step up to here came nearer
    }
  }

  int best = distance(n);
  while (n < 254) {
    const int d = distance(n + 1);
    if (d >= best) break;
    best = d;
    ++n;
  }
  return n;
}

struct ErrorSlot {
  std::int32_t c[3];  // red, green, blue
};

struct YjkParams {
  int width;
  int lines;
  YjkAlgorithm algorithm;
  const DitherTable* dither;  // nullptr when no dither
  bool recalc;
  int errorFactor;
  int errorIgnore;
  std::uint8_t yMask;
  std::uint8_t zeroSubstitute;
};

// One group of four pixels at (x, y): chooses J, K and the four Y values, passes on the
// colour error and writes the four bytes (Y bits only without error diffusion; with it,
// the Y values go to the luminance row instead).
void QuantizeGroup(const YjkParams& p, const ColorValue* px, int x, int y, ErrorSlot* cur,
                   ErrorSlot* next, std::uint8_t* out, std::int16_t* lum) {
  int v[4][3];  // the pixels plus their carried error, red, green, blue
  int y0Sum = 0, rSum = 0, gSum = 0;
  for (int k = 0; k < 4; ++k) {
    const ColorValue pixel = px[k];
    v[k][0] = RedOf(pixel) + cur[x + k].c[0];
    v[k][1] = GreenOf(pixel) + cur[x + k].c[1];
    v[k][2] = BlueOf(pixel) + cur[x + k].c[2];
    y0Sum += Clamp255(v[k][1] / 8 + v[k][0] / 4 + v[k][2] / 2);
    rSum += v[k][0];
    gSum += v[k][1];
  }
  const int j = Clamp((rSum - y0Sum) / 4, -256, 255);
  const int kk = Clamp((gSum - y0Sum) / 4, -256, 255);

  int yk[4];
  for (int k = 0; k < 4; ++k) {
    int lumValue = YjkLuminance(p.algorithm, v[k][0], v[k][1], v[k][2], j, kk);
    // The dither only raises Y, by 0 to 7.
    if (p.dither) lumValue += (*p.dither)[y & 7][(x + k) & 7] / 2;
    yk[k] = Clamp255(lumValue);
  }

  if (p.errorFactor != 0) {
    for (int k = 0; k < 4; ++k) {
      const int rebuilt[3] = {
          kFiveBitLevels[Clamp255(yk[k] + j) / 8],
          kFiveBitLevels[Clamp255(yk[k] + kk) / 8],
          kFiveBitLevels[Clamp255(5 * yk[k] / 4 - kk / 4 - j / 2) / 8],
      };
      for (int ch = 0; ch < 3; ++ch) {
        // 0 when its size is below errorIgnore: then the pixel below gets nothing.
        const int e = ScaleError(v[k][ch] - rebuilt[ch], p.errorFactor, p.errorIgnore);
        // The addition to the right lands on a slot this group has already read, except
        // from the fourth pixel, whose right neighbour starts the next group.
        cur[x + k + 1].c[ch] += e;
        next[x + k].c[ch] = e;
      }
    }
  }

  int jStore = j, kStore = kk;
  if (p.recalc) {
    int ySum = 0;
    for (int k = 0; k < 4; ++k) ySum += yk[k];
    jStore = (rSum - ySum + 2) / 4;
    kStore = (gSum - ySum + 2) / 4;
  }
  const unsigned j6 = static_cast<unsigned>(Clamp(jStore * 31 / 255, -32, 31)) & 0x3F;
  const unsigned k6 = static_cast<unsigned>(Clamp(kStore * 31 / 255, -32, 31)) & 0x3F;
  const std::uint8_t chroma[4] = {
      static_cast<std::uint8_t>(k6 & 7), static_cast<std::uint8_t>(k6 >> 3),
      static_cast<std::uint8_t>(j6 & 7), static_cast<std::uint8_t>(j6 >> 3)};

  for (int k = 0; k < 4; ++k) {
    if (p.errorFactor != 0) {
      out[x + k] = chroma[k];
      lum[x + k] = static_cast<std::int16_t>(yk[k]);
    } else {
      const auto byte = static_cast<std::uint8_t>((yk[k] & p.yMask) | chroma[k]);
      out[x + k] = byte != 0 ? byte : p.zeroSubstitute;
    }
  }
}

// With error diffusion the Y bits are decided after the main pass, row by row, passing the
// rounding loss of Y to the right and downwards.
void LuminancePass(const YjkParams& p, std::vector<std::int16_t>& lum, VramImage& vram,
                   UserInterface& ui) {
  const int w = p.width;
  for (int y = 0; y < p.lines; ++y) {
    ReportRowProgress(ui, y, p.lines);
    const std::size_t rowStart = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const std::size_t i = rowStart + x;
      const int v = lum[i];
      const int y8 = 255 * (v >> 3) / 31;  // arithmetic shift
      const int q = Clamp255(y8) & p.yMask;
      const int e = ScaleLoss(y8 - kFiveBitLevels[q / 8], p.errorFactor);
      // Signed comparison: a negative loss is never passed on here.
      if (e >= p.errorIgnore) {
        if (x + 1 < w) lum[i + 1] = SaturatingAdd16(lum[i + 1], e);
        lum[i + w] = SaturatingAdd16(lum[i + w], e);  // the spare row takes the last row's
      }
      const auto byte = static_cast<std::uint8_t>(vram.bytes[i] | q);
      vram.bytes[i] = byte != 0 ? byte : p.zeroSubstitute;
    }
  }
}

}  // namespace

int YjkLuminance(YjkAlgorithm algorithm, int r, int g, int b, int j, int k) {
  // A setting file may hold any number here; the unknown ones work as "no use".
  switch (algorithm) {
    case YjkAlgorithm::kErrorFixBrightness: return SearchLuminance(r, g, b, j, k);
    case YjkAlgorithm::kPowerfulBook: return (8 * r + 16 * g + 4 * b - 6 * j - 15 * k) / 29;
    case YjkAlgorithm::kNtscFix: return (27 * r + 28 * g + 50 * b) / 115;
    case YjkAlgorithm::kErrorFixTone: return 61 * SearchLuminance(r, g, b, j, k) / 64;
    default: return ((g / 2 + r) / 2 + b) / 2;
  }
}

bool QuantizeYjk(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                 const ScreenModeFacts& mode, UserInterface& ui) {
  const int width = fitted.width, lines = fitted.height;
  if (width <= 0 || width % 4 != 0 || lines < 0) return false;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(lines);
  if (fitted.pixels.size() != pixelCount || pixelCount > VramImage::kSize) return false;
  if (YjkAlgorithmOf(setting) == YjkAlgorithm::kLeastErrorSearch)
    return QuantizeYjkSearch(fitted, vram, setting, mode, ui);

  const bool screen12 = IsScreen12Mode(mode);
  YjkParams p{};
  p.width = width;
  p.lines = lines;
  p.algorithm = YjkAlgorithmOf(setting);
  p.dither = OrderedDitherTable(DitherPatternOf(setting));
  p.recalc = setting.recalcJK != 0;
  p.errorFactor = ErrorFactor(setting);
  p.errorIgnore = setting.errorIgnore;
  p.yMask = screen12 ? 0xF8 : 0xF0;
  // The byte with the smallest non-zero Y and no chroma, so that colour 0 stays unused.
  p.zeroSubstitute = ColorZeroUsed(setting) ? (screen12 ? 8 : 16) : 0;

  std::vector<ErrorSlot> errorLines[2];
  std::vector<std::int16_t> lum;
  try {
    errorLines[0].assign(static_cast<std::size_t>(width) + 5, ErrorSlot{});
    errorLines[1].assign(static_cast<std::size_t>(width) + 5, ErrorSlot{});
    if (p.errorFactor != 0) lum.assign(pixelCount + static_cast<std::size_t>(width), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }

  for (int y = 0; y < lines; ++y) {
    ReportRowProgress(ui, y, lines);
    const std::size_t rowStart = static_cast<std::size_t>(y) * width;
    const ColorValue* row = fitted.pixels.data() + rowStart;
    ErrorSlot* cur = errorLines[y & 1].data();
    ErrorSlot* next = errorLines[(y + 1) & 1].data();
    std::uint8_t* out = vram.bytes.data() + rowStart;
    std::int16_t* lumRow = p.errorFactor != 0 ? lum.data() + rowStart : nullptr;
    for (int x = 0; x < width; x += 4) QuantizeGroup(p, row + x, x, y, cur, next, out, lumRow);
  }
  if (p.errorFactor != 0) LuminancePass(p, lum, vram, ui);
  return true;
}

}  // namespace quorlin
