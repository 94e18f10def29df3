#include "engine/quantize_palette.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/setting_values.h"
#include "engine/nearest_color.h"
#include "engine/quantize_common.h"

namespace quorlin {
namespace {

// Pixel number p of the picture. 4 bits: byte p/2, even x writes the high nibble and odd
// x the low one. 2 bits: byte p/4, x mod 4 = 0 writes bits 7-6, the others OR theirs in.
struct StoreNibble {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int x, int index) const {
    std::uint8_t& byte = vram[p >> 1];
    if ((x & 1) == 0) {
      byte = static_cast<std::uint8_t>(index << 4);
    } else {
      byte = static_cast<std::uint8_t>((byte & 0xF0) | index);
    }
  }
};

struct StoreCrumb {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int x, int index) const {
    std::uint8_t& byte = vram[p >> 2];
    if ((x & 3) == 0) {
      byte = static_cast<std::uint8_t>(index << 6);
    } else {
      byte = static_cast<std::uint8_t>(byte | (index << (6 - 2 * (x & 3))));
    }
  }
};

// The nearest palette entry or net-tile pair; a pair draws entry a on cells where x + y
// is even and entry b on the others, and its error is taken against the mix.
template <bool kOneBlock, bool kSse41>
struct ChooseCandidate {
  ColorCandidates::View view;
  QUORLIN_HOT Choice operator()(int x, int y, int r, int g, int b) const {
    const int k = Nearest<kOneBlock, kSse41>(view, r, g, b);
    return Choice{view.color[k], ((x + y) & 1) != 0 ? view.second[k] : view.first[k]};
  }
};

// SCREEN2 for an MSX1, whose colours are fixed: each 8x1 block may show two of them, so the
// two are chosen for the whole block before its pixels are. At a block's first pixel every
// pair of the allowed colours is tried on the block's eight pixels, with the errors the walk
// will carry along the row and the ones the row above left, and the pair with the least
// squared error is kept; each pixel then takes the nearer of the two. Rows walk with the
// design's error scheme (WalkRows), so the row below sees what this one passed on.
struct ChooseScreen2Pair {
  const WorkImage* fitted;
  const PixelRules* rules;
  const ErrorSlot* slots;
  const std::vector<int>* allowed;  // palette indices that may be drawn
  const PaletteList* list;
  int* pairA;  // the block's pair, kept between the calls for its pixels
  int* pairB;

  static int Distance(ColorValue c, int r, int g, int b) {
    const int dr = r - RedOf(c), dg = g - GreenOf(c), db = b - BlueOf(c);
    return dr * dr + dg * dg + db * db;
  }
  int Nearer(ColorValue a, ColorValue b, int r, int g, int bl, int ia, int ib) const {
    return Distance(a, r, g, bl) <= Distance(b, r, g, bl) ? ia : ib;
  }

  Choice operator()(int x, int y, int r, int g, int b) const {
    const auto& colors = list->colors;
    if ((x & 7) == 0) {
      const int width = fitted->width;
      const ColorValue* src = fitted->pixels.data() + static_cast<std::size_t>(y) * width;
      const RgbValue* cells = DitherCellRow(rules->dither, y);
      // The error the left neighbour passes into this block, as the walk added it.
      const RgbValue here = cells[x & 7];
      const int leftR0 = r - RedOf(src[x]) - here.red - slots[x].red;
      const int leftG0 = g - GreenOf(src[x]) - here.green - slots[x].green;
      const int leftB0 = b - BlueOf(src[x]) - here.blue - slots[x].blue;
      const int end = std::min(x + 8, width);
      long long best = -1;
      for (std::size_t i = 0; i < allowed->size(); ++i) {
        for (std::size_t j = i; j < allowed->size(); ++j) {
          const int ia = (*allowed)[i], ib = (*allowed)[j];
          const ColorValue ca = colors[static_cast<std::size_t>(ia)],
                           cb = colors[static_cast<std::size_t>(ib)];
          long long total = 0;
          int lr = leftR0, lg = leftG0, lb = leftB0;
          for (int p = x; p < end && (best < 0 || total < best); ++p) {
            const RgbValue offset = cells[p & 7];
            const int pr = RedOf(src[p]) + offset.red + slots[p].red + lr;
            const int pg = GreenOf(src[p]) + offset.green + slots[p].green + lg;
            const int pb = BlueOf(src[p]) + offset.blue + slots[p].blue + lb;
            const ColorValue c = Nearer(ca, cb, pr, pg, pb, ia, ib) == ia ? ca : cb;
            total += Distance(c, pr, pg, pb);
            lr = ScaleError(pr - RedOf(c), rules->errorFactor, rules->errorIgnore);
            lg = ScaleError(pg - GreenOf(c), rules->errorFactor, rules->errorIgnore);
            lb = ScaleError(pb - BlueOf(c), rules->errorFactor, rules->errorIgnore);
          }
          if (best < 0 || total < best) {
            best = total;
            *pairA = ia;
            *pairB = ib;
          }
        }
      }
    }
    const int k = Nearer(colors[static_cast<std::size_t>(*pairA)],
                         colors[static_cast<std::size_t>(*pairB)], r, g, b, *pairA, *pairB);
    return Choice{colors[static_cast<std::size_t>(k)], k};
  }
};

bool QuantizePalettePixels(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                           const ScreenModeFacts& mode, const PaletteList& list,
                           std::span<const TilePair> pairs, UserInterface& ui) {
  const bool fourColors = mode.colors == 4;
  const int entries = fourColors ? 4 : 16;
  const int indexMask = entries - 1;  // pair tables made by hand cannot spill into neighbours
  const PixelRules rules = MakePixelRules(setting);
  const int lines = RowsToQuantize(fitted, fourColors ? 4 : 2);
  try {
    std::vector<ErrorSlot> errors = MakeErrorLine(std::max(fitted.width, 0));
    ColorCandidates candidates;
    if (setting.netTile && !pairs.empty()) {
      for (const TilePair& pair : pairs) {
        candidates.Add(pair.color, pair.a & indexMask, pair.b & indexMask);
      }
    } else {
      for (int k = setting.noColorZero ? 1 : 0; k < entries; ++k) {
        if (ColorModeOf(setting, k) != ColorMode::kNoUse) candidates.Add(list.colors[k], k, k);
      }
    }
    // With every entry out of use each pixel becomes index 0, measured against entry 0.
    if (candidates.Empty()) candidates.Add(list.colors[0], 0, 0);
    candidates.Seal();

    const ColorCandidates::View view = candidates.Viewed();
    const StoreNibble nibbles{vram.bytes.data()};
    const StoreCrumb crumbs{vram.bytes.data()};
    // SCREEN2 for an MSX1 chooses each block's pair of fixed colours first (not with the
    // Floyd-Steinberg spread or a net tile, which walk on their own terms).
    if (ForMsx1(setting) && mode.mode == ScreenMode::kScreen2 && !rules.floydSteinberg &&
        !(setting.netTile && !pairs.empty())) {
      std::vector<int> allowed;
      for (int k = setting.noColorZero ? 1 : 0; k < entries; ++k)
        if (ColorModeOf(setting, k) != ColorMode::kNoUse) allowed.push_back(k);
      if (allowed.empty()) allowed.push_back(0);
      int pairA = allowed[0], pairB = allowed[0];
      const ChooseScreen2Pair choose{&fitted, &rules, errors.data(), &allowed,
                                     &list,   &pairA, &pairB};
      switch (ErrorsFor(rules)) {
        case Errors::kNone:
          WalkRows<Errors::kNone>(fitted, lines, rules, errors, ui, choose, nibbles);
          break;
        case Errors::kScaleOnly:
          WalkRows<Errors::kScaleOnly>(fitted, lines, rules, errors, ui, choose, nibbles);
          break;
        case Errors::kFull:
          WalkRows<Errors::kFull>(fitted, lines, rules, errors, ui, choose, nibbles);
          break;
      }
      return true;
    }
    auto walk = [&](auto choose) {
      if (fourColors) {
        Walk(fitted, lines, rules, errors, ui, choose, crumbs);
      } else {
        Walk(fitted, lines, rules, errors, ui, choose, nibbles);
      }
    };
    const bool sse41 = HasSse41();
    if (candidates.Count() <= kBlock) {
      if (sse41) {
        walk(ChooseCandidate<true, true>{view});
      } else {
        walk(ChooseCandidate<true, false>{view});
      }
    } else {
      if (sse41) {
        walk(ChooseCandidate<false, true>{view});
      } else {
        walk(ChooseCandidate<false, false>{view});
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool QuantizePaletteMode(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                         const ScreenModeFacts& mode, const PaletteList& list,
                         std::span<const TilePair> pairs, UserInterface& ui) {
  if (IsScreen8Mode(mode)) return QuantizeScreen8(fitted, vram, setting, ui);
  if (!IsPaletteMode(mode)) return false;
  const bool done = QuantizePalettePixels(fitted, vram, setting, mode, list, pairs, ui);
  // The tile passes run even when the pixels could not be quantised.
  if (mode.mode == ScreenMode::kScreen2) {
    ReduceScreen2Blocks(vram, list);
  } else if (mode.mode == ScreenMode::kScreen3) {
    ArrangeScreen3Blocks(vram);
  }
  return done;
}

}  // namespace quorlin
