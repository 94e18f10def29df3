#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_result.h"
#include "app/convert_image.h"
#include "app/data_export_dialog_model.h"
#include "app/message_relay.h"
#include "app/preview_slots.h"
#include "app/rom_dialog_model.h"
#include "app/script_run.h"
#include "app/tuning.h"
#include "base/atomic_file.h"
#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/work_image.h"
#include "input/source_list.h"
#include "output/compression.h"
#include "output/data_export.h"
#include "persist/app_settings.h"
#include "script/interpreter.h"

namespace quorlin {

class LazyPlugins;  // app/lazy_plugins.h

// What the main window draws; the desktop program implements it, the session calls it after
// every command that changes what is shown. The defaults do nothing (headless use).
class SessionView {
 public:
  virtual ~SessionView() = default;
  // Redraw the picture and the summary from the session's display state.
  virtual void RefreshMainWindow() {}
  // The zoom changed: resize the window to 512x424 times zoomLevel + 1 and repaint.
  virtual void ZoomChanged(int /*zoomLevel*/) {}
  // Show a source picture, decoded, in the original-file window.
  virtual void ShowOriginalWindow(const WorkImage& /*picture*/) {}
};

// Everything the main window owns: the source list, the preview slots and the display state,
// the default and last-reconversion settings, the plug-ins and the settings kept between
// runs; and the main window's commands as plain operations. Dialogs, questions and messages
// go through the interface to the user; what is drawn goes through the view.
//
// Threading: a session belongs to the thread that made it; its commands, its callbacks
// (mayConvert, converted) and the view and interface it calls all run there. Only what
// Options marks as shared (sharedPlugins, takenInputs) is used by several sessions at once,
// each on its own thread, as the batch runs its jobs.
// Lifetimes: the interface to the user, the view, sharedPlugins and takenInputs are the
// caller's and must outlive the session (or, for the view, the next SetView); the session
// owns everything else. References and pointers it hands out (sources(), slots(),
// ShownSlot(), ShownPicture()) stay valid until its next command.
class Session : public ScriptActions {
 public:
  struct Options {
    // Where "QUORLIN.QLS" and "QUORLIN.CFG" are read and written ("": the working directory).
    std::string workingDirectory;
    // The program's own folder, whose plugin/ is the default plug-in folder.
    std::string programFolder;
    // Where "Open file" begins when neither the shown picture nor an earlier Open suggests a
    // folder ("": wherever the system's dialog begins, the working folder).
    std::string openFolder;
    // Where screen files go: "" for beside each picture, else this folder.
    std::string outputFolder;
    // Plug-ins shared with other sessions (the caller's; it outlives the session and is safe
    // to call from several threads); none: the session enumerates its own from pluginFolder
    // when a picture first needs them.
    PluginPictureLoader* sharedPlugins = nullptr;
    // Every file by its automatic name, without a save dialog (headless runs).
    bool automaticNames = false;
    // False: no preview is made even when the setting asks for one.
    bool makePreviews = true;
    // Each kept preview is also written as NAME.preview.bmp beside the screen files.
    bool previewFiles = false;
    // Each conversion also writes its cartridge ROM NAME.rom beside the screen files (the
    // result is kept for it even when no preview is asked for).
    bool romFiles = false;
    // How the ROM stores the picture when that makes a smaller ROM (--rom-compress).
    Compression romCompression = Compression::kZx0;
    // Each conversion also writes the BASIC loader NAME.BAS of its screen files.
    bool loaderFiles = false;
    // Each conversion also writes the picture's data for programs (C, assembler, BASIC or
    // binary tables) beside the screen files (the result is kept for it, as for the ROM).
    std::optional<DataExportRequest> dataExport;
    // A setting file read that is not 316 bytes long gets a warning.
    bool warnShortSettingFile = false;
    // "Read error" of a picture refused for its size goes on with the reason, the size and the
    // limit.
    bool explainTooLarge = false;
    // A picture file that cannot be opened gets one message, "Read error" with the reason,
    // instead of "<path> を開けません。" and then "Read error". Scripts keep both messages;
    // their "Read error" gets the reason of a picture that is no file or too large.
    bool readErrorWithReason = false;
    // Pictures that other conversions of the same run read (a batch's other inputs): like the
    // picture being converted, no conversion writes over them or the files that belong to them.
    // Shared between threads, read only; none: only the session's own picture.
    const ProtectedFiles* takenInputs = nullptr;
    // Asked before each conversion of a picture file with the setting it is converted with:
    // false skips the conversion (the gate shows why).
    std::function<bool(const std::string& picture, const ConvertSetting& setting,
                       UserInterface& ui)>
        mayConvert;
    // Told after each conversion what it did.
    std::function<void(const std::string& picture, const CommandResult& result)> converted;
  };

  Session(UserInterface& ui, Options options);
  explicit Session(UserInterface& ui) : Session(ui, Options{}) {}
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What the session redraws from now on; null: nothing. The view is the caller's and must
  // outlive the session or be replaced first.
  void SetView(SessionView* view) { view_ = view; }
  // The interface the session speaks through (its messages are kept for the results).
  UserInterface& ui() { return ui_; }

  // --- Start-up and shut-down ----------------------------------------------------------
  // Reads "QUORLIN.QLS" and "QUORLIN.CFG", forgets the last reconversion, refreshes the
  // window and converts the picture named by commandLine (the argument text: every double
  // quote removed, the rest one path) with a copy of defaultSetting; returns what that did.
  CommandResult Startup(std::string_view commandLine = {});
  // Frees every preview and writes both files when saveOnExit is set.
  void Shutdown();

  // --- State -----------------------------------------------------------------------------
  ConvertSetting& defaultSetting() { return settings_.defaultSetting; }
  // The setting of the last reconversion; nothing before the first one.
  const std::optional<ConvertSetting>& lastConvertSetting() const { return lastConvertSetting_; }
  bool reconvertMode() const { return reconvertMode_; }
  bool saveOnExit() const { return settings_.saveOnExit; }
  const std::string& pluginFolder() const { return settings_.pluginFolder; }
  AppSettings& appSettings() { return settings_; }
  SourceList& sources() { return sources_; }
  PreviewSlots& slots() { return slots_; }
  const PreviewSlots& slots() const { return slots_; }
  int currentSlot() const { return slots_.currentSlot(); }
  bool showOriginal() const { return slots_.showOriginal(); }
  bool showSetting() const { return showSetting_; }
  int zoomLevel() const { return zoomLevel_; }
  // The plug-ins of pluginFolder, enumerated now when they were not yet (the Open dialog's
  // filters); empty when the session uses shared plug-ins.
  std::vector<FileFilter> PluginFilters();

  // --- Converting ------------------------------------------------------------------------
  // The setting a newly opened picture is converted with, chosen by
  // defaultSetting.settingToUse: the default, the last reconversion's or the shown preview's.
  ConvertSetting SettingForNewPicture() const;
  // One conversion of a loaded source with `setting` (which it modifies, as the driver does);
  // a kept preview took the caller's reference. Refreshes the window then.
  [[nodiscard]] CommandResult ConvertSource(ConvertSetting& setting, int sourceIndex);
  // The same for scripts: true when a preview kept it.
  [[nodiscard]] bool Convert(ConvertSetting& setting, int sourceIndex) override;
  // Loads a picture file and converts it with `setting`, then lets go of it unless a preview
  // keeps it: what the Open command does, with a setting of the caller's.
  [[nodiscard]] CommandResult ConvertPicture(const std::string& path, ConvertSetting& setting);
  // The same, measured or tuned first as `tuning` asks; `report` says what was found. With
  // Auto, the conversion uses (and `setting` receives) the setting Auto found.
  [[nodiscard]] CommandResult ConvertPicture(const std::string& path, ConvertSetting& setting,
                                             const TuningRequest& tuning, TuningReport& report);
  // A new source entry for a picture file (BMP or through the plug-ins), -1 on failure after
  // the loader's own message (the caller shows "Read error").
  [[nodiscard]] int LoadSource(const std::string& path) override;
  void ReleaseSource(int sourceIndex) override { sources_.ReleaseSource(sourceIndex); }
  [[nodiscard]] bool LoadSetting(const std::string& path, ConvertSetting& setting) override;

  // --- The main window's commands -------------------------------------------------------
  CommandResult OpenFile();                            // "&Open file": asks for the file
  CommandResult OpenPicture(const std::string& path);  // converts one picture file
  CommandResult DropFiles(const std::vector<std::string>& paths);
  CommandResult ConvertClipboard(PackedBitmap block);  // "convert from cli&Pboard"
  // A clipboard picture that could not be taken (over the size limit, or a broken block).
  CommandResult RefuseClipboard();
  CommandResult Reconvert();
  // A left click on the main window: Reconvert, or a warning while nothing is shown.
  CommandResult ClickMainWindow();
  CommandResult Save();
  CommandResult SaveAs();
  CommandResult SaveBmp();
  // "Save MSX ROM...": the dialog's model for the shown preview (nothing when none is shown),
  // then the shown preview as a cartridge ROM, its picture stored in `compression` where that
  // makes the ROM smaller, under a name the user picks (suggested: the picture's name with
  // ".rom").
  std::optional<RomDialogModel> SaveMsxRomModel() const;
  CommandResult SaveMsxRom(Compression compression = Compression::kZx0);
  // "Export Data...": the dialog's model for the shown preview (nothing while none is shown),
  // then the export the dialog asked for, under a name the user picks in the save dialog of
  // the format (suggested: the picture's name with the format's extension).
  std::optional<DataExportDialogModel> DataExportModel() const;
  CommandResult ExportData(const DataExportRequest& request);
  // "Show on MSX": the shown preview's ROM in a temporary folder, shown in the emulator,
  // which runs on its own.
  CommandResult ShowOnMsx();
  void EditDefaultSetting();  // "&Setting..."
  void LoadDefault();         // "load &Default"
  void PluginSetting();       // "PlugIn setting"
  void Next();
  void Prev();
  void ClearNowPreview();
  void ClearAllPreviews();
  void ToggleOriginal();  // "change original / result"
  void ToggleSetting();   // "show setting(&V)"
  void ShowOriginal();    // "show original"
  void ZoomUp();
  void ZoomDown();

  // --- What the main window shows -------------------------------------------------------
  // The preview on view; null while none is shown.
  const PreviewSlot* ShownSlot() const;
  // The source picture of the preview on view, which the settings dialog converts again with
  // its working copy; null while none is shown.
  const PackedBitmap* ShownPicture() const;
  // The file of the picture on view; "" while none is shown and for a clipboard picture.
  std::string ShownPicturePath() const;
  // The summary's title: "Setting", or the shown preview's file name (or "Clipboard") with
  // its place among the finished previews, e.g. "photo.bmp(3/7) [Result]".
  std::string SummaryTitle() const;
  // The thirteen-line summary of the described setting, headed by the title; for a shown
  // preview, a last line with its quality score ("Quality = dE 2.52"), or "Quality = ..."
  // until WorkOutShownScore has worked it out.
  std::string SummaryText() const;
  // True when the shown preview's score is still to be worked out.
  bool ShownScoreMissing() const;
  // Works out the shown preview's score for the summary (a conversion's worth of work, so a
  // window shows the picture first and the score after).
  void WorkOutShownScore();

  // --- Scripts --------------------------------------------------------------------------
  // Runs a script (Shift-JIS bytes) once from defaultSetting, with `fileName` as its initial
  // file name; CONVERT keeps previews in the session's slots. Returns the byte position where
  // the run stopped.
  std::size_t RunScript(std::string_view text, const std::string& fileName);
  // Runs a script once from `start`. Errors go to `reporter` (with the place where the run
  // stopped) instead of a message box when one is given. With allowConvert false the run may
  // only change the setting: CONVERT is refused.
  using ScriptErrorReporter = std::function<void(std::string_view message, std::size_t position)>;
  ScriptRun RunScriptFrom(std::string_view text, const std::string& fileName,
                          const ConvertSetting& start, ScriptErrorReporter reporter = {},
                          bool allowConvert = true);
  // Reads a script file (Shift-JIS bytes); false after its message.
  [[nodiscard]] bool LoadScript(const std::string& path, std::string& text);

 private:
  // Converts a new source with the setting chosen for new pictures; releases the source
  // when no preview kept it.
  CommandResult ConvertNewSource(int sourceIndex, bool fromClipboard);
  // "Read error", with the reason when the picture was refused for its size and that is asked.
  void ShowReadError(CommandResult& result);
  void Refresh();
  CommandResult SaveShown(bool askName);
  // The shown preview when it holds video memory; null otherwise.
  const PreviewSlot* ShownPreview() const;
  // Asks for a file with `prompt` and writes the shown preview there: `write` returns kNone,
  // or why it failed after its own message.
  using ShownWriter = std::function<FailureKind(const std::string& path, const PreviewSlot& slot)>;
  CommandResult WriteShownTo(const FileNamePrompt& prompt, const ShownWriter& write);
  NamingPolicy NamingFor(const ConvertSetting& setting) const;

  // While a script runs: its pictures' messages are those of the desktop.
  class ScriptScope {
   public:
    explicit ScriptScope(Session& session);
    ~ScriptScope();
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

   private:
    Session& session_;
  };

  MessageRelay ui_;
  Options options_;
  int scriptRuns_ = 0;
  // The result of the script run under way, which gathers its conversions; null outside one.
  CommandResult* scriptResult_ = nullptr;
  SessionView* view_ = nullptr;
  AppSettings settings_;
  std::optional<ConvertSetting> lastConvertSetting_;
  bool reconvertMode_ = false;
  bool showSetting_ = true;
  int zoomLevel_ = 0;
  SourceList sources_;
  PreviewSlots slots_;
  std::unique_ptr<LazyPlugins> ownPlugins_;
  std::string lastOpenFolder_;  // the folder of the last picture "Open file" opened
  // The quality scores of previews, by their sequence numbers; nothing for a preview that
  // cannot be scored (it is not tried again).
  std::map<int, std::optional<double>> scores_;
};

}  // namespace quorlin
