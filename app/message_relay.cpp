#include "app/message_relay.h"

#include <utility>

namespace quorlin {

void MessageRelay::ShowMessage(MessageKind kind, std::string_view text) {
  std::string detail = std::exchange(detail_, std::string());
  if (log_ != nullptr) log_->push_back({kind, std::string(text), std::move(detail)});
  front_.ShowMessage(kind, text);
}

void MessageRelay::NoteMessageDetail(std::string_view detail) {
  if (!detail.empty()) {
    if (!detail_.empty()) detail_ += "; ";
    detail_ += detail;
  }
  front_.NoteMessageDetail(detail);
}

void ConversionResult::Append(ConversionResult step) {
  for (std::string& file : step.written) written.push_back(std::move(file));
  for (ShownMessage& message : step.messages) messages.push_back(std::move(message));
  if (step.previewSlot >= 0) previewSlot = step.previewSlot;
  if (step.keptInput) keptInput = std::move(step.keptInput);
  if (step.Failed()) Fail(step.failure);
  else if (status == ConversionStatus::kNothing) status = step.status;
}

int ConversionResult::ErrorCount() const {
  int errors = 0;
  for (const ShownMessage& m : messages) errors += m.kind == MessageKind::kError ? 1 : 0;
  return errors;
}

}  // namespace quorlin
