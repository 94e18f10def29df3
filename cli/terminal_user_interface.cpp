#include "cli/terminal_user_interface.h"

#include <cstdio>

#include "base/text_encoding.h"

namespace quorlin::cli {

void TerminalUserInterface::ShowMessage(MessageKind kind, std::string_view text) {
  if (kind == MessageKind::kScriptOutput) {  // the script's MSG: its text is the output
    if (!options_.quiet) out_ += Cp932ToUtf8(text) + "\n";
    return;
  }
  const bool error = kind == MessageKind::kError;
  // A detail belongs to this message only, shown or not.
  const std::string detail = TakeMessageDetail();
  if (!error && options_.quiet) return;
  CloseProgressWindow();
  err_ += prefix_;
  err_ += MessageCaption(kind);
  err_ += ": ";
  err_ += text;
  if (!detail.empty()) err_ += " (" + detail + ")";
  err_ += "\n";
}

void TerminalUserInterface::NoteMessageDetail(std::string_view detail) {
  if (detail.empty()) return;
  if (!detail_.empty()) detail_ += "; ";
  detail_ += detail;
}

bool TerminalUserInterface::AskYesNo(std::string_view, std::string_view) { return false; }

std::optional<std::string> TerminalUserInterface::AskFileName(const FileNamePrompt&) { return std::nullopt; }

bool TerminalUserInterface::EditSetting(ConvertSetting&, std::string_view) {
  ShowMessage(MessageKind::kWarning, "SETTING cannot open the settings dialog here; the setting stays unchanged.");
  return false;
}

void TerminalUserInterface::SetProgressText(std::string_view text) {
  progressText_ = text;
  const std::size_t slash = progressText_.rfind('/');
  if (slash != std::string::npos) progressText_.erase(0, slash + 1);
}

void TerminalUserInterface::SetProgressBar(int percent) {
  if (!options_.progress || options_.quiet || percent == percent_) return;
  percent_ = percent;
  DrawBar();
}

void TerminalUserInterface::DrawBar() {
  constexpr int kWidth = 30;
  const int p = percent_ < 0 ? 0 : (percent_ > 100 ? 100 : percent_);
  const int filled = p * kWidth / 100;
  std::fprintf(stderr, "\r\033[K%.40s [%.*s%*s] %3d%%", progressText_.c_str(), filled,
               "##############################", kWidth - filled, "", p);
  std::fflush(stderr);
  barDrawn_ = true;
}

void TerminalUserInterface::CloseProgressWindow() {
  if (barDrawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barDrawn_ = false;
  }
  percent_ = -1;
}

}  // namespace quorlin::cli
