/*
 * Times ResampleAntialias and ResampleNormal: a 4000x3000 random picture shrunk to 256x212 by
 * both, and a 320x240 one enlarged into a 512x424 image. Source and destination are built once;
 * the destination is written again on each pass.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "base/null_user_interface.h"
#include "engine/resample.h"

namespace {

// The seed is fixed at 1, so every run resamples the same picture; the mask clears the top byte of
// each value.
quorlin::WorkImage RandomPicture(int w, int h) {
  std::mt19937 rng(1);
  quorlin::WorkImage image(w, h);
  for (auto& p : image.pixels) p = rng() & 0x00FFFFFFu;
  return image;
}

// A camera-sized picture shrunk to a SCREEN5-sized screen: the goal is well under 100 ms.
void AntialiasCameraToScreen5(benchmark::State& state) {
  const quorlin::WorkImage src = RandomPicture(4000, 3000);
  quorlin::WorkImage dst(256, 212);
  quorlin::NullUserInterface ui;
  for (auto _ : state) {
    quorlin::ResampleAntialias(src, dst, 256, 212, 0, ui);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(AntialiasCameraToScreen5)->Unit(benchmark::kMillisecond);

// A small picture enlarged both ways to an interlaced 512-wide screen (bilinear).
void AntialiasEnlargeTo512x424(benchmark::State& state) {
  const quorlin::WorkImage src = RandomPicture(320, 240);
  quorlin::WorkImage dst(512, 424);
  quorlin::NullUserInterface ui;
  for (auto _ : state) {
    // The target area is 512x384, not the whole 512x424 destination: 320x240 times 1.6 both ways,
    // keeping the 4:3 shape.
    quorlin::ResampleAntialias(src, dst, 512, 384, 0, ui);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(AntialiasEnlargeTo512x424)->Unit(benchmark::kMillisecond);

void NormalCameraToScreen5(benchmark::State& state) {
  const quorlin::WorkImage src = RandomPicture(4000, 3000);
  quorlin::WorkImage dst(256, 212);
  quorlin::NullUserInterface ui;
  for (auto _ : state) {
    quorlin::ResampleNormal(src, dst, 256, 212, 0, ui);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(NormalCameraToScreen5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
