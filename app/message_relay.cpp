/*
 * Passes each call on to the front end while keeping a log of shown messages, each with the
 * details noted since the previous message, so that a command's result can carry them. Save
 * prompts that name no file are filled in from a stem before the front end sees them.
 * CommandResult::Append merges the result of one step into a command's result.
 */
#include "app/message_relay.h"

#include <utility>

namespace quorlin {

void MessageRelay::ShowMessage(MessageKind kind, std::string_view text) {
  // The detail is taken and cleared even when no log is kept, so notes never carry over to a later
  // message.
  std::string detail = std::exchange(detail_, std::string());
  if (log_ != nullptr) log_->push_back({kind, std::string(text), std::move(detail)});
  front_.ShowMessage(kind, text);
}

void MessageRelay::NoteMessageDetail(std::string_view detail) {
  // Empty details are not kept, and several notes before one message join with "; "; the front end
  // still gets every note, empty or not.
  if (!detail.empty()) {
    if (!detail_.empty()) detail_ += "; ";
    detail_ += detail;
  }
  front_.NoteMessageDetail(detail);
}

std::optional<std::string> MessageRelay::AskFileName(const FileNamePrompt& prompt) {
  if (!suggestStem_ || !prompt.save || !prompt.suggestedName.empty())
    return front_.AskFileName(prompt);
  FileNamePrompt suggested = prompt;
  SuggestSaveName(suggested, *suggestStem_);
  return front_.AskFileName(suggested);
}

void SuggestSaveName(FileNamePrompt& prompt, const std::string& stem) {
  const std::size_t slash = stem.rfind('/');
  std::string name = slash == std::string::npos ? stem : stem.substr(slash + 1);
  // A stem directly under the root, "/photo", gets the folder "/", since the text before its slash
  // is empty; a stem without a slash leaves initialFolder as the prompt had it.
  if (slash != std::string::npos) prompt.initialFolder = slash == 0 ? "/" : stem.substr(0, slash);
  if (name.empty() || name[0] == '.') name = "clipboard" + name;
  const std::string& extension =
      !prompt.typeExtension.empty() ? prompt.typeExtension : prompt.defaultExtension;
  prompt.suggestedName = extension.empty() ? name : name + "." + extension;
}

// Lists are appended; preview slot, kept input and remark take the step's value only when it has
// one. A failing step fails the whole, and otherwise the status is set from the step while it is
// still kNothing.
void CommandResult::Append(CommandResult step) {
  for (std::string& file : step.written) written.push_back(std::move(file));
  for (ShownMessage& message : step.messages) messages.push_back(std::move(message));
  if (step.previewSlot >= 0) previewSlot = step.previewSlot;
  if (step.keptInput) keptInput = std::move(step.keptInput);
  if (!step.remark.empty()) remark = std::move(step.remark);
  if (step.Failed())
    Fail(step.failure());
  else if (status_ == CommandStatus::kNothing)
    status_ = step.status();
}

}  // namespace quorlin
