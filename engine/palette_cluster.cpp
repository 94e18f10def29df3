/*
 * Chooses the automatic entries of a palette of k colours, keeping the first c entries as given,
 * and puts every chosen colour on the grid of eight levels per component. Pixels are counted on a
 * 5-bit grid. The bin means become CIELAB points weighted by pixel count, and a weighted k-means
 * run from seeded centres finds the clusters. The heaviest cluster takes its nearest free grid
 * colour first. The colours are then moved one level at a time; each trial is drawn by
 * Floyd-Steinberg onto a box-filtered copy of the picture and kept only when the quality score
 * drops. When colorZeroForced is set, pixels of colorZeroColor are left out throughout.
 */
#include "engine/palette_cluster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/error_spread.h"
#include "engine/quality_score.h"

namespace quorlin {
namespace {

struct Lab {
  float l, a, b;
};

// Squared Euclidean distance in Lab. It is only compared, so the square root is never taken.
float DistanceSquared(const Lab& p, const Lab& q) {
  const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

// sRGB (D65) to CIELAB, computed directly: the clustering only needs distances that follow
// what the eye sees, not a colour-managed value.
class LabTable {
 public:
  // Precomputes the sRGB-to-linear curve for each byte value, so Of(ColorValue) needs three
  // lookups instead of three pow calls.
  LabTable() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      linear_[static_cast<std::size_t>(v)] =
          c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
  }
  // Serves the non-integer bin means, which the byte table cannot index; it uses the same curve as
  // the constructor.
  Lab Of(double r, double g, double b) const { return FromLinear(Linear(r), Linear(g), Linear(b)); }
  Lab Of(ColorValue c) const {
    return FromLinear(linear_[static_cast<std::size_t>(RedOf(c))],
                      linear_[static_cast<std::size_t>(GreenOf(c))],
                      linear_[static_cast<std::size_t>(BlueOf(c))]);
  }

 private:
  static double Linear(double v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  // CIELAB's f: the cube root above (6/29)^3 = 216/24389, and the standard linear segment below
  // it, which meets the cube root at that point.
  static double F(double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  }
  // Linear sRGB to XYZ, with X and Z divided by the D65 white (0.95047, 1.08883), so that white
  // comes out at about L 100, a 0, b 0.
  static Lab FromLinear(double r, double g, double b) {
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = F(x), fy = F(y), fz = F(z);
    return Lab{static_cast<float>(116.0 * fy - 16.0), static_cast<float>(500.0 * (fx - fy)),
               static_cast<float>(200.0 * (fy - fz))};
  }
  std::array<double, 256> linear_{};
};

ColorValue GridColor(int index) {
  return MakeColor(LevelToByte(index >> 6), LevelToByte(index >> 3), LevelToByte(index));
}
// Red level in the top three of nine bits, then green, then blue, for 512 cells. For example,
// levels 7, 0 and 2 give 7*64 + 0 + 2 = 450.
int GridIndex(ColorValue c) {
  return ByteToLevel(RedOf(c)) * 64 + ByteToLevel(GreenOf(c)) * 8 + ByteToLevel(BlueOf(c));
}

// A colour of the picture on the 5-bit grid: its mean colour in Lab and its pixel count.
struct Point {
  Lab lab;
  // The pixel count of the bin, later multiplied by kTailBoost for tail points.
  double weight;
};

// The refinement's picture: about this many pixels (86 x 71 for a 256 x 212 screen).
constexpr double kReducedArea = 6000.0;
// How much the brightest and the most saturated 2% count in the refinement besides the mean.
constexpr double kTailShare = 0.1;
// How much more the pixels of the brightest and of the most saturated 2% weigh in the clustering.
constexpr double kTailBoost = 3.0;

// The picture box-filtered to about kReducedArea pixels; `fixed` marks the pixels that are
// colour 0's key colour, which the refinement draws as they are.
struct Reduced {
  WorkImage picture;
  std::vector<std::uint8_t> fixed;
};

// The step is the rounded square root of area / kReducedArea. For 256 x 212 that is sqrt(9.05) ≈
// 3.0, so step 3 and a result of ceil(256/3) x ceil(212/3). Keyed pixels are left out of each
// block's mean.
Reduced Reduce(const WorkImage& image, bool colorZeroForced, ColorValue colorZeroColor) {
  const long long area = static_cast<long long>(image.width) * image.height;
  const int step = std::max(
      1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(area) / kReducedArea))));
  const int w = (image.width + step - 1) / step, h = (image.height + step - 1) / step;
  Reduced out{WorkImage(w, h), std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0, n = 0, keyed = 0;
      for (int yy = y * step; yy < std::min((y + 1) * step, image.height); ++yy) {
        for (int xx = x * step; xx < std::min((x + 1) * step, image.width); ++xx) {
          const ColorValue p = image.at(xx, yy);
          if (colorZeroForced && p == colorZeroColor) {
            ++keyed;
            continue;
          }
          r += RedOf(p);
          g += GreenOf(p);
          b += BlueOf(p);
          ++n;
        }
      }
      const std::size_t at = static_cast<std::size_t>(y) * w + x;
      // Every block holds at least one pixel, so n is 0 only when all of its pixels were keyed.
      // Such a cell takes the key colour with its top byte cleared and is marked fixed.
      if (n == 0) {
        out.picture.pixels[at] = colorZeroColor & 0x00FFFFFFu;
        out.fixed[at] = keyed > 0 ? 1 : 0;
      } else {
        // Adding n / 2 rounds to nearest: a sum of 10 over n = 4 gives 3, not 2.
        out.picture.pixels[at] = MakeColor((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
      }
    }
  }
  return out;
}

// The reduced picture drawn with `colors` by a full Floyd-Steinberg spread, the nearest
// colour by squared distance over the 8-bit components.
void Draw(const Reduced& in, const std::vector<ColorValue>& colors, WorkImage& out) {
  const int w = in.picture.width, h = in.picture.height;
  // The errors are kept whole, sixteen times their size, and divided as they are taken.
  FloydSteinbergRows errors(w);
  for (int y = 0; y < h; ++y) {
    const FloydSteinbergRows::Rows rows = errors.Begin(y);
    for (int x = 0; x < w; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * w + x;
      const ColorValue p = in.picture.pixels[at];
      // Fixed pixels keep the key colour and neither take nor pass on error, so any error waiting
      // at them is dropped.
      if (in.fixed[at]) {
        out.pixels[at] = p;
        continue;
      }
      const int* e = &rows.current[static_cast<std::size_t>(x) * 3];
      // Waiting errors are sixteenths, and the division truncates toward zero. The sum is clamped
      // to 0..255 before matching, so the error passed on is measured from the clamped value and
      // is at most 255 per component.
      const int r = std::clamp(RedOf(p) + e[0] / 16, 0, 255);
      const int g = std::clamp(GreenOf(p) + e[1] / 16, 0, 255);
      const int b = std::clamp(BlueOf(p) + e[2] / 16, 0, 255);
      // 2^30 exceeds the largest possible distance, 3 x 255^2 = 195075, so the first colour always
      // replaces it. Ties keep the earlier colour.
      int best = 0, bestDistance = 1 << 30;
      for (std::size_t i = 0; i < colors.size(); ++i) {
        const int dr = r - RedOf(colors[i]), dg = g - GreenOf(colors[i]),
                  db = b - BlueOf(colors[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
          bestDistance = d;
          best = static_cast<int>(i);
        }
      }
      const ColorValue c = colors[static_cast<std::size_t>(best)];
      out.pixels[at] = c;
      const int err[3] = {r - RedOf(c), g - GreenOf(c), b - BlueOf(c)};
      for (int k = 0; k < 3; ++k) {
        // Weights 7, 3, 5 and 1 are stored unscaled, as sixteenths. The x - 1 write at column 0
        // and the x + 1 write at the last column land in the padding cells of FloydSteinbergRows.
        rows.current[(x + 1) * 3 + k] += err[k] * 7;
        rows.below[(x - 1) * 3 + k] += err[k] * 3;
        rows.below[x * 3 + k] += err[k] * 5;
        rows.below[(x + 1) * 3 + k] += err[k];
      }
    }
  }
}

}  // namespace

bool ClusterPaletteColors(const WorkImage& image, PaletteList& list, int k, int c,
                          bool colorZeroForced, ColorValue colorZeroColor) {
  // At least one automatic entry is wanted, and the c custom entries come first in list.colors.
  if (k < 2 || k > 16 || c < 0 || c >= k) return false;
  try {
    // Built on the first call; its 256 linear values are only read afterwards.
    static const LabTable kLab;  // constant once made
    // The colours on the 5-bit grid: count and component sums.
    constexpr int kFine = 32 * 32 * 32;
    std::vector<std::uint32_t> count(kFine, 0);
    std::vector<std::array<std::uint64_t, 3>> sum(kFine, {0, 0, 0});
    std::array<std::uint32_t, 512> gridCount{};
    for (const ColorValue p : image.pixels) {
      if (colorZeroForced && p == colorZeroColor) continue;
      // Fine bin with five bits per component, red highest. For example, (255, 0, 8) gives 31 <<
      // 10 | 0 | 1 = 31745.
      const std::size_t bin = static_cast<std::size_t>((RedOf(p) >> 3) << 10 |
                                                       (GreenOf(p) >> 3) << 5 | (BlueOf(p) >> 3));
      ++count[bin];
      sum[bin][0] += static_cast<std::uint64_t>(RedOf(p));
      sum[bin][1] += static_cast<std::uint64_t>(GreenOf(p));
      sum[bin][2] += static_cast<std::uint64_t>(BlueOf(p));
      ++gridCount[static_cast<std::size_t>(GridIndex(p))];
    }
    std::array<bool, 512> taken{};
    // Marks the grid cells of the custom colours so the automatic ones avoid them; the snapping
    // below also marks each cell it uses.
    for (int i = 0; i < c; ++i)
      taken[static_cast<std::size_t>(GridIndex(list.colors[static_cast<std::size_t>(i)]))] = true;
    const int wanted = k - c;

    // Few colours: each grid colour the custom ones do not give becomes an entry.
    std::vector<int> present;
    for (int g = 0; g < 512; ++g)
      if (gridCount[static_cast<std::size_t>(g)] != 0 && !taken[static_cast<std::size_t>(g)])
        present.push_back(g);
    // When there are enough slots, clustering is skipped. The present colours go in by descending
    // pixel count, with ties kept in grid order by the stable sort, and slots past them stay 0.
    if (static_cast<int>(present.size()) <= wanted) {
      std::fill(list.colors.begin() + c, list.colors.begin() + k, ColorValue{0});
      std::stable_sort(present.begin(), present.end(), [&](int a, int b) {
        return gridCount[static_cast<std::size_t>(a)] > gridCount[static_cast<std::size_t>(b)];
      });
      for (std::size_t i = 0; i < present.size(); ++i)
        list.colors[static_cast<std::size_t>(c) + i] = GridColor(present[i]);
      return true;
    }

    std::vector<Point> points;
    for (int bin = 0; bin < kFine; ++bin) {
      const std::uint32_t n = count[static_cast<std::size_t>(bin)];
      if (n == 0) continue;
      const auto& s = sum[static_cast<std::size_t>(bin)];
      // Each bin becomes a point at its mean colour, not at the bin's centre.
      points.push_back({kLab.Of(static_cast<double>(s[0]) / n, static_cast<double>(s[1]) / n,
                                static_cast<double>(s[2]) / n),
                        static_cast<double>(n)});
    }

    // The brightest and the most saturated 2% of the pixels pull harder: a small highlight
    // or a small vivid spot is what the eye looks for first.
    auto boostTail = [&](auto key) {
      // Points are taken in descending key order, ties in bin order. Each is boosted while the
      // weight seen so far is below 2% of the total, so the point that crosses the line is boosted
      // too. The second call's total includes the first call's boosts.
      std::vector<std::size_t> order(points.size());
      for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key(points[a].lab) > key(points[b].lab);
      });
      double total = 0;
      for (const Point& p : points) total += p.weight;
      double seen = 0;
      for (const std::size_t p : order) {
        if (seen >= total * 0.02) break;
        seen += points[p].weight;
        points[p].weight *= kTailBoost;
      }
    };
    boostTail([](const Lab& p) { return p.l; });
    boostTail([](const Lab& p) { return p.a * p.a + p.b * p.b; });

    // Centres: the custom colours first (fixed), then the automatic ones.
    std::vector<Lab> centres;
    for (int i = 0; i < c; ++i)
      centres.push_back(kLab.Of(list.colors[static_cast<std::size_t>(i)]));
    // Squared distance from each point to its nearest centre so far; 3e38 stands for none yet.
    std::vector<float> nearest(points.size(), 3.0e38f);
    for (const Lab& centre : centres)
      for (std::size_t p = 0; p < points.size(); ++p)
        nearest[p] = std::min(nearest[p], DistanceSquared(points[p].lab, centre));
    // Seeding: each new centre is the point with the largest weight times squared distance to its
    // nearest centre, so heavy colours far from existing centres win. With no custom colours, the
    // first pick is simply the heaviest point.
    for (int i = 0; i < wanted; ++i) {
      std::size_t pick = 0;
      double best = -1;
      for (std::size_t p = 0; p < points.size(); ++p) {
        const double value = centres.empty() ? points[p].weight : points[p].weight * nearest[p];
        if (value > best) {
          best = value;
          pick = p;
        }
      }
      centres.push_back(points[pick].lab);
      for (std::size_t p = 0; p < points.size(); ++p)
        nearest[p] = std::min(nearest[p], DistanceSquared(points[p].lab, centres.back()));
    }

    std::vector<int> owner(points.size(), -1);
    std::vector<double> weight(centres.size(), 0.0);
    // Weighted k-means for at most 24 rounds. Owner starts at -1, so round one always counts as
    // moved.
    for (int round = 0; round < 24; ++round) {
      bool moved = false;
      std::vector<std::array<double, 3>> total(centres.size(), {0, 0, 0});
      std::fill(weight.begin(), weight.end(), 0.0);
      for (std::size_t p = 0; p < points.size(); ++p) {
        int best = 0;
        float bestDistance = 3.0e38f;
        for (std::size_t j = 0; j < centres.size(); ++j) {
          const float d = DistanceSquared(points[p].lab, centres[j]);
          if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(j);
          }
        }
        if (owner[p] != best) moved = true;
        owner[p] = best;
        const auto j = static_cast<std::size_t>(best);
        weight[j] += points[p].weight;
        total[j][0] += points[p].weight * points[p].lab.l;
        total[j][1] += points[p].weight * points[p].lab.a;
        total[j][2] += points[p].weight * points[p].lab.b;
      }
      // Only automatic centres move; custom centres stay put but still draw points. A centre that
      // won no points keeps its place.
      for (std::size_t j = static_cast<std::size_t>(c); j < centres.size(); ++j) {
        if (weight[j] <= 0) continue;
        centres[j] = Lab{static_cast<float>(total[j][0] / weight[j]),
                         static_cast<float>(total[j][1] / weight[j]),
                         static_cast<float>(total[j][2] / weight[j])};
      }
      if (!moved) break;
    }

    // Onto the grid, the heaviest cluster choosing first.
    static const auto kGridLab = [] {
      std::array<Lab, 512> grid{};
      const LabTable table;
      for (int g = 0; g < 512; ++g) grid[static_cast<std::size_t>(g)] = table.Of(GridColor(g));
      return grid;
    }();
    // Automatic clusters are ordered by final weight, heaviest first. Slot c + i gets the i-th, so
    // these slots end up ordered by cluster weight.
    std::vector<int> order;
    for (int j = c; j < k; ++j) order.push_back(j);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
    });
    std::vector<ColorValue> colors(list.colors.begin(), list.colors.begin() + k);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Lab& centre = centres[static_cast<std::size_t>(order[i])];
      int best = -1;
      float bestDistance = 3.0e38f;
      // At most c + i < k ≤ 16 cells are taken here, so a free cell always exists and best is
      // never -1.
      for (int g = 0; g < 512; ++g) {
        if (taken[static_cast<std::size_t>(g)]) continue;
        const float d = DistanceSquared(centre, kGridLab[static_cast<std::size_t>(g)]);
        if (d < bestDistance) {
          bestDistance = d;
          best = g;
        }
      }
      // Marking the cell keeps every palette colour on its own grid cell.
      taken[static_cast<std::size_t>(best)] = true;
      colors[static_cast<std::size_t>(c) + i] = GridColor(best);
    }

    // Refinement by the quality measure on the reduced picture.
    const Reduced reduced = Reduce(image, colorZeroForced, colorZeroColor);
    const QualityScorer scorer(reduced.picture);
    WorkImage drawn(reduced.picture.width, reduced.picture.height);
    auto score = [&](const std::vector<ColorValue>& trial) {
      Draw(reduced, trial, drawn);
      // The mean, with a share of how the brightest and the most saturated pixels fare, so
      // that a small highlight keeps a colour of its own.
      const ScoreDetail d = scorer.Detail(drawn, true);
      return d.mean + kTailShare * (d.brightest + d.mostSaturated);
    };
    // Hill climbing for at most three rounds. Each entry still marked is moved one level up or
    // down per component, and the first move that lowers the score by more than 1e-9 is kept. Only
    // entries that improved are tried again in the next round.
    double best = score(colors);
    std::vector<bool> moved(colors.size(), true);  // the entries worth another look
    for (int round = 0; round < 3; ++round) {
      bool improved = false;
      std::vector<bool> movedNow(colors.size(), false);
      for (int e = c; e < k; ++e) {
        if (!moved[static_cast<std::size_t>(e)]) continue;
        for (int component = 0; component < 3; ++component) {
          for (const int step : {1, -1}) {
            const ColorValue now = colors[static_cast<std::size_t>(e)];
            int levels[3] = {ByteToLevel(RedOf(now)), ByteToLevel(GreenOf(now)),
                             ByteToLevel(BlueOf(now))};
            levels[component] += step;
            // Levels run from 0 to 7; a move off the grid is skipped.
            if (levels[component] < 0 || levels[component] > 7) continue;
            const ColorValue moved =
                MakeColor(LevelToByte(levels[0]), LevelToByte(levels[1]), LevelToByte(levels[2]));
            // A move onto any colour already in the palette, custom or automatic, is skipped, so
            // entries stay distinct.
            if (std::find(colors.begin(), colors.end(), moved) != colors.end()) continue;
            colors[static_cast<std::size_t>(e)] = moved;
            const double s = score(colors);
            if (s < best - 1e-9) {
              best = s;
              improved = true;
              movedNow[static_cast<std::size_t>(e)] = true;
              // Leaves only the step loop, so the next component is tried from the improved
              // colour.
              break;
            }
            colors[static_cast<std::size_t>(e)] = now;
          }
        }
      }
      if (!improved) break;
      moved = movedNow;
    }
    // Only the automatic slots are written back, and the clustering path writes list.colors
    // nowhere else.
    std::copy(colors.begin() + c, colors.end(), list.colors.begin() + c);
  } catch (const std::bad_alloc&) {
    // On the clustering path, an allocation failure therefore leaves list.colors as it was.
    return false;
  }
  return true;
}

}  // namespace quorlin
