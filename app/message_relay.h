#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_result.h"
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
  // A save dialog that names no file starts with the name SuggestSaveNames gives, if any.
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override;
  // Save dialogs from now on start at `stem` (see SuggestSaveName); an empty optional: no
  // more. Returns what was suggested before, for the caller to restore.
  std::optional<std::string> SuggestSaveNamesAt(std::optional<std::string> stem) {
    std::optional<std::string> previous = std::move(suggestStem_);
    suggestStem_ = std::move(stem);
    return previous;
  }
  bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) override {
    return front_.EditSetting(setting, purpose);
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
  std::optional<std::string> suggestStem_;
};

// Fills in a save prompt that names no file: its folder and name from `stem`, a path without
// an extension ("/pictures/photo"; "" or ".preview" for a picture without a file, which
// suggest "clipboard" and "clipboard.preview"), with the extension the prompt's files take (its
// typeExtension, else its defaultExtension): "photo.SC5" in "/pictures".
void SuggestSaveName(FileNamePrompt& prompt, const std::string& stem);

// Suggests save names at a stem while it lives (for dialogs asked for deeper down).
class SuggestSaveNames {
 public:
  SuggestSaveNames(MessageRelay& relay, std::string stem)
      : relay_(relay), previous_(relay.SuggestSaveNamesAt(std::move(stem))) {}
  ~SuggestSaveNames() { relay_.SuggestSaveNamesAt(std::move(previous_)); }
  SuggestSaveNames(const SuggestSaveNames&) = delete;
  SuggestSaveNames& operator=(const SuggestSaveNames&) = delete;

 private:
  MessageRelay& relay_;
  std::optional<std::string> previous_;
};

// Keeps the messages of one command in its result while it lives.
class KeepMessages {
 public:
  KeepMessages(MessageRelay& relay, CommandResult& result)
      : relay_(relay), previous_(relay.KeepMessagesIn(&result.messages)) {}
  ~KeepMessages() { relay_.KeepMessagesIn(previous_); }
  KeepMessages(const KeepMessages&) = delete;
  KeepMessages& operator=(const KeepMessages&) = delete;

 private:
  MessageRelay& relay_;
  std::vector<ShownMessage>* previous_;
};

}  // namespace quorlin
