/*
 * Holds the data export dialog's choices (format, scope, region, blocks, palette, compression,
 * name) and turns them into a DataExportRequest. Request validates the choices and returns the
 * first problem it finds. Evaluate builds the tables from that request and summarises their size
 * in one line of text. The built tables are kept under a key of only the fields they depend on, so
 * changing the format among non-BASIC choices or editing the name does not rebuild them.
 */
#include "app/data_export_dialog_model.h"

#include "app/data_export_files.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "output/data_format.h"

namespace quorlin {

namespace {

// 30400 as "30,400".
std::string Grouped(std::size_t n) {
  // Commas are inserted from the right so earlier positions stay valid: "1234567" gets one at 4,
  // giving "1234,567", then one at 1, giving "1,234,567"; "30400" gets only one at 2.
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

const char* DataExportDialogModel::ChoiceText(Choice choice) {
  switch (choice) {
    case Choice::kC: return "C header (SDCC)";
    case Choice::kAsmPasmo: return "Assembler (pasmo, sjasmplus)";
    case Choice::kAsmSdas: return "Assembler (sdasz80)";
    case Choice::kBasic: return "MSX-BASIC DATA lines";
    case Choice::kBin: return "Binary";
  }
  // This is reached only for a value outside the enum.
  return "";
}

// A model with no picture path takes its symbol name from "clipboard".
DataExportDialogModel::DataExportDialogModel(const VramImage& vram, const ConvertSetting& setting,
                                             const std::string& picturePath)
    : name(DataSymbolOf(picturePath.empty() ? "clipboard" : picturePath)),
      vram_(vram),
      setting_(setting) {}

bool DataExportDialogModel::Offers(DataScope s) const {
  const ScreenModeFacts* m = FindScreenMode(setting_.screenMode);
  // An unknown screen mode offers no scope at all.
  if (m == nullptr) return false;
  switch (s) {
    case DataScope::kScreen: return true;
    case DataScope::kTiles: return m->mode == ScreenMode::kScreen2;
    case DataScope::kRegion:
    case DataScope::kBlocks:
      // Region and block exports are offered only for bitmap modes, and not when interlace applies
      // and is switched on.
      return !m->tileMode && !(InterlaceApplies(setting_) && setting_.interlace != 0);
  }
  return false;
}

bool DataExportDialogModel::HasPalette() const {
  return PaletteTableAddress(setting_.screenMode) != 0;
}

std::optional<DataExportRequest> DataExportDialogModel::Request(std::string& problem) const {
  DataExportRequest request;
  switch (choice) {
    case Choice::kC: request.format = DataFormat::kC; break;
    case Choice::kAsmPasmo:
    case Choice::kAsmSdas:
      request.format = DataFormat::kAsm;
      request.asmSyntax = choice == Choice::kAsmSdas ? AsmSyntax::kSdas : AsmSyntax::kPasmo;
      break;
    case Choice::kBasic: request.format = DataFormat::kBasic; break;
    case Choice::kBin: request.format = DataFormat::kBin; break;
  }
  request.scope = scope;
  // Shared tiles are kept only for the tile scope, whatever the checkbox holds.
  request.sharedTiles = scope == DataScope::kTiles && sharedTiles;
  request.palette = palette;
  // When compression is not offered, the request keeps its defaults, and a decoder is asked for
  // only with a real compression.
  if (OffersCompression()) {
    request.compression = compression;
    request.withDecoder = withDecoder && compression != Compression::kNone;
  }
  // Checks run in a fixed order: name, region, blocks, then DataRequestRefusal; the first failing
  // check sets problem.
  if (name.empty()) {
    problem = "The name is empty.";
    return std::nullopt;
  }
  request.name = name;
  if (scope == DataScope::kRegion || scope == DataScope::kBlocks) {
    request.region = ParsePixelRect(region);
    if (!request.region) {
      problem = "The region needs X,Y,W,H in pixels, such as 0,0,64,32.";
      return std::nullopt;
    }
  }
  if (scope == DataScope::kBlocks) {
    const auto grid = ParseBlockGrid(blocks);
    if (!grid) {
      problem = "The blocks need W,H or W,H,COLUMNS,ROWS or W,H,COLUMNS,ROWS,GAPX,GAPY in pixels.";
      return std::nullopt;
    }
    request.blocks = *grid;
  }
  // An empty refusal means the request is accepted.
  problem = DataRequestRefusal(request);
  if (!problem.empty()) return std::nullopt;
  return request;
}

DataExportDialogModel::Outcome DataExportDialogModel::Evaluate() const {
  std::string problem;
  const auto request = Request(problem);
  if (!request) return {false, problem};
  // The tables do not depend on the format or the name: ZX0 on a 54 KB screen takes long
  // enough to be felt on every key.
  const std::string key = std::to_string(static_cast<int>(request->scope)) + "/" + region + "/" +
                          blocks + "/" + std::to_string(request->sharedTiles) + "/" +
                          std::to_string(request->palette) + "/" +
                          CompressionName(request->compression) + "/" +
                          std::to_string(request->format == DataFormat::kBasic);
  // Only the BASIC flag of the format is part of the key, so switching among C, assembler and
  // binary reuses the built tables.
  if (key != builtKey_) {
    built_ = BuildDataExport(vram_, setting_, *request);
    builtKey_ = key;
  }
  const DataExportResult& built = built_;
  if (!built.ok()) return {false, built.refusal};
  std::size_t bytes = 0, unpacked = 0;
  for (const DataTable& table : built.data.tables) {
    bytes += table.bytes.size();
    unpacked += table.uncompressedSize;
  }
  std::size_t fileBytes = 0;
  // Formatting runs on every call because neither the format nor the name is in the key; only the
  // byte counts are used here.
  for (const DataFile& file : FormatData(built.data, *request, request->name, "x"))
    fileBytes += file.bytes.size();
  const std::size_t tables = built.data.tables.size();
  std::string text =
      Grouped(bytes) + " bytes in " + std::to_string(tables) + (tables == 1 ? " table" : " tables");
  if (request->compression != Compression::kNone)
    text += std::string(", compressed with ") + CompressionName(request->compression) + " from " +
            Grouped(unpacked);
  // Binary output has no text size to report.
  if (request->format != DataFormat::kBin) text += " (" + Grouped(fileBytes) + " bytes of text)";
  for (const std::string& note : built.data.notes) text += "; " + note;
  return {true, text};
}

}  // namespace quorlin
