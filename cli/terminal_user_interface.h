#pragma once
#include <string>
#include <vector>

#include "base/user_interface.h"

namespace quorlin::cli {

// The command-line face of the program: messages go to stderr as "CAPTION: TEXT" (script
// MSG texts to stdout), questions are answered No, the only file prompts answered are the
// separate palette files, and progress is a bar on a terminal.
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
  void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  // Palette files are NAME.PLx (x the mode letter) and NAME.CSV.
  void SetPaletteName(std::string nameWithoutExtension, char modeLetter) {
    paletteName_ = std::move(nameWithoutExtension);
    modeLetter_ = modeLetter;
  }

  int errorCount() const { return errorCount_; }
  // The palette files handed out since the last call.
  std::vector<std::string> TakePaletteFiles() { return std::move(paletteFiles_); }

  void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
  bool AskYesNo(std::string_view caption, std::string_view text) override;
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override;
  bool EditSetting(ConvertSetting& setting, std::string_view title) override;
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
  std::string paletteName_;
  char modeLetter_ = '5';
  int errorCount_ = 0;
  std::vector<std::string> paletteFiles_;
  std::string progressText_;
  int percent_ = -1;
  bool barDrawn_ = false;
};

}  // namespace quorlin::cli
