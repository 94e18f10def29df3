#include "cli/picture_job.h"

#include "app/session.h"
#include "cli/terminal_user_interface.h"
#include "input/picture_limit.h"
#include "output/render.h"
#include "output/screen_file.h"
#include "persist/setting_file.h"
#include "script/interpreter.h"

namespace quorlin::cli {

std::string OutputNameStem(const std::string& base, const ConvertSetting& setting) {
  std::string name = AutomaticScreenFileName(base, setting.screenMode, setting.paletteOutput == 1,
                                             ScreenField::Whole);
  name.resize(name.size() - 4);  // ".SC5" and the like
  return name;
}

namespace {

// Everything one job converts with; nothing is shared with other jobs but the plug-ins.
class JobRig {
 public:
  JobRig(const OutputOptions& options, JobResult& result)
      : options_(options),
        result_(result),
        ui(TerminalUserInterface::Options{options.quiet, options.progress}, result.out, result.err),
        session(ui, Session::Options{"", "", options.folder, options.plugins}) {}

  int LoadSource(const std::string& path) { return session.LoadSource(path); }

  // One conversion of a loaded entry with automatic names; lists what was written.
  bool Convert(ConvertSetting& setting, int source) {
    const std::string picture = session.sources().Entry(source).path;
    setting.autoFileName = 1;  // the command line never prompts for a name
    const std::string base = OutputBasePath(picture, options_.folder);
    const std::string stem = OutputNameStem(base, setting);
    ui.SetPaletteName(stem, ModeLetter(setting.screenMode));
    const int errorsBefore = ui.errorCount();
    // Without --preview nobody looks at the preview, so none is made; the setting keeps
    // its output target for --save-setting and the next conversion.
    const std::int32_t target = setting.outputTarget;
    if (!options_.preview) setting.outputTarget &= ~2;
    const bool kept = session.Convert(setting, source);
    setting.outputTarget = target;
    if (ui.errorCount() == errorsBefore && (setting.outputTarget & 1)) {
      if (setting.interlace && !ScreenModeOf(setting.screenMode).tileMode) {
        Written(AutomaticScreenFileName(base, setting.screenMode, setting.paletteOutput == 1,
                                        ScreenField::EvenLines));
        Written(AutomaticScreenFileName(base, setting.screenMode, setting.paletteOutput == 1,
                                        ScreenField::OddLines));
      } else {
        Written(AutomaticScreenFileName(base, setting.screenMode, setting.paletteOutput == 1,
                                        ScreenField::Whole));
      }
    }
    for (const std::string& palette : ui.TakePaletteFiles()) Written(palette);
    if (kept && options_.preview) {
      const PreviewSlot& slot = session.slots().slot(session.currentSlot());
      const std::string path = stem + ".preview.bmp";
      if (SavePreviewBmp(path, *slot.vram, slot.setting))
        Written(path);
      else
        ui.ShowMessage("Error", "Write error", MessageIcon::Warning);
    }
    return kept;
  }

  const OutputOptions& options_;
  JobResult& result_;
  TerminalUserInterface ui;
  Session session;

 private:
  void Written(const std::string& path) {
    if (!options_.quiet) result_.out += "written: " + path + "\n";
  }
};

class CliScriptActions : public ScriptActions {
 public:
  explicit CliScriptActions(JobRig& rig) : rig_(rig) {}
  bool LoadSetting(const std::string& path, ConvertSetting& setting) override {
    return LoadSettingFile(setting, path);
  }
  int LoadSource(const std::string& path) override {
    rig_.ui.SetPrefix(path + ": ");
    return rig_.LoadSource(path);
  }
  bool Convert(ConvertSetting& setting, int source) override { return rig_.Convert(setting, source); }
  void ReleaseSource(int source) override { rig_.session.ReleaseSource(source); }

 private:
  JobRig& rig_;
};

}  // namespace

JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options) {
  JobResult result;
  JobRig rig(options, result);
  rig.ui.SetPrefix(picture + ": ");
  rig.ui.ShowProgress(picture);
  ConvertSetting setting = start;
  const int source = rig.LoadSource(picture);
  if (source < 0) {
    // A picture refused for its size is said to be so, with its size and the limit.
    const std::optional<PictureSize>& tooLarge = rig.session.sources().RefusedSize();
    rig.ui.ShowMessage("Error", tooLarge ? "Read error. " + TooLargeText(*tooLarge) : "Read error",
                       MessageIcon::Warning);
  } else if (!rig.Convert(setting, source)) {
    rig.session.ReleaseSource(source);
  }
  rig.ui.CloseProgress();
  result.ok = rig.ui.errorCount() == 0;
  result.setting = setting;
  return result;
}

JobResult RunScriptJob(const std::string& scriptPath, const std::string& script,
                       const std::string& picture, const ConvertSetting& start,
                       const OutputOptions& options) {
  JobResult result;
  JobRig rig(options, result);
  CliScriptActions actions(rig);
  ScriptInterpreter interpreter(rig.ui, actions);
  bool scriptError = false;
  interpreter.SetErrorReporter([&](std::string_view message, std::size_t position) {
    const ScriptPlace place = PlaceOfPosition(script, position);
    result.err += scriptPath + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                  ": Error: " + std::string(message) + "\n";
    scriptError = true;
  });
  if (!picture.empty()) rig.ui.SetPrefix(picture + ": ");
  std::size_t position = interpreter.RunScript(script, picture, start);
  if (!scriptError) {
    // A run that ends silently before the end of the text met a stray "," or "=".
    while (position < script.size() &&
           (script[position] == ' ' || script[position] == '\t' || script[position] == '\r' ||
            script[position] == '\n'))
      ++position;
    if (position < script.size() && script[position] != '\0') {
      const ScriptPlace place = PlaceOfPosition(script, position);
      result.err += scriptPath + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                    ": Error: the script stopped here: a command cannot begin with '" +
                    std::string(1, script[position]) + "'.\n";
      scriptError = true;
    }
  }
  result.ok = !scriptError && rig.ui.errorCount() == 0;
  result.setting = interpreter.setting();
  return result;
}

}  // namespace quorlin::cli
