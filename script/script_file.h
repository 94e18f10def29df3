#pragma once
#include <cstddef>
#include <string>

#include "base/user_interface.h"

namespace quorlin {

// The longest script the program reads or edits, in bytes.
constexpr std::size_t kMaxScriptBytes = 29999;

// Reads a Shift-JIS script file: at most its first 29,999 bytes, a NUL byte ending the text
// early. Refuses a text holding a control byte other than tab, line feed and carriage
// return ("Unkown file."), and reports a file that cannot be opened ("Cannot open file.").
[[nodiscard]] bool LoadScriptFile(const std::string& path, std::string& text, UserInterface& ui);

}  // namespace quorlin
