#pragma once
#include <string>
#include <string_view>

#include "base/convert_setting.h"
#include "base/user_interface.h"

namespace quorlin {

// Shows nothing, answers No and Cancel: for benchmarks, fuzzing and silent runs.
class NullUserInterface : public UserInterface {
 public:
  void ShowMessage(MessageKind, std::string_view) override {}
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> AskFileName(const FileNamePrompt&) override { return std::nullopt; }
  bool EditSetting(ConvertSetting&, SettingPurpose) override { return false; }
  void SetProgressText(std::string_view) override {}
  void SetProgressBar(int) override {}

 protected:
  void OpenProgressWindow() override {}
  void CloseProgressWindow() override {}
};

// The same, keeping the first message it is shown, for a result that says why it failed.
// Reports no progress, so that it serves work on any thread.
class FirstMessageUserInterface : public NullUserInterface {
 public:
  void ShowMessage(MessageKind, std::string_view text) override {
    if (message.empty()) message = text;
  }
  std::string message;
};

}  // namespace quorlin
