/*
 * Runs one picture or one script as a command-line job, and gathers its messages and written files
 * into that job's own JobResult. Each entry point builds a JobRig: a terminal interface that
 * writes into result.out and result.err, and a session set up from the OutputOptions. Before
 * converting, the session's mayConvert hook prints setting warnings and refuses a picture whose
 * planned files an earlier job of the batch already wrote. After converting, the converted hook
 * records each written file in the result and in the shared batch record. ConvertPicture puts
 * score lines first, ShowPicture makes a preview only and runs it in the emulator, and
 * RunScriptJob reports script errors and a silent early end.
 */
#include "cli/picture_job.h"

#include "app/data_export_files.h"
#include "app/headless.h"
#include "app/msx_export.h"
#include "base/output_rules.h"
#include "base/setting_values.h"
#include "cli/terminal_user_interface.h"

namespace quorlin::cli {

namespace {

// A session whose pictures put their name before every message of theirs.
class JobSession : public Session {
 public:
  JobSession(TerminalUserInterface& terminal, Options options)
      : Session(terminal, std::move(options)), terminal_(terminal) {}
  int LoadSource(const std::string& path) override {
    // Each loaded source resets the prefix, so a script that loads several pictures labels each
    // message with the picture it is about.
    terminal_.SetPrefix(path + ": ");
    return Session::LoadSource(path);
  }

 private:
  TerminalUserInterface& terminal_;
};

// Everything one job converts with; nothing is shared with other jobs but the plug-ins and
// the record of the batch.
class JobRig {
 public:
  // Members are initialised in declaration order, and this order is required: SessionOptions reads
  // options_ and place_, and session takes ui. Moving ui or session above the references would
  // make them use unset members.
  JobRig(const OutputOptions& options, const JobPlace& place, JobResult& result)
      : options_(options),
        place_(place),
        result_(result),
        ui(TerminalUserInterface::Options{options.quiet, options.progress}, result.out, result.err),
        session(ui, SessionOptions()) {}

  const OutputOptions& options_;
  const JobPlace& place_;
  JobResult& result_;
  TerminalUserInterface ui;
  JobSession session;

 private:
  Session::Options SessionOptions() {
    Session::Options o;
    o.outputFolder = options_.folder;
    o.sharedPlugins = options_.plugins;
    // Every file gets its automatic name, whatever the setting's autoFileName says.
    o.automaticNames = true;
    // Without --preview nobody looks at the preview, so none is made.
    o.makePreviews = options_.preview;
    o.previewFiles = options_.preview;
    o.romFiles = options_.rom;
    o.romCompression = options_.romCompression;
    o.loaderFiles = options_.loader;
    o.dataExport = options_.data;
    // Show on MSX keeps the result for its ROM and writes no file.
    if (options_.show) o.makePreviews = true;
    o.warnShortSettingFile = true;
    o.explainTooLarge = true;
    o.readErrorWithReason = true;
    o.takenInputs = options_.inputs;
    // Returning false stops the conversion. Show writes no files, so it skips both the warnings
    // and the overwrite check. Otherwise the check covers the screen, preview, ROM and loader
    // files and, with --data, the data export files.
    o.mayConvert = [this](const std::string& picture, const ConvertSetting& setting,
                          UserInterface& ui) {
      if (options_.show) return true;
      Warn(setting, ui);
      const std::string base = OutputBasePath(picture, options_.folder);
      std::vector<std::string> files =
          PlannedOutputFiles(base, setting, {options_.preview, options_.rom, options_.loader});
      if (options_.data)
        for (const std::string& name : DataExportFileNames(base, setting, *options_.data))
          files.push_back(name);
      return !Overwrites(files, ui);
    };
    o.converted = [this](const std::string& picture, const CommandResult& r) {
      result_.converted = true;
      for (const std::string& file : r.written) Written(file, picture);
      // A kept input fails the job, because ConvertPicture and RunScriptJob both test
      // result_.keptInput. For example, a picture a.sc5 whose output would be a.sc5 gets the
      // message "would replace the picture itself".
      if (r.keptInput) {
        const KeptInput& kept = *r.keptInput;
        ui.ShowMessage(MessageKind::kError,
                       "nothing written: " + kept.output + " would replace " +
                           (kept.input == picture ? "the picture itself"
                                                  : kept.input + ", which this run reads") +
                           " (--output FOLDER writes the files elsewhere)");
        result_.keptInput = true;
      }
    };
    return o;
  }

  void Warn(const ConvertSetting& setting, UserInterface& ui) {
    // With a batch, each warning text is shown only the first time in that batch. Twenty pictures
    // sharing one setting therefore print it once.
    for (const std::string& warning : SettingWarnings(setting, options_))
      if (options_.batch == nullptr || options_.batch->FirstTime(warning))
        ui.ShowMessage(MessageKind::kWarning, warning);
  }

  // True, after the error, when an earlier picture of the batch wrote one of these files.
  bool Overwrites(const std::vector<std::string>& files, UserInterface& ui) {
    // Without a batch or planned files there is nothing to compare, so there is no wait.
    if (options_.batch == nullptr || files.empty()) return false;
    // Waiting first lets every earlier job record its written files, so a parallel earlier job
    // cannot be missed because it has not finished yet.
    if (place_.waitForEarlierJobs) place_.waitForEarlierJobs();
    const auto writer = options_.batch->EarlierWriter(files, place_.index);
    if (!writer) return false;
    ui.ShowMessage(MessageKind::kError, "not converted: " + writer->picture +
                                            " earlier in this batch wrote " + writer->path +
                                            ", which this picture would overwrite");
    return true;
  }

  void Written(const std::string& path, const std::string& picture) {
    result_.written.push_back(path);
    if (options_.batch != nullptr) options_.batch->AddWritten(path, place_.index, picture);
    // Under --quiet the file is still recorded; only the line is left out.
    if (!options_.quiet) result_.out += "written: " + TerminalText(path) + "\n";
  }
};

}  // namespace

std::vector<std::string> SettingWarnings(const ConvertSetting& s, const OutputOptions& options) {
  std::vector<std::string> warnings;
  const bool preview = options.preview;
  // Each check stands alone, so one setting can get several of these warnings.
  if (preview && !MakesPreview(s))
    warnings.push_back(
        "--preview writes nothing: outputTarget is 1 \"file\", which makes no preview "
        "(--set outputTarget=3 makes files and a preview)");
  // The ROM and the data files are written whatever outputTarget says; the loader only with
  // the screen files.
  if (!preview && !options.rom && !options.data && !options.loader && !WritesFiles(s))
    warnings.push_back(
        "nothing is written: outputTarget is 2 \"preview\", and a preview is written "
        "only with --preview (--set outputTarget=3 makes files and a preview)");
  if (options.loader && !WritesFiles(s))
    warnings.push_back(
        "--loader writes nothing: outputTarget is 2 \"preview\", which writes no screen "
        "file for a loader to load (--set outputTarget=3 makes files and a preview)");
  // Asked for inside the picture, in a mode with a palette table, yet not carried.
  const ScreenModeFacts* mode = FindScreenMode(s.screenMode);
  // All four conditions must hold: files are written, the palette is asked for inside the picture,
  // the mode has a palette table (nonzero address), and the files do not carry it.
  if (WritesFiles(s) && PaletteInsidePicture(s) && PaletteTableAddress(s.screenMode) != 0 &&
      !FilesCarryPalette(s))
    warnings.push_back(std::string("a ") + mode->name +
                       " file holds no palette, so paletteOutput 1 \"" +
                       PaletteOutputText(s.paletteOutput) +
                       "\" keeps none; --set paletteOutput=2 writes it as a "
                       "*.PL? file");
  return warnings;
}

JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options, const JobPlace& place) {
  JobResult result;
  JobRig rig(options, place, result);
  rig.ui.SetPrefix(picture + ": ");
  rig.ui.ShowProgress(picture);
  // The session may change the copy, for example with Auto. The copy is returned as
  // result.setting, and `start` stays as it was for other jobs.
  ConvertSetting setting = start;
  TuningRequest tuning;
  tuning.score = options.score;
  tuning.autoTune = options.autoTune;
  tuning.threads = options.autoThreads;
  TuningReport report;
  const CommandResult converted = rig.session.ConvertPicture(picture, setting, tuning, report);
  // The score is that of the setting converted with; Auto's also names what it changed.
  if (report.found) {
    std::string line = picture + ": " + ScoreText(report.found->score) +
                       " (Auto; the starting setting " + ScoreText(report.found->startScore) + ")";
    line += report.changed.empty() ? ": nothing changed" : ":";
    // With changed {"a", "b"}, the line gets ":" and then " a" and ", b", ending in ": a, b".
    for (std::size_t i = 0; i < report.changed.size(); ++i)
      line += (i ? ", " : " ") + report.changed[i];
    line += "\n" + picture + ": guards: " + AutoGuardText(*report.found);
    // Inserting at the front puts the score above the messages gathered while converting.
    result.out.insert(0, line + "\n");
  } else if (report.score) {
    result.out.insert(0, picture + ": " + ScoreText(*report.score) + "\n");
  }
  rig.ui.CloseProgress();
  // A conversion that succeeded still fails the job if it refused to replace an input.
  result.ok = !converted.Failed() && !result.keptInput;
  result.setting = setting;
  return result;
}

JobResult ShowPicture(const std::string& picture, const ConvertSetting& start,
                      const OutputOptions& options) {
  JobResult result;
  // Switching off every file option and setting show makes mayConvert accept without warnings or
  // overwrite checks.
  OutputOptions show = options;
  show.show = true;
  show.preview = false;
  show.rom = false;
  show.loader = false;
  show.data.reset();
  // A default place has index 0 and no wait; with no batch set, it is not used for checks.
  const JobPlace place;
  JobRig rig(show, place, result);
  rig.ui.SetPrefix(picture + ": ");
  ConvertSetting setting = start;
  setting.outputTarget = static_cast<std::int32_t>(OutputFlag::kPreview);  // no files
  const CommandResult converted = rig.session.ConvertPicture(picture, setting);
  bool ok = !converted.Failed();
  // Without a kept preview there is nothing to show, and ok rests only on the conversion.
  if (converted.KeptPreview()) {
    const PreviewSlot& slot = rig.session.slots().slot(converted.previewSlot);
    if (ShowOnMsx(rig.ui, *slot.vram, slot.setting) != FailureKind::kNone) ok = false;
  }
  result.ok = ok;
  result.setting = setting;
  return result;
}

JobResult RunScriptJob(const std::string& scriptPath, const std::string& script,
                       const std::string& picture, const ConvertSetting& start,
                       const OutputOptions& options, const JobPlace& place) {
  JobResult result;
  JobRig rig(options, place, result);
  bool scriptError = false;
  // The detail is taken here so that it belongs to this error line and is not attached to a later
  // message.
  auto reporter = [&](std::string_view message, std::size_t position) {
    result.err += ScriptMessageLine(scriptPath, script, MessageKind::kError, message, position,
                                    rig.ui.TakeMessageDetail());
    scriptError = true;
  };
  // An empty picture means no initial file, so messages get no prefix.
  if (!picture.empty()) rig.ui.SetPrefix(picture + ": ");
  const ScriptRun run = rig.session.RunScriptFrom(script, picture, start, reporter);
  if (!scriptError && !options.quiet) {
    // A run that ends silently before the end of the text met a stray "," or "=": the run
    // ends there without an error, as it does in the script window; the user learns where.
    if (const auto end = ScriptEndWarning(script, run.position))
      result.err +=
          ScriptMessageLine(scriptPath, script, MessageKind::kWarning, end->warning, end->position);
  }
  // An error reported through the reporter fails the job even when the run's own result does not.
  result.ok = !scriptError && !run.result.Failed() && !result.keptInput;
  result.setting = run.setting;
  return result;
}

}  // namespace quorlin::cli
