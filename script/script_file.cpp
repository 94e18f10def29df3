/*
 * Reads at most kMaxScriptBytes of a file into a string and cuts it at the first NUL byte. It
 * rejects any remaining control byte other than tab, LF and CR. On every failure it reports
 * through the user interface and leaves `text` untouched.
 */
#include "script/script_file.h"

#include <vector>

#include "base/file_stream.h"

namespace quorlin {

bool LoadScriptFile(const std::string& path, std::string& text, UserInterface& ui) {
  FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) {
    ui.NoteMessageDetail(ReadFailure(path));
    ui.ShowMessage(MessageKind::kError, "Cannot open file.");
    return false;
  }
  // The buffer is sized to the maximum, so a longer file is cut there without any message.
  std::vector<char> buffer(kMaxScriptBytes);
  const std::size_t n = ReadFileStream(file.get(), buffer.data(), buffer.size());
  std::string read(buffer.data(), n);
  const std::size_t nul = read.find('\0');
  if (nul != std::string::npos) read.resize(nul);
  for (const char c : read) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      ui.ShowMessage(MessageKind::kError, "Unkown file.");
      return false;
    }
  }
  // `text` is assigned only after every check passes.
  text = std::move(read);
  return true;
}

}  // namespace quorlin
