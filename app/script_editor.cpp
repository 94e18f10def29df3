/*
 * Runs the script window's commands: converts text between the window's UTF-8 with '\n' breaks and
 * Shift-JIS with CR LF breaks, and asks through the session's UI for files and confirmations.
 * Encode is the shared first step of SaveAs, Run and RunForFiles, and each of them stops when it
 * refuses the text. The interpreter reports byte offsets into the encoded text, and
 * CharacterAtByte turns them back into the window's character indexes.
 */
#include "app/script_editor.h"

#include "base/file_stream.h"
#include "base/text_encoding.h"
#include "script/script_file.h"

namespace quorlin {

namespace {

// The save prompt confirms overwriting and has no title; the load prompt requires an existing
// file.
FileNamePrompt ScriptFilePrompt(bool save) {
  FileNamePrompt prompt;
  prompt.save = save;
  prompt.title = save ? "" : "Load Script File";
  prompt.filters = {{"Script Files(*.TXT)", "*.TXT"}};
  prompt.confirmOverwrite = save;
  prompt.mustExist = !save;
  return prompt;
}

// These are the Shift-JIS lead-byte ranges: such a byte and the byte after it form one double-byte
// character.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A CR is put before each LF, so "a\nb" becomes "a\r\nb" (4 bytes).
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string WithoutCr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A CR LF pair gives one '\n', and so does a lone CR: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::size_t CharacterAtByte(std::string_view bytes, std::size_t position) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t width = 1;
    // A lead byte in the last place has no second byte, so it counts as a single-byte character.
    if (IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) width = 2;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') width = 2;
    // For "A", a double-byte character, CR LF, "B": byte 0 gives 0, bytes 1–2 give 1, bytes 3–4
    // give 2, byte 5 gives 3. A position past the end gives the total character count.
    if (position < i + width) return characters;
    i += width;
    ++characters;
  }
  return characters;
}

std::optional<std::string> ScriptEditor::Encode(std::string_view text) {
  const Cp932Text encoded = Utf8ToCp932(WithCrLf(text));
  if (!encoded.ok) {
    session_.ui().ShowMessage(MessageKind::kError,
                              "The character \"" + encoded.badCharacter + "\" on line " +
                                  std::to_string(encoded.badLine) +
                                  " cannot be written in Shift-JIS. Please replace it.");
    return std::nullopt;
  }
  return encoded.bytes;
}

bool ScriptEditor::ConfirmNew(std::string_view text) {
  return text.empty() || session_.ui().AskYesNo("Warning", "Clear edit text.\nOk?");
}

std::optional<std::string> ScriptEditor::Open() {
  const std::optional<std::string> path = session_.ui().AskFileName(ScriptFilePrompt(false));
  if (!path) return std::nullopt;
  std::string bytes;
  if (!LoadScriptFile(*path, bytes, session_.ui())) return std::nullopt;
  return WithoutCr(Cp932ToUtf8(bytes));
}

void ScriptEditor::SaveAs(std::string_view text) {
  if (text.empty()) return;
  const std::optional<std::string> bytes = Encode(text);
  if (!bytes) return;
  const std::optional<std::string> path = session_.ui().AskFileName(ScriptFilePrompt(true));
  if (!path) return;
  FileStreamPtr file = OpenFileStream(*path, "wb");
  if (!file) {
    session_.ui().ShowMessage(MessageKind::kError, "Cannot open file.");
    return;
  }
  const std::size_t written = WriteFileStream(file.get(), bytes->data(), bytes->size());
  CloseFileStream(file);
  if (written != bytes->size()) session_.ui().ShowMessage(MessageKind::kError, "Write error");
}

std::optional<std::size_t> ScriptEditor::Run(std::string_view text) {
  const std::optional<std::string> bytes = Encode(text);
  if (!bytes) return std::nullopt;
  // The empty name means the run has no script file name.
  const std::size_t stopped = session_.RunScript(*bytes, "");
  session_.ui().ShowMessage(MessageKind::kError, "End of script.");
  return CharacterAtByte(*bytes, stopped);
}

std::vector<std::size_t> ScriptEditor::RunForFiles(std::string_view text,
                                                   const std::vector<std::string>& paths) {
  const std::optional<std::string> bytes = Encode(text);
  if (!bytes) return {};
  std::vector<std::size_t> carets;
  UserInterface& ui = session_.ui();
  // One progress window serves every file, and its bar restarts at 0 for each file.
  ui.ShowProgress("");
  for (const std::string& path : paths) {
    ui.SetProgressText(path);
    ui.SetProgressBar(0);
    // An error in one run does not stop the runs for the following files.
    carets.push_back(CharacterAtByte(*bytes, session_.RunScript(*bytes, path)));
  }
  ui.CloseProgress();
  ui.ShowMessage(MessageKind::kError, "End of script.");
  return carets;
}

}  // namespace quorlin
