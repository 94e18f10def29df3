// The SC10-12 algorithm that searches each group's J, K and Y values for the least error.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "engine/dither.h"
#include "engine/error_spread.h"
#include "engine/quantize_yjk.h"

namespace quorlin {
namespace {

constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// E[clamp(v, 0, 31)] with E[i] = 255 x i / 31, for v from -64 to 95: every sum of a Y of
// 0..31 and a chroma part of -32..31 (or -24..24 for blue) lies in that range.
constexpr int kLow = -64;
constexpr std::array<int, 160> kLevels = [] {
  std::array<int, 160> e{};
  for (int i = 0; i < 160; ++i) e[i] = 255 * Clamp(i + kLow, 0, 31) / 31;
  return e;
}();
constexpr int Level(int v) { return kLevels[v - kLow]; }

// The colour the video processor shows for a 5-bit Y and the group's J and K, as the
// preview draws it: Y + J, Y + K and 5Y/4 - J/2 - K/4, each clamped to 0..31.
struct Chroma {
  int j, k, blue;  // blue: -(K/4) - (J/2), divisions truncating toward zero
};
constexpr Chroma MakeChroma(int j, int k) { return {j, k, -(k / 4) - (j / 2)}; }

// Squared distance, green weighted most and blue least, as the eye weighs them.
inline int Distance(int dr, int dg, int db) { return 3 * dr * dr + 4 * dg * dg + 2 * db * db; }

struct Target {
  int r, g, b;  // 0..255
};

// The best Y (0..31, even only in SCREEN10/11) for one target under chroma c, and its
// distance. Y is estimated by least squares on the unclamped levels and tried around that.
inline int BestY(const Target& t, const Chroma& c, int yStep, int& bestDistance) {
  // Targets in 5-bit units times 31: r * 31 / 255 ~ level; least squares over
  // (Y + J - r)^2 + (Y + K - g)^2 + (1.25 Y + blue - b)^2 with the weights above.
  const float r5 = static_cast<float>(t.r) * (31.0f / 255.0f) - static_cast<float>(c.j);
  const float g5 = static_cast<float>(t.g) * (31.0f / 255.0f) - static_cast<float>(c.k);
  const float b5 = static_cast<float>(t.b) * (31.0f / 255.0f) - static_cast<float>(c.blue);
  const float estimate =
      (3.0f * r5 + 4.0f * g5 + 2.0f * 1.25f * b5) / (3.0f + 4.0f + 2.0f * 1.5625f);
  int centre = Clamp(static_cast<int>(estimate + 0.5f), 0, 31);
  if (yStep == 2) centre &= ~1;
  int best = centre;
  bestDistance = 1 << 30;
  for (int y = centre - yStep; y <= centre + yStep; y += yStep) {
    if (y < 0 || y > 31) continue;
    const int d =
        Distance(Level(y + c.j) - t.r, Level(y + c.k) - t.g, Level(5 * y / 4 + c.blue) - t.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = y;
    }
  }
  return best;
}

struct GroupChoice {
  int j, k;
  int y[4];
  int distance;
};

// Tries every J, K of a window around (j, k) and keeps the best; moves the window to the
// best pair while that lies on its edge.
GroupChoice SearchGroup(const Target (&t)[4], int j0, int k0, int yStep) {
  GroupChoice best{};
  best.distance = 1 << 30;
  auto tryPair = [&](int j, int k) {
    const Chroma c = MakeChroma(j, k);
    GroupChoice g{j, k, {}, 0};
    for (int p = 0; p < 4; ++p) {
      int d;
      g.y[p] = BestY(t[p], c, yStep, d);
      g.distance += d;
      if (g.distance >= best.distance) return;
    }
    best = g;
  };
  constexpr int kRadius = 1;
  int cj = Clamp(j0, -32, 31), ck = Clamp(k0, -32, 31);
  for (int round = 0; round < 4; ++round) {
    for (int j = std::max(cj - kRadius, -32); j <= std::min(cj + kRadius, 31); ++j)
      for (int k = std::max(ck - kRadius, -32); k <= std::min(ck + kRadius, 31); ++k) tryPair(j, k);
    if (std::abs(best.j - cj) < kRadius && std::abs(best.k - ck) < kRadius) break;
    cj = best.j;
    ck = best.k;
  }
  return best;
}

// The 5-bit sums (in -64..95) that show as `value`: 0 and 255 are reached by every sum at or
// past the ends, another value by at most one sum. Empty (lo > hi) when none shows it.
struct SumRange {
  int lo, hi;
};
constexpr SumRange SumsShowing(int value) {
  if (value == 0) return {kLow, 0};
  if (value == 255) return {31, kLow + 159};
  for (int i = 1; i < 31; ++i)
    if (255 * i / 31 == value) return {i, i};
  return {1, 0};
}

// Whether the colours of the group are exactly what some J, K and Y values show; then `out`
// holds them. The J and K values are those that the pixel with the fewest allows with some
// Y, tried with every Y of the other pixels: the Y of that pixel from dark to bright for a
// dark pixel and the other way for a bright one, J and K from 0 outwards, as the colours of
// black, white and grey groups lie there. At most kExactTries pairs are looked at. With
// `noZeroByte`, an encoding with a byte 0 does not count (colour 0 is kept for itself).
constexpr int kExactTries = 1 << 14;
bool ExactGroup(const Target (&t)[4], int yStep, bool noZeroByte, GroupChoice& out) {
  auto fits = [&](const Target& target, int y, const Chroma& c) {
    return Level(y + c.j) == target.r && Level(y + c.k) == target.g &&
           Level(5 * y / 4 + c.blue) == target.b;
  };
  SumRange red[4], green[4];
  int lead = 0, leadWidth = 1 << 30;
  for (int p = 0; p < 4; ++p) {
    red[p] = SumsShowing(t[p].r);
    green[p] = SumsShowing(t[p].g);
    if (red[p].lo > red[p].hi || green[p].lo > green[p].hi ||
        SumsShowing(t[p].b).lo > SumsShowing(t[p].b).hi)
      return false;
    const int width = (red[p].hi - red[p].lo) + (green[p].hi - green[p].lo);
    if (width < leadWidth) {
      leadWidth = width;
      lead = p;
    }
  }
  // lo..hi from the value nearest 0 outwards.
  auto outwards = [](int lo, int hi, int i) {
    const int start = Clamp(0, lo, hi);
    const int below = start - lo, above = hi - start;
    if (i <= 2 * std::min(below, above)) return (i & 1) ? start + (i + 1) / 2 : start - i / 2;
    // One side is used up: the rest lie on the other.
    return below < above ? start + (i - below) : start - (i - above);
  };
  const bool bright = t[lead].r + t[lead].g + t[lead].b > 3 * 128;
  int tries = 0;
  for (int n = 0; n < 32; n += yStep) {
    const int y0 = bright ? 31 - n - (yStep - 1) : n;
    const int jLo = std::max(red[lead].lo - y0, -32), jHi = std::min(red[lead].hi - y0, 31);
    const int kLo = std::max(green[lead].lo - y0, -32), kHi = std::min(green[lead].hi - y0, 31);
    for (int jn = 0; jn <= jHi - jLo; ++jn) {
      const int j = outwards(jLo, jHi, jn);
      for (int kn = 0; kn <= kHi - kLo; ++kn) {
        const int k = outwards(kLo, kHi, kn);
        if (++tries > kExactTries) return false;
        const Chroma c = MakeChroma(j, k);
        if (!fits(t[lead], y0, c)) continue;
        GroupChoice g{j, k, {}, 0};
        bool all = true;
        for (int p = 0; p < 4 && all; ++p) {
          g.y[p] = -1;
          for (int y = 0; y <= 31 && g.y[p] < 0; y += yStep)
            if (fits(t[p], y, c)) g.y[p] = y;
          all = g.y[p] >= 0;
        }
        if (all && noZeroByte) {
          const unsigned j6 = static_cast<unsigned>(j) & 0x3F, k6 = static_cast<unsigned>(k) & 0x3F;
          const unsigned chroma[4] = {k6 & 7, k6 >> 3, j6 & 7, j6 >> 3};
          for (int p = 0; p < 4; ++p) all = all && (g.y[p] != 0 || chroma[p] != 0);
        }
        if (all) {
          out = g;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool QuantizeYjkSearch(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                       const ScreenModeFacts& mode, UserInterface& ui) {
  const int width = fitted.width, lines = fitted.height;
  if (width <= 0 || width % 4 != 0 || lines < 0) return false;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(lines);
  if (fitted.pixels.size() != pixelCount || pixelCount > VramImage::kSize) return false;

  const bool screen12 = IsScreen12Mode(mode);
  const int yStep = screen12 ? 1 : 2;
  const DitherTable* dither = OrderedDitherTable(DitherPatternOf(setting));
  const int factor = ErrorFactor(setting);
  const int ignore = setting.errorIgnore;
  const std::uint8_t zeroSubstitute = ColorZeroUsed(setting) ? (screen12 ? 8 : 16) : 0;

  std::optional<FloydSteinbergRows> errorRows;
  try {
    errorRows.emplace(width);
  } catch (const std::bad_alloc&) {
    return false;
  }

  for (int y = 0; y < lines; ++y) {
    ReportRowProgress(ui, y, lines);
    const std::size_t rowStart = static_cast<std::size_t>(y) * width;
    const ColorValue* row = fitted.pixels.data() + rowStart;
    const FloydSteinbergRows::Rows rows = errorRows->Begin(y);
    int* const cur = rows.current;
    int* const next = rows.below;
    std::uint8_t* out = vram.bytes.data() + rowStart;
    for (int x = 0; x < width; x += 4) {
      Target t[4];
      int want[4][3];
      int rSum = 0, gSum = 0, y0Sum = 0;
      for (int p = 0; p < 4; ++p) {
        const ColorValue pixel = row[x + p];
        const int offset = dither ? (*dither)[y & 7][(x + p) & 7] / 2 - 4 : 0;
        want[p][0] = RedOf(pixel) + offset + cur[(x + p) * 3];
        want[p][1] = GreenOf(pixel) + offset + cur[(x + p) * 3 + 1];
        want[p][2] = BlueOf(pixel) + offset + cur[(x + p) * 3 + 2];
        t[p] = {Clamp(want[p][0], 0, 255), Clamp(want[p][1], 0, 255), Clamp(want[p][2], 0, 255)};
        const int y0 = Clamp(t[p].g / 8 + t[p].r / 4 + t[p].b / 2, 0, 255);
        rSum += t[p].r;
        gSum += t[p].g;
        y0Sum += y0;
      }
      // A group the screen can show exactly is shown so, with no dither on it and the error
      // brought to it dropped: converting a picture this algorithm made gives the same picture.
      Target plain[4];
      for (int p = 0; p < 4; ++p) {
        const ColorValue pixel = row[x + p];
        plain[p] = {RedOf(pixel), GreenOf(pixel), BlueOf(pixel)};
      }
      GroupChoice g{};
      if (ExactGroup(plain, yStep, zeroSubstitute != 0, g)) {
        for (int p = 0; p < 4; ++p) {
          want[p][0] = plain[p].r;
          want[p][1] = plain[p].g;
          want[p][2] = plain[p].b;
        }
      } else {
        // The search starts from the design's own chroma of the group.
        const int j0 = ((rSum - y0Sum) / 4) * 31 / 255;
        const int k0 = ((gSum - y0Sum) / 4) * 31 / 255;
        g = SearchGroup(t, j0, k0, yStep);
      }
      const Chroma c = MakeChroma(g.j, g.k);
      const unsigned j6 = static_cast<unsigned>(g.j) & 0x3F;
      const unsigned k6 = static_cast<unsigned>(g.k) & 0x3F;
      const unsigned chroma[4] = {k6 & 7, k6 >> 3, j6 & 7, j6 >> 3};
      for (int p = 0; p < 4; ++p) {
        const auto byte = static_cast<std::uint8_t>((g.y[p] << 3) | chroma[p]);
        out[x + p] = byte != 0 ? byte : zeroSubstitute;
        if (factor == 0) continue;
        const int shown[3] = {Level(g.y[p] + c.j), Level(g.y[p] + c.k),
                              Level(5 * g.y[p] / 4 + c.blue)};
        for (int ch = 0; ch < 3; ++ch) {
          // The whole error at errorMultiply 0.5, spread as Floyd and Steinberg spread it;
          // the right neighbour's share goes below where that neighbour is in this group.
          const int e = FloydSteinbergError(want[p][ch] - shown[ch], factor, ignore, 255);
          const int xp = x + p;
          const int right = SpreadFloydSteinberg(e, next, xp, ch);
          if (p == 3 && xp + 1 < width)
            cur[(xp + 1) * 3 + ch] += right;
          else
            next[xp * 3 + ch] += right;
        }
      }
    }
  }
  return true;
}

}  // namespace quorlin
