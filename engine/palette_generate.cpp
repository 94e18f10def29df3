#include "engine/palette_generate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "base/tms9918_colors.h"
#include "engine/palette_cluster.h"

namespace quorlin {

namespace {

constexpr int kBinCount = 512;

int BinIndex(int redLevel, int greenLevel, int blueLevel) {
  return redLevel * 64 + greenLevel * 8 + blueLevel;
}

ColorValue BinColor(int index) {
  return MakeColor(LevelToByte(index >> 6), LevelToByte(index >> 3), LevelToByte(index));
}

bool SameComponents(ColorValue a, ColorValue b) {
  return RedOf(a) == RedOf(b) && GreenOf(a) == GreenOf(b) && BlueOf(a) == BlueOf(b);
}

// Squared distance over the three 8-bit components, in unsigned 32-bit arithmetic.
std::uint32_t SquaredDistance(ColorValue a, ColorValue b) {
  const auto dr = static_cast<std::uint32_t>(RedOf(a) - RedOf(b));
  const auto dg = static_cast<std::uint32_t>(GreenOf(a) - GreenOf(b));
  const auto db = static_cast<std::uint32_t>(BlueOf(a) - BlueOf(b));
  return dr * dr + dg * dg + db * db;
}

// A merged count that no longer fits stays at the largest count.
std::int32_t AddCounts(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return sum > kCustomColorCount ? kCustomColorCount : static_cast<std::int32_t>(sum);
}

// Drops, for each custom colour, the first counted bin of the same colour, so the
// automatic entries take the most frequent colours the custom ones do not already give.
void RemoveCustomDuplicates(std::vector<ColorBin>& bins, int c) {
  for (int custom = 0; custom < c; ++custom) {
    for (std::size_t j = static_cast<std::size_t>(c); j < bins.size(); ++j) {
      if (SameComponents(bins[j].color, bins[custom].color)) {
        bins.erase(bins.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }
    }
  }
}

// Merges each item's nearest later colour into it until only k items are left. The
// survivor keeps its own colour and bubbles forward past smaller counts; custom colours
// (the first c items) absorb but are never absorbed.
void MergeNearColors(std::vector<ColorBin>& bins, int k, int c) {
  std::size_t i = 0;
  while (bins.size() > static_cast<std::size_t>(k)) {
    std::size_t nearest = 0;
    bool found = false;
    std::uint32_t nearestDistance = 0;
    const std::size_t from = std::max(i + 1, static_cast<std::size_t>(c));
    for (std::size_t j = from; j < bins.size(); ++j) {
      const std::uint32_t d = SquaredDistance(bins[i].color, bins[j].color);
      if (!found || d <= nearestDistance) {  // on equal distances the later item wins
        nearest = j;
        nearestDistance = d;
        found = true;
      }
    }
    if (found) {
      bins[i].count = AddCounts(bins[i].count, bins[nearest].count);
      bins.erase(bins.begin() + static_cast<std::ptrdiff_t>(nearest));
      for (std::size_t p = i; p > 0 && bins[p].count > bins[p - 1].count; --p)
        std::swap(bins[p], bins[p - 1]);
    }
    // i is a position: it moves on whether or not the item there absorbed anything.
    ++i;
    if (i >= bins.size()) i = 0;
  }
}

void FillScreen8Colors(PaletteList& list) {
  for (int i = 0; i < 256; ++i) list.colors[i] = Screen8ByteColor(i);
  list.count = 256;
}

// Entry i takes part unless it is entry 0 left out by noColorZero or marked "no use".
bool EntryInUse(const ConvertSetting& s, int i) {
  if (i == 0 && s.noColorZero) return false;
  return ColorModeOf(s, i) != ColorMode::kNoUse;
}

}  // namespace

ColorValue PaletteEntryColor(const PaletteEntry& entry) {
  return MakeColor(LevelToByte(entry.red), LevelToByte(entry.green), LevelToByte(entry.blue));
}

std::optional<std::vector<ColorBin>> BuildColorHistogram(std::span<const ColorValue> pixels,
                                                         std::span<const ColorValue> customColors,
                                                         bool colorZeroForced,
                                                         ColorValue colorZeroColor) {
  std::array<std::uint8_t, 256> level{};
  for (int v = 0; v < 256; ++v) level[v] = static_cast<std::uint8_t>(ByteToLevel(v));

  // Counted unsigned so that no picture size can overflow; clamped when listed.
  std::array<std::uint32_t, kBinCount> counts{};
  for (const ColorValue p : pixels) {
    if (colorZeroForced && p == colorZeroColor) continue;
    ++counts[BinIndex(level[p & 0xFF], level[(p >> 8) & 0xFF], level[(p >> 16) & 0xFF])];
  }

  std::size_t occupied = 0;
  for (const std::uint32_t n : counts) occupied += n != 0;

  std::vector<ColorBin> bins;
  try {
    bins.reserve(customColors.size() + occupied);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (const ColorValue custom : customColors) bins.push_back({custom, kCustomColorCount});
  for (int index = 0; index < kBinCount; ++index) {
    const std::uint32_t n = counts[index];
    if (n == 0) continue;
    const auto count = static_cast<std::int32_t>(
        std::min<std::uint32_t>(n, static_cast<std::uint32_t>(kCustomColorCount)));
    bins.push_back({BinColor(index), count});
  }
  return bins;
}

bool SelectPaletteColors(const WorkImage& image, PaletteList& list, PaletteSelect selectMode, int k,
                         int c, bool colorZeroForced, ColorValue colorZeroColor) {
  if (k < 2 || k > 16 || c < 0 || c >= k) return false;
  if (selectMode == PaletteSelect::kCluster)
    return ClusterPaletteColors(image, list, k, c, colorZeroForced, colorZeroColor);

  std::optional<std::vector<ColorBin>> histogram =
      BuildColorHistogram(image.pixels, std::span<const ColorValue>(list.colors.data(), c),
                          colorZeroForced, colorZeroColor);
  if (!histogram) return false;
  std::vector<ColorBin>& bins = *histogram;

  std::fill(list.colors.begin() + c, list.colors.begin() + k, ColorValue{0});

  // Stable: equal counts keep the custom colours first, then the bins in index order.
  std::stable_sort(bins.begin(), bins.end(),
                   [](const ColorBin& a, const ColorBin& b) { return a.count > b.count; });

  if (selectMode == PaletteSelect::kMaximum) {
    RemoveCustomDuplicates(bins, c);
  } else if (selectMode == PaletteSelect::kScatter) {
    MergeNearColors(bins, k, c);
  }

  const std::size_t chosen = std::min(bins.size(), static_cast<std::size_t>(k));
  for (std::size_t p = 0; p < chosen; ++p) list.colors[p] = bins[p].color;
  return true;
}

bool CreatePalette(ConvertSetting& setting, const WorkImage& fitted, PaletteList& list,
                   UserInterface& ui) {
  return CreatePalette(setting, ScreenModeOf(setting.screenMode), fitted, list, ui);
}

bool CreatePalette(ConvertSetting& setting, const ScreenModeFacts& mode, const WorkImage& fitted,
                   PaletteList& list, UserInterface& ui) {
  list.count = 0;
  if (IsScreen8Mode(mode)) {
    FillScreen8Colors(list);
    return true;
  }
  if (IsYjkMode(mode)) return true;

  const int n = PaletteEntryCount(mode);
  if (ForMsx1(setting)) {
    // The MSX1's colours are fixed: nothing is chosen, and the setting's palette stays.
    int k = 0;
    for (int i = 0; i < n; ++i) k += EntryInUse(setting, i) ? 1 : 0;
    if (k < 2) {
      ui.ShowMessage(MessageKind::kError, "Cannot create palette.\nNeed two palettes or more.");
      return false;
    }
    list.count = n;
    for (int i = 0; i < n; ++i) list.colors[i] = kTms9918Colors[i];
    return true;
  }
  int k = 0;
  int c = 0;
  for (int i = 0; i < n; ++i) {
    if (!EntryInUse(setting, i)) continue;
    ++k;
    if (ColorModeOf(setting, i) == ColorMode::kCustomize)
      list.colors[c++] = PaletteEntryColor(setting.palette[i]);
  }
  if (k < 2) {
    ui.ShowMessage(MessageKind::kError, "Cannot create palette.\nNeed two palettes or more.");
    return false;
  }

  // With every entry in use customised there is nothing to choose.
  if (!setting.fixedPalette && c < k) {
    // The automatic entries stay black if no colour is left for them. With k in 2..16 and
    // c below it, SelectPaletteColors fails only for want of memory.
    std::fill(list.colors.begin() + c, list.colors.begin() + k, ColorValue{0});
    if (!SelectPaletteColors(fitted, list, PaletteSelectOf(setting), k, c, ColorZeroUsed(setting),
                             setting.colorZeroColor)) {
      ui.ShowMessage(MessageKind::kError, "Not enough memory");
      return false;
    }
    int next = c;
    for (int i = 0; i < n; ++i) {
      if (!EntryInUse(setting, i) || ColorModeOf(setting, i) != ColorMode::kAutomatic) continue;
      const ColorValue chosen = list.colors[next++];
      PaletteEntry& entry = setting.palette[i];
      entry.red = ByteToLevel(RedOf(chosen));
      entry.green = ByteToLevel(GreenOf(chosen));
      entry.blue = ByteToLevel(BlueOf(chosen));
    }
  }

  list.count = n;
  for (int i = 0; i < n; ++i) list.colors[i] = PaletteEntryColor(setting.palette[i]);
  return true;
}

}  // namespace quorlin
