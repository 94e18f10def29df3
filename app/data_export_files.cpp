/*
 * Turns data-export requests into files, and gives the names and option values that go with them.
 * A request is judged twice: DataRequestRefusal judges it on its own, then BuildDataExport judges
 * it against the picture and the setting. Only when both pass does FormatData lay out the files.
 * SaveDataExport and SaveDataExportAt differ only in the main path, the stem for further tables
 * and the symbol they pass to the shared WriteDataFiles. DataExportFileNames predicts the same
 * names without writing anything.
 */
#include "app/data_export_files.h"

#include <cstdlib>

#include "base/atomic_file.h"
#include "base/output_rules.h"
#include "output/data_format.h"

namespace quorlin {

namespace {

// What MSX-BASIC leaves free for a program on a machine with a disk drive, about.
constexpr std::size_t kBasicMemory = 23 * 1024;

// Keeps what follows the last '/': "out/cat.h" gives "cat.h", and a path without '/' comes back
// whole.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Numbers separated by commas, each 0 to 65535.
std::optional<std::vector<int>> NumberList(const std::string& text) {
  // Each part must be one to five digits, so "", "1,,2", "1," and " 1" all fail; five digits keep
  // atoi within int range, and the check after it refuses 65536 to 99999.
  std::vector<int> numbers;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string part =
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (part.empty() || part.size() > 5 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    numbers.push_back(std::atoi(part.c_str()));
    if (numbers.back() > 65535) return std::nullopt;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return numbers;
}

// The decoder's source beside the data: "unzx0.asm" in the folder of `stem`.
std::string DecoderPath(const std::string& stem, const DataExportRequest& request) {
  // The decoder goes to the folder of `stem`: "out/cat" gives "out/" plus the decoder's file name,
  // and a stem without '/' gives the bare file name.
  const std::size_t slash = stem.rfind('/');
  return (slash == std::string::npos ? std::string() : stem.substr(0, slash + 1)) +
         Z80DecoderFileName(request.compression);
}

}  // namespace

std::string DataRequestRefusal(const DataExportRequest& request) {
  // Only the first failing check is reported; an empty name passes, since the symbol is then made
  // from the picture's name.
  if (!request.name.empty() && !IsDataSymbol(request.name))
    return "--name " + request.name +
           ": a name needs ASCII letters, digits and _ only, and no digit first";
  if (request.bsave && request.format != DataFormat::kBin) return "--bsave belongs to --data bin";
  if (request.bsave && request.scope != DataScope::kScreen)
    return "--bsave takes the whole screen: a region, blocks and tiles have no one place in video "
           "memory "
           "that BLOAD could load them to";
  if (request.scope == DataScope::kBlocks &&
      (request.blocks.width <= 0 || request.blocks.height <= 0))
    return "--blocks needs a width and a height of at least one pixel";
  if (request.region && (request.region->width <= 0 || request.region->height <= 0))
    return "--region needs a width and a height of at least one pixel";
  if (request.withDecoder && request.compression == Compression::kNone)
    return "--with-decoder needs --compress rle, pletter or zx0: data as it is needs no decoder";
  return "";
}

std::string DataSymbolFor(const std::string& base, const DataExportRequest& request) {
  return request.name.empty() ? DataSymbolOf(base) : request.name;
}

std::vector<std::string> DataExportFileNames(const std::string& base, const ConvertSetting& setting,
                                             const DataExportRequest& request) {
  // The tables' names do not depend on the picture: an empty screen has the same ones.
  const auto vram = MakeVramImage();
  // The export is built on a blank image only to learn which tables the request gives; a refused
  // build or a refused request yields no names at all.
  const DataExportResult built = BuildDataExport(*vram, setting, request);
  std::vector<std::string> names;
  if (!built.ok() || !DataRequestRefusal(request).empty()) return names;
  const std::string stem = OutputNameStem(base, setting);
  if (request.format == DataFormat::kBin) {
    // For bin, each table becomes its own file named stem plus that table's suffix; the other
    // formats put everything in one file.
    for (const DataFile& file : FormatBin(built.data, false)) names.push_back(stem + file.suffix);
  } else {
    names.push_back(stem + DataFileSuffix(request.format));
  }
  if (request.withDecoder) names.push_back(DecoderPath(stem, request));
  return names;
}

namespace {

// Builds the export and writes its files: the main one at `mainPath`, each further one at
// `stem` + its suffix.
FailureKind WriteDataFiles(UserInterface& ui, const std::string& mainPath, const std::string& stem,
                           const std::string& symbol, const VramImage& vram,
                           const ConvertSetting& setting, const DataExportRequest& request,
                           std::vector<std::string>& written, FileSet* files) {
  std::string refusal = DataRequestRefusal(request);
  DataExportResult built;
  // The build runs only when the request itself passes; a refusal from the build is then reported
  // the same way, and nothing is written.
  if (refusal.empty()) {
    built = BuildDataExport(vram, setting, request);
    refusal = built.refusal;
  }
  if (!refusal.empty()) {
    ui.NoteMessageDetail(refusal);
    ui.ShowMessage(MessageKind::kError, "Cannot export the data.");
    return FailureKind::kNoData;
  }
  std::vector<DataFile> formatted = FormatData(built.data, request, symbol, FileNameOf(mainPath));
  std::vector<std::string> paths;
  // The first formatted file goes to the main path and each further one to stem plus its suffix,
  // so `formatted` and `paths` stay matched index for index.
  for (std::size_t i = 0; i < formatted.size(); ++i)
    paths.push_back(i == 0 ? mainPath : stem + formatted[i].suffix);
  if (request.withDecoder) {
    const std::string_view source = Z80DecoderSource(request.compression);
    // The decoder source goes along as one more file with an empty suffix; its path comes from
    // DecoderPath instead of the suffix.
    formatted.push_back({"", std::vector<std::uint8_t>(source.begin(), source.end())});
    paths.push_back(DecoderPath(stem, request));
  }
  for (std::size_t i = 0; i < formatted.size(); ++i) {
    const DataFile& file = formatted[i];
    const std::string& path = paths[i];
    // BASIC text over 23 * 1024 bytes only draws a warning; the file is still written.
    if (request.format == DataFormat::kBasic && file.bytes.size() > kBasicMemory)
      ui.ShowMessage(
          MessageKind::kWarning,
          FileNameOf(path) + " is " + std::to_string(file.bytes.size()) +
              " bytes of BASIC text, more than MSX-BASIC holds (about 23 KB free with a disk "
              "drive): --region or --blocks cut out less, --data bin loads with BLOAD");
    std::string failure;
    // The first failed write stops the loop: `written` then holds just the paths written before
    // it, and later files are not tried.
    if (!WriteFileAtomically(path, file.bytes, &failure, files)) {
      ui.NoteMessageDetail(failure);
      ui.ShowMessage(MessageKind::kError, "Write error");
      return FailureKind::kWrite;
    }
    written.push_back(path);
  }
  return FailureKind::kNone;
}

}  // namespace

FailureKind SaveDataExport(UserInterface& ui, const std::string& base, const VramImage& vram,
                           const ConvertSetting& setting, const DataExportRequest& request,
                           std::vector<std::string>& written, FileSet* files) {
  const std::string stem = OutputNameStem(base, setting);
  return WriteDataFiles(ui, stem + DataFileSuffix(request.format), stem,
                        DataSymbolFor(base, request), vram, setting, request, written, files);
}

FailureKind SaveDataExportAt(UserInterface& ui, const std::string& path,
                             const std::string& picturePath, const VramImage& vram,
                             const ConvertSetting& setting, const DataExportRequest& request,
                             std::vector<std::string>& written, FileSet* files) {
  std::string stem = path;
  // Further tables take `path` minus a trailing ".bin" in any letter case, but only when something
  // comes before it: "/tmp/Tiles.BIN" gives "/tmp/Tiles", while "cat.h" stays whole.
  if (stem.size() > 4) {
    std::string end = stem.substr(stem.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (end == ".bin") stem.resize(stem.size() - 4);
  }
  // A picture with no path, as from the clipboard, takes its symbol from "clipboard".
  return WriteDataFiles(ui, path, stem,
                        DataSymbolFor(picturePath.empty() ? "clipboard" : picturePath, request),
                        vram, setting, request, written, files);
}

FileNamePrompt DataExportPrompt(DataFormat format, const std::string& picturePath) {
  FileNamePrompt prompt;
  prompt.title = "Export Data";
  std::string name = FileNameOf(picturePath);
  if (name.empty()) name = "clipboard";
  const std::size_t dot = name.rfind('.');
  // Drops the last extension: "photos/cat.png" suggests "cat" plus the format's suffix, while a
  // leading dot as in ".hidden" is kept.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  switch (format) {
    case DataFormat::kC:
      prompt.filters = {{"C Header Files(*.h)", "*.h"}};
      prompt.defaultExtension = "h";
      break;
    case DataFormat::kAsm:
      prompt.filters = {{"Assembler Files(*.asm)", "*.asm"}};
      prompt.defaultExtension = "asm";
      break;
    case DataFormat::kBasic:
      prompt.filters = {{"MSX-BASIC Files(*.bas)", "*.bas"}};
      prompt.defaultExtension = "bas";
      break;
    case DataFormat::kBin:
      prompt.filters = {{"Binary Files(*.bin)", "*.bin"}};
      prompt.defaultExtension = "bin";
      break;
  }
  prompt.filters.push_back({"All Files(*.*)", "*.*"});
  prompt.suggestedName = name + DataFileSuffix(format);
  return prompt;
}

std::optional<DataFormat> ParseDataFormat(const std::string& text) {
  if (text == "c") return DataFormat::kC;
  if (text == "asm") return DataFormat::kAsm;
  if (text == "basic") return DataFormat::kBasic;
  if (text == "bin") return DataFormat::kBin;
  return std::nullopt;
}

std::optional<AsmSyntax> ParseAsmSyntax(const std::string& text) {
  if (text == "pasmo" || text == "sjasmplus") return AsmSyntax::kPasmo;
  if (text == "sdas") return AsmSyntax::kSdas;
  return std::nullopt;
}

std::optional<PixelRect> ParsePixelRect(const std::string& text) {
  const auto n = NumberList(text);
  // Exactly four numbers are needed; a zero width or height still parses here and is refused later
  // by DataRequestRefusal.
  if (!n || n->size() != 4) return std::nullopt;
  return PixelRect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<BlockGrid> ParseBlockGrid(const std::string& text) {
  const auto n = NumberList(text);
  // Two, four or six numbers are accepted, and fields not given keep BlockGrid's defaults. Zero
  // columns or rows are refused here, but a zero block size is refused only later by
  // DataRequestRefusal.
  if (!n || (n->size() != 2 && n->size() != 4 && n->size() != 6)) return std::nullopt;
  BlockGrid g;
  g.width = (*n)[0];
  g.height = (*n)[1];
  if (n->size() >= 4) {
    g.columns = (*n)[2];
    g.rows = (*n)[3];
    if (g.columns == 0 || g.rows == 0) return std::nullopt;
  }
  if (n->size() == 6) {
    g.gapX = (*n)[4];
    g.gapY = (*n)[5];
  }
  return g;
}

}  // namespace quorlin
