/*
 * Turns a converted picture's video memory image into the byte tables a program exports: the whole
 * screen file (one table, or one table per interlaced field), one rectangular region, a grid of
 * equal blocks, or SCREEN2 tiles with their names, plus an optional palette table. Each table
 * carries segments that say where its bytes land in VRAM. A request that cannot be met returns
 * only a refusal message, checked before any bytes are gathered. Once all tables exist, each is
 * passed separately through the compressor. DataSymbolOf and IsDataSymbol derive and check the
 * identifier a path's data is named by.
 */
#include "output/data_export.h"

#include <cstdio>

#include "base/output_rules.h"
#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "output/data_tiles.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

// SCREEN2 layout: the pattern generator at 0, the name table at 1800h, the colour table at 2000h.
// Each screen third's patterns and colours take 800h bytes.
constexpr std::uint32_t kPatternTable = 0x0000;
constexpr std::uint32_t kNameTable = 0x1800;
constexpr std::uint32_t kColorTable = 0x2000;
constexpr std::uint32_t kThirdBytes = 0x800;

// At least four upper-case hex digits after 0x: 0x1800 gives "0x1800", 0x12345 gives "0x12345".
std::string Hex(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

// Written as "x,y WxH": {16, 8, 32, 24} gives "16,8 32x24".
std::string Rect(const PixelRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// A table whose bytes go to VRAM in one piece, starting at address on the given page. Its single
// segment is built from bytes.size() before the bytes are moved into the table, so the order of
// the two steps matters.
DataTable Contiguous(std::string key, std::string comment, std::vector<std::uint8_t> bytes,
                     std::uint32_t address, int page = 0) {
  DataTable table;
  table.key = std::move(key);
  table.comment = std::move(comment);
  table.vramAddress = address;
  table.segments.push_back({0, bytes.size(), address, page, 0, 0});
  table.bytes = std::move(bytes);
  return table;
}

// How a bitmap mode packs its pixels: pixels per byte step and the smallest step X and W take.
struct Packing {
  int bytesPerLine = 0;
  int width = 0;
  int unit = 1;          // pixels that share a byte (or a YJK group of four)
  const char* why = "";  // why, for messages
};

// perByte is width / bytesPerLine: a 256-pixel line of 128 bytes gives 2, so X and W must be even.
// YJK modes take a unit of 4 whatever their bytes per line. With one pixel a byte the unit stays 1
// and no reason is needed.
Packing PackingOf(const ScreenModeFacts& m) {
  Packing p;
  p.bytesPerLine = m.bytesPerLine;
  p.width = m.width;
  const int perByte = m.width / m.bytesPerLine;
  if (m.quantizer == Quantizer::kYjk) {
    p.unit = 4;
    p.why = "where 4 pixels share their colour (YJK)";
  } else if (perByte > 1) {
    p.unit = perByte;
    p.why = perByte == 2 ? "where one byte holds 2 pixels" : "where one byte holds 4 pixels";
  }
  return p;
}

// The byte column of pixel x, rounded down: with 128 bytes for 256 pixels, x = 10 gives byte 5.
// The alignment checks make x a multiple of the unit first, so no partial byte is cut.
int ByteOf(const Packing& p, int x) { return x * p.bytesPerLine / p.width; }

// Appends a rectangle's bytes row by row and returns the segment for it.
DataSegment AppendRect(const VramImage& vram, const Packing& p, const PixelRect& r,
                       std::vector<std::uint8_t>& out) {
  // The rows are packed one after another in out, but in VRAM they stay rowStride apart. Example:
  // a rectangle at 8,10 in a 128-byte, 2-pixel-a-byte mode starts at VRAM 10 * 128 + 4 = 1284.
  DataSegment segment;
  segment.offset = out.size();
  segment.rowBytes = ByteOf(p, r.width);
  segment.rowStride = p.bytesPerLine;
  segment.address = static_cast<std::uint32_t>(r.y * p.bytesPerLine + ByteOf(p, r.x));
  for (int line = r.y; line < r.y + r.height; ++line) {
    // Reads line by line straight from vram.bytes, so callers must first make sure the rectangle
    // lies inside the screen (Inside).
    const std::size_t at =
        static_cast<std::size_t>(line) * static_cast<std::size_t>(p.bytesPerLine) +
        static_cast<std::size_t>(ByteOf(p, r.x));
    out.insert(out.end(), vram.bytes.begin() + static_cast<std::ptrdiff_t>(at),
               vram.bytes.begin() +
                   static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(segment.rowBytes)));
  }
  // Always rowBytes times the rectangle's height.
  segment.size = out.size() - segment.offset;
  return segment;
}

// Why a bitmap cut cannot be made of this setting; "" when it can.
std::string BitmapRefusal(const ScreenModeFacts& m, const ConvertSetting& setting,
                          const char* option) {
  // Tile modes have no bytes laid out pixel by pixel, so a rectangle cannot be cut from them.
  // SCREEN2 alone is pointed at --tiles.
  if (m.tileMode)
    return std::string(option) + " takes a bitmap mode (SCREEN5 to SCREEN12); " + m.name +
           (m.mode == ScreenMode::kScreen2 ? " exports its tiles with --tiles or the whole screen"
                                           : " exports the whole screen");
  // The refusal applies only where interlace can apply and is switched on.
  if (InterlaceApplies(setting) && setting.interlace != 0)
    return std::string(option) +
           " takes a picture without interlace: the two fields of an interlaced pair "
           "lie in two pages of video memory";
  return "";
}

std::string EdgeRefusal(const std::string& what, const PixelRect& r, const PixelRect& area,
                        bool screen, const ScreenModeFacts& m) {
  // Produces, for example, "--region (0,0 300x10) goes past the screen's edge: ..." or the same
  // message with the region's rectangle.
  return what + " (" + Rect(r) + ") goes past " +
         (screen ? std::string("the screen's edge: ") + m.name + " is " +
                       std::to_string(area.width) + "x" + std::to_string(area.height) + " pixels"
                 : "the region's edge (" + Rect(area) + ")");
}

// Edges may touch: a rectangle ending exactly at the area's right or bottom edge is inside.
bool Inside(const PixelRect& r, const PixelRect& area) {
  return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
         r.y + r.height <= area.y + area.height;
}

std::string AlignmentRefusal(const char* option, const Packing& p, const ScreenModeFacts& m,
                             std::initializer_list<std::pair<const char*, int>> values) {
  // Collects each value that is not a multiple of the unit. With a unit of 2, X 3 and W 8 give
  // "--region: X and W must be multiples of 2 in <mode>, where one byte holds 2 pixels (X 3)".
  std::string bad;
  for (const auto& [label, value] : values)
    if (value % p.unit != 0)
      bad += std::string(bad.empty() ? "" : ", ") + label + " " + std::to_string(value);
  if (bad.empty()) return "";
  std::string labels;
  for (const auto& [label, value] : values)
    labels += std::string(labels.empty() ? "" : " and ") + label;
  return std::string(option) + ": " + labels + " must be multiples of " + std::to_string(p.unit) +
         " in " + m.name + ", " + p.why + " (" + bad + ")";
}

}  // namespace

// Keeps the part after the last '/', drops the extension unless its dot is the first character,
// and turns anything but letters, digits and '_' into '_'. Example: "out/1 title.sc5" gives
// "1_title", then "pic_1_title". An empty result gives "picture".
std::string DataSymbolOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) c = '_';
  }
  if (name.empty()) return "picture";
  if (name[0] >= '0' && name[0] <= '9') name = "pic_" + name;
  return name;
}

// Uses the same character rule DataSymbolOf applies, so every name DataSymbolOf returns passes.
bool IsDataSymbol(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

DataExportResult BuildDataExport(const VramImage& vram, const ConvertSetting& setting,
                                 const DataExportRequest& request, const Compressor* compressor) {
  DataExportResult result;
  // Lives for the whole call so that its address can stand in for a missing compressor.
  const FormatCompressor requested(request.compression);
  // A compressor passed in wins over request.compression; the request's format applies only when
  // none is given.
  if (compressor == nullptr && request.compression != Compression::kNone) {
    // The bytes of a BASIC listing and of a BSAVE file go to VRAM as they are.
    if (request.format == DataFormat::kBasic || request.bsave) {
      result.refusal = std::string("--compress cannot be used with ") +
                       (request.bsave ? "--bsave" : "--data basic") +
                       ": those bytes are loaded into VRAM as they are";
      return result;
    }
    compressor = &requested;
  }
  // Unknown modes give a null result, which becomes a refusal before anything is built.
  const ScreenModeFacts* facts = FindScreenMode(setting.screenMode);
  if (facts == nullptr) {
    result.refusal = "the setting's screen mode is not one of SCREEN2 to SCREEN12";
    return result;
  }
  const ScreenModeFacts& m = *facts;
  DataExport& data = result.data;
  data.modeName = m.name;
  data.screenNumber = m.screenNumber;
  data.width = m.width;
  // The height follows the setting's frame lines, not the mode's own figure.
  data.height = FrameLines(setting);
  const PixelRect screen{0, 0, m.width, FrameLines(setting)};
  // A palette table address of 0 means the mode keeps no palette in VRAM; in that case neither a
  // palette format nor a palette table is given.
  const bool hasPalette = PaletteTableAddress(setting.screenMode) != 0;
  if (hasPalette)
    data.paletteFormat =
        "32 bytes, per entry 0..15 the bytes 0RRR0BBB 00000GGG (the VDP's palette registers)";

  switch (request.scope) {
    case DataScope::kScreen: {
      // One image for a whole screen, or one for each field of an interlaced pair. Each image's
      // BSAVE header is cut off, so the tables hold only bytes that go to VRAM from 0.
      const std::vector<ScreenFileImage> images = BuildScreenFileImages(
          vram, BytesPerLine(setting.screenMode), FrameLines(setting), setting);
      if (images.empty()) {
        result.refusal = "the picture does not fit a screen file of " + std::string(m.name);
        return result;
      }
      data.scopeText = "whole screen";
      for (const ScreenFileImage& image : images) {
        std::vector<std::uint8_t> bytes(image.bytes.begin() + kBsaveHeaderSize, image.bytes.end());
        // The last VRAM address: the data starts at 0, so the last address is the size minus one.
        const std::string end = Hex(static_cast<std::uint32_t>(bytes.size() - 1));
        switch (image.field) {
          case ScreenField::Whole:
            data.tables.push_back(Contiguous(
                "screen", "the screen file's bytes, VRAM 0x0000 to " + end, std::move(bytes), 0));
            break;
          case ScreenField::EvenLines:
            data.tables.push_back(
                Contiguous("even", "the even lines' field, VRAM page 0 from 0x0000 to " + end,
                           std::move(bytes), 0, 0));
            break;
          case ScreenField::OddLines:
            data.tables.push_back(
                Contiguous("odd", "the odd lines' field, VRAM page 1 from 0x0000 to " + end,
                           std::move(bytes), 0, 1));
            break;
        }
      }
      break;
    }
    case DataScope::kRegion: {
      if (std::string why = BitmapRefusal(m, setting, "--region"); !why.empty()) {
        result.refusal = why;
        return result;
      }
      // Without --region, the whole screen is cut.
      const PixelRect r = request.region.value_or(screen);
      const Packing p = PackingOf(m);
      // The edge check comes first, so a region that is both off-screen and misaligned is reported
      // as going past the edge.
      if (!Inside(r, screen)) {
        result.refusal = EdgeRefusal("--region", r, screen, true, m);
        return result;
      }
      if (std::string why = AlignmentRefusal("--region", p, m, {{"X", r.x}, {"W", r.width}});
          !why.empty()) {
        result.refusal = why;
        return result;
      }
      DataTable table;
      table.key = "region";
      const DataSegment segment = AppendRect(vram, p, r, table.bytes);
      table.segments.push_back(segment);
      table.comment = "the region " + Rect(r) + " row by row, " + std::to_string(segment.rowBytes) +
                      " bytes a row; its first byte is at VRAM " + Hex(segment.address) +
                      ", rows " + std::to_string(p.bytesPerLine) + " bytes apart";
      data.scopeText = "region " + Rect(r);
      data.width = r.width;
      data.height = r.height;
      data.defines.push_back("REGION_BYTES_PER_ROW " + std::to_string(segment.rowBytes));
      data.defines.push_back("REGION_ROWS " + std::to_string(r.height));
      data.defines.push_back("REGION_VRAM " + Hex(segment.address));
      data.tables.push_back(std::move(table));
      break;
    }
    case DataScope::kBlocks: {
      if (std::string why = BitmapRefusal(m, setting, "--blocks"); !why.empty()) {
        result.refusal = why;
        return result;
      }
      // Blocks are laid over the region, or over the whole screen when no region is given;
      // inScreen only chooses the wording of the refusals.
      const PixelRect area = request.region.value_or(screen);
      const bool inScreen = !request.region.has_value();
      const Packing p = PackingOf(m);
      if (!Inside(area, screen)) {
        result.refusal = EdgeRefusal("--region", area, screen, true, m);
        return result;
      }
      const BlockGrid& g = request.blocks;
      // Every block's X is area.x + column * (width + gapX), so checking these three values keeps
      // every block on byte boundaries. Y needs no check because each line is whole bytes.
      if (std::string why =
              AlignmentRefusal("--blocks", p, m, {{"X", area.x}, {"W", g.width}, {"GAPX", g.gapX}});
          !why.empty()) {
        result.refusal = why;
        return result;
      }
      // This check comes before the automatic counts below, which divide by the width plus the
      // gap.
      if (g.width <= 0 || g.height <= 0) {
        result.refusal = "--blocks needs a width and a height of at least one pixel";
        return result;
      }
      // Without a count, as many whole blocks as the area holds.
      const int columns = g.columns > 0 ? g.columns : (area.width + g.gapX) / (g.width + g.gapX);
      const int rows = g.rows > 0 ? g.rows : (area.height + g.gapY) / (g.height + g.gapY);
      if (columns <= 0 || rows <= 0) {
        result.refusal = "--blocks " + std::to_string(g.width) + "x" + std::to_string(g.height) +
                         ": not one block fits " +
                         (inScreen ? "the screen" : "the region (" + Rect(area) + ")");
        return result;
      }
      DataTable table;
      table.key = "blocks";
      for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
          const PixelRect block{area.x + column * (g.width + g.gapX),
                                area.y + row * (g.height + g.gapY), g.width, g.height};
          // Counts given explicitly can ask for more blocks than fit. The first block that goes
          // past the area refuses the whole request and names its column and row.
          if (!Inside(block, area)) {
            result.refusal = EdgeRefusal(
                "block column " + std::to_string(column) + ", row " + std::to_string(row), block,
                area, inScreen, m);
            return result;
          }
          // One segment per block, in row-major order, each packed right after the previous one.
          table.segments.push_back(AppendRect(vram, p, block, table.bytes));
        }
      // Example: 24 pixels at 2 pixels a byte and 16 rows give 12 * 16 = 192 bytes a block.
      const int blockBytes = ByteOf(p, g.width) * g.height;
      table.comment =
          std::to_string(columns * rows) + " blocks of " + std::to_string(g.width) + "x" +
          std::to_string(g.height) + " pixels (" + std::to_string(blockBytes) +
          " bytes each, row by row), left to right and top to bottom; block N starts at byte N x " +
          std::to_string(blockBytes);
      data.scopeText = "blocks of " + std::to_string(g.width) + "x" + std::to_string(g.height) +
                       ", " + std::to_string(columns) + " columns and " + std::to_string(rows) +
                       " rows from " + std::to_string(area.x) + "," + std::to_string(area.y) +
                       ", gaps " + std::to_string(g.gapX) + "," + std::to_string(g.gapY);
      data.width = g.width;
      data.height = g.height;
      data.defines.push_back("BLOCK_SIZE " + std::to_string(blockBytes));
      data.defines.push_back("BLOCK_BYTES_PER_ROW " + std::to_string(ByteOf(p, g.width)));
      data.defines.push_back("BLOCK_ROWS " + std::to_string(g.height));
      data.defines.push_back("BLOCK_COUNT " + std::to_string(columns * rows));
      data.defines.push_back("BLOCK_COLUMNS " + std::to_string(columns));
      data.tables.push_back(std::move(table));
      break;
    }
    case DataScope::kTiles: {
      // SCREEN3 is a tile mode but gets its own reason, before the general bitmap-mode refusal.
      if (m.mode == ScreenMode::kScreen3) {
        result.refusal =
            "--tiles: SCREEN3 has no tiles to share: its name table is fixed and each of its "
            "patterns holds the colour blocks of four rows; the whole screen is exported without "
            "--tiles";
        return result;
      }
      if (m.mode != ScreenMode::kScreen2) {
        result.refusal = std::string("--tiles takes SCREEN2/4, the mode with tiles; ") + m.name +
                         " is a bitmap mode (--region and --blocks cut it)";
        return result;
      }
      const TileSet tiles = CollectTiles(vram, request.sharedTiles);
      // A SCREEN2 name-table entry is one byte, so one set named from all three thirds can hold at
      // most 256 tiles.
      if (request.sharedTiles && tiles.distinct > 256) {
        result.refusal = "--tiles=shared: the screen has " + std::to_string(tiles.distinct) +
                         " distinct 8x8 tiles, more than the 256 of one shared set; --tiles keeps "
                         "a set per third";
        return result;
      }
      DataTable patterns;
      patterns.key = "patterns";
      DataTable colors;
      colors.key = "colors";
      patterns.bytes = tiles.patterns;
      colors.bytes = tiles.colors;
      std::size_t offset = 0;
      // Each third's segment holds counts[third] tiles of 8 bytes. Per third, the offset advances
      // so the thirds' tiles follow each other. In the shared case every segment starts at offset
      // 0, so the same bytes go to all three thirds' areas.
      for (std::uint32_t third = 0; third < 3; ++third) {
        const auto size = static_cast<std::size_t>(tiles.counts[third]) * 8;
        patterns.segments.push_back({offset, size, kPatternTable + third * kThirdBytes, 0, 0, 0});
        colors.segments.push_back({offset, size, kColorTable + third * kThirdBytes, 0, 0, 0});
        if (!request.sharedTiles) offset += size;
      }
      if (request.sharedTiles) {
        patterns.comment =
            "the pattern generator: " + std::to_string(tiles.distinct) +
            " tiles of 8 bytes, one set for all three thirds: VRAM 0x0000, 0x0800 and 0x1000";
        colors.comment = "the colour table of the same tiles: VRAM 0x2000, 0x2800 and 0x3000";
        data.defines.push_back("TILES " + std::to_string(tiles.distinct));
      } else {
        patterns.comment =
            "the pattern generator: each third's tiles of 8 bytes, one third after another; "
            "third N goes to VRAM 0x0000 + N x 0x0800";
        colors.comment =
            "the colour table of the same tiles; third N goes to VRAM 0x2000 + N x 0x0800";
        for (int third = 0; third < 3; ++third)
          data.defines.push_back("TILES_" + std::to_string(third) + " " +
                                 std::to_string(tiles.counts[third]));
      }
      data.tables.push_back(std::move(patterns));
      data.tables.push_back(std::move(colors));
      data.tables.push_back(Contiguous("names",
                                       "the name table: 768 places, each the number of its tile "
                                       "within its third's tiles; VRAM 0x1800",
                                       {tiles.names.begin(), tiles.names.end()}, kNameTable));
      data.scopeText = request.sharedTiles ? "tiles, one set shared by the three thirds"
                                           : "tiles, a set per third";
      // The note always gives per-third counts; in the shared case these need a second collection
      // without sharing.
      const TileSet perThird = request.sharedTiles ? CollectTiles(vram, false) : tiles;
      data.notes.push_back("distinct tiles: " + std::to_string(tiles.distinct) +
                           " on the whole screen; per third " + std::to_string(perThird.counts[0]) +
                           ", " + std::to_string(perThird.counts[1]) + ", " +
                           std::to_string(perThird.counts[2]));
      break;
    }
  }
  // The palette table is added after the scope's tables, so it comes last, and it is compressed
  // like the rest.
  if (request.palette && hasPalette) {
    const PaletteBlock block = EncodePaletteBlock(setting.palette);
    const auto address = static_cast<std::uint32_t>(PaletteTableAddress(setting.screenMode));
    data.tables.push_back(
        Contiguous("palette",
                   "the palette table, VRAM " + Hex(address) +
                       " (or straight into the palette registers through port 0x9A)",
                   {block.begin(), block.end()}, address));
  }
  // The size is recorded before compression. Each table is compressed on its own, so each can be
  // decoded alone; without a compressor the bytes and the compression field stay as they are.
  for (DataTable& table : data.tables) {
    table.uncompressedSize = table.bytes.size();
    if (compressor != nullptr) {
      table.bytes = compressor->Compress(table.bytes);
      table.compression = compressor->Name();
    }
  }
  return result;
}

}  // namespace quorlin
