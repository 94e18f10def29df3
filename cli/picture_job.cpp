#include "cli/picture_job.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/session.h"
#include "base/file_stream.h"
#include "cli/terminal_user_interface.h"
#include "base/text_encoding.h"
#include "input/picture_limit.h"
#include "output/render.h"
#include "output/screen_file.h"
#include "persist/setting_file.h"
#include "script/interpreter.h"

namespace quorlin::cli {

namespace fs = std::filesystem;

std::string FileKey(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path key = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : key.string();
}

void BatchRecord::AddWritten(const std::string& path, std::size_t job, const std::string& picture) {
  const std::string key = FileKey(path);
  std::lock_guard lock(mutex_);
  written_.try_emplace(key, job, Writer{path, picture});
}

std::optional<BatchRecord::Writer> BatchRecord::EarlierWriter(const std::vector<std::string>& paths,
                                                              std::size_t job) const {
  for (const std::string& path : paths) {
    const std::string key = FileKey(path);
    std::lock_guard lock(mutex_);
    const auto it = written_.find(key);
    if (it != written_.end() && it->second.first < job) return it->second.second;
  }
  return std::nullopt;
}

bool BatchRecord::FirstTime(const std::string& warning) {
  std::lock_guard lock(mutex_);
  return warnings_.insert(warning).second;
}

std::string SettingFileSizeWarning(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size == kSettingBytes) return "";
  return "setting file " + path + " is " + std::to_string(size) + " bytes long, not " +
         std::to_string(kSettingBytes) + "; read anyway";
}

std::string OutputNameStem(const std::string& base, const ConvertSetting& setting) {
  std::string name = AutomaticScreenFileName(base, setting.screenMode, setting.paletteOutput == 1,
                                             ScreenField::Whole);
  name.resize(name.size() - 4);  // ".SC5" and the like
  return name;
}

namespace {

bool Interlaced(const ConvertSetting& s) {
  return s.interlace != 0 && !ScreenModeOf(s.screenMode).tileMode;
}

// The separate palette file the setting asks for beside each picture file; "" for none.
std::string PaletteFileName(const std::string& stem, const ConvertSetting& s) {
  if (PaletteTableAddress(s.screenMode) == 0) return "";
  if (s.paletteOutput == 2) return stem + ".PL" + ModeLetter(s.screenMode);
  if (s.paletteOutput == 3) return stem + ".CSV";
  return "";
}

// Which file a name stands for at the moment, to tell afterwards whether it was written: a
// file written whole is always a new file that took the name, never the old one changed.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, st.st_dev, st.st_ino};
}

// Everything one job converts with; nothing is shared with other jobs but the plug-ins and
// the record of the batch.
class JobRig {
 public:
  JobRig(const OutputOptions& options, const JobPlace& place, JobResult& result)
      : options_(options),
        place_(place),
        result_(result),
        ui(TerminalUserInterface::Options{options.quiet, options.progress}, result.out, result.err),
        session(ui, Session::Options{"", "", options.folder, options.plugins}) {}

  int LoadSource(const std::string& path) { return session.LoadSource(path); }

  // One conversion of a loaded entry; lists what was written. The save dialogs are answered
  // with the automatic names instead of changing the setting's autoFileName.
  bool Convert(ConvertSetting& setting, int source) {
    const std::string picture = session.sources().Entry(source).path;
    const std::vector<std::string> files = OutputFiles(picture, options_.folder, setting, options_.preview);
    Warn(setting);
    if (Overwrites(files)) return false;

    const std::string base = OutputBasePath(picture, options_.folder);
    const std::string stem = OutputNameStem(base, setting);
    const bool inside = setting.paletteOutput == 1;
    const int mode = setting.screenMode;
    ui.SetFileAnswers({{"Save As", AutomaticScreenFileName(base, mode, inside, ScreenField::Whole)},
                       {"Save As ( Even line )", AutomaticScreenFileName(base, mode, inside, ScreenField::EvenLines)},
                       {"Save As ( Odd line )", AutomaticScreenFileName(base, mode, inside, ScreenField::OddLines)},
                       {"Save As(*.PL?)", stem + ".PL" + ModeLetter(mode)},
                       {"Save As(*.CSV)", stem + ".CSV"}});
    std::vector<FileIdentity> before;
    for (const std::string& file : files) before.push_back(IdentityOf(file));

    // Without --preview nobody looks at the preview, so none is made; the setting keeps
    // its output target for --save-setting and the next conversion.
    const std::int32_t target = setting.outputTarget;
    if (!options_.preview) setting.outputTarget &= ~2;
    const bool kept = session.Convert(setting, source);
    setting.outputTarget = target;
    result_.converted = true;
    if (kept && options_.preview) {
      const PreviewSlot& slot = session.slots().slot(session.currentSlot());
      std::string failure;
      if (!SavePreviewBmp(stem + ".preview.bmp", *slot.vram, slot.setting, &failure)) {
        ui.NoteMessageDetail(failure);
        ui.ShowMessage(MessageKind::kError, "Write error");
      }
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      if (!(IdentityOf(files[i]) == before[i])) Written(files[i], picture);
    return kept;
  }

  const OutputOptions& options_;
  const JobPlace& place_;
  JobResult& result_;
  TerminalUserInterface ui;
  Session session;

 private:
  void Warn(const ConvertSetting& setting) {
    for (const std::string& warning : SettingWarnings(setting, options_.preview))
      if (options_.batch == nullptr || options_.batch->FirstTime(warning))
        ui.ShowMessage(MessageKind::kWarning, warning);
  }

  // True, after the error, when an earlier picture of the batch wrote one of these files.
  bool Overwrites(const std::vector<std::string>& files) {
    if (options_.batch == nullptr || files.empty()) return false;
    if (place_.waitForEarlierJobs) place_.waitForEarlierJobs();
    const auto writer = options_.batch->EarlierWriter(files, place_.index);
    if (!writer) return false;
    ui.ShowMessage(MessageKind::kError, "not converted: " + writer->picture + " earlier in this batch wrote " + writer->path +
                       ", which this picture would overwrite");
    return true;
  }

  void Written(const std::string& path, const std::string& picture) {
    result_.written.push_back(path);
    if (options_.batch != nullptr) options_.batch->AddWritten(path, place_.index, picture);
    if (!options_.quiet) result_.out += "written: " + path + "\n";
  }
};

class CliScriptActions : public ScriptActions {
 public:
  explicit CliScriptActions(JobRig& rig) : rig_(rig) {}
  bool LoadSetting(const std::string& path, ConvertSetting& setting) override {
    if (!LoadSettingFile(setting, path)) {
      rig_.ui.NoteMessageDetail(ReadFailure(path));
      return false;
    }
    const std::string warning = SettingFileSizeWarning(path);
    if (!warning.empty()) rig_.ui.ShowMessage(MessageKind::kWarning, warning);
    return true;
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

// The command word that ends at `position`, as the interpreter read it.
std::string_view WordBefore(std::string_view script, std::size_t position) {
  const std::size_t end = position < script.size() ? position : script.size();
  std::size_t start = end;
  while (start > 0 && end - start < 31) {
    const char c = script[start - 1];
    if (c == '\0' || c == ',' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    --start;
  }
  return script.substr(start, end - start);
}

}  // namespace

std::vector<std::string> OutputFiles(const std::string& picture, const std::string& folder,
                                     const ConvertSetting& setting, bool preview) {
  std::vector<std::string> files;
  if (FindScreenMode(setting.screenMode) == nullptr) return files;
  const std::string base = OutputBasePath(picture, folder);
  const std::string stem = OutputNameStem(base, setting);
  if (setting.outputTarget & 1) {
    const std::string palette = PaletteFileName(stem, setting);
    const bool inside = setting.paletteOutput == 1;
    const auto fields = Interlaced(setting) ? std::vector{ScreenField::EvenLines, ScreenField::OddLines}
                                            : std::vector{ScreenField::Whole};
    for (const ScreenField field : fields) {
      files.push_back(AutomaticScreenFileName(base, setting.screenMode, inside, field));
      if (!palette.empty()) files.push_back(palette);
    }
  }
  if (preview && (setting.outputTarget & 2)) files.push_back(stem + ".preview.bmp");
  return files;
}

std::vector<std::string> SettingWarnings(const ConvertSetting& s, bool preview) {
  std::vector<std::string> warnings;
  if (preview && !(s.outputTarget & 2))
    warnings.push_back("--preview writes nothing: outputTarget is 1 \"file\", which makes no preview "
                       "(--set outputTarget=3 makes files and a preview)");
  if (!preview && !(s.outputTarget & 1))
    warnings.push_back("nothing is written: outputTarget is 2 \"preview\", and a preview is written "
                       "only with --preview (--set outputTarget=3 makes files and a preview)");
  const ScreenModeFacts* mode = FindScreenMode(s.screenMode);
  if ((s.outputTarget & 1) && s.paletteOutput == 1 && mode != nullptr &&
      mode->quantizer == Quantizer::kPalette && mode->height == 256)
    warnings.push_back(std::string("a ") + mode->name + " file holds no palette, so paletteOutput 1 \"" +
                       PaletteOutputText(1) + "\" keeps none; --set paletteOutput=2 writes it as a "
                       "*.PL? file");
  return warnings;
}

std::string ScriptMessageLine(const std::string& name, std::string_view script, std::string_view caption,
                              std::string_view message, std::size_t position, std::string detail) {
  if (message == "Syntax error.") {
    const std::string_view word = WordBefore(script, position);
    if (!word.empty())
      detail = "unknown command '" + Cp932ToUtf8(word) + "'" + (detail.empty() ? "" : "; " + detail);
  }
  const ScriptPlace place = PlaceOfPosition(script, position);
  std::string line = name + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                     std::string(caption) + ": " + std::string(message);
  if (!detail.empty()) line += " (" + detail + ")";
  return line + "\n";
}

JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options, const JobPlace& place) {
  JobResult result;
  JobRig rig(options, place, result);
  rig.ui.SetPrefix(picture + ": ");
  rig.ui.ShowProgress(picture);
  ConvertSetting setting = start;
  const int source = rig.LoadSource(picture);
  if (source < 0) {
    // A picture refused for its size is said to be so, with its size and the limit.
    const std::optional<PictureSize>& tooLarge = rig.session.sources().RefusedSize();
    rig.ui.ShowMessage(MessageKind::kError, tooLarge ? "Read error. " + TooLargeText(*tooLarge) : "Read error");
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
                       const OutputOptions& options, const JobPlace& place) {
  JobResult result;
  JobRig rig(options, place, result);
  CliScriptActions actions(rig);
  ScriptInterpreter interpreter(rig.ui, actions);
  bool scriptError = false;
  interpreter.SetErrorReporter([&](std::string_view message, std::size_t position) {
    result.err += ScriptMessageLine(scriptPath, script, "Error", message, position, rig.ui.TakeMessageDetail());
    scriptError = true;
  });
  if (!picture.empty()) rig.ui.SetPrefix(picture + ": ");
  std::size_t position = interpreter.RunScript(script, picture, start);
  if (!scriptError) {
    // A run that ends silently before the end of the text met a stray "," or "=": the run
    // ends there without an error, as it does in the script window; the user learns where.
    while (position < script.size() &&
           (script[position] == ' ' || script[position] == '\t' || script[position] == '\r' ||
            script[position] == '\n'))
      ++position;
    if (position < script.size() && script[position] != '\0' && !options.quiet)
      result.err += ScriptMessageLine(scriptPath, script, "Warning",
                                      "the script ends here: a command cannot begin with '" +
                                          std::string(1, script[position]) + "'.",
                                      position);
  }
  result.ok = !scriptError && rig.ui.errorCount() == 0;
  result.setting = interpreter.setting();
  return result;
}

}  // namespace quorlin::cli
