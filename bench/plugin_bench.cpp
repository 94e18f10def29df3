// Plug-in enumeration (run at every start of quorlin-cli; the goal is 5 ms at most) and
// decoding a sample picture through the image plug-in. The plug-ins are looked for in
// plugin/ beside the build's executables (the parent of this program's folder).
#include <benchmark/benchmark.h>

#include <string>

#include "base/null_user_interface.h"
#include "input/plugin_loader.h"
#include "persist/config_file.h"

namespace quorlin {
namespace {

std::string BuildFolder() { return ProgramFolder() + "../"; }

void BM_EnumeratePlugins(benchmark::State& state) {
  const std::string folder = DefaultPluginFolder(BuildFolder());
  PluginTable table;
  for (auto _ : state) {
    table.EnumeratePlugins(folder);
    benchmark::DoNotOptimize(table.FormatCount());
  }
  if (table.FormatCount() == 0) state.SkipWithError(("no plug-ins in " + folder).c_str());
}
BENCHMARK(BM_EnumeratePlugins)->Unit(benchmark::kMillisecond);

void BM_LoadViaPlugins(benchmark::State& state, const char* sample) {
  PluginTable table;
  table.EnumeratePlugins(DefaultPluginFolder(BuildFolder()));
  const std::string path = BuildFolder() + "../samples/" + sample;
  NullUserInterface ui;
  for (auto _ : state) {
    const auto packed = table.LoadViaPlugins(path, ui);
    if (!packed) {
      state.SkipWithError(("cannot decode " + path).c_str());
      break;
    }
    benchmark::DoNotOptimize(packed->Rows().data());
  }
}
BENCHMARK_CAPTURE(BM_LoadViaPlugins, chelsea_png, "chelsea.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadViaPlugins, astronaut_png, "astronaut.png")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin

BENCHMARK_MAIN();
