/*
 * Times QuantizePaletteMode on a 256x212 gradient with a fixed sixteen-colour palette, in mode
 * numbers 2 and 5, with and without error diffusion and with net tiles. Run builds the picture,
 * palette, optional pair table, setting and VRAM image once, then quantizes into the same VRAM on
 * every pass and reports pixels processed.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "engine/palette_list.h"
#include "engine/quantize_palette.h"

namespace {

using namespace quorlin;

// A 256 x 212 picture: red across, green down, blue along the diagonal.
WorkImage Gradient() {
  WorkImage image(256, 212);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Each channel reaches 255 at the far edge: green at y = 211 (211 * 255 / 211), blue at x =
      // 255, y = 211, since 255 + 211 = 466.
      image.at(x, y) = MakeColor(x, y * 255 / 211, (x + y) * 255 / 466);
    }
  }
  return image;
}

// Sixteen colours spread over the MSX levels.
PaletteList SpreadPalette() {
  PaletteList list;
  for (int i = 0; i < 16; ++i) {
    // Each channel level is masked to 0..7 before LevelToByte; for i = 1 the levels are 1, 3 and
    // 7.
    list.colors[i] =
        MakeColor(LevelToByte(i & 7), LevelToByte((i * 3) & 7), LevelToByte((i * 5 + 2) & 7));
  }
  list.count = 16;
  return list;
}

// Dither "net dots" with "rotate" and error diffusion 0.43, the usual setting.
ConvertSetting Setting(int mode, bool netTile, bool diffuse = true) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = mode;
  s.ditherPattern = 2;
  s.ditherSynthesis = 0;
  s.errorDiffusion = diffuse;
  s.errorMultiply = 0.43f;
  s.netTile = netTile;
  return s;
}

// Every plain colour and every mix of two entries: the largest table a palette gives.
std::vector<TilePair> AllPairs(const PaletteList& list) {
  std::vector<TilePair> pairs;
  for (int a = 0; a < 16; ++a) {
    // Starting b at a lists each unordered pair once, plus a == b as the plain colour: 16 * 17 / 2
    // = 136 entries. The mix is the integer average of each channel.
    for (int b = a; b < 16; ++b) {
      const ColorValue ca = list.colors[a];
      const ColorValue cb = list.colors[b];
      pairs.push_back({MakeColor((RedOf(ca) + RedOf(cb)) / 2, (GreenOf(ca) + GreenOf(cb)) / 2,
                                 (BlueOf(ca) + BlueOf(cb)) / 2),
                       a, b});
    }
  }
  return pairs;
}

void Run(benchmark::State& state, int mode, bool netTile, bool diffuse = true) {
  const WorkImage image = Gradient();
  const PaletteList list = SpreadPalette();
  // Without net tiles an empty pair table is passed.
  const std::vector<TilePair> pairs = netTile ? AllPairs(list) : std::vector<TilePair>{};
  const ConvertSetting setting = Setting(mode, netTile, diffuse);
  NullUserInterface ui;
  auto vram = MakeVramImage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(QuantizePaletteMode(
        image, *vram, setting, ScreenModeOf(setting.screenMode), list, pairs, ui));
    // ClobberMemory keeps the writes into the VRAM image from being dropped as unused.
    benchmark::ClobberMemory();
  }
  // Items are iterations times 256 * 212 = 54272 pixels.
  state.SetItemsProcessed(state.iterations() * image.width * image.height);
}

void BM_Screen5DitherDiffusion(benchmark::State& state) { Run(state, 2, false); }
void BM_Screen5DitherOnly(benchmark::State& state) { Run(state, 2, false, false); }
void BM_Screen5NetTile136Pairs(benchmark::State& state) { Run(state, 2, true); }
void BM_Screen8DitherDiffusion(benchmark::State& state) { Run(state, 5, false); }
void BM_Screen8NetTile(benchmark::State& state) { Run(state, 5, true); }

BENCHMARK(BM_Screen5DitherDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen5DitherOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen5NetTile136Pairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen8DitherDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen8NetTile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
