// Desktop latencies, driving the real windows on Qt's offscreen platform with the 256x212
// sample picture (samples/coffee-256x212.bmp):
//   1. the settings dialog's live preview: from a changed control (the dither pattern, or the
//      multiply slider) to the new picture painted, and to its score shown, in SCREEN5, 8, 12;
//   2. the main window's conversion of the same picture (Session::Convert with the desktop's
//      interface: progress window, conversion, file writes, the repaint with the new picture),
//      then with the summary's score that follows, against the conversion alone in memory;
//   3. opening the settings dialog with its live preview and closing it again.
// Usage: desktop_latency [RUNS]   (default 60 changes a mode, 30 conversions, 20 openings)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/convert_image.h"
#include "app/session.h"
#include "app/setting_dialog_model.h"
#include "base/null_user_interface.h"
#include "input/source_list.h"
#include "persist/config_file.h"
#include "ui/desktop_user_interface.h"
#include "ui/main_window.h"
#include "ui/setting_dialog.h"

using namespace quorlin;

namespace {

struct Stats {
  double median, mean, p90, max;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v[v.size() / 2], sum / static_cast<double>(v.size()), v[v.size() * 9 / 10], v.back()};
}

void Print(const char* what, const Stats& s) {
  std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", what, s.median, s.mean, s.p90, s.max);
  std::fflush(stdout);
}

// Runs the event loop until `done` holds (or 5 s pass).
template <typename Done>
void WaitFor(Done done) {
  QElapsedTimer limit;
  limit.start();
  while (!done() && limit.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string sample = ProgramFolder() + "../../samples/coffee-256x212.bmp";
  SourceList sources;
  NullUserInterface quiet;
  const int index = sources.LoadSourceFile(sample, quiet);
  if (index < 0) {
    std::fprintf(stderr, "cannot read %s\n", sample.c_str());
    return 1;
  }
  const PackedBitmap& picture = sources.Data(index);

  std::printf("| what (ms) | median | mean | 90%% | max |\n| --- | --- | --- | --- | --- |\n");
  for (int mode : {2, 5, 7}) {
    ConvertSetting setting;
    ResetSetting(setting);
    setting.screenMode = mode;
    SettingDialogModel model(setting, "Reconvert", true, nullptr);
    ui::SettingDialog dialog(model, quiet, nullptr, &picture);
    dialog.show();
    std::uint64_t painted = 0, scored = 0;
    QObject::connect(&dialog, &ui::SettingDialog::LivePreviewPainted, [&](std::uint64_t request) {
      if (request != dialog.lastRequest()) return;
      if (painted < request)
        painted = request;
      else
        scored = request;
    });
    WaitFor([&] { return dialog.lastRequest() > 0 && scored == dialog.lastRequest(); });
    auto* dither = static_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern));
    auto* multiply = static_cast<QSlider*>(dialog.Control(setting_id::kMultiply));
    std::vector<double> toPicture, toScore;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer timer;
      timer.start();
      if (i % 2 == 0)
        dither->setCurrentIndex((dither->currentIndex() + 1) % 9);
      else
        multiply->setValue(multiply->value() == 300 ? 430 : 300);
      const std::uint64_t request = dialog.lastRequest();
      WaitFor([&] { return painted >= request; });
      toPicture.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      WaitFor([&] { return scored >= request; });
      toScore.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const std::string name = ScreenModeOf(mode).name;
    Print(("live preview, " + name + ": change to picture painted").c_str(), Summarise(toPicture));
    Print(("live preview, " + name + ": change to score shown").c_str(), Summarise(toScore));
  }

  {
    // The main window's conversion, files beside a copy of the picture in a scratch folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorlin-latency";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(sample, folder / "coffee.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    ui::DesktopUserInterface ui;
    Session::Options options;
    options.workingDirectory = folder.string();
    Session session(ui, options);
    ui::MainWindow window(session, "/nowhere/quorlin");
    ui.SetOwner(&window);
    ui.SetSession(&session);
    session.SetView(&window);
    window.show();
    const int source = session.LoadSource((folder / "coffee.bmp").string());
    std::vector<double> whole, alone, withoutFiles, withScore;
    for (int i = 0; i < runs / 2; ++i) {
      for (int files : {1, 0}) {
        ConvertSetting s = session.defaultSetting();
        s.outputTarget = files ? 3 : 2;
        (void)session.sources().AddReference(source);
        QElapsedTimer timer;
        timer.start();
        ui.ShowProgress("coffee.bmp");
        // The session repaints the window with the new picture before Convert returns.
        if (!session.Convert(s, source)) session.ReleaseSource(source);
        ui.CloseProgress();
        (files ? whole : withoutFiles).push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Then the summary's score, as the event loop goes on.
        QCoreApplication::processEvents();
        if (files) withScore.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      }
      NullUserInterface none;
      WorkImage fitted;
      ConvertSetting s = session.defaultSetting();
      QElapsedTimer timer;
      timer.start();
      std::unique_ptr<VramImage> vram;
      int count = 0;
      if (FitSource(session.sources().Data(source), s, fitted, none))
        (void)ConvertFitted(fitted, s, vram, count, none);
      alone.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    Print("main window: conversion with progress window, files and repaint, SCREEN5",
          Summarise(whole));
    Print("main window: the same without files (preview only)", Summarise(withoutFiles));
    Print("main window: conversion with files, then the summary's score", Summarise(withScore));
    Print("the conversion alone, in memory", Summarise(alone));
    std::filesystem::remove_all(folder);
  }

  {
    std::vector<double> openClose;
    ConvertSetting setting;
    ResetSetting(setting);
    for (int i = 0; i < std::max(runs / 3, 5); ++i) {
      QElapsedTimer timer;
      timer.start();
      {
        SettingDialogModel model(setting, "Reconvert", true, nullptr);
        ui::SettingDialog dialog(model, quiet, nullptr, &picture);
        dialog.show();
        QCoreApplication::processEvents();
        dialog.hide();
      }
      QCoreApplication::processEvents();
      openClose.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    Print("settings dialog with live preview: open, show, close", Summarise(openClose));
  }
  return 0;
}
