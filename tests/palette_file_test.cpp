/*
 * Tests the palette block codec and the readers and writers built on it. A block is 32 bytes
 * holding two bytes per entry for 16 entries. A .PL? file holds that block eight times. A CSV file
 * holds one text line of its bytes. A BSAVE picture carries the block at an address chosen from
 * the file name. LoadPaletteFromFile sends a name to one of these readers. ScratchFolder supplies
 * temporary paths, and RecordingUserInterface captures each message and its details, so tests can
 * check both the bytes on disk and what was reported.
 */
#include "output/palette_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/palette_block.h"
#include "output/screen_file.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Levels in red, green, blue order, the order the tests write them in.
struct Rgb {
  int red, green, blue;
};

// The braces of a palette entry take green first, so the components are reordered here.
void SetEntry(ConvertSetting& s, int i, Rgb c) { s.palette[i] = {c.green, c.red, c.blue}; }

void ExpectEntry(const ConvertSetting& s, int i, Rgb c) {
  EXPECT_EQ(s.palette[i].red, c.red) << "entry " << i;
  EXPECT_EQ(s.palette[i].green, c.green) << "entry " << i;
  EXPECT_EQ(s.palette[i].blue, c.blue) << "entry " << i;
}

// A palette where no two entries are alike: entry i is red i mod 8, green (i + 3) mod 8,
// blue (7 - i) mod 8, with entry 1 red 7, green 2, blue 5.
ConvertSetting DistinctPalette(int mode = 2) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = mode;
  // Adding 8 keeps the blue level non-negative once i passes 7; entry 2 becomes red 2, green 5,
  // blue 5, and entry 10 becomes red 2, green 5, blue 5 as well.
  for (int i = 0; i < 16; ++i) SetEntry(s, i, {i % 8, (i + 3) % 8, (7 - i + 8) % 8});
  // Red 7, green 2, blue 5 encodes as the byte pair 0x75, 0x02, which the file tests look for at
  // the entry 1 offsets.
  SetEntry(s, 1, {7, 2, 5});
  return s;
}

// Every entry set to a colour the readers never produce from zero bytes.
ConvertSetting MarkedPalette() {
  ConvertSetting s = DefaultSetting();
  // Level 6 marks an entry that a reader left untouched, since the zero-byte cases below always
  // read as level 0.
  for (int i = 0; i < 16; ++i) SetEntry(s, i, {6, 6, 6});
  return s;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// --- The palette block ------------------------------------------------------

TEST(PaletteBlock, EncodesRedBlueThenGreenMaskedToThreeBits) {
  // Entry 5 lands at bytes 10 and 11: red in the high nibble and blue in the low nibble of the
  // first byte, green in the second; each level keeps only its low three bits, so 15, 9, 8 gives
  // 7, 1, 0 and -1, 255, 0x7FFFFFFF all give 7.
  const struct {
    Rgb color;
    std::uint8_t first, second;
  } cases[] = {
      {{7, 2, 5}, 0x75, 0x02},
      {{0, 0, 0}, 0x00, 0x00},
      {{7, 7, 7}, 0x77, 0x07},
      {{1, 0, 0}, 0x10, 0x00},
      {{0, 1, 0}, 0x00, 0x01},
      {{0, 0, 1}, 0x01, 0x00},
      {{15, 9, 8}, 0x70, 0x01},  // levels above 7 from a setting file
      {{-1, 255, 0x7FFFFFFF}, 0x77, 0x07},
  };
  for (const auto& c : cases) {
    ConvertSetting s = DefaultSetting();
    SetEntry(s, 5, c.color);
    const PaletteBlock block = EncodePaletteBlock(s.palette);
    EXPECT_EQ(block[10], c.first) << c.color.red << "," << c.color.green << "," << c.color.blue;
    EXPECT_EQ(block[11], c.second) << c.color.red << "," << c.color.green << "," << c.color.blue;
  }
}

TEST(PaletteBlock, DecodingIgnoresBitsOutsideTheComponents) {
  PaletteBlock block{};
  // Red sits in bits 4 to 6 and blue in bits 0 to 2, so 0xFF gives red 7 and blue 7.
  block[0] = 0xFF;  // bit 7 and bit 3 are not part of red or blue
  // Only the low three bits of the second byte count: 0xFA & 7 is 2.
  block[1] = 0xFA;  // green 2
  // 0x88 sets only bits 7 and 3, so entry 1 comes out red 0 and blue 0, and 0xF8 below gives it
  // green 0.
  block[2] = 0x88;
  block[3] = 0xF8;
  block[30] = 0x75;
  block[31] = 0x02;
  ConvertSetting s = MarkedPalette();
  DecodePaletteBlock(block, s.palette);
  ExpectEntry(s, 0, {7, 2, 7});
  ExpectEntry(s, 1, {0, 0, 0});
  ExpectEntry(s, 15, {7, 2, 5});
  // An entry whose bytes are zero replaces the marker level 6 with black.
  ExpectEntry(s, 7, {0, 0, 0});
}

// --- .PL? files ---------------------------------------------------------------

TEST(PaletteFile, HoldsEightCopiesAndReadsBack) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  const ConvertSetting s = DistinctPalette();
  // written lists each path the writer produced, here the single .PL5 file.
  EXPECT_EQ(WritePaletteFile(ui, folder.File("x.PL5"), s).written,
            std::vector<std::string>{folder.File("x.PL5")});
  EXPECT_TRUE(ui.messages.empty());
  const auto file = ReadWholeFile(folder.File("x.PL5"));
  // 256 bytes are eight copies of the 32-byte block.
  ASSERT_EQ(file.size(), 256u);
  const PaletteBlock block = EncodePaletteBlock(s.palette);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(file[i], block[i % 32]) << "byte " << i;
  EXPECT_EQ(file[2], 0x75);
  EXPECT_EQ(file[3], 0x02);

  // Reading into the marked palette shows that every entry is overwritten, because no entry in the
  // file is level 6.
  ConvertSetting back = MarkedPalette();
  ReadPaletteFile(ui, folder.File("x.PL5"), back);
  EXPECT_TRUE(ui.messages.empty());
  for (int i = 0; i < 16; ++i)
    ExpectEntry(back, i, {s.palette[i].red, s.palette[i].green, s.palette[i].blue});
}

TEST(PaletteFile, ReaderUsesOnlyTheFirstBlock) {
  ScratchFolder folder;
  // The bytes after the first block are 0x77, which would read as white, so the black entries
  // prove that only bytes 0 to 31 are read.
  std::vector<std::uint8_t> bytes(256, 0x77);
  for (int i = 0; i < 32; ++i) bytes[i] = 0;
  bytes[2] = 0x75;
  bytes[3] = 0x02;
  WriteWholeFile(folder.File("x.PL7"), bytes);
  RecordingUserInterface ui;
  ConvertSetting s = MarkedPalette();
  ReadPaletteFile(ui, folder.File("x.PL7"), s);
  ExpectEntry(s, 0, {0, 0, 0});
  ExpectEntry(s, 1, {7, 2, 5});
  ExpectEntry(s, 15, {0, 0, 0});
}

TEST(PaletteFile, ShortFileLeavesTheMissingEntriesBlack) {
  for (std::size_t length : {0u, 1u, 10u, 31u}) {
    ScratchFolder folder;
    std::vector<std::uint8_t> bytes(length, 0x77);
    // Even bytes 0x77 give red and blue 7 and odd bytes 0x07 give green 7, so each entry shows
    // which of its two bytes were present.
    for (std::size_t i = 1; i < length; i += 2) bytes[i] = 0x07;
    WriteWholeFile(folder.File("x.PL5"), bytes);
    RecordingUserInterface ui;
    ConvertSetting s = MarkedPalette();
    ReadPaletteFile(ui, folder.File("x.PL5"), s);
    EXPECT_TRUE(ui.messages.empty());
    for (int i = 0; i < 16; ++i) {
      const int first = 2 * i, second = 2 * i + 1;
      // With length 10, entries 0 to 4 come out white and the rest black; with length 31, entry 15
      // gets red and blue 7 but green 0.
      const int redBlue = static_cast<std::size_t>(first) < length ? 7 : 0;
      const int green = static_cast<std::size_t>(second) < length ? 7 : 0;
      ExpectEntry(s, i, {redBlue, green, redBlue});
    }
  }
}

TEST(PaletteFile, MissingFileIsAReadError) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ConvertSetting s = MarkedPalette();
  const std::string path = folder.File("none.PL5");
  ReadPaletteFile(ui, path, s);
  // The message carries the path, the icon is a warning, and entry 3 keeping level 6 shows the
  // setting was not changed.
  EXPECT_EQ(ui.OnlyMessage(), "Error: Read error (" + path + ")");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
  ExpectEntry(s, 3, {6, 6, 6});
}

TEST(PaletteFile, WritersReportAFileThatCannotBeCreated) {
  ScratchFolder folder;
  const ConvertSetting s = DistinctPalette();
  {
    RecordingUserInterface ui;
    // The "missing" subfolder does not exist, so the file cannot be created.
    EXPECT_TRUE(WritePaletteFile(ui, folder.File("missing/x.PL5"), s).Failed());
    EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
  }
  {
    RecordingUserInterface ui;
    EXPECT_TRUE(WritePaletteCsv(ui, folder.File("missing/x.csv"), s).Failed());
    EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
    // The details hold the path followed by the system's reason.
    EXPECT_EQ(ui.details, std::vector<std::string>{folder.File("missing/x.csv") +
                                                   ": No such file or directory"});
  }
  // Neither failed writer leaves a file behind.
  EXPECT_TRUE(folder.FileNames().empty());
}

// Runs in a child process under a file-size limit of 100 bytes, as on a full disk: exits
// with 0 when both writers reported "Write error" with the file and the reason.
[[noreturn]] void WriteUnderFileSizeLimit(const std::string& plPath, const std::string& csvPath) {
  // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of killing
  // the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // 100 bytes is too few for either file: the .PL5 needs 256 and the mode 2 CSV needs 30 + 64 + 31
  // + 2 = 127.
  const rlimit limit{100, 100};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  RecordingUserInterface pl, csv;
  // The CSV writer only runs when the .PL writer has already failed.
  const bool failed = WritePaletteFile(pl, plPath, DistinctPalette()).Failed() &&
                      WritePaletteCsv(csv, csvPath, DistinctPalette()).Failed();
  const bool reported = failed && pl.OnlyMessage() == "Error: Write error" &&
                        csv.OnlyMessage() == "Error: Write error" &&
                        pl.details == std::vector<std::string>{plPath + ": File too large"} &&
                        csv.details == std::vector<std::string>{csvPath + ": File too large"};
  // _Exit ends the child at once, without exit handlers or test teardown; its status carries the
  // result to EXPECT_EXIT.
  std::_Exit(reported ? 0 : 1);
}

TEST(PaletteFile, WritersThatCannotFinishReportItAndKeepTheEarlierFile) {
  ScratchFolder folder;
  // The earlier files are written by the parent, so the limit does not apply to them; they must
  // survive unchanged afterwards, with no other file left in the folder.
  const std::vector<std::uint8_t> earlier(50, 0x42);
  WriteWholeFile(folder.File("x.PL5"), earlier);
  WriteWholeFile(folder.File("x.CSV"), earlier);
  EXPECT_EXIT(WriteUnderFileSizeLimit(folder.File("x.PL5"), folder.File("x.CSV")),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadWholeFile(folder.File("x.PL5")), earlier);
  EXPECT_EQ(ReadWholeFile(folder.File("x.CSV")), earlier);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"x.CSV", "x.PL5"}));
}

// --- CSV files --------------------------------------------------------------------

TEST(PaletteCsv, SixteenEntriesOnOneLine) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ConvertSetting s = DefaultSetting();
  s.screenMode = 2;
  for (int i = 0; i < 16; ++i) SetEntry(s, i, {0, 0, 0});
  SetEntry(s, 1, {7, 2, 5});
  SetEntry(s, 2, {1, 7, 7});
  // The levels mask to 7, 2, 1, written below as 71,02.
  SetEntry(s, 15, {15, 10, 9});  // masked to 7, 2, 1
  ASSERT_FALSE(WritePaletteCsv(ui, folder.File("p.csv"), s).Failed());
  EXPECT_TRUE(ui.messages.empty());
  // The header line is followed by each entry's two bytes as two-digit hex, separated by commas,
  // with CRLF line ends; entry 2 (1, 7, 7) appears as 17,07.
  EXPECT_EQ(AsText(ReadWholeFile(folder.File("p.csv"))),
            ";MSX PALETTE DATA(&Hrb,&H0g)\r\n"
            "00,00,75,02,17,07,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,"
            "00,00,00,00,00,00,71,02\r\n");
}

TEST(PaletteCsv, FourEntriesForScreen6) {
  // Modes 3 and 9 write four entries: entry 0 (red 0, green 3, blue 7) gives 07,03, and entries 2
  // and 3 give 25,05 and 34,06.
  for (int mode : {3, 9}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    const ConvertSetting s = DistinctPalette(mode);
    ASSERT_FALSE(WritePaletteCsv(ui, folder.File("p.csv"), s).Failed());
    EXPECT_EQ(AsText(ReadWholeFile(folder.File("p.csv"))),
              ";MSX PALETTE DATA(&Hrb,&H0g)\r\n07,03,75,02,25,05,34,06\r\n")
        << "mode " << mode;
  }
}

TEST(PaletteCsv, SixteenEntriesForEveryOtherMode) {
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    if (mode == 3 || mode == 9) continue;
    ScratchFolder folder;
    RecordingUserInterface ui;
    ASSERT_FALSE(WritePaletteCsv(ui, folder.File("p.csv"), DistinctPalette(mode)).Failed());
    const std::string text = AsText(ReadWholeFile(folder.File("p.csv")));
    const std::string header = ";MSX PALETTE DATA(&Hrb,&H0g)\r\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    // 32 numbers of two digits with 31 commas and the line end.
    EXPECT_EQ(text.size(), header.size() + 32 * 2 + 31 + 2) << "mode " << mode;
  }
}

// --- Palettes read from BSAVE pictures ------------------------------------------------

// A file whose every byte is 0x77 except a palette block with entry 1 = red 7, green 2,
// blue 5 and every other entry black, placed after the 7-byte header at the given address.
std::vector<std::uint8_t> PictureWithPaletteAt(int address) {
  // 0x10007 bytes cover the 7-byte header plus 64 KiB, enough for the highest address 0xFA80 plus
  // 32.
  std::vector<std::uint8_t> bytes(0x10007, 0x77);
  for (int i = 0; i < 32; ++i) bytes[7 + address + i] = 0;
  bytes[7 + address + 2] = 0x75;
  bytes[7 + address + 3] = 0x02;
  return bytes;
}

TEST(BsavePalette, AddressFromTheLastCharactersOfTheName) {
  // SC2, SR4 and S21 share 0x1B80; SC3 uses 0x2020; SC5, sc6, S50, S51 and S60 share 0x7680; SC7
  // and S71 share 0xFA80. Case in the name does not matter.
  const struct {
    const char* name;
    int address;
  } cases[] = {
      {"x.SC2", 0x1B80}, {"x.SR4", 0x1B80}, {"x.SC3", 0x2020}, {"x.SC5", 0x7680},
      {"x.sc6", 0x7680}, {"x.SC7", 0xFA80}, {"x.S51", 0x7680}, {"x.S50", 0x7680},
      {"x.S71", 0xFA80}, {"x.S60", 0x7680}, {"x.S21", 0x1B80},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    WriteWholeFile(folder.File(c.name), PictureWithPaletteAt(c.address));
    ConvertSetting s = MarkedPalette();
    ReadBsavePalette(folder.File(c.name), s);
    ExpectEntry(s, 0, {0, 0, 0});
    ExpectEntry(s, 1, {7, 2, 5});
    ExpectEntry(s, 15, {0, 0, 0});
    // FAIL ends the test at the first name whose entries did not match, and reports that name.
    if (::testing::Test::HasFailure()) FAIL() << "name " << c.name;
  }
}

TEST(BsavePalette, NamesWithoutPaletteTableChangeNothing) {
  for (const char* name :
       {"x.SR8", "x.SRC", "x.SRA", "x.S81", "x.SCA", "x.BMP", "x.S1", "1", "0", "x.S11", "x.S00"}) {
    ScratchFolder folder;
    // The files are all zero bytes, so any read at all would overwrite the marker level 6 with
    // black.
    WriteWholeFile(folder.File(name), std::vector<std::uint8_t>(0x10007, 0x00));
    ConvertSetting s = MarkedPalette();
    ReadBsavePalette(folder.File(name), s);
    ExpectEntry(s, 0, {6, 6, 6});
    ExpectEntry(s, 15, {6, 6, 6});
    if (::testing::Test::HasFailure()) FAIL() << "name " << name;
  }
}

TEST(BsavePalette, SilentWhenThereIsNothingToRead) {
  ScratchFolder folder;
  ConvertSetting s = MarkedPalette();
  // ReadBsavePalette takes no user interface, so each case here must simply leave the marker
  // levels in place.
  ReadBsavePalette(folder.File("none.SC5"), s);  // missing file
  ReadBsavePalette("", s);
  ReadBsavePalette("1", s);
  ReadBsavePalette("5", s);
  // A SCREEN5 picture saved without the palette ends before the palette table.
  WriteWholeFile(folder.File("short.SR5"), std::vector<std::uint8_t>(7 + 0x6A00, 0x77));
  ReadBsavePalette(folder.File("short.SR5"), s);
  // Ends exactly where the palette table would start.
  WriteWholeFile(folder.File("edge.SC5"), std::vector<std::uint8_t>(7 + 0x7680, 0x77));
  ReadBsavePalette(folder.File("edge.SC5"), s);
  for (int i = 0; i < 16; ++i) ExpectEntry(s, i, {6, 6, 6});
}

TEST(BsavePalette, TruncatedTableReadsWhatIsThere) {
  ScratchFolder folder;
  std::vector<std::uint8_t> bytes = PictureWithPaletteAt(0x7680);
  // Five table bytes hold entries 0 and 1 in full and the first byte of entry 2.
  bytes.resize(7 + 0x7680 + 5);  // entries 0 and 1 whole, entry 2's first byte
  // 0x33 gives entry 2 red 3 and blue 3; its missing second byte leaves green at 0, and entries 3
  // to 15 go black rather than keeping the marker.
  bytes[7 + 0x7680 + 4] = 0x33;
  WriteWholeFile(folder.File("cut.SC5"), bytes);
  ConvertSetting s = MarkedPalette();
  ReadBsavePalette(folder.File("cut.SC5"), s);
  ExpectEntry(s, 0, {0, 0, 0});
  ExpectEntry(s, 1, {7, 2, 5});
  ExpectEntry(s, 2, {3, 0, 3});
  for (int i = 3; i < 16; ++i) ExpectEntry(s, i, {0, 0, 0});
}

TEST(BsavePalette, ReadsBackWhatSaveScreenFileWrote) {
  for (int mode : {0, 1, 2, 3, 4}) {
    for (bool interlace : {false, true}) {
      // Interlace is only tried for modes 2 and above.
      if (interlace && mode < 2) continue;
      ScratchFolder folder;
      RecordingUserInterface ui;
      ConvertSetting s = DistinctPalette(mode);
      s.paletteOutput = 1;
      s.autoFileName = 1;
      s.interlace = interlace ? 1 : 0;
      auto vram = MakeVramImage();
      ASSERT_EQ(SaveScreenFile(ui, folder.File("pic.bmp"), *vram, BytesPerLine(mode), FrameLines(s),
                               s, NamingPolicy::kAutomaticScreenFiles)
                    .status,
                WriteStatus::kDone);
      // Every file the save produced, including any page or palette files, must yield the same 16
      // entries.
      for (const std::string& name : folder.FileNames()) {
        ConvertSetting back = MarkedPalette();
        ReadBsavePalette(folder.File(name), back);
        for (int i = 0; i < 16; ++i)
          ExpectEntry(back, i, {s.palette[i].red, s.palette[i].green, s.palette[i].blue});
        if (::testing::Test::HasFailure()) FAIL() << name;
      }
    }
  }
}

// --- The Load Palette choice ------------------------------------------------------

TEST(LoadPalette, ThirdCharacterFromTheEndChoosesThePaletteReader) {
  const struct {
    const char* name;
    bool palette;
  } cases[] = {
      {"x.pl5", true},  {"x.PL5", true}, {"/dir/x.Pl7", true}, {"/ap12", true}, {"x.SC5", false},
      {"x.S51", false}, {"p12", false},  {"/p12", false},      {"", false},     {"ab.PL", false},
  };
  // Both the letter case of the name and a folder in front of it are accepted.
  for (const auto& c : cases) EXPECT_EQ(IsPaletteFileName(c.name), c.palette) << c.name;
}

TEST(LoadPalette, DispatchesToTheMatchingReader) {
  ScratchFolder folder;
  // The same bytes read as a .PL? file (block at offset 0) or as SCREEN5 (block at 7 + 0x7680).
  std::vector<std::uint8_t> bytes = PictureWithPaletteAt(0x7680);
  // As a .PL? file, entry 1 reads the bytes 0x11, 0x11, giving red 1, blue 1 and green 1; read as
  // SCREEN5, the block at 7 + 0x7680 gives red 7, green 2, blue 5.
  for (int i = 0; i < 32; ++i) bytes[i] = 0x11;
  WriteWholeFile(folder.File("x.pl5"), bytes);
  WriteWholeFile(folder.File("x.SC5"), bytes);
  RecordingUserInterface ui;
  ConvertSetting asPalette = MarkedPalette();
  LoadPaletteFromFile(ui, folder.File("x.pl5"), asPalette);
  ExpectEntry(asPalette, 1, {1, 1, 1});
  ConvertSetting asPicture = MarkedPalette();
  LoadPaletteFromFile(ui, folder.File("x.SC5"), asPicture);
  ExpectEntry(asPicture, 1, {7, 2, 5});
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace quorlin
