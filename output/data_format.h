#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "output/data_export.h"

namespace quorlin {

// One file of an export: what its name adds to the picture's name stem, and its bytes.
struct DataFile {
  std::string suffix;  // ".h", ".asm", "-data.bas", ".bin", ".palette.bin", ...
  std::vector<std::uint8_t> bytes;
};

// The files of an export in the request's format, the tables named `symbol`_KEY. `fileName`
// is the main file's name for its own comment (without folder).
//   c:     NAME.h, one const unsigned char array per table with #define NAME_KEY_SIZE (and
//          NAME_KEY_VRAM for a table with one place in video memory);
//   asm:   NAME.asm, a label and db lines per table with NAME_KEY_SIZE equ (sdas: .db and =);
//   basic: NAME-data.bas, an ASCII MSX-BASIC listing of DATA lines and a reader from line 60000;
//   bin:   NAME.bin with the first table's bytes, NAME.KEY.bin with each other's; with `bsave`
//          each begins with a BSAVE header.
std::vector<DataFile> FormatData(const DataExport& data, const DataExportRequest& request,
                                 const std::string& symbol, const std::string& fileName);

// The files' name suffixes for a request (what FormatData returns them under), for planning.
std::string DataFileSuffix(DataFormat format);

std::string FormatC(const DataExport& data, const std::string& symbol, const std::string& fileName);
std::string FormatAsm(const DataExport& data, const std::string& symbol,
                      const std::string& fileName, AsmSyntax syntax);
std::string FormatBasic(const DataExport& data, const std::string& fileName);
std::vector<DataFile> FormatBin(const DataExport& data, bool bsave);

// The lines of the comment block every text format starts with (without comment marks).
std::vector<std::string> DataCommentLines(const DataExport& data, const std::string& symbol,
                                          const std::string& fileName);
// The symbol in upper case, for constants: "coffee" gives "COFFEE".
std::string UpperSymbol(const std::string& text);

}  // namespace quorlin
