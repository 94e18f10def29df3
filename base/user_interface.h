#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin {

struct ConvertSetting;

enum class MessageIcon { Warning, Information, None };

// What a message is. Each kind has the design's caption and icon; front ends choose what to
// do with a message by its kind, never by its caption.
enum class MessageKind {
  kError,         // "Error": the command failed
  kWarning,       // "Warning": the command went on, or refused before it began
  kQuestion,      // "Warning" with Yes and No
  kInformation,   // "Information"
  kScriptOutput,  // "Message": the text a script's MSG shows (Shift-JIS bytes)
};
// The caption of a message box of that kind: "Error", "Warning", "Information" or "Message".
const char* MessageCaption(MessageKind kind);
// The icon the design gives a message of that kind.
MessageIcon MessageIconOf(MessageKind kind);

// One entry of a file dialog's filter list: "MSX BSAVE Files(*.SC?/*.SR?)" = "*.SC?;*.SR?".
struct FileFilter {
  std::string description;
  std::string patterns;
};

struct FileNamePrompt {
  bool save = true;   // save dialog; false: open dialog
  std::string title;  // empty: the system's default title
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // empty: none
  // The extension of the file being saved, for a filter that leaves it open ("*.SC?"): a name
  // typed without an extension takes it ("SC5"); empty: none (see base/save_name.h).
  std::string typeExtension;
  bool confirmOverwrite = true;  // save dialogs ask before replacing a file
  bool mustExist = false;        // open dialogs accept only existing files
  std::string suggestedName;     // the name the dialog starts with
  std::string initialFolder;     // empty: wherever the system starts
};

// Everything the core shows to or asks of the user goes through this interface:
// the Qt application, the command-line tool and the tests' recorder implement it.
// What the settings dialog is opened for. The front ends decide by this, never by its title.
enum class SettingPurpose {
  kDefault,    // the default setting, over the picture on view
  kReconvert,  // the setting of the picture on view, to convert it again
  kScript,     // a script's SETTING: no picture belongs to it
};
// The dialog's window title: "Default", "Reconvert", "Setting(Script mode)".
const char* SettingDialogTitle(SettingPurpose purpose);
// Whether the dialog shows the picture on view, converted with its working copy.
inline bool ShowsPictureOnView(SettingPurpose purpose) {
  return purpose != SettingPurpose::kScript;
}

// Progress nests: only the outermost ShowProgress opens the window and only its
// matching CloseProgress closes it.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box of that kind, captioned MessageCaption(kind).
  virtual void ShowMessage(MessageKind kind, std::string_view text) = 0;
  // What lies behind the message that follows, for a front end that has room to say it:
  // the file and the system's reason ("out/x.SC5: No space left on device"), or which
  // plug-ins were asked. The message keeps its own text; this only adds to it. Front ends
  // that show nothing more ignore it.
  virtual void NoteMessageDetail(std::string_view /*detail*/) {}
  // A Yes/No question with No preselected; true for Yes.
  virtual bool AskYesNo(std::string_view caption, std::string_view text) = 0;
  // A file dialog; nothing when the user cancels.
  virtual std::optional<std::string> AskFileName(const FileNamePrompt& prompt) = 0;
  // The settings dialog on a working copy, for that purpose (its window title is
  // SettingDialogTitle(purpose)); true when confirmed.
  virtual bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) = 0;
  // The plug-in folder dialog starting from `current`; the folder typed or picked, nothing
  // on Cancel. Front ends without that dialog answer Cancel.
  virtual std::optional<std::string> AskPluginFolder(std::string_view /*current*/) {
    return std::nullopt;
  }

  // A front end that passes everything on to another one overrides these three as well.
  virtual void ShowProgress(std::string_view text);
  virtual void CloseProgress();
  virtual int ProgressDepth() const { return progressDepth_; }
  // The text and the 0..100 bar of the open progress window (ignored when none).
  virtual void SetProgressText(std::string_view text) = 0;
  virtual void SetProgressBar(int percent) = 0;

 protected:
  virtual void OpenProgressWindow() = 0;
  virtual void CloseProgressWindow() = 0;

 private:
  int progressDepth_ = 0;
};

// Reports row x 100 / rows to the progress bar, once per output row.
inline void ReportRowProgress(UserInterface& ui, long long row, long long rows) {
  if (rows > 0) ui.SetProgressBar(static_cast<int>(row * 100 / rows));
}

}  // namespace quorlin
