#include <benchmark/benchmark.h>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "engine/quantize_yjk.h"

namespace {

using namespace quorlin;

// A 256 x 212 picture: red across, green down, blue along the diagonal, with a fine
// ripple so that neighbouring groups differ.
WorkImage Picture() {
  WorkImage image(256, 212);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.at(x, y) =
          MakeColor(x, (y * 255 / 211 + (x * 7 + y * 3) % 23) & 255, (x + y) * 255 / 466);
    }
  }
  return image;
}

// Arguments: yjkAlgorithm, error diffusion (0 or 1). Dither "net dots", J and K
// recalculated, factor 0.43: the usual setting.
void BM_QuantizeScreen12(benchmark::State& state) {
  const WorkImage image = Picture();
  ConvertSetting s = DefaultSetting();
  s.screenMode = 7;
  s.yjkAlgorithm = static_cast<int>(state.range(0));
  s.errorDiffusion = static_cast<std::uint8_t>(state.range(1));
  s.errorMultiply = 0.43f;
  s.ditherPattern = 2;
  s.recalcJK = 1;
  NullUserInterface ui;
  auto vram = MakeVramImage();
  for (auto _ : state) {
    vram->bytes.fill(0);
    benchmark::DoNotOptimize(QuantizeYjk(image, *vram, s, ScreenModeOf(7), ui));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QuantizeScreen12)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
