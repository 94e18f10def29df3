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

}  // namespace quorlin
