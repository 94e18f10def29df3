/*
 * Times RenderScreen for each mode number 0 through 7, rendering a VRAM image of seeded random
 * bytes into one RGB picture reused across iterations, and labels each result with the mode's
 * name.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/render.h"

namespace {

// One render per conversion: the goal is a few milliseconds for every mode.
void RenderMode(benchmark::State& state) {
  auto vram = quorlin::MakeVramImage();
  std::mt19937 rng(1);
  for (auto& b : vram->bytes) b = static_cast<std::uint8_t>(rng());
  quorlin::ConvertSetting setting = quorlin::DefaultSetting();
  setting.screenMode = static_cast<int>(state.range(0));
  quorlin::RgbPicture picture;
  for (auto _ : state) {
    quorlin::RenderScreen(*vram, picture, setting);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  state.SetLabel(quorlin::ScreenModeName(setting.screenMode));
}
BENCHMARK(RenderMode)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
