/*
 * Makes text printable on a terminal and provides the command-line user interface. Messages are
 * gathered into the out_ and err_ strings: script output goes to out_, and everything else goes to
 * err_ with a prefix and caption. The progress bar is drawn directly on stderr and cleared before
 * each message is gathered. Questions get "no" or no file name, and the settings dialog is
 * refused.
 */
#include "cli/terminal_user_interface.h"

#include <cstdio>

#include "base/text_encoding.h"

namespace quorlin::cli {

// Escapes control characters so that one message stays one line; for example "a\tb" plus byte 01
// becomes a\tb\x01.
std::string TerminalText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c == '\n' && keepLineBreaks) {
      out += '\n';
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || c1) {
      // For a C1 character both bytes are used up: C2 85 becomes \x85.
      const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : c;
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[value >> 4];
      out += kHex[value & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void TerminalUserInterface::ShowMessage(MessageKind kind, std::string_view text) {
  if (kind == MessageKind::kScriptOutput) {  // the script's MSG: its text is the output
    // MSG text is CP932 and is converted to UTF-8. Under --quiet it is dropped.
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
  // Line breaks in the message stay, but the detail is escaped onto one line.
  err_ += TerminalText(text, true);
  if (!detail.empty()) err_ += " (" + TerminalText(detail) + ")";
  err_ += "\n";
}

void TerminalUserInterface::NoteMessageDetail(std::string_view detail) {
  if (detail.empty()) return;
  // Several details are joined with "; " until the next message takes them.
  if (!detail_.empty()) detail_ += "; ";
  detail_ += detail;
}

bool TerminalUserInterface::AskYesNo(std::string_view, std::string_view) { return false; }

std::optional<std::string> TerminalUserInterface::AskFileName(const FileNamePrompt&) {
  return std::nullopt;
}

bool TerminalUserInterface::EditSetting(ConvertSetting&, SettingPurpose) {
  ShowMessage(MessageKind::kWarning,
              "SETTING cannot open the settings dialog here; the setting stays unchanged.");
  return false;
}

void TerminalUserInterface::SetProgressText(std::string_view text) {
  // Only the part after the last '/' is kept, so "pics/a.png" shows as "a.png".
  progressText_ = TerminalText(text);
  const std::size_t slash = progressText_.rfind('/');
  if (slash != std::string::npos) progressText_.erase(0, slash + 1);
}

void TerminalUserInterface::SetProgressBar(int percent) {
  // An unchanged percent is not redrawn.
  if (!options_.progress || options_.quiet || percent == percent_) return;
  percent_ = percent;
  DrawBar();
}

void TerminalUserInterface::DrawBar() {
  constexpr int kWidth = 30;
  const int p = percent_ < 0 ? 0 : (percent_ > 100 ? 100 : percent_);
  // At 50% the bar has 15 of 30 cells filled; values outside 0 to 100 are clamped first.
  const int filled = p * kWidth / 100;
  // "\r\033[K" returns to the line start and clears it. The name is cut to 40 characters.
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
  // Setting -1 makes the next SetProgressBar call with any percent from 0 to 100 draw again.
  percent_ = -1;
}

}  // namespace quorlin::cli
