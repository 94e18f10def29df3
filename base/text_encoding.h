#pragma once
#include <string>
#include <string_view>

namespace quorlin {

// Shift-JIS (code page 932) bytes as UTF-8; bytes that do not convert become U+FFFD.
std::string Cp932ToUtf8(std::string_view text);

}  // namespace quorlin
