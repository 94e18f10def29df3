/*
 * Writes an export as one assembler source: the shared comment block first, then every constant
 * (the export's defines, and each table's size, unpacked size and video-memory address), then each
 * table's label and data lines. Constants come before any data. The sdas branch differs in
 * directive spelling, hex notation, a module and area header, and labels with a leading underscore
 * and a double colon.
 */
#include <cstdio>

#include "output/data_format.h"

namespace quorlin {

namespace {

// A number as the assembler reads it: 0ABh for pasmo and sjasmplus, 0xAB for sdasz80.
std::string Hex(std::uint32_t value, int digits, AsmSyntax syntax) {
  // The pasmo form puts a 0 in front so that a number starting with A to F is not read as a name:
  // value 0x1800 with 4 digits gives "01800h", and sdas gives "0x1800".
  char text[16];
  if (syntax == AsmSyntax::kSdas)
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  else
    std::snprintf(text, sizeof text, "0%0*Xh", digits, value);
  return text;
}

}  // namespace

std::string FormatAsm(const DataExport& data, const std::string& symbol,
                      const std::string& fileName, AsmSyntax syntax) {
  const bool sdas = syntax == AsmSyntax::kSdas;
  const std::string upper = UpperSymbol(symbol);
  std::string out;
  for (const std::string& line : DataCommentLines(data, symbol, fileName))
    out += "; " + line + "\n";
  if (sdas) {
    out +=
        "; sdasz80 syntax: the labels carry C's leading underscore, so C declares them as\n"
        "; extern const unsigned char " +
        symbol + "_KEY[];\n";
    out += "\t.module " + symbol + "\n\t.area _CODE\n";
  } else {
    out += "; pasmo and sjasmplus syntax\n";
  }
  out += "\n";
  const auto constant = [&](const std::string& name, const std::string& value) {
    out += sdas ? name + " = " + value + "\n" : name + " equ " + value + "\n";
  };
  for (const std::string& define : data.defines) {
    const std::size_t space = define.find(' ');
    // A define "KEY VALUE" splits at its first space. A value starting with "0x" is read in base
    // 16 and rewritten in the syntax's notation, so "0x1800" becomes "01800h" for pasmo; any other
    // value passes unchanged.
    std::string value = define.substr(space + 1);
    if (value.starts_with("0x"))
      value = Hex(static_cast<std::uint32_t>(std::stoul(value, nullptr, 16)), 4, syntax);
    constant(upper + "_" + define.substr(0, space), value);
  }
  for (const DataTable& table : data.tables) {
    const std::string key = upper + "_" + UpperSymbol(table.key);
    constant(key + "_SIZE", std::to_string(table.bytes.size()));
    if (!table.compression.empty())
      constant(key + "_UNPACKED_SIZE", std::to_string(table.uncompressedSize));
    if (table.vramAddress) constant(key + "_VRAM", Hex(*table.vramAddress, 4, syntax));
  }
  const char* db = sdas ? "\t.db " : "\tdb ";
  for (const DataTable& table : data.tables) {
    out += "\n; " + table.comment + "\n";
    out += sdas ? "_" + symbol + "_" + table.key + "::\n" : symbol + "_" + table.key + ":\n";
    // Bytes go 16 to a line: a data directive starts bytes 0, 16, 32, ..., commas join the rest,
    // and a line ends after each 16th byte or the table's last. An empty table gets its label and
    // no data line.
    for (std::size_t i = 0; i < table.bytes.size(); ++i) {
      out += i % 16 == 0 ? db : ",";
      out += Hex(table.bytes[i], 2, syntax);
      if (i % 16 == 15 || i + 1 == table.bytes.size()) out += "\n";
    }
  }
  return out;
}

}  // namespace quorlin
