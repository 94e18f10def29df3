#pragma once
#include <string>
#include <string_view>

namespace quorlin {

// Shift-JIS (code page 932) bytes as UTF-8; bytes that do not convert become U+FFFD.
std::string Cp932ToUtf8(std::string_view text);

// UTF-8 text as Shift-JIS bytes. A character Shift-JIS cannot hold is never dropped: the
// conversion fails and names the first such character (as UTF-8) and its 1-based line.
struct Cp932Text {
  bool ok = false;
  std::string bytes;
  std::string badCharacter;
  int badLine = 0;
};
Cp932Text Utf8ToCp932(std::string_view text);

// A file name as text for a message: valid UTF-8 (every name typed in a dialog or given on a
// command line) stays as it is; anything else is taken for the Shift-JIS bytes a script
// names files in, and decoded like the rest of the script's text.
std::string ShownFileName(std::string_view name);

}  // namespace quorlin
