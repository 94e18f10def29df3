#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/user_interface.h"

namespace quorlin::cli {

// The command-line face of the program: messages go to stderr as "CAPTION: TEXT (DETAIL)"
// (script MSG texts to stdout), questions are answered No, file prompts are cancelled (the
// sessions of quorlin-cli give every file its automatic name), and progress is a bar on a
// terminal.
// Text as it may go to a terminal: control characters, which a file name may hold and which
// would move the cursor, change colours or start a new line, are shown as escapes ("\n",
// "\t", "\x1b"), and so is a C1 control character. With keepLineBreaks, "\n" stays a line
// break (a message's own lines).
std::string TerminalText(std::string_view text, bool keepLineBreaks = false);

class TerminalUserInterface : public UserInterface {
 public:
  struct Options {
    bool quiet = false;     // only errors are shown
    bool progress = false;  // draw a progress bar on stderr
  };
  // Output goes into the two buffers, which the owner prints when the job is done, so
  // that messages of parallel jobs stay grouped.
  TerminalUserInterface(Options options, std::string& out, std::string& err)
      : options_(options), out_(out), err_(err) {}

  // Put before every message of the current picture, e.g. "cat.png: ".
  void SetPrefix(std::string_view prefix) { prefix_ = TerminalText(prefix); }

  // The detail noted for a message that has not been shown (a script error the caller
  // prints itself takes it here); "" when none.
  std::string TakeMessageDetail() { return std::exchange(detail_, std::string()); }

  void ShowMessage(MessageKind kind, std::string_view text) override;
  void NoteMessageDetail(std::string_view detail) override;
  bool AskYesNo(std::string_view caption, std::string_view text) override;
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override;
  bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) override;
  void SetProgressText(std::string_view text) override;
  void SetProgressBar(int percent) override;

 protected:
  void OpenProgressWindow() override {}
  void CloseProgressWindow() override;

 private:
  void DrawBar();

  Options options_;
  std::string& out_;
  std::string& err_;
  std::string prefix_;
  std::string detail_;
  std::string progressText_;
  int percent_ = -1;
  bool barDrawn_ = false;
};

}  // namespace quorlin::cli
