/*
 * Maps message kinds and setting purposes to their captions, titles and icons, and keeps a nesting
 * count of progress windows, so only the outermost show and close pair opens and closes the
 * window.
 */
#include "base/user_interface.h"

namespace quorlin {

const char* MessageCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::kError: return "Error";
    case MessageKind::kWarning:
    case MessageKind::kQuestion: return "Warning";
    case MessageKind::kInformation: return "Information";
    case MessageKind::kScriptOutput: return "Message";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

const char* SettingDialogTitle(SettingPurpose purpose) {
  switch (purpose) {
    case SettingPurpose::kDefault: return "Default";
    case SettingPurpose::kReconvert: return "Reconvert";
    case SettingPurpose::kScript: return "Setting(Script mode)";
  }
  return "";
}

MessageIcon MessageIconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kInformation: return MessageIcon::Information;
    case MessageKind::kScriptOutput: return MessageIcon::None;
    default: return MessageIcon::Warning;
  }
}

void UserInterface::ShowProgress(std::string_view text) {
  if (progressDepth_ == 0) OpenProgressWindow();
  SetProgressText(text);
  SetProgressBar(0);
  ++progressDepth_;
}

void UserInterface::CloseProgress() {
  --progressDepth_;
  // An unmatched CloseProgress drives the depth below zero. It is reset to 0 without closing the
  // window a second time.
  if (progressDepth_ < 1) {
    if (progressDepth_ == 0) CloseProgressWindow();
    progressDepth_ = 0;
  }
}

}  // namespace quorlin
