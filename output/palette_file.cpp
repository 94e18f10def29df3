#include "output/palette_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/atomic_file.h"
#include "base/file_stream.h"
#include "base/palette_block.h"
#include "base/text_encoding.h"

namespace quorlin {

namespace {

constexpr int kPaletteFileCopies = 8;
constexpr char kCsvHeader[] = ";MSX PALETTE DATA(&Hrb,&H0g)\r\n";

// The palette table address for the character that names the mode of a BSAVE file;
// 0 for the modes without a palette table and for any other character.
int PaletteAddressOfModeCharacter(char c) {
  if (c == '4') c = '2';  // SCREEN4 shares SCREEN2's tables
  for (const ScreenModeFacts& m : ScreenModes())
    if (m.fileLetter == c) return m.paletteTableAddress;
  return 0;
}

}  // namespace

namespace {

// A palette file is written whole or not at all. A file that cannot be finished is reported
// like one that cannot be created: it is not there, and the earlier file stays.
WriteResult WritePaletteBytes(UserInterface& ui, const std::string& path,
                              std::span<const std::uint8_t> bytes, FileSet* files) {
  std::string failure;
  if (WriteFileAtomically(path, bytes, &failure, files)) return {WriteStatus::kDone, {path}};
  ui.NoteMessageDetail(failure);
  ui.ShowMessage(MessageKind::kError, "Write error");
  return {WriteStatus::kWriteFailed, {}};
}

}  // namespace

FileNamePrompt PaletteFileSavePrompt() {
  FileNamePrompt prompt;
  prompt.save = true;
  prompt.title = "Save As(*.PL?)";
  prompt.filters = {{"MSX Palette Files(*.PL?)", "*.PL?"}};
  prompt.confirmOverwrite = true;
  return prompt;
}

WriteResult WritePaletteFile(UserInterface& ui, const std::string& path,
                             const ConvertSetting& setting, FileSet* files) {
  const PaletteBlock block = EncodePaletteBlock(setting.palette);
  std::array<std::uint8_t, kPaletteBlockSize * kPaletteFileCopies> bytes;
  for (int copy = 0; copy < kPaletteFileCopies; ++copy)
    std::copy(block.begin(), block.end(), bytes.begin() + copy * kPaletteBlockSize);
  return WritePaletteBytes(ui, path, bytes, files);
}

WriteResult WritePaletteCsv(UserInterface& ui, const std::string& path,
                            const ConvertSetting& setting, FileSet* files) {
  const PaletteBlock block = EncodePaletteBlock(setting.palette);
  const int entries = PaletteEntryCount(setting.screenMode);
  std::string text = kCsvHeader;
  for (int i = 0; i < entries; ++i) {
    char item[16];
    std::snprintf(item, sizeof item, "%02X,%02X%s", block[2 * i], block[2 * i + 1],
                  i + 1 < entries ? "," : "\r\n");
    text += item;
  }
  return WritePaletteBytes(ui, path,
                           std::span<const std::uint8_t>(
                               reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                           files);
}

void ReadPaletteFile(UserInterface& ui, const std::string& path, ConvertSetting& setting) {
  FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) {
    ui.ShowMessage(MessageKind::kError, "Read error (" + ShownFileName(path) + ")");
    return;
  }
  PaletteBlock block{};
  // Bytes the file lacks, short or unreadable, decode as black.
  (void)ReadFileStream(file.get(), block.data(), block.size());
  DecodePaletteBlock(block, setting.palette);
  CloseFileStream(file);
}

void ReadBsavePalette(const std::string& path, ConvertSetting& setting) {
  if (path.empty()) return;
  std::size_t last = path.size() - 1;
  // An interlace field file ends in the field digit; the mode letter stands before it.
  if (path[last] == '0' || path[last] == '1') {
    if (last == 0) return;
    --last;
  }
  const int address = PaletteAddressOfModeCharacter(path[last]);
  if (address == 0) return;

  FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) return;
  if (!SeekFileStream(file.get(), address + kBsaveHeaderSize)) return;
  PaletteBlock block{};  // bytes past the end of the file decode as zero
  if (ReadFileStream(file.get(), block.data(), block.size()) > 0)
    DecodePaletteBlock(block, setting.palette);
  CloseFileStream(file);
}

bool IsPaletteFileName(const std::string& path) {
  if (path.size() <= 4) return false;
  const char c = path[path.size() - 3];
  return c == 'P' || c == 'p';
}

void LoadPaletteFromFile(UserInterface& ui, const std::string& path, ConvertSetting& setting) {
  if (IsPaletteFileName(path))
    ReadPaletteFile(ui, path, setting);
  else
    ReadBsavePalette(path, setting);
}

}  // namespace quorlin
