/*
 * Turns the data options, kept as the user typed them, into one DataExportRequest, or into a
 * problem text for a usage error. DataRequestOf checks in a fixed order and stops at the first
 * problem, so when there are several mistakes only the earliest check's message is given. The
 * finished request then goes to DataRequestRefusal for the checks that need it whole.
 * kDataOptionsHelp is the text shared by the convert and run help.
 */
#include "cli/data_options.h"

namespace quorlin::cli {

// Each entry is two spaces and the option padded to 25 characters, then its text, matching the
// other option texts it is joined with.
const char* const kDataOptionsHelp =
    "  --data FORMAT          also write the picture as data for MSX programs, beside the screen\n"
    "                         files: c (NAME.h: const unsigned char arrays and #define sizes), "
    "asm\n"
    "                         (NAME.asm: labels, db lines and NAME_..._SIZE equ, for pasmo and\n"
    "                         sjasmplus), basic (NAME-data.bas: DATA lines and a READ/VPOKE "
    "reader\n"
    "                         from line 60000, to MERGE) or bin (NAME.bin, and NAME.KEY.bin for\n"
    "                         each further table such as the palette). Without the options below\n"
    "                         the tables are the screen file's bytes without the BSAVE header\n"
    "                         (both fields of an interlaced pair) and the 32-byte palette\n"
    "  --name SYMBOL          name the tables SYMBOL_screen, SYMBOL_palette, ... (default: the\n"
    "                         picture's file name without extension, each character other than a\n"
    "                         letter, digit or _ made _, and pic_ before a leading digit)\n"
    "  --region X,Y,W,H       only that rectangle in screen pixels, row by row (bitmap modes\n"
    "                         without interlace; X and W on whole bytes: multiples of 2 pixels in\n"
    "                         SCREEN5 and 7, of 4 in SCREEN6, 10, 11 and 12; others are refused)\n"
    "  --blocks W,H[,COLUMNS,ROWS[,GAPX,GAPY]]\n"
    "                         blocks of WxH pixels from the region's corner (or the screen's),\n"
    "                         COLUMNS x ROWS of them GAPX and GAPY apart (default: as many as "
    "fit),\n"
    "                         in one table, block after block; a block past the edge is refused\n"
    "  --tiles, --tiles=shared\n"
    "                         SCREEN2/4: pattern, colour and name tables with identical 8x8 tiles\n"
    "                         kept once per third of the screen, or in one set of at most 256 for\n"
    "                         the whole screen with =shared (refused, with the number of distinct\n"
    "                         tiles, when they do not fit)\n"
    "  --no-palette           leave out the palette table\n"
    "  --asm-syntax SYNTAX    pasmo (also for sjasmplus; the default) or sdas (sdasz80: .db "
    "lines,\n"
    "                         labels with C's leading underscore)\n"
    "  --bsave                bin: each file of the whole screen starts with a BSAVE header, for\n"
    "                         BLOAD \"NAME.bin\",S\n"
    "  --compress FORMAT      none (the default), rle, pletter or zx0 (version 2): each table\n"
    "                         compressed for the Z80 decoders of that format (c, asm and bin);\n"
    "                         the files say the format and the size unpacked\n"
    "  --with-decoder         with --compress: write the format's Z80 decoders (to RAM and to\n"
    "                         VRAM, pasmo source) beside the data: unrle.asm, unpletter.asm or\n"
    "                         unzx0.asm\n";

std::optional<DataExportRequest> DataRequestOf(const DataOptions& o, std::string& problem) {
  // Without --data, returns nothing; `problem` is set only when another data option was given,
  // naming the first one in this chain, so '--name x --bsave' alone reports --name. With no data
  // option at all, problem is left as it came.
  if (!o.format) {
    const char* stray = o.name          ? "--name"
                        : o.region      ? "--region"
                        : o.blocks      ? "--blocks"
                        : o.tiles       ? "--tiles"
                        : o.bsave       ? "--bsave"
                        : o.asmSyntax   ? "--asm-syntax"
                        : o.noPalette   ? "--no-palette"
                        : o.compress    ? "--compress"
                        : o.withDecoder ? "--with-decoder"
                                        : nullptr;
    if (stray != nullptr) problem = std::string("option '") + stray + "' belongs to --data FORMAT";
    return std::nullopt;
  }
  DataExportRequest request;
  const auto format = ParseDataFormat(*o.format);
  // The format is parsed first because the later checks look at request.format.
  if (!format) {
    problem = "--data needs c, asm, basic or bin, not '" + *o.format + "'";
    return std::nullopt;
  }
  request.format = *format;
  // The syntax value is checked before the format, so '--data c --asm-syntax foo' reports the bad
  // value rather than the pairing.
  if (o.asmSyntax) {
    const auto syntax = ParseAsmSyntax(*o.asmSyntax);
    if (!syntax) {
      problem = "--asm-syntax needs pasmo or sdas, not '" + *o.asmSyntax + "'";
      return std::nullopt;
    }
    if (request.format != DataFormat::kAsm) {
      problem = "--asm-syntax belongs to --data asm";
      return std::nullopt;
    }
    request.asmSyntax = *syntax;
  }
  if (o.compress) {
    const auto compression = CompressionFromName(*o.compress);
    if (!compression) {
      problem = "--compress needs none, rle, pletter or zx0, not '" + *o.compress + "'";
      return std::nullopt;
    }
    request.compression = *compression;
    // Only an actual compression is refused with basic or --bsave: '--data basic --compress none'
    // passes. When both apply, the message names --bsave.
    if (*compression != Compression::kNone && (request.format == DataFormat::kBasic || o.bsave)) {
      problem = std::string("--compress cannot be used with ") +
                (o.bsave ? "--bsave" : "--data basic") + ": those bytes go to VRAM as they are";
      return std::nullopt;
    }
  }
  if (o.region) {
    request.region = ParsePixelRect(*o.region);
    if (!request.region) {
      problem = "--region needs X,Y,W,H in pixels, such as 0,0,64,32; not '" + *o.region + "'";
      return std::nullopt;
    }
    request.scope = DataScope::kRegion;
  }
  // With --region and --blocks both given, the region stays in the request and the later
  // assignment makes the scope kBlocks.
  if (o.blocks) {
    const auto grid = ParseBlockGrid(*o.blocks);
    if (!grid) {
      problem =
          "--blocks needs W,H, W,H,COLUMNS,ROWS or W,H,COLUMNS,ROWS,GAPX,GAPY in pixels, such as "
          "16,16,8,2; not '" +
          *o.blocks + "'";
      return std::nullopt;
    }
    request.blocks = *grid;
    request.scope = DataScope::kBlocks;
  }
  if (o.tiles) {
    // --tiles refuses both scopes above; ParseOptions stores tiles as "" or "shared", so
    // sharedTiles is true only for --tiles=shared.
    if (o.region || o.blocks) {
      problem =
          "--tiles exports the whole screen's tiles and goes with neither --region nor --blocks";
      return std::nullopt;
    }
    request.scope = DataScope::kTiles;
    request.sharedTiles = *o.tiles == "shared";
  }
  // Without --name, request.name keeps DataExportRequest's own default.
  if (o.name) request.name = *o.name;
  request.bsave = o.bsave;
  request.palette = !o.noPalette;
  request.withDecoder = o.withDecoder;
  // The last checks need the whole request; an empty refusal means it is accepted.
  problem = DataRequestRefusal(request);
  if (!problem.empty()) return std::nullopt;
  return request;
}

}  // namespace quorlin::cli
