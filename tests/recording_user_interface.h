/*
 * Test double for UserInterface that displays nothing: each call is appended to a public vector in
 * call order, so a test can inspect what the code under test said or asked. Answers come from
 * fields the test fills in beforehand. Yes/no and file-name answers are queues, with one answer
 * used per question. The setting and plugin-folder answers are single values returned on every
 * call.
 */
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/user_interface.h"

namespace quorlin::testing {

// Records every message, question, prompt and progress change; answers from queues.
class RecordingUserInterface : public UserInterface {
 public:
  struct Message {
    MessageKind kind;
    std::string caption;
    std::string text;
    MessageIcon icon;
  };

  std::vector<Message> messages;
  std::vector<std::string> questions;
  std::vector<FileNamePrompt> prompts;
  std::vector<std::string> progressTexts;
  std::vector<int> progressBars;
  int windowsOpened = 0;
  int windowsClosed = 0;

  std::deque<bool> yesNoAnswers;                       // default answer: No
  std::deque<std::optional<std::string>> fileAnswers;  // default answer: cancel
  std::optional<ConvertSetting> settingAnswer;         // nothing: Cancel

  void ShowMessage(MessageKind kind, std::string_view text) override {
    messages.push_back({kind, MessageCaption(kind), std::string(text), MessageIconOf(kind)});
  }
  std::vector<std::string> details;  // every detail noted for a message, in order
  void NoteMessageDetail(std::string_view detail) override { details.emplace_back(detail); }
  // Only the question text is recorded and the caption is dropped. Popping the front answer keeps
  // queued answers in step with the questions, in order.
  bool AskYesNo(std::string_view, std::string_view text) override {
    questions.emplace_back(text);
    if (yesNoAnswers.empty()) return false;
    const bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
  }
  // The prompt is recorded before any answer is taken, so a cancelled prompt still appears in
  // prompts. A queued nullopt cancels only that one prompt.
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override {
    prompts.push_back(prompt);
    if (fileAnswers.empty()) return std::nullopt;
    auto a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
  }
  std::vector<std::string> settingTitles;
  // The title is recorded even when the dialog is cancelled. settingAnswer is not consumed, so
  // every call gets the same setting. On cancel the caller's setting is left unchanged.
  bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) override {
    settingTitles.emplace_back(SettingDialogTitle(purpose));
    if (!settingAnswer) return false;
    setting = *settingAnswer;
    return true;
  }
  std::vector<std::string> pluginFolderPrompts;
  std::optional<std::string> pluginFolderAnswer;  // nothing: Cancel
  std::optional<std::string> AskPluginFolder(std::string_view current) override {
    pluginFolderPrompts.emplace_back(current);
    return pluginFolderAnswer;
  }
  void SetProgressText(std::string_view text) override { progressTexts.emplace_back(text); }
  void SetProgressBar(int percent) override { progressBars.push_back(percent); }

  // "Caption: text" of the only message, or a note that there was not exactly one.
  std::string OnlyMessage() const {
    // With zero or several messages the result is a marker such as "<0 messages>", so a failed
    // comparison shows the count.
    if (messages.size() != 1) return "<" + std::to_string(messages.size()) + " messages>";
    return messages[0].caption + ": " + messages[0].text;
  }

 protected:
  void OpenProgressWindow() override { ++windowsOpened; }
  void CloseProgressWindow() override { ++windowsClosed; }
};

}  // namespace quorlin::testing
