/*
 * Writes an export as one C header. The shared comment lines go into a block comment, followed by
 * an include guard named from the upper-case symbol and then the export's defines. After these,
 * each table gets its size macro, its address and unpacked-size macros when they apply, and a
 * const array sized by its own SIZE macro.
 */
#include <cstdio>

#include "output/data_format.h"

namespace quorlin {

std::string FormatC(const DataExport& data, const std::string& symbol,
                    const std::string& fileName) {
  const std::string upper = UpperSymbol(symbol);
  std::string out = "/*\n";
  for (const std::string& line : DataCommentLines(data, symbol, fileName))
    out += " * " + line + "\n";
  out +=
      " * The arrays are defined here: include this file in one C file only, and declare them\n"
      " * as extern const unsigned char NAME[]; in the other files that need them.\n"
      " */\n";
  out += "#ifndef " + upper + "_DATA_H\n#define " + upper + "_DATA_H\n\n";
  for (const std::string& define : data.defines) out += "#define " + upper + "_" + define + "\n";
  if (!data.defines.empty()) out += "\n";
  char hex[16];
  for (const DataTable& table : data.tables) {
    const std::string key = upper + "_" + UpperSymbol(table.key);
    // The "u" suffix makes sizes and addresses unsigned constants; the array declaration below
    // uses this macro as its length.
    out += "#define " + key + "_SIZE " + std::to_string(table.bytes.size()) + "u\n";
    if (table.vramAddress) {
      std::snprintf(hex, sizeof hex, "0x%04Xu", *table.vramAddress);
      out += "#define " + key + "_VRAM " + hex + "\n";
    }
    if (!table.compression.empty())
      out += "#define " + key + "_UNPACKED_SIZE " + std::to_string(table.uncompressedSize) + "u\n";
    out += "/* " + table.comment + " */\n";
    out += "const unsigned char " + symbol + "_" + table.key + "[" + key + "_SIZE] = {\n";
    // Bytes go 16 to a line, each line indented two spaces, and no comma follows the last byte.
    for (std::size_t i = 0; i < table.bytes.size(); ++i) {
      if (i % 16 == 0) out += "  ";
      std::snprintf(hex, sizeof hex, "0x%02X", table.bytes[i]);
      out += hex;
      if (i + 1 < table.bytes.size()) out += (i % 16 == 15) ? ",\n" : ",";
    }
    out += "\n};\n\n";
  }
  out += "#endif\n";
  return out;
}

}  // namespace quorlin
