/*
 * Turns a built export into the bytes of its files. FormatData picks one writer by the request's
 * format and wraps the text writers' strings as file bytes, while the bin writer returns its own
 * list of files. The text writers all call DataCommentLines for their opening comment block and
 * UpperSymbol for their constant names.
 */
#include "output/data_format.h"

namespace quorlin {

std::string UpperSymbol(const std::string& text) {
  std::string upper = text;
  // Only ASCII a to z change and every other byte stays as it is, so "pic_2b" gives "PIC_2B".
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::vector<std::string> DataCommentLines(const DataExport& data, const std::string& symbol,
                                          const std::string& fileName) {
  std::vector<std::string> lines;
  lines.push_back(fileName + ": picture data made by QUORLIN");
  lines.push_back("mode: " + data.modeName + " (BASIC SCREEN " + std::to_string(data.screenNumber) +
                  "), " + data.scopeText + ", " + std::to_string(data.width) + "x" +
                  std::to_string(data.height) + " pixels");
  lines.push_back("palette format: " + (data.paletteFormat.empty()
                                            ? std::string("none (the mode has no palette)")
                                            : data.paletteFormat));
  for (const std::string& note : data.notes) lines.push_back(note);
  for (const DataTable& table : data.tables) {
    // Each table line names the array as the writers spell it: symbol "coffee", key "palette" and
    // 32 bytes give "coffee_palette: 32 bytes".
    std::string line =
        symbol + "_" + table.key + ": " + std::to_string(table.bytes.size()) + " bytes";
    // For a compressed table the size shown is the compressed one, and the line goes on with the
    // compressor's name and uncompressedSize.
    if (!table.compression.empty())
      line += ", compressed with " + table.compression + " from " +
              std::to_string(table.uncompressedSize);
    lines.push_back(line + ": " + table.comment);
  }
  return lines;
}

std::string DataFileSuffix(DataFormat format) {
  switch (format) {
    case DataFormat::kC: return ".h";
    case DataFormat::kAsm: return ".asm";
    case DataFormat::kBasic: return "-data.bas";
    case DataFormat::kBin: return ".bin";
  }
  // Reached only for a value outside the enumeration, since the switch returns for each
  // enumerator.
  return "";
}

std::vector<DataFile> FormatData(const DataExport& data, const DataExportRequest& request,
                                 const std::string& symbol, const std::string& fileName) {
  // The text becomes the file's bytes as they are, with no terminating zero.
  auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  switch (request.format) {
    case DataFormat::kC: return {{".h", text(FormatC(data, symbol, fileName))}};
    case DataFormat::kAsm:
      return {{".asm", text(FormatAsm(data, symbol, fileName, request.asmSyntax))}};
    case DataFormat::kBasic: return {{"-data.bas", text(FormatBasic(data, fileName))}};
    case DataFormat::kBin: return FormatBin(data, request.bsave);
  }
  return {};
}

}  // namespace quorlin
