#include "app/session.h"

#include "app/data_export_files.h"
#include "app/tuning.h"
#include "base/null_user_interface.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "app/input_files.h"
#include "app/lazy_plugins.h"
#include "app/msx_export.h"
#include "app/setting_dialog_model.h"
#include "app/starting_setting.h"
#include "base/atomic_file.h"
#include "base/cannot_fail.h"
#include "base/file_stream.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/text_encoding.h"
#include "input/bmp_decode.h"
#include "input/picture_limit.h"
#include "input/plugin_loader.h"
#include "output/render.h"
#include "output/screen_file.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "script/script_file.h"

namespace quorlin {

namespace {

// Gives the finished files their names. Each one that cannot take its name is noted as the
// detail of the message and taken off `written`; its target stays as it was. True when every
// file took its name.
bool PublishFiles(UserInterface& ui, FileSet& files, std::vector<std::string>& written) {
  const std::vector<FileSet::Unpublished> lost = files.Publish();
  for (const FileSet::Unpublished& file : lost) {
    ui.NoteMessageDetail(file.failure);
    std::erase(written, file.path);
  }
  return lost.empty();
}

// Drops the files of a set that failed: none takes its name, and none is listed as written.
void AbandonFiles(FileSet& files, std::vector<std::string>& written) {
  files.Abandon();
  written.clear();
}

// The file name without its folders, as the progress window and the summary title show it.
std::string FileTitle(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// A script run that may only change its setting: CONVERT is refused.
class SettingOnlyActions : public ScriptActions {
 public:
  explicit SettingOnlyActions(ScriptActions& session) : session_(session) {}
  bool LoadSetting(const std::string& path, ConvertSetting& setting) override {
    return session_.LoadSetting(path, setting);
  }
  int LoadSource(const std::string&) override { return -1; }
  bool Convert(ConvertSetting&, int) override { return false; }
  void ReleaseSource(int) override {}
  bool ConvertAllowed() const override { return false; }

 private:
  ScriptActions& session_;
};

}  // namespace

// --- Session -------------------------------------------------------------------------------

Session::Session(UserInterface& ui, Options options) : ui_(ui), options_(std::move(options)) {
  slots_.SetReleaseSource([this](int i) { sources_.ReleaseSource(i); });
  // A preview slot is made free ahead of a picture's loading (the oldest preview goes); the
  // conversion takes one of its own later, so which one is of no matter here.
  sources_.SetAllocPreviewSlot([this] { (void)slots_.AllocPreviewSlot(); });
  sources_.SetShowOpenFailure(!options_.readErrorWithReason);
  if (options_.sharedPlugins == nullptr) ownPlugins_ = std::make_unique<LazyPlugins>();
}

Session::~Session() {
  // The previews hand their references back before the source list goes.
  slots_.FreeAllPreviewSlots();
}

CommandResult Session::Startup(std::string_view commandLine) {
  settings_.Startup(options_.workingDirectory, options_.programFolder);
  if (ownPlugins_) ownPlugins_->Reset(settings_.pluginFolder);
  lastConvertSetting_.reset();
  Refresh();

  std::string path;
  for (char c : commandLine)
    if (c != '"') path += c;
  if (path.empty()) return {};
  ui_.ShowProgress(FileTitle(path));
  ConvertSetting setting = settings_.defaultSetting;
  CommandResult result = ConvertPicture(path, setting);
  ui_.CloseProgress();
  return result;
}

void Session::Shutdown() {
  slots_.FreeAllPreviewSlots();
  settings_.Shutdown();
}

std::vector<FileFilter> Session::PluginFilters() {
  if (!ownPlugins_) return {};
  return ownPlugins_->Table().Filters();
}

ConvertSetting Session::SettingForNewPicture() const {
  const ConvertSetting& d = settings_.defaultSetting;
  switch (SettingToUseOf(d)) {
    case SettingToUse::kLastConvert: return lastConvertSetting_.value_or(d);
    case SettingToUse::kIndicationImage:
      return slots_.currentSlot() >= 0 ? slots_.slot(slots_.currentSlot()).setting : d;
    default:  // the default, and values only a hand-made setting file can hold
      return d;
  }
}

NamingPolicy Session::NamingFor(const ConvertSetting& setting) const {
  return options_.automaticNames ? NamingPolicy::kAutomatic : DesignNaming(setting);
}

CommandResult Session::ConvertSource(ConvertSetting& setting, int sourceIndex) {
  const std::string picture = sources_.Entry(sourceIndex).path;
  if (options_.mayConvert && !options_.mayConvert(picture, setting, ui_)) {
    CommandResult skipped;
    skipped.Fail(FailureKind::kOverwrite);
    return skipped;
  }
  ConversionContext context{ui_, sources_, slots_, options_.outputFolder};
  context.naming = NamingFor(setting);
  context.makePreview = options_.makePreviews;
  context.previewShown = [this] { Refresh(); };
  // A name asked for starts as the automatic one would be.
  std::optional<SuggestSaveNames> suggest;
  if (context.naming == NamingPolicy::kAsk)
    suggest.emplace(ui_, OutputNameStem(OutputBasePath(picture, options_.outputFolder), setting));
  // The picture's files are written whole under hidden names first and take their own names
  // together at the end, one right after another: a process killed on the way leaves either
  // all the earlier files or all the new ones (killed between two of those renames, it leaves
  // the record with which the next write into the folder completes the set).
  FileSet files;
  context.files = &files;
  // No file of the set replaces a picture being converted, or one that belongs to it.
  ProtectedFiles inputs;
  AddPictureInputs(inputs, picture);
  files.Protect(&inputs);
  files.Protect(options_.takenInputs);
  std::optional<KeptInput> kept;
  if (context.naming != NamingPolicy::kAsk) {
    const std::string outputBase = OutputBasePath(picture, options_.outputFolder);
    std::vector<std::string> planned = PlannedOutputFiles(
        outputBase, setting, {options_.previewFiles, options_.romFiles, options_.loaderFiles});
    if (options_.dataExport)
      for (const std::string& name : DataExportFileNames(outputBase, setting, *options_.dataExport))
        planned.push_back(name);
    for (const std::string& output : planned) {
      const std::string* input = inputs.Find(output);
      if (input == nullptr && options_.takenInputs != nullptr)
        input = options_.takenInputs->Find(output);
      if (input != nullptr && !kept) kept = KeptInput{output, *input};
    }
  }
  // Such a picture is converted and shown, and nothing is written.
  context.writeFiles = !kept;
  const bool writes = !kept;
  // The ROM is made from the kept result: a preview is made for it, whatever the setting says.
  const bool previewAsked = MakesPreview(setting) && options_.makePreviews;
  const bool previewBit = MakesPreview(setting);
  const bool keepResult = options_.romFiles || options_.dataExport.has_value();
  if (keepResult) {
    context.makePreview = true;
    SetOutput(setting, OutputFlag::kPreview, true);
  }
  CommandResult result = ConvertImage(context, setting, sourceIndex);
  if (keepResult) SetOutput(setting, OutputFlag::kPreview, previewBit);
  // Whether the picture was converted (its screen files may have failed), before the ROM adds
  // its own outcome.
  const bool converted = !result.Failed() || result.failure() == FailureKind::kWrite;
  const std::string base = OutputBasePath(picture, options_.outputFolder);
  result.keptInput = kept;
  // A file of the set that failed stops the set: none of its files takes its name.
  const auto going = [&] {
    return writes && !(result.Failed() && result.failure() == FailureKind::kWrite);
  };
  if (going() && result.KeptPreview() && options_.romFiles) {
    const PreviewSlot& slot = slots_.slot(result.previewSlot);
    const std::string path = RomFileName(base, setting);
    const FailureKind failure =
        quorlin::SaveMsxRom(ui_, path, *slot.vram, slot.setting, &files, options_.romCompression);
    if (failure == FailureKind::kNone)
      result.written.push_back(path);
    else
      result.Fail(failure);
  }
  // The loader goes with the screen files, whatever became of the ROM's making. When a failed
  // file stopped the set it is not written, and says why; a setting that writes no screen file
  // was warned of before the conversion.
  if (writes && options_.loaderFiles && converted && WritesFiles(setting)) {
    const std::string path = BasicLoaderFileName(base, setting);
    if (!going())
      ui_.ShowMessage(MessageKind::kWarning,
                      path +
                          " is not written: another file of the picture could not be "
                          "written, and a picture's files are written all together or none");
    else if (const FailureKind failure = SaveBasicLoader(ui_, path, base, setting, &files);
             failure != FailureKind::kNone)
      result.Fail(failure);
    else
      result.written.push_back(path);
  }
  // The data go with the picture, whatever became of the ROM.
  if (going() && result.KeptPreview() && options_.dataExport && converted) {
    const PreviewSlot& slot = slots_.slot(result.previewSlot);
    const FailureKind failure = SaveDataExport(ui_, base, *slot.vram, slot.setting,
                                               *options_.dataExport, result.written, &files);
    if (failure != FailureKind::kNone) result.Fail(failure);
  }
  if (going() && result.KeptPreview() && options_.previewFiles && previewAsked) {
    const PreviewSlot& slot = slots_.slot(result.previewSlot);
    const std::string path =
        PreviewFileName(OutputBasePath(picture, options_.outputFolder), setting);
    std::string failure;
    if (SavePreviewBmp(path, *slot.vram, slot.setting, &failure, &files)) {
      result.written.push_back(path);
    } else {
      ui_.NoteMessageDetail(failure);
      ui_.ShowMessage(MessageKind::kError, "Write error");
      result.Fail(FailureKind::kWrite);
    }
  }
  if (!going()) {
    AbandonFiles(files, result.written);
  } else if (!PublishFiles(ui_, files, result.written)) {
    ui_.ShowMessage(MessageKind::kError, "Write error");
    result.Fail(FailureKind::kWrite);
  }
  if (result.KeptPreview()) Refresh();
  if (options_.converted) options_.converted(picture, result);
  return result;
}

bool Session::Convert(ConvertSetting& setting, int sourceIndex) {
  CommandResult step = ConvertSource(setting, sourceIndex);
  const bool kept = step.KeptPreview();
  // A running script gathers its conversions, skipped ones included, into its result; their
  // messages are kept already, as they were shown.
  if (scriptResult_ != nullptr) {
    step.messages.clear();
    scriptResult_->Append(std::move(step));
  }
  return kept;
}

void Session::ShowReadError(CommandResult& result) {
  const std::optional<PictureSize>& tooLarge = sources_.RefusedSize();
  if (!sources_.ReadFailureReason().empty()) ui_.NoteMessageDetail(sources_.ReadFailureReason());
  if (tooLarge && options_.explainTooLarge)
    ui_.ShowMessage(MessageKind::kError, "Read error. " + TooLargeText(*tooLarge));
  else
    ui_.ShowMessage(MessageKind::kError, "Read error");
  result.Fail(tooLarge ? FailureKind::kTooLarge : FailureKind::kRead);
}

CommandResult Session::ConvertPicture(const std::string& path, ConvertSetting& setting) {
  CommandResult result;
  KeepMessages keep(ui_, result);
  const int source = LoadSource(path);
  if (source < 0) {
    ShowReadError(result);
    return result;
  }
  CommandResult converted = ConvertSource(setting, source);
  if (!converted.KeptPreview()) ReleaseSource(source);
  result.Append(std::move(converted));
  return result;
}

CommandResult Session::ConvertPicture(const std::string& path, ConvertSetting& setting,
                                      const TuningRequest& tuning, TuningReport& report) {
  CommandResult result;
  KeepMessages keep(ui_, result);
  const int source = LoadSource(path);
  if (source < 0) {
    ShowReadError(result);
    return result;
  }
  // Quietly: a setting that cannot convert the picture stops the conversion below with its
  // own message.
  NullUserInterface quiet;
  if (tuning.autoTune) {
    report.found = AutoTuneSource(sources_, source, setting, tuning.threads, quiet);
    if (report.found) {
      report.changed = ChangedFields(setting, report.found->setting);
      report.score = report.found->score;
      setting = report.found->setting;
    }
  } else if (tuning.score) {
    report.score = ScoreSource(sources_, source, setting, quiet);
  }
  CommandResult converted = ConvertSource(setting, source);
  if (!converted.KeptPreview()) ReleaseSource(source);
  result.Append(std::move(converted));
  return result;
}

int Session::LoadSource(const std::string& path) {
  PluginPictureLoader* plugins =
      options_.sharedPlugins != nullptr ? options_.sharedPlugins : ownPlugins_.get();
  const int source = sources_.LoadSourceFile(path, ui_, plugins);
  // A script's CONVERT shows the "Read error" that follows: with the reason, where asked for.
  if (source < 0 && scriptRuns_ > 0 && options_.readErrorWithReason) {
    if (!sources_.ReadFailureReason().empty()) ui_.NoteMessageDetail(sources_.ReadFailureReason());
    if (sources_.RefusedSize() && options_.explainTooLarge)
      ui_.NoteMessageDetail(TooLargeText(*sources_.RefusedSize()));
  }
  return source;
}

Session::ScriptScope::ScriptScope(Session& session) : session_(session) {
  // A script's pictures get the messages they get on the desktop: "<path> を開けません。" for
  // a file that cannot be opened, then the script's "Read error".
  ++session_.scriptRuns_;
  session_.sources_.SetShowOpenFailure(true);
}

Session::ScriptScope::~ScriptScope() {
  if (--session_.scriptRuns_ == 0)
    session_.sources_.SetShowOpenFailure(!session_.options_.readErrorWithReason);
}

bool Session::LoadSetting(const std::string& path, ConvertSetting& setting) {
  if (!LoadSettingFile(setting, path)) {
    ui_.NoteMessageDetail(ReadFailure(path));
    return false;
  }
  if (options_.warnShortSettingFile) {
    const std::string warning = SettingFileSizeWarning(path);
    if (!warning.empty()) ui_.ShowMessage(MessageKind::kWarning, warning);
  }
  return true;
}

CommandResult Session::ConvertNewSource(int sourceIndex, bool fromClipboard) {
  ConvertSetting setting = SettingForNewPicture();
  if (fromClipboard) setting.autoFileName = 0;
  CommandResult result = ConvertSource(setting, sourceIndex);
  if (!result.KeptPreview()) ReleaseSource(sourceIndex);
  return result;
}

CommandResult Session::OpenFile() {
  FileNamePrompt prompt;
  prompt.save = false;
  prompt.title = "Open File";
  prompt.filters = {{"All Files(*.*)", "*.*"}, {"BMP file(*.BMP)", "*.BMP"}};
  for (FileFilter& f : PluginFilters()) prompt.filters.push_back(std::move(f));
  prompt.confirmOverwrite = false;
  prompt.mustExist = true;
  // The shown picture's folder, else the folder of the last picture opened, else the one the
  // program was given (a started-from-the-menu program works in a hidden folder of its own).
  auto folderOf = [](const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string()
           : slash == 0               ? std::string("/")
                                      : file.substr(0, slash);
  };
  const PreviewSlot* shown = ShownPreview();
  const std::string shownFolder =
      shown != nullptr ? folderOf(sources_.Entry(shown->source).path) : std::string();
  prompt.initialFolder = !shownFolder.empty()       ? shownFolder
                         : !lastOpenFolder_.empty() ? lastOpenFolder_
                                                    : options_.openFolder;
  const std::optional<std::string> path = ui_.AskFileName(prompt);
  if (!path) return CommandResult(CommandStatus::kCancelled);
  if (const std::string folder = folderOf(*path); !folder.empty()) lastOpenFolder_ = folder;
  return OpenPicture(*path);
}

CommandResult Session::OpenPicture(const std::string& path) {
  CommandResult result;
  KeepMessages keep(ui_, result);
  const int source = LoadSource(path);
  if (source < 0) {
    ShowReadError(result);
    return result;
  }
  ui_.ShowProgress(FileTitle(path));
  result.Append(ConvertNewSource(source, false));
  ui_.CloseProgress();
  return result;
}

CommandResult Session::DropFiles(const std::vector<std::string>& paths) {
  CommandResult result;
  KeepMessages keep(ui_, result);
  ui_.ShowProgress("");
  for (const std::string& path : paths) {
    ui_.SetProgressText(path);
    ui_.SetProgressBar(0);
    const int source = LoadSource(path);
    if (source < 0) {
      // The rest of the drop is skipped.
      ShowReadError(result);
      break;
    }
    result.Append(ConvertNewSource(source, false));
  }
  ui_.CloseProgress();
  return result;
}

CommandResult Session::ConvertClipboard(PackedBitmap block) {
  CommandResult result;
  KeepMessages keep(ui_, result);
  const int source = sources_.AddClipboardSource(std::move(block));
  if (source < 0) {
    ShowReadError(result);
    return result;
  }
  ui_.ShowProgress("Clip board");
  result.Append(ConvertNewSource(source, true));
  ui_.CloseProgress();
  return result;
}

CommandResult Session::RefuseClipboard() {
  CommandResult result;
  KeepMessages keep(ui_, result);
  ui_.ShowMessage(MessageKind::kError, "Read error");
  result.Fail(FailureKind::kRead);
  return result;
}

CommandResult Session::Reconvert() {
  const int shown = slots_.currentSlot();
  if (shown < 0) return {};
  CommandResult result{CommandStatus::kCancelled};
  KeepMessages keep(ui_, result);
  const PreviewSlot& slot = slots_.slot(shown);
  ConvertSetting working = slot.setting;
  lastConvertSetting_ = slot.setting;
  reconvertMode_ = true;
  if (ui_.EditSetting(working, SettingPurpose::kReconvert)) {
    // Copied into the default setting without raising saveOnExit.
    (void)ApplyReconvertConfirmation(working, settings_.defaultSetting);
    ConvertSetting setting = working;
    const int source = slot.source;
    const std::string& path = sources_.Entry(source).path;
    if (path.empty()) {
      setting.autoFileName = 0;
      ui_.ShowProgress("Clip board");
    } else {
      ui_.ShowProgress(FileTitle(path));
    }
    // The old preview keeps its own reference; this one goes to the new preview.
    (void)sources_.AddReference(source);
    result.Finish(CommandStatus::kNothing);
    CommandResult converted = ConvertSource(setting, source);
    if (!converted.KeptPreview()) ReleaseSource(source);
    result.Append(std::move(converted));
    ui_.CloseProgress();
  }
  reconvertMode_ = false;
  return result;
}

CommandResult Session::ClickMainWindow() {
  if (slots_.currentSlot() < 0) {
    CommandResult result;
    KeepMessages keep(ui_, result);
    ui_.ShowMessage(MessageKind::kWarning,
                    "Do not open an image yet. (Please choose setting among a menu)");
    return result;
  }
  return Reconvert();
}

CommandResult Session::SaveShown(bool askName) {
  const PreviewSlot* shownSlot = ShownPreview();
  if (shownSlot == nullptr) return {};
  const PreviewSlot& slot = *shownSlot;
  const int shown = slots_.currentSlot();
  CommandResult result;
  KeepMessages keep(ui_, result);
  ConvertSetting setting = slot.setting;
  if (askName) setting.autoFileName = 0;
  const std::string base = OutputBasePath(sources_.Entry(slot.source).path, options_.outputFolder);
  std::optional<SuggestSaveNames> suggest;
  if (askName) suggest.emplace(ui_, OutputNameStem(base, setting));
  // The mode's own line length: the preview's video memory holds the whole frame. The screen
  // and palette files take their names together.
  FileSet files;
  ProtectedFiles inputs;
  AddPictureInputs(inputs, sources_.Entry(slot.source).path);
  files.Protect(&inputs);
  WriteResult written =
      SaveScreenFile(ui_, base, *slot.vram, BytesPerLine(setting.screenMode), FrameLines(setting),
                     setting, askName ? NamingPolicy::kAsk : NamingFor(setting), &files);
  result.written = std::move(written.written);
  result.previewSlot = shown;
  // A failed file keeps the others of the set from taking their names too.
  if (written.Failed()) AbandonFiles(files, result.written);
  const bool published = written.Failed() || PublishFiles(ui_, files, result.written);
  if (written.Failed() || !published) {
    if (!written.reported) ui_.ShowMessage(MessageKind::kError, "Write error");
    result.Fail(FailureKind::kWrite);
  } else {
    result.Finish(written.status == WriteStatus::kCancelled ? CommandStatus::kCancelled
                                                            : CommandStatus::kConverted);
  }
  return result;
}

CommandResult Session::Save() { return SaveShown(false); }
CommandResult Session::SaveAs() { return SaveShown(true); }

const PreviewSlot* Session::ShownSlot() const {
  const int shown = slots_.currentSlot();
  return shown >= 0 ? &slots_.slot(shown) : nullptr;
}

const PackedBitmap* Session::ShownPicture() const {
  const PreviewSlot* slot = ShownSlot();
  return slot != nullptr ? &sources_.Data(slot->source) : nullptr;
}

std::string Session::ShownPicturePath() const {
  const PreviewSlot* slot = ShownSlot();
  return slot != nullptr ? sources_.Entry(slot->source).path : std::string();
}

const PreviewSlot* Session::ShownPreview() const {
  const int shown = slots_.currentSlot();
  if (shown < 0 || !slots_.slot(shown).vram) return nullptr;
  return &slots_.slot(shown);
}

CommandResult Session::WriteShownTo(const FileNamePrompt& prompt, const ShownWriter& write) {
  const PreviewSlot* slot = ShownPreview();
  if (slot == nullptr) return {};
  CommandResult result;
  KeepMessages keep(ui_, result);
  result.previewSlot = slots_.currentSlot();
  const std::optional<std::string> path = ui_.AskFileName(prompt);
  if (!path) {
    result.Finish(CommandStatus::kCancelled);
    return result;
  }
  const FailureKind failure = write(*path, *slot);
  if (failure != FailureKind::kNone) {
    result.Fail(failure);
  } else {
    result.Finish(CommandStatus::kConverted);
    result.written.push_back(*path);
  }
  return result;
}

CommandResult Session::SaveBmp() {
  FileNamePrompt prompt;
  prompt.title = "Save As(*.BMP)";
  prompt.filters = {{"BMP Files(*.BMP)", "*.BMP"}};
  prompt.defaultExtension = "BMP";
  if (const PreviewSlot* shown = ShownPreview()) {
    const std::string base =
        OutputBasePath(sources_.Entry(shown->source).path, options_.outputFolder);
    SuggestSaveName(prompt, OutputNameStem(base, shown->setting) + ".preview");
  }
  return WriteShownTo(prompt, [this](const std::string& path, const PreviewSlot& slot) {
    std::string failure;
    if (SavePreviewBmp(path, *slot.vram, slot.setting, &failure)) return FailureKind::kNone;
    ui_.NoteMessageDetail(failure);
    ui_.ShowMessage(MessageKind::kError, "Write error");
    return FailureKind::kWrite;
  });
}

std::optional<RomDialogModel> Session::SaveMsxRomModel() const {
  const PreviewSlot* shown = ShownPreview();
  if (shown == nullptr) return std::nullopt;
  return RomDialogModel(*shown->vram, shown->setting);
}

CommandResult Session::SaveMsxRom(Compression compression) {
  const PreviewSlot* shown = ShownPreview();
  if (shown == nullptr) return {};
  FileNamePrompt prompt;
  prompt.title = "Save MSX ROM";
  prompt.filters = {{"MSX ROM Files(*.rom)", "*.rom"}, {"All Files(*.*)", "*.*"}};
  prompt.defaultExtension = "rom";
  // RomFileName's name, in the folder of the screen files.
  SuggestSaveName(prompt, OutputNameStem(OutputBasePath(sources_.Entry(shown->source).path,
                                                        options_.outputFolder),
                                         shown->setting));
  return WriteShownTo(
      prompt, [this, compression](const std::string& path, const PreviewSlot& slot) {
        return quorlin::SaveMsxRom(ui_, path, *slot.vram, slot.setting, nullptr, compression);
      });
}

CommandResult Session::ShowOnMsx() {
  const PreviewSlot* slot = ShownPreview();
  if (slot == nullptr) return {};
  CommandResult result;
  KeepMessages keep(ui_, result);
  result.previewSlot = slots_.currentSlot();
  const FailureKind failure = quorlin::ShowOnMsx(ui_, *slot->vram, slot->setting);
  if (failure != FailureKind::kNone)
    result.Fail(failure);
  else
    result.Finish(CommandStatus::kConverted);
  return result;
}

void Session::EditDefaultSetting() {
  ConvertSetting working = settings_.defaultSetting;
  if (!ui_.EditSetting(working, SettingPurpose::kDefault)) return;
  settings_.AcceptDefaultSetting(working);
  Refresh();
}

void Session::LoadDefault() {
  if (!ui_.AskYesNo("Warning", "Load default setting?")) return;
  settings_.ResetDefaultSetting();
  Refresh();
}

void Session::PluginSetting() {
  const std::optional<std::string> folder = ui_.AskPluginFolder(settings_.pluginFolder);
  if (!folder) return;
  settings_.AcceptPluginFolder(*folder);
  // The table is read again from the new folder when it is next needed.
  if (ownPlugins_) ownPlugins_->Reset(settings_.pluginFolder);
}

void Session::Next() {
  CannotFail(slots_.SetCurrentSlot(slots_.NextUsedSlot()),
             "NextUsedSlot gives -1 or a slot in use");
  Refresh();
}

void Session::Prev() {
  CannotFail(slots_.SetCurrentSlot(slots_.PrevUsedSlot()),
             "PrevUsedSlot gives -1 or a slot in use");
  Refresh();
}

void Session::ClearNowPreview() {
  if (slots_.currentSlot() < 0) return;
  if (!ui_.AskYesNo("Warning", "Delete now preview.\nOk?")) return;
  slots_.FreePreviewSlot(slots_.currentSlot());
  Refresh();
}

void Session::ClearAllPreviews() {
  if (slots_.currentSlot() < 0) return;
  if (!ui_.AskYesNo("Warning", "Delete all preview.\nOk?")) return;
  slots_.FreeAllPreviewSlots();
  CannotFail(slots_.SetCurrentSlot(-1), "-1, nothing shown, is always taken");
  Refresh();
}

void Session::ToggleOriginal() {
  slots_.SetShowOriginal(!slots_.showOriginal());
  Refresh();
}

void Session::ToggleSetting() {
  showSetting_ = !showSetting_;
  Refresh();
}

void Session::ShowOriginal() {
  const int shown = slots_.currentSlot();
  if (shown < 0) return;
  if (view_ == nullptr) return;
  WorkImage picture;
  if (!DecodeBmp(sources_.Data(slots_.slot(shown).source), picture) || picture.width < 1 ||
      picture.height < 1)
    return;
  view_->ShowOriginalWindow(picture);
}

void Session::ZoomUp() {
  zoomLevel_ = (zoomLevel_ + 1) % 4;
  if (view_) view_->ZoomChanged(zoomLevel_);
}

void Session::ZoomDown() {
  zoomLevel_ = (zoomLevel_ + 3) % 4;
  if (view_) view_->ZoomChanged(zoomLevel_);
}

std::string Session::SummaryTitle() const {
  const int shown = slots_.currentSlot();
  if (shown < 0) return "Setting";
  int position = 0;
  for (int i = 0; i <= shown; ++i)
    if (slots_.slot(i).vram) ++position;
  const std::string& path = sources_.Entry(slots_.slot(shown).source).path;
  char status[64];
  std::snprintf(status, sizeof status, "(%d/%d) [%s]", position, slots_.CountPreviews(),
                slots_.showOriginal() ? "Original" : "Result");
  return (path.empty() ? std::string("Clipboard") : FileTitle(path)) + status;
}

std::string Session::SummaryText() const {
  const int shown = slots_.currentSlot();
  const ConvertSetting& described =
      shown < 0 ? settings_.defaultSetting : slots_.slot(shown).setting;
  std::string text = FormatSettingSummary(SummaryTitle(), described);
  if (shown < 0) return text;
  const auto known = scores_.find(slots_.slot(shown).sequenceNumber);
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (known == scores_.end()) return text + "Quality = ...\n";
  if (!known->second) return text;
  char line[48];
  std::snprintf(line, sizeof line, "Quality = dE %.2f\n", *known->second);
  return text + line;
}

bool Session::ShownScoreMissing() const {
  const int shown = slots_.currentSlot();
  return shown >= 0 && slots_.slot(shown).vram && !scores_.count(slots_.slot(shown).sequenceNumber);
}

void Session::WorkOutShownScore() {
  if (!ShownScoreMissing()) return;
  const PreviewSlot& slot = slots_.slot(slots_.currentSlot());
  NullUserInterface quiet;
  const std::optional<double> score =
      ScoreResult(sources_, slot.source, slot.setting, *slot.vram, quiet);
  if (scores_.size() > 200) scores_.clear();
  // A picture that cannot be scored shows no number, and is not tried again.
  scores_.emplace(slot.sequenceNumber, score);
}

std::size_t Session::RunScript(std::string_view text, const std::string& fileName) {
  const ScriptScope scope(*this);
  ScriptInterpreter interpreter(ui_, *this);
  return interpreter.RunScript(text, fileName, settings_.defaultSetting);
}

ScriptRun Session::RunScriptFrom(std::string_view text, const std::string& fileName,
                                 const ConvertSetting& start, ScriptErrorReporter reporter,
                                 bool allowConvert) {
  ScriptRun run;
  KeepMessages keep(ui_, run.result);
  const ScriptScope scope(*this);
  SettingOnlyActions settingOnly(*this);
  ScriptInterpreter interpreter(ui_,
                                allowConvert ? static_cast<ScriptActions&>(*this) : settingOnly);
  // The run's conversions are gathered into its result as they happen (Convert).
  CommandResult* const outerRun = std::exchange(scriptResult_, &run.result);
  if (reporter) interpreter.SetErrorReporter(std::move(reporter));
  run.position = interpreter.RunScript(text, fileName, start);
  scriptResult_ = outerRun;
  run.failed = interpreter.failed();
  run.setting = interpreter.setting();
  if (run.failed) run.result.Fail(FailureKind::kScript);
  return run;
}

bool Session::LoadScript(const std::string& path, std::string& text) {
  return LoadScriptFile(path, text, ui_);
}

void Session::Refresh() {
  if (view_) view_->RefreshMainWindow();
}

}  // namespace quorlin
