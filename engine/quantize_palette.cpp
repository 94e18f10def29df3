#include "engine/quantize_palette.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/nearest_color.h"
#include "engine/quantize_common.h"

namespace quorlin {
namespace {

constexpr std::uint8_t kNoUse = 1;  // colorMode of an entry the quantiser must not pick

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

bool QuantizePalettePixels(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                           const PaletteList& list, std::span<const TilePair> pairs,
                           UserInterface& ui) {
  const bool fourColors = ScreenModeOf(setting.screenMode).colors == 4;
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
        if (setting.colorMode[k] != kNoUse) candidates.Add(list.colors[k], k, k);
      }
    }
    // With every entry out of use each pixel becomes index 0, measured against entry 0.
    if (candidates.Empty()) candidates.Add(list.colors[0], 0, 0);
    candidates.Seal();

    const ColorCandidates::View view = candidates.Viewed();
    const StoreNibble nibbles{vram.bytes.data()};
    const StoreCrumb crumbs{vram.bytes.data()};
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
                         const PaletteList& list, std::span<const TilePair> pairs,
                         UserInterface& ui) {
  const int mode = setting.screenMode;
  if (IsScreen8Mode(mode)) return QuantizeScreen8(fitted, vram, setting, ui);
  if (!IsPaletteMode(mode)) return false;
  const bool done = QuantizePalettePixels(fitted, vram, setting, list, pairs, ui);
  // The tile passes run even when the pixels could not be quantised.
  if (mode == ModeIndex(ScreenMode::kScreen2)) {
    ReduceScreen2Blocks(vram, list);
  } else if (mode == ModeIndex(ScreenMode::kScreen3)) {
    ArrangeScreen3Blocks(vram);
  }
  return done;
}

}  // namespace quorlin
