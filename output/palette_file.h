#pragma once
#include <string>

#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/write_result.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// The save dialog of a .PL? file: "Save As(*.PL?)" with the palette-file filter.
FileNamePrompt PaletteFileSavePrompt();

// A .PL? file: 256 bytes, the setting's palette block eight times over. Written whole or not
// at all: a file that cannot be created or finished is reported ("Write error", with the file
// and the reason as the message's detail) and the earlier file of that name stays. With
// `files`, the finished file takes its name when that set publishes its files.
[[nodiscard]] WriteResult WritePaletteFile(UserInterface& ui, const std::string& path,
                                           const ConvertSetting& setting, FileSet* files = nullptr);

// A CSV text file: the line ";MSX PALETTE DATA(&Hrb,&H0g)" and one line of "RB,0G" pairs in
// upper-case hexadecimal, 4 entries for SCREEN6 (both heights), 16 for every other mode.
// Failures as for WritePaletteFile.
[[nodiscard]] WriteResult WritePaletteCsv(UserInterface& ui, const std::string& path,
                                          const ConvertSetting& setting, FileSet* files = nullptr);

// Sets all 16 entries of the setting's palette from the first block of a .PL? file; entries
// the file is too short for become black. "Read error (<path>)" when it cannot be opened,
// and the palette stays as it was.
void ReadPaletteFile(UserInterface& ui, const std::string& path, ConvertSetting& setting);

// Sets the palette from the palette table of a BSAVE screen file, found from the mode letter
// or digit that ends the name (".SC5", ".S51", ...). Silent: the palette stays as it was when
// the name has no palette table, the file cannot be opened or holds nothing at that place.
void ReadBsavePalette(const std::string& path, ConvertSetting& setting);

// The choice of the Load Palette button: a name of more than four characters whose third
// character from the end is P or p is a .PL? file, anything else a BSAVE picture.
bool IsPaletteFileName(const std::string& path);
// ReadPaletteFile or ReadBsavePalette as IsPaletteFileName chooses.
void LoadPaletteFromFile(UserInterface& ui, const std::string& path, ConvertSetting& setting);

}  // namespace quorlin
