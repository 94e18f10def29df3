// The picture as data for MSX programs: the tables of a screen, a region, blocks and SCREEN2
// tiles, and the C, assembler, BASIC and binary files they are written in, checked with the
// compilers and assemblers MSX programs are built with (sdcc, sdasz80, pasmo) and the host's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/output_rules.h"
#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "output/compression.h"
#include "output/data_export.h"
#include "output/data_format.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::Cli;
using testing::Quote;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

// Output is thrown away; the result is true only when the whole command exits with status 0, so a
// missing tool reads as a failure.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Fields not passed keep DataExportRequest's defaults.
DataExportRequest Ask(DataScope scope, std::optional<PixelRect> region = std::nullopt,
                      BlockGrid blocks = {}) {
  DataExportRequest request;
  request.scope = scope;
  request.region = region;
  request.blocks = blocks;
  return request;
}

ConvertSetting SettingFor(ScreenMode mode) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(mode);
  return s;
}

// The coffee picture fitted to the screen in a mode, converted by quorlin-cli with --data.
struct Converted {
  // The first path reported, taken as the screen file.
  std::string screenFile;
  // Every path quorlin-cli reported, in the order printed.
  std::vector<std::string> written;
  Bytes screen;  // the screen file's bytes after its BSAVE header
};

// Runs quorlin-cli convert with resize on, the screen number and output into dir, then the extra
// options; stdout lines starting "written: " (9 characters, cut off) name the files. If nothing is
// reported, or the screen file is no longer than the BSAVE header, screen stays empty and the
// callers' checks fail.
Converted Convert(const ScratchFolder& dir, int screenNumber,
                  const std::vector<std::string>& data) {
  std::vector<std::string> args = {"convert",
                                   "--set",
                                   "resize=on",
                                   "--set",
                                   "screenMode=" + std::to_string(screenNumber),
                                   std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp",
                                   "-o",
                                   dir.Path()};
  args.insert(args.end(), data.begin(), data.end());
  const auto outcome = Cli(dir, args);
  // EXPECT rather than ASSERT, as this helper returns a value; a failed run still returns what was
  // gathered.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  Converted c;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("written: ")) c.written.push_back(line.substr(9));
  if (c.written.empty()) return c;
  c.screenFile = c.written.front();
  const Bytes file = ReadWholeFile(c.screenFile);
  if (file.size() > kBsaveHeaderSize) c.screen.assign(file.begin() + kBsaveHeaderSize, file.end());
  return c;
}

// The 32 bytes at the mode's palette table address in the header-less screen bytes; screen must
// reach that address plus 32, as nothing here checks it.
Bytes PaletteIn(const Bytes& screen, int mode) {
  const auto at = static_cast<std::size_t>(PaletteTableAddress(mode));
  return Bytes(screen.begin() + static_cast<std::ptrdiff_t>(at),
               screen.begin() + static_cast<std::ptrdiff_t>(at + 32));
}

struct ModeCase {
  int screenNumber;
  ScreenMode mode;
  bool palette;  // the file holds the palette table the export repeats
};
// SCREEN2 and SCREEN5 files hold a palette table, SCREEN8 and SCREEN12 none, so only the first two
// expect palette output.
const ModeCase kModes[] = {{2, ScreenMode::kScreen2, true},
                           {5, ScreenMode::kScreen5, true},
                           {8, ScreenMode::kScreen8, false},
                           {12, ScreenMode::kScreen12, false}};

// The C header compiles with SDCC for the Z80 and with the host's compiler, and the host's
// arrays hold the screen file's bytes and its palette.
TEST(DataExportFiles, CHeaderCompilesAndHoldsTheScreenFilesBytes) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.screenNumber);
    ScratchFolder dir;
    const Converted c = Convert(dir, m.screenNumber, {"--data", "c", "--name", "pic"});
    // The header is named after the picture, not after the --name symbol, which sets the array and
    // macro names such as pic_screen.
    ASSERT_EQ(c.written.size(), 2u);
    ASSERT_EQ(fs::path(c.written[1]).filename(), "coffee-256x212.h");
    std::ofstream(dir.File("use.c"))
        << "#include <stdio.h>\n#include \"coffee-256x212.h\"\n"
           "int main(void) {\n"
           "  FILE* f = fopen(\"screen.out\", \"wb\");\n"
           "  fwrite(pic_screen, 1, PIC_SCREEN_SIZE, f); fclose(f);\n"
        << (m.palette ? "  f = fopen(\"palette.out\", \"wb\");\n"
                        "  fwrite(pic_palette, 1, PIC_PALETTE_SIZE, f); fclose(f);\n"
                      : "")
        << "  return PIC_SCREEN_VRAM;\n}\n";
    // Only compiled for the Z80, not linked: SDCC must accept the header and an index into
    // pic_screen.
    std::ofstream(dir.File("z80.c"))
        << "#include \"coffee-256x212.h\"\n"
           "unsigned char byte_at(unsigned i) { return pic_screen[i]; }\n";
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    // EXPECT, so a failed SDCC build is reported while the host-side checks still run.
    EXPECT_TRUE(Shell(cd + "sdcc -mz80 -c z80.c -o z80.rel"));
    // use returns PIC_SCREEN_VRAM as its exit status and Shell needs status 0, so this also
    // requires that define to be 0 in the low 8 bits an exit status keeps.
    ASSERT_TRUE(Shell(cd + "cc -std=c99 -Wall -Werror -o use use.c && ./use"));
    EXPECT_EQ(ReadWholeFile(dir.File("screen.out")), c.screen);
    if (m.palette) {
      EXPECT_EQ(ReadWholeFile(dir.File("palette.out")), PaletteIn(c.screen, ModeIndex(m.mode)));
    }
  }
}

// Intel HEX records into bytes from address 0.
Bytes FromIntelHex(const std::string& path) {
  Bytes out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
    const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
    const auto address = std::stoul(line.substr(3, 4), nullptr, 16);
    if (out.size() < address + count) out.resize(address + count);
    for (std::size_t i = 0; i < count; ++i)
      out[address + i] =
          static_cast<std::uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16));
  }
  return out;
}

// pasmo assembles the assembler file to the screen file's bytes followed by the palette; the
// sdasz80 form, linked at 0, to the same bytes.
TEST(DataExportFiles, AssemblerFilesAssembleToTheScreenFilesBytes) {
  // One mode with a palette (SCREEN5) and one without (SCREEN12).
  for (const ModeCase& m : {kModes[1], kModes[3]}) {
    SCOPED_TRACE(m.screenNumber);
    ScratchFolder pasmo;
    const Converted c = Convert(pasmo, m.screenNumber, {"--data", "asm"});
    ASSERT_EQ(c.written.size(), 2u);
    // The assembler file puts the palette table after the screen's bytes, so the expected output
    // is the screen bytes plus the palette where the mode has one.
    Bytes expected = c.screen;
    if (m.palette) {
      const Bytes palette = PaletteIn(c.screen, ModeIndex(m.mode));
      expected.insert(expected.end(), palette.begin(), palette.end());
    }
    ASSERT_TRUE(Shell("pasmo " + Quote(c.written[1]) + " " + Quote(pasmo.File("out.bin"))));
    EXPECT_EQ(ReadWholeFile(pasmo.File("out.bin")), expected);

    ScratchFolder sdas;
    const Converted s = Convert(sdas, m.screenNumber, {"--data", "asm", "--asm-syntax", "sdas"});
    ASSERT_EQ(s.written.size(), 2u);
    const std::string cd = "cd " + Quote(sdas.Path()) + " && ";
    // sdasz80 assembles to a relocatable object and sdldz80 links it, -i writing the Intel HEX
    // that FromIntelHex reads back.
    ASSERT_TRUE(
        Shell(cd + "sdasz80 -o data.rel coffee-256x212.asm && sdldz80 -i data.ihx data.rel"));
    EXPECT_EQ(FromIntelHex(sdas.File("data.ihx")), expected);
  }
}

// The reader's loop over the DATA lines, run on a video memory: each stretch's header is
// address, page, bytes, bytes per row and the distance between rows.
struct BasicRun {
  // One map per page, keyed by address, so size() counts distinct addresses and a byte written
  // twice counts once.
  std::map<std::uint32_t, std::uint8_t> vram[2];
  // Longest line in characters, after a trailing CR is removed.
  std::size_t longestLine = 0;
  // True when a header with 0 bytes was read as the very last value.
  bool ended = false;
};

// Every number after " DATA " on the lines before a 1Ah end-of-file byte goes into one list,
// consumed as stretches: a header a, p, n, w, s, then n / w rows of w values, row r starting at a
// + r × s in page p. Example: header 100, 0, 6, 3, 10 puts its six bytes at 100–102 and 110–112.
BasicRun RunBasicReader(const std::string& listing) {
  BasicRun run;
  std::vector<long> values;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '\x1A') break;
    // Measured before the DATA check, so every line counts, not only DATA lines.
    run.longestLine = std::max(run.longestLine, line.size());
    const std::size_t data = line.find(" DATA ");
    if (data == std::string::npos) continue;
    std::istringstream items(line.substr(data + 6));
    for (std::string item; std::getline(items, item, ',');) values.push_back(std::stol(item));
  }
  std::size_t i = 0;
  // A trailing partial header is ignored and leaves ended false.
  while (i + 5 <= values.size()) {
    const long a = values[i], p = values[i + 1], n = values[i + 2], w = values[i + 3],
               s = values[i + 4];
    i += 5;
    // A stretch of 0 bytes ends the data; ended is set only when no value follows it.
    if (n == 0) {
      run.ended = i == values.size();
      break;
    }
    for (long r = 0; r < n / w; ++r)
      for (long c = 0; c < w; ++c)
        run.vram[p][static_cast<std::uint32_t>(a + r * s + c)] =
            static_cast<std::uint8_t>(values[i++]);
  }
  return run;
}

TEST(DataExportFiles, BasicDataLinesReadBackToTheScreenFilesBytes) {
  ScratchFolder dir;
  const Converted c = Convert(dir, 5, {"--data", "basic", "--loader"});
  // The screen file, the loader and the DATA listing.
  ASSERT_EQ(c.written.size(), 3u);
  // The listing does not take the name of the loader NAME.BAS.
  EXPECT_EQ(fs::path(c.written[1]).filename(), "coffee-256x212.BAS");
  EXPECT_EQ(fs::path(c.written[2]).filename(), "coffee-256x212-data.bas");
  const std::string listing = testing::ReadText(c.written[2]);
  const BasicRun run = RunBasicReader(listing);
  EXPECT_TRUE(run.ended);
  EXPECT_LE(run.longestLine, 255u);
  ASSERT_EQ(run.vram[0].size(), c.screen.size());  // the palette lies inside the screen's bytes
  for (std::size_t a = 0; a < c.screen.size(); ++a)
    ASSERT_EQ(run.vram[0].at(static_cast<std::uint32_t>(a)), c.screen[a]) << a;
  EXPECT_NE(listing.find("COLOR=RESTORE"), std::string::npos);
}

TEST(DataExportFiles, BinaryFilesWithAndWithoutBsaveHeader) {
  ScratchFolder dir;
  const Converted c = Convert(dir, 5, {"--data", "bin", "--bsave"});
  ASSERT_EQ(c.written.size(), 3u);
  EXPECT_EQ(fs::path(c.written[2]).filename(), "coffee-256x212.palette.bin");
  // The whole screen with a BSAVE header is the screen file again.
  EXPECT_EQ(ReadWholeFile(c.written[1]), ReadWholeFile(c.screenFile));
  const Bytes palette = ReadWholeFile(c.written[2]);
  ASSERT_EQ(palette.size(), 7u + 32u);
  // Bytes 1–4 of the 7-byte BSAVE header are the start and end address, low byte first: 7680h to
  // 769Fh, and 769Fh − 7680h + 1 = 32, the palette's length.
  EXPECT_EQ(Bytes(palette.begin() + 1, palette.begin() + 5), (Bytes{0x80, 0x76, 0x9F, 0x76}));
  EXPECT_EQ(Bytes(palette.begin() + 7, palette.end()),
            PaletteIn(c.screen, ModeIndex(ScreenMode::kScreen5)));
  ScratchFolder raw;
  const Converted r = Convert(raw, 8, {"--data", "bin"});
  ASSERT_EQ(r.written.size(), 2u);  // SCREEN8 has no palette
  EXPECT_EQ(ReadWholeFile(r.written[1]), r.screen);
}

// Each format is tried on the SCREEN5 photo; the four files are the screen file, the packed
// screen, the packed palette and the decoder source, and the packed screen must be smaller than
// the unpacked one.
TEST(DataExportFiles, CompressedTablesDecodeToTheScreenFilesBytes) {
  for (const Compression compression :
       {Compression::kRle, Compression::kPletter, Compression::kZx0}) {
    SCOPED_TRACE(CompressionName(compression));
    ScratchFolder dir;
    const Converted c = Convert(
        dir, 5, {"--data", "bin", "--compress", CompressionName(compression), "--with-decoder"});
    ASSERT_EQ(c.written.size(), 4u);
    const Bytes packed = ReadWholeFile(c.written[1]);
    EXPECT_LT(packed.size(), c.screen.size());
    EXPECT_EQ(Decompress(compression, packed), std::optional<Bytes>(c.screen));
    const std::optional<Bytes> palette = Decompress(compression, ReadWholeFile(c.written[2]));
    EXPECT_EQ(palette, std::optional<Bytes>(PaletteIn(c.screen, ModeIndex(ScreenMode::kScreen5))));
    // The decoders' source beside the data, as the ROM's loader assembles it.
    EXPECT_EQ(c.written[3], dir.File(Z80DecoderFileName(compression)));
    const Bytes source = ReadWholeFile(c.written[3]);
    EXPECT_EQ(std::string(source.begin(), source.end()), Z80DecoderSource(compression));
    // quorlin-cli reads the data back.
    const auto unpacked =
        Cli(dir, {"decompress", CompressionName(compression), c.written[1], dir.File("back")});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(ReadWholeFile(dir.File("back")), c.screen);
  }
  // The C header says how large each table is before and after.
  ScratchFolder dir;
  const Converted c = Convert(dir, 8, {"--data", "c", "--compress", "zx0"});
  ASSERT_EQ(c.written.size(), 2u);
  const Bytes header = ReadWholeFile(c.written[1]);
  const std::string text(header.begin(), header.end());
  // SCREEN8 has no palette; 54272 = 212 lines × 256 bytes, the screen table before packing.
  // substr(0, 600) shows the header's start on failure.
  EXPECT_NE(text.find("#define COFFEE_256X212_SCREEN_UNPACKED_SIZE 54272u"), std::string::npos)
      << text.substr(0, 600);
  EXPECT_NE(text.find("compressed with zx0"), std::string::npos);
}

// --- The tables ------------------------------------------------------------------------------

// Writes each table's segments into a video memory, as the BASIC reader and a program do.
void Place(const DataTable& table, VramImage& vram) {
  // A segment with rowBytes > 0 is a rectangle: byte i goes to address + (i / rowBytes) ×
  // rowStride + i mod rowBytes; otherwise both are size, making one run from the address. Example:
  // address 1000, rowBytes 8, rowStride 128, i = 10 lands at 1000 + 128 + 2 = 1130.
  for (const DataSegment& s : table.segments) {
    const std::size_t rowBytes = s.rowBytes > 0 ? static_cast<std::size_t>(s.rowBytes) : s.size;
    const std::size_t stride = s.rowBytes > 0 ? static_cast<std::size_t>(s.rowStride) : s.size;
    for (std::size_t i = 0; i < s.size; ++i)
      vram.bytes[s.address + (i / rowBytes) * stride + i % rowBytes] = table.bytes[s.offset + i];
  }
}

const DataTable* Table(const DataExport& data, const std::string& key) {
  for (const DataTable& t : data.tables)
    if (t.key == key) return &t;
  return nullptr;
}

// A SCREEN2 video memory whose tile at place P of third T is made of the numbers pattern(T, P)
// and colour(T, P).
template <typename Pattern, typename Colour>
std::unique_ptr<VramImage> TileScreen(Pattern pattern, Colour colour) {
  auto vram = MakeVramImage();
  for (int third = 0; third < 3; ++third)
    for (int place = 0; place < 256; ++place)
      for (int row = 0; row < 8; ++row) {
        // Patterns take 800h bytes per third and 8 per place: third 1, place 2, row 3 is 800h + 16
        // + 3 = 813h, with its colour byte 2000h above.
        const std::size_t at = static_cast<std::size_t>(third * 0x800 + place * 8 + row);
        // pattern × 8 + row makes tiles with equal numbers equal in all 8 rows and others differ,
        // while the number stays below 32 so the byte does not wrap; pattern 3, row 5 gives 29.
        vram->bytes[at] = static_cast<std::uint8_t>(pattern(third, place) * 8 + row);
        vram->bytes[0x2000 + at] = static_cast<std::uint8_t>(colour(third, place));
      }
  return vram;
}

TEST(DataExportTiles, DistinctTilesAreCountedPerThirdAndShared) {
  // Third 0: one tile; third 1: four patterns; third 2: five patterns times three colours.
  const auto vram = TileScreen([](int t, int p) { return t == 0   ? 0
                                                         : t == 1 ? p % 4
                                                                  : p % 5; },
                               [](int t, int p) { return t == 2 ? p % 3 : 0; });
  DataExportRequest request;
  request.scope = DataScope::kTiles;
  const DataExportResult perThird =
      BuildDataExport(*vram, SettingFor(ScreenMode::kScreen2), request);
  ASSERT_TRUE(perThird.ok()) << perThird.refusal;
  // 1 + 4 + 15 tiles of 8 bytes in both tables: third 2's patterns p mod 5 and colours p mod 3
  // meet in all 15 pairs as p runs over 256 places, since 5 and 3 share no factor.
  EXPECT_EQ(Table(perThird.data, "patterns")->bytes.size(), (1u + 4u + 15u) * 8u);
  EXPECT_EQ(Table(perThird.data, "colors")->bytes.size(), (1u + 4u + 15u) * 8u);
  EXPECT_NE(std::find(perThird.data.defines.begin(), perThird.data.defines.end(), "TILES_2 15"),
            perThird.data.defines.end());
  // The same request, now asking for one set; the refusal case below keeps it.
  request.sharedTiles = true;
  const DataExportResult shared = BuildDataExport(*vram, SettingFor(ScreenMode::kScreen2), request);
  ASSERT_TRUE(shared.ok()) << shared.refusal;
  EXPECT_EQ(Table(shared.data, "patterns")->bytes.size(),
            15u * 8u);  // the others are among third 2's
  EXPECT_NE(std::find(shared.data.defines.begin(), shared.data.defines.end(), "TILES 15"),
            shared.data.defines.end());

  // Every place its own tile: 768, which no shared set holds.
  const auto all = TileScreen([](int t, int p) { return (t * 256 + p) % 32; },
                              [](int t, int p) { return (t * 256 + p) / 32; });
  // Pattern (t × 256 + p) mod 32 and colour (t × 256 + p) / 32 give each of the 768 places its own
  // pair: patterns 0–31, colours 0–23.
  const DataExportResult refused = BuildDataExport(*all, SettingFor(ScreenMode::kScreen2), request);
  EXPECT_EQ(refused.refusal,
            "--tiles=shared: the screen has 768 distinct 8x8 tiles, more than the 256 of one "
            "shared set; --tiles keeps a set per third");
}

// The tables put into video memory where they say show the screen file's picture: each place's
// tile has the pattern and colours of the same place in the screen file.
TEST(DataExportTiles, TablesRebuildTheScreenFilesPicture) {
  ScratchFolder dir;
  const Converted c = Convert(dir, 2, {"--data", "c", "--tiles"});
  // A SCREEN2 file's bytes run to 3800h, the end of the third colour bank at 2000h + 3 × 800h.
  ASSERT_EQ(c.screen.size(), 0x3800u);
  VramImage original;
  std::copy(c.screen.begin(), c.screen.end(), original.bytes.begin());
  for (const bool shared : {false, true}) {
    DataExportRequest request;
    request.scope = DataScope::kTiles;
    request.sharedTiles = shared;
    // The photo has more than 256 distinct tiles: a shared set is tried on its top third only.
    VramImage source = original;
    // Copying third 0's patterns and colours over thirds 1 and 2 leaves at most 256 distinct
    // tiles, those of one third.
    if (shared)
      for (std::size_t third = 1; third < 3; ++third)
        for (std::size_t i = 0; i < 0x800; ++i) {
          source.bytes[third * 0x800 + i] = source.bytes[i];
          source.bytes[0x2000 + third * 0x800 + i] = source.bytes[0x2000 + i];
        }
    const DataExportResult built =
        BuildDataExport(source, SettingFor(ScreenMode::kScreen2), request);
    ASSERT_TRUE(built.ok()) << built.refusal;
    // Only the exported tables are placed into it, the name table included, so the names read
    // below are the export's.
    VramImage rebuilt;
    for (const DataTable& table : built.data.tables) Place(table, rebuilt);
    for (std::size_t third = 0; third < 3; ++third)
      for (std::size_t place = 0; place < 256; ++place) {
        // The name table at 1800h has 256 entries per third, each naming a tile within that
        // third's 800h bytes; third 2, place 5 naming tile 40 reads row 1 at 1000h + 320 + 1.
        const std::size_t tile = rebuilt.bytes[0x1800 + third * 256 + place];
        for (std::size_t row = 0; row < 8; ++row) {
          const std::size_t shown = third * 0x800 + tile * 8 + row;
          const std::size_t wanted = third * 0x800 + place * 8 + row;
          ASSERT_EQ(rebuilt.bytes[shown], source.bytes[wanted])
              << shared << " " << third << " " << place;
          ASSERT_EQ(rebuilt.bytes[0x2000 + shown], source.bytes[0x2000 + wanted]);
        }
      }
  }
  // The file written holds the per-third tables: its counts are those of the tables.
  const std::string header = testing::ReadText(c.written[1]);
  // The header's patterns size must equal a per-third export of the same screen, as --tiles alone
  // keeps a set per third.
  const DataExportResult built =
      BuildDataExport(original, SettingFor(ScreenMode::kScreen2), Ask(DataScope::kTiles));
  EXPECT_NE(header.find("COFFEE_256X212_PATTERNS_SIZE " +
                        std::to_string(Table(built.data, "patterns")->bytes.size()) + "u"),
            std::string::npos);
}

// A screen of coloured 16x16 blocks: block column C, row R has colour (C + 3 R) mod 16 in
// SCREEN5 and C + 16 R in SCREEN8.
std::unique_ptr<VramImage> BlockScreen(ScreenMode mode) {
  auto vram = MakeVramImage();
  for (int y = 0; y < 212; ++y)
    for (int x = 0; x < 256; ++x) {
      const int c = x / 16, r = y / 16;
      if (mode == ScreenMode::kScreen8) {
        vram->bytes[static_cast<std::size_t>(y * 256 + x)] = static_cast<std::uint8_t>(c + 16 * r);
      } else {
        // SCREEN5 packs two pixels a byte, 128 bytes a line, the even pixel in the high nibble;
        // the other nibble is kept. Example: x 33, y 20 is block (2, 1), colour 5, in the low
        // nibble of byte 20 × 128 + 16 = 2576.
        std::uint8_t& b = vram->bytes[static_cast<std::size_t>(y * 128 + x / 2)];
        b = static_cast<std::uint8_t>(x % 2 ? (b & 0xF0) | ((c + 3 * r) & 15)
                                            : (b & 0x0F) | (((c + 3 * r) & 15) << 4));
      }
    }
  return vram;
}

TEST(DataExportCuts, BlocksHoldEachBlocksBytesAndRegionsTheirRows) {
  for (const ScreenMode mode : {ScreenMode::kScreen5, ScreenMode::kScreen8}) {
    SCOPED_TRACE(ModeIndex(mode));
    const auto vram = BlockScreen(mode);
    // A SCREEN5 block's two pixels per byte share one colour, so the byte is the colour times 11h:
    // colour 13 gives DDh.
    const auto colourByte = [&](int c, int r) {
      return mode == ScreenMode::kScreen8 ? static_cast<std::uint8_t>(c + 16 * r)
                                          : static_cast<std::uint8_t>(((c + 3 * r) & 15) * 0x11);
    };
    // Every other block of a 4x3 grid from block (2, 1): gaps of one block.
    DataExportRequest request;
    request.scope = DataScope::kBlocks;
    request.region = PixelRect{32, 16, 224, 196};
    request.blocks = {16, 16, 4, 3, 16, 16};
    request.palette = false;
    const DataExportResult built = BuildDataExport(*vram, SettingFor(mode), request);
    ASSERT_TRUE(built.ok()) << built.refusal;
    const DataTable& blocks = built.data.tables.at(0);
    // 16 × 16 pixels: 256 bytes in SCREEN8, 128 at two pixels a byte in SCREEN5.
    const std::size_t blockBytes = mode == ScreenMode::kScreen8 ? 256 : 128;
    ASSERT_EQ(blocks.bytes.size(), 12 * blockBytes);
    // Block n is grid column n mod 4, row n / 4, which with a one-block gap is screen block (2 +
    // 2(n mod 4), 1 + 2(n / 4)): n = 5 is block (4, 3), byte 52 in SCREEN8.
    for (int n = 0; n < 12; ++n)
      for (std::size_t i = 0; i < blockBytes; ++i)
        ASSERT_EQ(blocks.bytes[n * blockBytes + i], colourByte(2 + 2 * (n % 4), 1 + 2 * (n / 4)))
            << n;
    // The blocks go back where they came from.
    VramImage placed = *vram;
    std::fill(placed.bytes.begin(), placed.bytes.end(), 0);
    Place(blocks, placed);
    const int bpl = mode == ScreenMode::kScreen8 ? 256 : 128;
    // Block (2, 1) starts at pixel (32, 16): byte 16 × 128 + 16 = 2064 in SCREEN5, 16 × 256 + 32 =
    // 4128 in SCREEN8.
    EXPECT_EQ(placed.bytes[static_cast<std::size_t>(16 * bpl + 32 * bpl / 256)], colourByte(2, 1));

    // A region across four blocks, row by row.
    request.scope = DataScope::kRegion;
    request.region = PixelRect{8, 12, 16, 8};
    const DataExportResult region = BuildDataExport(*vram, SettingFor(mode), request);
    ASSERT_TRUE(region.ok()) << region.refusal;
    Bytes expected;
    for (int y = 12; y < 20; ++y)
      for (int x = 8 * bpl / 256; x < 24 * bpl / 256; ++x)
        expected.push_back(vram->bytes[static_cast<std::size_t>(y * bpl + x)]);
    EXPECT_EQ(region.data.tables.at(0).bytes, expected);
  }
}

TEST(DataExportCuts, RefusalsSayWhy) {
  const auto vram = MakeVramImage();
  struct Case {
    ScreenMode mode;
    DataExportRequest request;
    std::string refusal;
  };
  // Behind each message: 17 columns of 16 put column 16 at x 256, the screen's edge; three
  // 32-pixel rows put row 2 at y 64, past a 64-high region; 250 + 8 = 258 passes 256; X 3 is odd
  // where a SCREEN5 byte holds 2 pixels; W 6 is no multiple of 4 in SCREEN12.
  const Case cases[] = {
      {ScreenMode::kScreen5, Ask(DataScope::kBlocks, std::nullopt, {16, 16, 17, 1, 0, 0}),
       "block column 16, row 0 (256,0 16x16) goes past the screen's edge: SCREEN5 is 256x212 "
       "pixels"},
      {ScreenMode::kScreen8, Ask(DataScope::kBlocks, PixelRect{0, 0, 64, 64}, {32, 32, 2, 3, 0, 0}),
       "block column 0, row 2 (0,64 32x32) goes past the region's edge (0,0 64x64)"},
      {ScreenMode::kScreen5, Ask(DataScope::kRegion, PixelRect{250, 0, 8, 8}),
       "--region (250,0 8x8) goes past the screen's edge: SCREEN5 is 256x212 pixels"},
      {ScreenMode::kScreen5, Ask(DataScope::kRegion, PixelRect{3, 0, 8, 8}),
       "--region: X and W must be multiples of 2 in SCREEN5, where one byte holds 2 pixels (X 3)"},
      {ScreenMode::kScreen12, Ask(DataScope::kRegion, PixelRect{4, 0, 6, 8}),
       "--region: X and W must be multiples of 4 in SCREEN12, where 4 pixels share their colour "
       "(YJK) (W 6)"},
      {ScreenMode::kScreen2, Ask(DataScope::kRegion, PixelRect{0, 0, 8, 8}),
       "--region takes a bitmap mode (SCREEN5 to SCREEN12); SCREEN2/4 exports its tiles with "
       "--tiles or the whole "
       "screen"},
      {ScreenMode::kScreen5, Ask(DataScope::kTiles),
       "--tiles takes SCREEN2/4, the mode with tiles; SCREEN5 is a bitmap mode (--region and "
       "--blocks cut it)"},
  };
  for (const Case& c : cases) {
    const DataExportResult built = BuildDataExport(*vram, SettingFor(c.mode), c.request);
    EXPECT_EQ(built.refusal, c.refusal);
  }
  // A valid region is refused only because of the interlace.
  ConvertSetting interlaced = SettingFor(ScreenMode::kScreen5);
  interlaced.interlace = 1;
  EXPECT_EQ(
      BuildDataExport(*vram, interlaced, Ask(DataScope::kRegion, PixelRect{0, 0, 8, 8})).refusal,
      "--region takes a picture without interlace: the two fields of an interlaced pair lie in two "
      "pages of "
      "video memory");
}

TEST(DataExportNames, SymbolsAreValidIdentifiers) {
  // Folders and the part after the last dot go; other characters that cannot be in an identifier
  // become "_": "x y.été" has a space, a dot and two 2-byte é, giving x_y___t__.
  EXPECT_EQ(DataSymbolOf("out/coffee-256x212.bmp"), "coffee_256x212");
  // A name starting with a digit gets "pic_" before it; a name that is only ".png" keeps its dot
  // as "_", and an empty path gives "picture".
  EXPECT_EQ(DataSymbolOf("2cats.png"), "pic_2cats");
  EXPECT_EQ(DataSymbolOf("dir/.png"), "_png");
  EXPECT_EQ(DataSymbolOf("dir/x y.\u00e9t\u00e9.png"), "x_y___t__");  // each byte of UTF-8
  EXPECT_EQ(DataSymbolOf(""), "picture");
  EXPECT_TRUE(IsDataSymbol("title_logo2"));
  EXPECT_FALSE(IsDataSymbol("2logo"));
  EXPECT_FALSE(IsDataSymbol("logo-2"));
}

// run --data writes the data of each picture CONVERT converts; with a setting that writes no
// screen file, only the data files are written, without the warning that nothing is.
TEST(DataExportCli, RunWritesTheDataOfEachConversion) {
  ScratchFolder dir;
  std::ofstream(dir.File("convert.txt")) << "SCREEN 8\nCONVERT\n";
  const auto run = Cli(dir, {"run", "--data", "bin", "-o", "out", "convert.txt",
                             std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The .bin is the SR8 screen file less its 7-byte BSAVE header.
  EXPECT_EQ(fs::file_size(dir.File("out/coffee-256x212.bin")),
            fs::file_size(dir.File("out/coffee-256x212.SR8")) - 7);
  const auto dataOnly = Cli(dir, {"convert", "--set", "outputTarget=2", "--data", "c", "-o", "only",
                                  std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp"});
  EXPECT_EQ(dataOnly.status, 0) << dataOnly.err;
  EXPECT_EQ(dataOnly.err, "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.File("only")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"coffee-256x212.h"});
}

TEST(DataExportCli, OptionsThatDoNotGoTogetherAreUsageErrors) {
  ScratchFolder dir;
  const std::string picture = std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp";
  const std::vector<std::vector<std::string>> cases = {
      {"--tiles"},
      {"--data", "pdf"},
      {"--data", "c", "--bsave"},
      {"--data", "bin", "--bsave", "--region", "0,0,8,8"},
      {"--data", "c", "--region", "0,0,8"},
      {"--data", "c", "--tiles=all"},
      {"--data", "c", "--name", "2x"},
      {"--data", "c", "--tiles", "--blocks", "8,8"},
      {"--data", "c", "--asm-syntax", "sdas"},
      {"--data", "c", "--compress", "zx0v1"},
      {"--data", "basic", "--compress", "zx0"},
      {"--data", "bin", "--bsave", "--compress", "rle"},
      {"--compress", "zx0"},
      {"--data", "c", "--with-decoder"},
      {"--data", "c", "--compress", "none", "--with-decoder"}};
  for (const auto& options : cases) {
    std::vector<std::string> args = {"convert", picture, "-o", dir.Path()};
    args.insert(args.end(), options.begin(), options.end());
    // Every combination must end with usage status 2; options.back() names the failing case.
    EXPECT_EQ(Cli(dir, args).status, 2) << options.back();
  }
  // Refusals come before anything is written: after all fifteen runs the folder is still empty.
  EXPECT_TRUE(dir.FileNames().empty());
  // Each option of the data export is in the help of convert and of run.
  for (const char* command : {"convert", "run"}) {
    const auto help = Cli(dir, {"help", command});
    for (const char* option : {"--data FORMAT", "--name SYMBOL", "--region X,Y,W,H", "--blocks W,H",
                               "--tiles, --tiles=shared", "--no-palette", "--asm-syntax SYNTAX",
                               "--bsave", "--compress FORMAT", "--with-decoder"})
      EXPECT_NE(help.out.find(option), std::string::npos) << command << " " << option;
  }
}

// Reading data back refuses what is not whole data of the format, and never writes over the
// file it reads.
TEST(DataExportCli, DecompressRefusesWhatItCannotRead) {
  ScratchFolder dir;
  // 300 bytes of 7 packed with zx0, then cut by one byte so it is no longer whole zx0 data.
  const Bytes packed = Compress(Compression::kZx0, Bytes(300, 7));
  const Bytes cut(packed.begin(), packed.end() - 1);
  std::ofstream(dir.File("cut.zx0"), std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  // (1 << 20) + 1 = 1048577 bytes, one past 1 MB.
  std::ofstream(dir.File("big.zx0"), std::ios::binary) << std::string((1 << 20) + 1, 'x');
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 1 for data or file errors, 2 for usage: an unknown format, "none", or a missing output
  // path.
  const Case cases[] = {
      {{"zx0", dir.File("cut.zx0"), dir.File("out")}, 1, "not zx0 data"},
      {{"zx0", dir.File("big.zx0"), dir.File("out")}, 1, "larger than 1 MB"},
      {{"zx0", dir.File("cut.zx0"), dir.File("cut.zx0")}, 1, "would replace the file it reads"},
      {{"zx0", dir.File("none.zx0"), dir.File("out")}, 1, "Read error"},
      {{"zx0v1", dir.File("cut.zx0"), dir.File("out")}, 2, "rle, pletter or zx0"},
      {{"none", dir.File("cut.zx0"), dir.File("out")}, 2, "rle, pletter or zx0"},
      {{"zx0", dir.File("cut.zx0")}, 2, "takes a format"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"decompress"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto outcome = Cli(dir, args);
    EXPECT_EQ(outcome.status, c.status) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
  // No case left an output behind, and the run aimed at cut.zx0 itself left it unchanged.
  EXPECT_FALSE(fs::exists(dir.File("out")));
  EXPECT_EQ(ReadWholeFile(dir.File("cut.zx0")), cut);
}

}  // namespace
}  // namespace quorlin
