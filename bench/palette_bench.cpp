/*
 * Times three palette steps with Google Benchmark: the colour count and palette creation on a
 * 512x424 picture of random colours, and building the tile pair table. Each benchmark builds its
 * input once, outside the timed loop, and hands each result to DoNotOptimize so that the timed
 * work is kept.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "base/null_user_interface.h"
#include "engine/palette_generate.h"
#include "engine/palette_order.h"

namespace {

// The seed is fixed at 1, so every run times the same picture; the mask keeps the low 24 bits of
// each value and clears the top byte.
quorlin::WorkImage RandomPicture(int w, int h) {
  std::mt19937 rng(1);
  quorlin::WorkImage image(w, h);
  for (auto& p : image.pixels) p = rng() & 0x00FFFFFFu;
  return image;
}

// The colour count runs over every pixel of the screen once per conversion.
void HistogramOf512x424(benchmark::State& state) {
  const quorlin::WorkImage image = RandomPicture(512, 424);
  for (auto _ : state) {
    auto bins = quorlin::BuildColorHistogram(image.pixels, {}, true, 0);
    benchmark::DoNotOptimize(bins);
  }
}
BENCHMARK(HistogramOf512x424)->Unit(benchmark::kMicrosecond);

// Random colours occupy all 512 bins: the longest merge down to 16 entries.
void CreateScatterPalette512x424(benchmark::State& state) {
  const quorlin::WorkImage image = RandomPicture(512, 424);
  quorlin::NullUserInterface ui;
  // One list and one user interface object serve every iteration; only the setting is made anew
  // each pass.
  quorlin::PaletteList list;
  for (auto _ : state) {
    quorlin::ConvertSetting setting = quorlin::DefaultSetting();
    setting.screenMode = 10;
    benchmark::DoNotOptimize(quorlin::CreatePalette(setting, image, list, ui));
  }
}
BENCHMARK(CreateScatterPalette512x424)->Unit(benchmark::kMicrosecond);

void TilePairsOfSixteenColours(benchmark::State& state) {
  const quorlin::ConvertSetting setting = quorlin::DefaultSetting();
  // The table is zero-initialised once and reused by every iteration.
  quorlin::TilePairTable table{};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quorlin::BuildTilePairs(setting, true, table, quorlin::ScreenModeOf(2)));
}
BENCHMARK(TilePairsOfSixteenColours);

}  // namespace

BENCHMARK_MAIN();
