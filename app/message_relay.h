#pragma once
#include <string>
#include <vector>

#include "app/conversion_result.h"
#include "base/user_interface.h"

namespace quorlin {

// Passes everything on to the front end's interface and keeps a record of the messages shown
// (with the detail noted before each) for the result of the command that is running.
class MessageRelay : public UserInterface {
 public:
  explicit MessageRelay(UserInterface& front) : front_(front) {}

  UserInterface& front() { return front_; }
  // Messages shown from now on are appended to `log` (none: not kept); returns the log that
  // was kept before, for the caller to restore.
  std::vector<ShownMessage>* KeepMessagesIn(std::vector<ShownMessage>* log) {
    std::vector<ShownMessage>* previous = log_;
    log_ = log;
    return previous;
  }

  void ShowMessage(MessageKind kind, std::string_view text) override;
  void NoteMessageDetail(std::string_view detail) override;
  bool AskYesNo(std::string_view caption, std::string_view text) override {
    return front_.AskYesNo(caption, text);
  }
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override {
    return front_.AskFileName(prompt);
  }
  bool EditSetting(ConvertSetting& setting, std::string_view title) override {
    return front_.EditSetting(setting, title);
  }
  std::optional<std::string> AskPluginFolder(std::string_view current) override {
    return front_.AskPluginFolder(current);
  }
  // The front end's own nesting decides when its window opens and closes.
  void ShowProgress(std::string_view text) override { front_.ShowProgress(text); }
  void CloseProgress() override { front_.CloseProgress(); }
  int ProgressDepth() const override { return front_.ProgressDepth(); }
  void SetProgressText(std::string_view text) override { front_.SetProgressText(text); }
  void SetProgressBar(int percent) override { front_.SetProgressBar(percent); }

 protected:
  void OpenProgressWindow() override {}
  void CloseProgressWindow() override {}

 private:
  UserInterface& front_;
  std::vector<ShownMessage>* log_ = nullptr;
  std::string detail_;
};

// Keeps the messages of one command in its result while it lives.
class KeepMessages {
 public:
  KeepMessages(MessageRelay& relay, ConversionResult& result)
      : relay_(relay), previous_(relay.KeepMessagesIn(&result.messages)) {}
  ~KeepMessages() { relay_.KeepMessagesIn(previous_); }
  KeepMessages(const KeepMessages&) = delete;
  KeepMessages& operator=(const KeepMessages&) = delete;

 private:
  MessageRelay& relay_;
  std::vector<ShownMessage>* previous_;
};

}  // namespace quorlin
