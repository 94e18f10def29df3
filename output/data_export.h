#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/compression.h"
#include "output/data_compressor.h"

namespace quorlin {

// The file formats a picture's tables are written in.
enum class DataFormat { kC, kAsm, kBasic, kBin };
// How assembler output spells its directives: pasmo and sjasmplus ("db", "equ"), or sdasz80
// (".db", "=", labels with C's leading underscore).
enum class AsmSyntax { kPasmo, kSdas };
// Which part of the screen is exported.
enum class DataScope { kScreen, kRegion, kBlocks, kTiles };

// A rectangle in screen pixels (frame lines).
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The blocks of --blocks W,H[,COLUMNS,ROWS[,GAPX,GAPY]]; 0 columns or rows: as many as fit.
struct BlockGrid {
  int width = 0, height = 0;
  int columns = 0, rows = 0;
  int gapX = 0, gapY = 0;
};

// What is exported, in which format and under which symbol.
struct DataExportRequest {
  DataFormat format = DataFormat::kC;
  AsmSyntax asmSyntax = AsmSyntax::kPasmo;
  DataScope scope = DataScope::kScreen;
  std::optional<PixelRect> region;  // also the area blocks start in and must stay inside
  BlockGrid blocks;
  bool sharedTiles = false;  // one set of tiles for the whole screen instead of one per third
  bool palette = true;       // the palette table as well, when the mode has one
  bool bsave = false;        // bin: a BSAVE header before each table that has a VRAM address
  std::string name;          // the symbol; "" for the one derived from the file name
  Compression compression = Compression::kNone;  // each table's bytes (c, asm and bin only)
  bool withDecoder = false;  // the compression's Z80 decoder source beside the data as well
};

// A stretch of a table and where it goes in video memory: its bytes one after another, or a
// rectangle's rows of rowBytes each, rowStride apart in video memory.
struct DataSegment {
  std::size_t offset = 0;  // into the table's bytes
  std::size_t size = 0;
  std::uint32_t address = 0;
  int page = 0;      // the video-memory page (the odd field of an interlaced pair: 1)
  int rowBytes = 0;  // 0: one run of bytes
  int rowStride = 0;
};

// One table of the export: bytes that belong together, and where they belong in video memory.
struct DataTable {
  std::string key;      // "screen", "palette", "patterns", ...: the symbol's suffix
  std::string comment;  // what the table is and where it goes, for the files' comments
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t>
      vramAddress;                    // one contiguous place in video memory; none: no such place
  std::vector<DataSegment> segments;  // where the bytes go (before compression)
  std::size_t uncompressedSize = 0;
  std::string compression;  // the compressor's name; "" for none
};

// The tables of one picture, with what the files say about them.
struct DataExport {
  std::string modeName;              // "SCREEN5"
  int screenNumber = 0;              // the BASIC SCREEN number
  int width = 0, height = 0;         // the part exported, in pixels
  std::string paletteFormat;         // "" for a mode without a palette
  std::string scopeText;             // "whole screen", "region 16,8 64x32", ...
  std::vector<std::string> notes;    // further lines for the files' comments
  std::vector<std::string> defines;  // further NAME_... constants: "KEY VALUE"
  std::vector<DataTable> tables;
};

// The export, or why it cannot be made (refusal, a full sentence for the user).
struct DataExportResult {
  DataExport data;
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// Builds the tables of a converted result's video memory (the frame as the conversion keeps
// it) for the setting it was converted with. The compressor transforms each table's bytes;
// none leaves them as they are.
DataExportResult BuildDataExport(const VramImage& vram, const ConvertSetting& setting,
                                 const DataExportRequest& request,
                                 const Compressor* compressor = nullptr);

// A valid C and assembler identifier made of a file name: its name without folder and
// extension, every character that is no ASCII letter, digit or '_' made '_', "pic_" before a
// name that starts with a digit, "picture" for an empty name.
std::string DataSymbolOf(const std::string& path);
// Whether `name` is a valid identifier: ASCII letters, digits and '_', not starting with a digit.
bool IsDataSymbol(const std::string& name);

}  // namespace quorlin
