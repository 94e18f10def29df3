#include "engine/palette_order.h"
#include "base/setting_values.h"

#include <cassert>
#include <utility>

#include "base/tms9918_colors.h"
#include "engine/palette_generate.h"

namespace quorlin {

namespace {

struct SortItem {
  PaletteEntry entry;
  std::uint8_t colorMode;
  ColorValue color;
  int key;
};

// The pair's colour with each component the truncated mean of the two 8-bit values.
ColorValue MixColor(const PaletteEntry& a, const PaletteEntry& b) {
  return MakeColor((LevelToByte(a.red) + LevelToByte(b.red)) / 2,
                   (LevelToByte(a.green) + LevelToByte(b.green)) / 2,
                   (LevelToByte(a.blue) + LevelToByte(b.blue)) / 2);
}

struct MixKey {
  int red;
  int green;
  int blue;
  bool operator==(const MixKey&) const = default;
};

MixKey MixKeyOf(const PaletteEntry& a, const PaletteEntry& b) {
  return {((a.red & 7) + (b.red & 7)) / 2, ((a.green & 7) + (b.green & 7)) / 2,
          ((a.blue & 7) + (b.blue & 7)) / 2};
}

int Spread(const PaletteEntry& a, const PaletteEntry& b) {
  const int dr = (a.red & 7) - (b.red & 7);
  const int dg = (a.green & 7) - (b.green & 7);
  const int db = (a.blue & 7) - (b.blue & 7);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

int PaletteSortKey(const PaletteEntry& entry) {
  const int r = entry.red & 7;
  const int g = entry.green & 7;
  const int b = entry.blue & 7;
  int key = 0;
  for (int bit = 2; bit >= 0; --bit)
    key = (key << 3) | (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
  return key;
}

void OrderPalette(ConvertSetting& setting, const ScreenModeFacts& mode, PaletteList& list) {
  bool autoOnly = false;
  bool increasing = false;
  switch (PaletteSortOf(setting)) {
    case PaletteSort::kIncreaseAutoOnly:
      autoOnly = true;
      increasing = true;
      break;
    case PaletteSort::kDecreaseAutoOnly: autoOnly = true; break;
    case PaletteSort::kIncrease: increasing = true; break;
    case PaletteSort::kDecrease: break;
    case PaletteSort::kIgnore:
    default: return;
  }

  const int n = PaletteEntryCount(mode);
  int positions[16];
  SortItem items[16];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 && setting.noColorZero) continue;
    if (autoOnly && ColorModeOf(setting, i) != ColorMode::kAutomatic) continue;
    positions[m] = i;
    items[m] = {setting.palette[i], setting.colorMode[i], list.colors[i],
                PaletteSortKey(setting.palette[i])};
    ++m;
  }
  if (m <= 1) return;

  // Bubble sort as it always ran: a decreasing sort also swaps equal keys, so where two
  // entries of the same colour end up depends on the number of passes.
  for (int last = m - 1; last >= 1; --last) {
    for (int j = 0; j < last; ++j) {
      const bool swap =
          increasing ? items[j].key > items[j + 1].key : items[j].key <= items[j + 1].key;
      if (swap) std::swap(items[j], items[j + 1]);
    }
  }

  for (int p = 0; p < m; ++p) {
    const int i = positions[p];
    setting.palette[i] = items[p].entry;
    setting.colorMode[i] = items[p].colorMode;
    list.colors[i] = items[p].color;
  }
}

int BuildTilePairs(const ConvertSetting& setting, bool entryZeroUsable, TilePairTable& table,
                   const ScreenModeFacts& mode) {
  const int n = PaletteEntryCount(mode);
  const int first = entryZeroUsable ? 0 : 1;
  const PaletteEntry* palette = setting.palette;
  int count = 0;
  if (ForMsx1(setting)) {
    // The fixed colours: every plain colour and every pair once, mixed as the mean.
    for (int a = first; a < n; ++a) {
      if (ColorModeOf(setting, a) == ColorMode::kNoUse) continue;
      for (int b = a; b < n; ++b) {
        if (ColorModeOf(setting, b) == ColorMode::kNoUse) continue;
        const ColorValue ca = kTms9918Colors[a], cb = kTms9918Colors[b];
        assert(count < kMaxTilePairs);
        table[count++] = {MakeColor((RedOf(ca) + RedOf(cb)) / 2, (GreenOf(ca) + GreenOf(cb)) / 2,
                                    (BlueOf(ca) + BlueOf(cb)) / 2),
                          a, b};
      }
    }
    return count;
  }
  for (int a = first; a < n; ++a) {
    if (ColorModeOf(setting, a) == ColorMode::kNoUse) continue;
    for (int b = first; b < n; ++b) {
      if (ColorModeOf(setting, b) == ColorMode::kNoUse) continue;
      if (a == b) {
        table[count++] = {PaletteEntryColor(palette[a]), a, a};
        continue;
      }
      const MixKey key = MixKeyOf(palette[a], palette[b]);
      const int spread = Spread(palette[a], palette[b]);
      bool dropped = false;
      int replace = -1;
      for (int p = 0; p < count; ++p) {
        const PaletteEntry& pa = palette[table[p].a];
        const PaletteEntry& pb = palette[table[p].b];
        if (!(MixKeyOf(pa, pb) == key)) continue;
        if (Spread(pa, pb) <= spread) {
          dropped = true;  // an equal or closer pair already gives this mix
          break;
        }
        replace = p;  // a wider pair gives it: the last such one makes room
      }
      if (dropped) continue;
      if (replace < 0) {
        // Each mix key enters the table once and its reversed pair is always dropped,
        // so 16 plain colours and 120 mixes are the most there can be.
        assert(count < kMaxTilePairs);
        replace = count++;
      }
      table[replace] = {MixColor(palette[a], palette[b]), a, b};
    }
  }
  return count;
}

}  // namespace quorlin
