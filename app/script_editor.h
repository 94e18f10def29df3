#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "script/script_file.h"

namespace quorlin {

// The script window's commands on its text, without any window. The window holds the text
// as Unicode with '\n' line breaks (given and taken here as UTF-8); files and the
// interpreter get Shift-JIS bytes with CR LF line breaks. Positions handed back are
// character indexes into the window's text.
class ScriptEditor {
 public:
  explicit ScriptEditor(Session& session) : session_(session) {}

  // "&New": true when the text may be cleared (at once when empty, else after a Yes).
  bool ConfirmNew(std::string_view text);
  // "&Open": the text of the file the user picks; nothing on Cancel or a refused file
  // (after its message).
  [[nodiscard]] std::optional<std::string> Open();
  // "&Save as": asks for the file and writes the text; nothing happens for an empty text.
  void SaveAs(std::string_view text);
  // "&Run": runs the text once; the caret position where the run stopped, or nothing when
  // the text holds a character Shift-JIS cannot hold (after a message naming it).
  [[nodiscard]] std::optional<std::size_t> Run(std::string_view text);
  // Files dropped on the window: one run per file, each with that file as the script's file
  // name; the caret position after each run (empty when the text was refused).
  std::vector<std::size_t> RunForFiles(std::string_view text,
                                       const std::vector<std::string>& paths);

 private:
  // The Shift-JIS bytes of the window's text, or nothing after the refusal message.
  [[nodiscard]] std::optional<std::string> Encode(std::string_view text);

  Session& session_;
};

// The window's text as the Shift-JIS bytes files and the interpreter take: '\n' becomes CR LF.
// Its size in bytes counts against the 29,999-byte limit.
std::string WithCrLf(std::string_view text);
// Shift-JIS file text as the window holds it: CR LF (and a lone CR) become '\n'.
std::string WithoutCr(std::string_view text);
// The index of the character of the window's text that holds byte `position` of its
// Shift-JIS form (a double-byte character and a CR LF pair are one character each).
std::size_t CharacterAtByte(std::string_view cp932WithCrLf, std::size_t position);

}  // namespace quorlin
