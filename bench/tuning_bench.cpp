// The quality score and Auto on the four sample photos (coffee, chelsea, astronaut, hubble),
// each fitted to 256x212 (resize on), in SCREEN5, SCREEN8 and SCREEN12: the score of the
// default setting, the mode's newest algorithm alone (in the palette modes the CLUSTER palette
// with the Floyd-Steinberg spread, and how long making that palette took), Auto's score, its
// guard figures against the default's, what Auto changed and how long it took. Pictures other than
// BMP files are read through the image plug-in, looked for in plugin/ beside the build's
// executables. Options: --threads N (default 2), --modes 5,8,12, --no-auto, PICTURE...
// --cancel: instead, how long Auto takes to return once cancelled, 300 ms into its search (the
// trials running then end first; the settings dialog itself is free again at once).
// --try FIELD=VALUE,...: instead, the score and guard figures of the default setting with
// those fields changed (say, what an earlier Auto chose), against the default's.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/tuning.h"
#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/screen_mode.h"
#include "base/setting_fields.h"
#include "input/plugin_loader.h"
#include "input/source_list.h"
#include "persist/config_file.h"

using namespace quorlin;

int main(int argc, char** argv) {
  const std::string build = ProgramFolder() + "../";
  std::vector<std::string> pictures;
  std::vector<int> modes = {5, 8, 12};
  int threads = 2;
  bool autoTune = true;
  bool cancel = false;
  int resample = 1;
  std::string tryFields;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else if (a == "--no-auto")
      autoTune = false;
    else if (a == "--cancel")
      cancel = true;
    else if (a == "--normal")
      resample = 0;
    else if (a == "--try" && i + 1 < argc)
      tryFields = argv[++i];
    else if (a == "--modes" && i + 1 < argc) {
      modes.clear();
      for (char* p = std::strtok(argv[++i], ","); p; p = std::strtok(nullptr, ","))
        modes.push_back(std::atoi(p));
    } else
      pictures.push_back(a);
  }
  if (pictures.empty()) {
    for (const char* name : {"coffee.png", "chelsea.png", "astronaut.png", "hubble.jpg"})
      pictures.push_back(build + "../samples/" + name);
  }
  PluginTable plugins;
  plugins.EnumeratePlugins(DefaultPluginFolder(build));
  NullUserInterface ui;
  // Every table starts from the default setting in the mode, the picture fitted to the screen.
  auto StartingSetting = [resample](int number) {
    ConvertSetting setting;
    ResetSetting(setting);
    setting.screenMode = ModeOfScreenNumber(number);
    setting.resize = 1;
    setting.resampleMode = resample;
    return setting;
  };
  auto Load = [&](SourceList& sources, const std::string& path) {
    const int index = sources.LoadSourceFile(path, ui, &plugins);
    if (index < 0) std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return index;
  };
  if (!tryFields.empty()) {
    std::printf(
        "| picture | mode | default dE | tried dE | brightest 2%% (default) | most saturated 2%% "
        "(default) | flat dotted (default) | guards |\n| --- | --- | --- | --- | --- | --- | --- | "
        "--- |\n");
    for (const std::string& path : pictures) {
      SourceList sources;
      const int index = Load(sources, path);
      if (index < 0) return 1;
      const std::string name = path.substr(path.rfind('/') + 1);
      for (int number : modes) {
        const ConvertSetting setting = StartingSetting(number);
        ConvertSetting tried = setting;
        std::size_t from = 0;
        while (from < tryFields.size()) {
          const std::size_t comma = tryFields.find(',', from);
          const std::string one =
              tryFields.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
          std::string error;
          if (!ApplySettingAssignment(tried, one, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
          }
          from = comma == std::string::npos ? tryFields.size() : comma + 1;
        }
        auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
        if (!picture) return 1;
        const auto a = TryConversion(*picture, setting, ui);
        const auto b = TryConversion(*picture, tried, ui);
        if (!a || !b) return 1;
        const ScoreDetail& d = b->detail;
        const ScoreDetail& s = a->detail;
        std::printf(
            "| %s | SCREEN%d | %.3f | %.3f | %.2f (%.2f) | %.2f (%.2f) | %.1f%% (%.1f%%) | %s |\n",
            name.c_str(), number, a->score, b->score, d.brightest, s.brightest, d.mostSaturated,
            s.mostSaturated, 100 * d.flatTexture, 100 * s.flatTexture,
            PassesGuards(d, s) ? "pass" : "fail");
        std::fflush(stdout);
      }
    }
    return 0;
  }
  if (cancel) {
    std::printf(
        "| picture | mode | cancelled after | returned after the cancel |\n| --- | --- | --- | --- "
        "|\n");
    for (const std::string& path : pictures) {
      SourceList sources;
      const int index = Load(sources, path);
      if (index < 0) return 1;
      const std::string name = path.substr(path.rfind('/') + 1);
      for (int number : modes) {
        const ConvertSetting setting = StartingSetting(number);
        auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
        if (!picture) return 1;
        std::atomic<bool> stop{false};
        AutoControl control;
        control.cancel = &stop;
        std::chrono::steady_clock::time_point cancelledAt, returnedAt;
        std::thread search([&] {
          (void)AutoTune(*picture, setting, threads, ui, control);
          returnedAt = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelledAt = std::chrono::steady_clock::now();
        stop = true;
        search.join();
        std::printf("| %s | SCREEN%d | 300 ms | %.1f ms |\n", name.c_str(), number,
                    std::chrono::duration<double, std::milli>(returnedAt - cancelledAt).count());
        std::fflush(stdout);
      }
    }
    return 0;
  }
  std::printf(
      "| picture | mode | default dE | new algorithm dE | palette ms | Auto dE | Auto vs default | "
      "Auto time, wall (CPU) | trials | brightest 2%% (default) | most saturated 2%% (default) | "
      "flat dotted (default) | Auto changed |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
  for (const std::string& path : pictures) {
    SourceList sources;
    const int index = Load(sources, path);
    if (index < 0) return 1;
    const std::string name = path.substr(path.rfind('/') + 1);
    for (int number : modes) {
      const ConvertSetting setting = StartingSetting(number);
      auto picture = TuningPicture::Make(sources.Data(index), setting, ui);
      if (!picture) return 1;
      const auto start = TryConversion(*picture, setting, ui);
      if (!start) return 1;
      // The new algorithm of the mode with the other fields at their defaults: the
      // Floyd-Steinberg spread at errorMultiply 0.5, or the J, K, Y search.
      ConvertSetting added = setting;
      if (IsYjkMode(added.screenMode)) {
        added.yjkAlgorithm = 5;
      } else {
        added.ditherPattern = 9;
        added.errorMultiply = 0.5f;
        if (IsPaletteMode(added.screenMode)) added.paletteSelectMode = 2;
      }
      double paletteMs = 0;
      if (IsPaletteMode(added.screenMode)) {
        // A picture of its own, so that the palette is made here and not remembered.
        auto fresh = TuningPicture::Make(sources.Data(index), setting, ui);
        if (!fresh) return 1;
        const auto p0 = std::chrono::steady_clock::now();
        (void)fresh->MadePalette(added);
        paletteMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0)
                        .count();
      }
      const auto addedTrial = TryConversion(*picture, added, ui);
      if (!addedTrial) return 1;
      if (std::getenv("TUNING_BENCH_DETAIL"))
        std::fprintf(stderr,
                     "%s SCREEN%d new algorithm: brightest %.2f (%.2f), saturated %.2f (%.2f), "
                     "flat %.1f%% (%.1f%%)\n",
                     name.c_str(), number, addedTrial->detail.brightest, start->detail.brightest,
                     addedTrial->detail.mostSaturated, start->detail.mostSaturated,
                     100 * addedTrial->detail.flatTexture, 100 * start->detail.flatTexture);
      if (!autoTune) {
        std::printf("| %s | SCREEN%d | %.3f | %.3f | %.0f | | | | | | | | |\n", name.c_str(),
                    number, start->score, addedTrial->score, paletteMs);
        std::fflush(stdout);
        continue;
      }
      // Auto on a picture of its own, as --auto makes it: nothing remembered from the trials
      // above.
      auto fresh = TuningPicture::Make(sources.Data(index), setting, ui);
      if (!fresh) return 1;
      const std::clock_t c0 = std::clock();
      const auto t0 = std::chrono::steady_clock::now();
      const auto best = AutoTune(*fresh, setting, threads, ui);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
      if (!best) return 1;
      std::string changed;
      for (const std::string& c : ChangedFields(setting, best->setting))
        changed += (changed.empty() ? "" : ", ") + c;
      const ScoreDetail& d = best->detail;
      const ScoreDetail& s = best->startDetail;
      std::printf(
          "| %s | SCREEN%d | %.3f | %.3f | %.0f | %.3f | %+.1f%% | %.0f ms (CPU %.0f ms) | %d | "
          "%.2f (%.2f) | %.2f (%.2f) | %.1f%% (%.1f%%) | %s |\n",
          name.c_str(), number, start->score, addedTrial->score, paletteMs, best->score,
          100.0 * (best->score / start->score - 1), ms, cpu, best->trials, d.brightest, s.brightest,
          d.mostSaturated, s.mostSaturated, 100 * d.flatTexture, 100 * s.flatTexture,
          changed.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
