/*
 * Checks the BSAVE screen-file writer from end to end. It covers the per-mode table of line width,
 * palette table address and extension letter, the automatic names built from that table, and the
 * files SaveScreenFile writes from a patterned video memory image. Each test builds a setting with
 * MakeSetting, fills video memory with PatternedVram, and saves through Save or SaveScreenFile
 * into a scratch folder. A RecordingUserInterface answers file dialogs from its queue and cancels
 * once the queue is empty. The test then reads the files back and compares header, length and
 * content byte by byte with video memory.
 */
#include "output/screen_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/palette_block.h"
#include "base/vram_image.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;

// Starts from DefaultSetting and overrides only what the tests vary, storing each flag as 0 or 1.
// Every palette entry gets a (g, r, b) triple derived from its index. Entry 1 is then overwritten
// with green 2, red 7, blue 5, so ExpectPaletteBlock can check one encoded entry against known
// bytes.
ConvertSetting MakeSetting(int mode, int paletteOutput, bool interlace = false,
                           bool line192 = false, bool autoFileName = true) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = mode;
  s.paletteOutput = paletteOutput;
  s.interlace = interlace ? 1 : 0;
  s.line192 = line192 ? 1 : 0;
  s.autoFileName = autoFileName ? 1 : 0;
  for (int i = 0; i < 16; ++i) s.palette[i] = {i % 8, (i + 3) % 8, (i * 5) % 8};  // g, r, b
  s.palette[1] = {2, 7, 5};
  return s;
}

// Video memory where every byte tells its offset apart from its neighbours and other lines.
std::unique_ptr<VramImage> PatternedVram() {
  auto vram = MakeVramImage();
  // Every one of the kSize bytes is written; the shifts by 8 and 16 add the 256-byte block and the
  // 64 KB page into the value before it is truncated to 8 bits, so a copy from a wrong line or
  // field shows up as a mismatch.
  for (std::size_t i = 0; i < VramImage::kSize; ++i)
    vram->bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8) * 7 + (i >> 16) * 3 + 1);
  return vram;
}

// Saves with the geometry the setting itself implies (BytesPerLine of its mode, FrameLines of the
// setting) and with DesignNaming, and returns only the status. Tests that need the written list or
// the reported flag call SaveScreenFile directly.
WriteStatus Save(UserInterface& ui, const std::string& sourcePath, const VramImage& vram,
                 const ConvertSetting& s) {
  return SaveScreenFile(ui, sourcePath, vram, BytesPerLine(s.screenMode), FrameLines(s), s,
                        DesignNaming(s))
      .status;
}

// Header bytes 3 and 4 hold the little-endian end address. With start address 0 the file is 7
// header bytes plus end + 1 data bytes, which NamesHeaderAndLength checks.
int EndAddress(const std::vector<std::uint8_t>& file) { return file[3] | (file[4] << 8); }

// --- The per-mode table ----------------------------------------------------

TEST(ScreenModeTable, BytesPerLinePaletteAddressAndLetter) {
  struct Row {
    int bytesPerLine;
    int paletteAddress;
    char letter;
  };
  // Modes 8 to 13 repeat the line width, palette address and letter of modes 2 to 7; they differ
  // only in line count, as the Lines256 cases below show. A palette address of 0 marks a mode
  // without a palette table. Those modes get SR extensions even with the palette inside, and no
  // palette dialog.
  const Row expected[kScreenModeCount] = {
      {128, 0x1B80, '2'}, {32, 0x2020, '3'},  {128, 0x7680, '5'}, {128, 0x7680, '6'},
      {256, 0xFA80, '7'}, {256, 0, '8'},      {256, 0, 'A'},      {256, 0, 'C'},
      {128, 0x7680, '5'}, {128, 0x7680, '6'}, {256, 0xFA80, '7'}, {256, 0, '8'},
      {256, 0, 'A'},      {256, 0, 'C'}};
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    EXPECT_EQ(BytesPerLine(mode), expected[mode].bytesPerLine) << "mode " << mode;
    EXPECT_EQ(PaletteTableAddress(mode), expected[mode].paletteAddress) << "mode " << mode;
    EXPECT_EQ(ModeLetter(mode), expected[mode].letter) << "mode " << mode;
  }
  // Indices just outside the table on either side, and one far beyond it, all give 0, 0 and the
  // null letter.
  for (int mode : {-1, 14, 1000}) {
    EXPECT_EQ(BytesPerLine(mode), 0);
    EXPECT_EQ(PaletteTableAddress(mode), 0);
    EXPECT_EQ(ModeLetter(mode), '\0');
  }
}

// --- Automatic names -------------------------------------------------------

TEST(AutomaticScreenFileName, ExtensionFromModePaletteAndField) {
  struct Case {
    int mode;
    bool paletteInside;
    ScreenField field;
    const char* extension;
  };
  // The extension is 'S', then 'C' when the palette goes inside or 'R' when it does not, then the
  // mode letter; mode 5 gives .SR8 even with paletteInside. An interlaced field keeps 'S' and the
  // letter but ends with its digit instead: 1 for even lines, 0 for odd. So mode 2 even gives .S51
  // whatever paletteInside is, and mode 13 odd gives .SC0.
  const Case cases[] = {
      {2, true, ScreenField::Whole, ".SC5"},     {2, false, ScreenField::Whole, ".SR5"},
      {0, true, ScreenField::Whole, ".SC2"},     {1, true, ScreenField::Whole, ".SC3"},
      {3, true, ScreenField::Whole, ".SC6"},     {4, true, ScreenField::Whole, ".SC7"},
      {5, true, ScreenField::Whole, ".SR8"},     {6, true, ScreenField::Whole, ".SRA"},
      {7, true, ScreenField::Whole, ".SRC"},     {8, true, ScreenField::Whole, ".SC5"},
      {9, true, ScreenField::Whole, ".SC6"},     {10, true, ScreenField::Whole, ".SC7"},
      {11, true, ScreenField::Whole, ".SR8"},    {12, true, ScreenField::Whole, ".SRA"},
      {13, true, ScreenField::Whole, ".SRC"},    {10, false, ScreenField::Whole, ".SR7"},
      {2, true, ScreenField::EvenLines, ".S51"}, {2, false, ScreenField::OddLines, ".S50"},
      {4, true, ScreenField::EvenLines, ".S71"}, {13, false, ScreenField::OddLines, ".SC0"},
      {5, true, ScreenField::EvenLines, ".S81"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutomaticScreenFileName("/pics/cat.bmp", c.mode, c.paletteInside, c.field),
              std::string("/pics/cat") + c.extension)
        << "mode " << c.mode << " expected " << c.extension;
}

// Only a dot in the last path component starts the replaced extension. Folder dots stay, only the
// last dot of the name counts (cat.tar.bmp keeps .tar), and a trailing dot is replaced. A name
// without a dot is extended, and an empty source gives the bare extension.
TEST(AutomaticScreenFileName, OnlyTheFileNameDotStartsTheExtension) {
  const struct {
    const char* source;
    const char* name;
  } cases[] = {
      {"/pics/cat.bmp", "/pics/cat.SC5"},
      {"/pics/cat.tar.bmp", "/pics/cat.tar.SC5"},
      {"/a.b/pic", "/a.b/pic.SC5"},
      {"/a.b/pic.png", "/a.b/pic.SC5"},
      {"pic", "pic.SC5"},
      {"pic.", "pic.SC5"},
      {"dir/out/cat.BMP", "dir/out/cat.SC5"},
      {"", ".SC5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AutomaticScreenFileName(c.source, 2, true, ScreenField::Whole), c.name)
        << "source \"" << c.source << "\"";
}

// --- Files, sizes and end addresses -----------------------------------------

struct FileCase {
  const char* label;
  int mode;
  int paletteOutput;
  bool interlace;
  bool line192;
  std::vector<std::string> names;  // in the folder, sorted
  int endAddress;                  // of every file written
};

class ScreenFileSizes : public ::testing::TestWithParam<FileCase> {};

// Each case must succeed with no message and leave exactly the listed files. Each file starts with
// a 7-byte BSAVE header (0xFE, start address 0, the end address, execution address 0) and is
// followed by end + 1 data bytes.
TEST_P(ScreenFileSizes, NamesHeaderAndLength) {
  const FileCase& c = GetParam();
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(c.mode, c.paletteOutput, c.interlace, c.line192);
  ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(folder.FileNames(), c.names);
  for (const std::string& name : c.names) {
    const auto file = ReadWholeFile(folder.File(name));
    ASSERT_GE(file.size(), 7u) << name;
    EXPECT_EQ(file[0], 0xFE) << name;
    EXPECT_EQ(file[1], 0) << name;
    EXPECT_EQ(file[2], 0) << name;
    EXPECT_EQ(EndAddress(file), c.endAddress) << name;
    EXPECT_EQ(file[5], 0) << name;
    EXPECT_EQ(file[6], 0) << name;
    EXPECT_EQ(file.size(), 7u + c.endAddress + 1) << name;
  }
}

// End addresses come from line width times lines, or from the palette table. SCREEN5 without a
// palette holds 212 × 128 = 0x6A00 bytes and ends at 0x69FF. With the palette inside it runs to
// the 32-byte table at 0x7680 and ends at 0x769F, even with 192 lines. The 256-line modes fill
// 0x8000 or 0x10000 bytes whether or not the palette is inside, because the table lies within the
// picture. Palette output 2 has its dialog cancelled here and still writes the SR picture.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, ScreenFileSizes,
    ::testing::Values(
        FileCase{"Screen5Palette", 2, 1, false, false, {"cat.SC5"}, 0x769F},
        FileCase{"Screen5NoPalette", 2, 0, false, false, {"cat.SR5"}, 0x69FF},
        FileCase{"Screen5PaletteFileCancelled", 2, 2, false, false, {"cat.SR5"}, 0x69FF},
        FileCase{"Screen5Line192", 2, 0, false, true, {"cat.SR5"}, 0x5FFF},
        FileCase{"Screen5Line192Palette", 2, 1, false, true, {"cat.SC5"}, 0x769F},
        FileCase{"Screen6Palette", 3, 1, false, false, {"cat.SC6"}, 0x769F},
        FileCase{"Screen6NoPalette", 3, 0, false, false, {"cat.SR6"}, 0x69FF},
        FileCase{"Screen7Palette", 4, 1, false, false, {"cat.SC7"}, 0xFA9F},
        FileCase{"Screen7NoPalette", 4, 0, false, false, {"cat.SR7"}, 0xD3FF},
        FileCase{"Screen7Line192", 4, 0, false, true, {"cat.SR7"}, 0xBFFF},
        FileCase{"Screen7Line192Palette", 4, 1, false, true, {"cat.SC7"}, 0xFA9F},
        FileCase{"Screen8", 5, 1, false, false, {"cat.SR8"}, 0xD3FF},
        FileCase{"Screen10", 6, 1, false, false, {"cat.SRA"}, 0xD3FF},
        FileCase{"Screen12", 7, 1, false, false, {"cat.SRC"}, 0xD3FF},
        FileCase{"Screen12Line192", 7, 0, false, true, {"cat.SRC"}, 0xBFFF},
        FileCase{"Screen5Lines256Palette", 8, 1, false, false, {"cat.SC5"}, 0x7FFF},
        FileCase{"Screen5Lines256", 8, 0, false, false, {"cat.SR5"}, 0x7FFF},
        FileCase{"Screen6Lines256Palette", 9, 1, false, false, {"cat.SC6"}, 0x7FFF},
        FileCase{"Screen7Lines256Palette", 10, 1, false, false, {"cat.SC7"}, 0xFFFF},
        FileCase{"Screen7Lines256", 10, 0, false, false, {"cat.SR7"}, 0xFFFF},
        FileCase{"Screen8Lines256", 11, 1, false, false, {"cat.SR8"}, 0xFFFF},
        FileCase{"Screen10Lines256", 12, 0, false, false, {"cat.SRA"}, 0xFFFF},
        FileCase{"Screen12Lines256", 13, 0, false, false, {"cat.SRC"}, 0xFFFF},
        FileCase{"Screen2Palette", 0, 1, false, false, {"cat.SC2"}, 0x37FF},
        FileCase{"Screen2NoPalette", 0, 0, false, false, {"cat.SR2"}, 0x37FF},
        FileCase{"Screen3NoPalette", 1, 0, false, false, {"cat.SR3"}, 0x0AFF},
        FileCase{"Screen3Palette", 1, 1, false, false, {"cat.SC3"}, 0x203F},
        FileCase{"Screen5Interlace", 2, 0, true, false, {"cat.S50", "cat.S51"}, 0x69FF},
        FileCase{"Screen5InterlacePalette", 2, 1, true, false, {"cat.S50", "cat.S51"}, 0x769F},
        FileCase{
            "Screen7InterlaceLine192Palette", 4, 1, true, true, {"cat.S70", "cat.S71"}, 0xFA9F},
        FileCase{"Screen12Lines256Interlace", 13, 0, true, false, {"cat.SC0", "cat.SC1"}, 0xFFFF},
        FileCase{"Screen8Lines256Interlace", 11, 0, true, false, {"cat.S80", "cat.S81"}, 0xFFFF},
        FileCase{"Screen2InterlaceIgnored", 0, 1, true, false, {"cat.SC2"}, 0x37FF},
        FileCase{"Screen3InterlaceIgnored", 1, 0, true, false, {"cat.SR3"}, 0x0AFF}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

// Each size is 7 + end + 1. That gives 30375 for SCREEN5 with palette (0x769F) and 27143 without
// (0x69FF), and 14343 for SCREEN2 either way (0x37FF). SCREEN3 is 2823 without its palette
// (0x0AFF) and 8263 with it (0x203F).
TEST(ScreenFileLengths, TheExactByteCountsOfTheCommonFiles) {
  const struct {
    int mode;
    int paletteOutput;
    std::size_t size;
  } cases[] = {{2, 1, 30375}, {2, 0, 27143}, {0, 1, 14343},
               {0, 0, 14343}, {1, 0, 2823},  {1, 1, 8263}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(c.mode, c.paletteOutput);
    ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
    const auto names = folder.FileNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(folder.File(names[0])), c.size)
        << "mode " << c.mode << " paletteOutput " << c.paletteOutput;
  }
}

// --- What the files hold ----------------------------------------------------

// Checks that file bytes [7 + from, 7 + to) are the video memory at [source, ...).
void ExpectCopied(const std::vector<std::uint8_t>& file, std::size_t from, std::size_t to,
                  const VramImage& vram, std::size_t source, const char* what) {
  // The bound is asserted first, so a short file fails once instead of being indexed past its end;
  // addresses count from the first data byte after the 7-byte header.
  ASSERT_LE(7 + to, file.size()) << what;
  for (std::size_t a = from; a < to; ++a)
    ASSERT_EQ(file[7 + a], vram.bytes[source + a - from]) << what << " at address " << a;
}

// Checks that data addresses [from, to) are all zero, with the same bound check first as
// ExpectCopied.
void ExpectZeros(const std::vector<std::uint8_t>& file, std::size_t from, std::size_t to,
                 const char* what) {
  ASSERT_LE(7 + to, file.size()) << what;
  for (std::size_t a = from; a < to; ++a) ASSERT_EQ(file[7 + a], 0) << what << " at address " << a;
}

// Compares the 32 bytes at a data address with EncodePaletteBlock of the setting's palette. It
// then checks entry 1 by itself. Entries take two bytes each, so entry 1 starts at byte 2: red in
// the high nibble and blue in the low one, then green.
void ExpectPaletteBlock(const std::vector<std::uint8_t>& file, std::size_t address,
                        const ConvertSetting& s) {
  const PaletteBlock block = EncodePaletteBlock(s.palette);
  ASSERT_LE(7 + address + 32, file.size());
  for (std::size_t i = 0; i < 32; ++i)
    EXPECT_EQ(file[7 + address + i], block[i]) << "palette byte " << i;
  // Entry 1 is red 7, green 2, blue 5.
  EXPECT_EQ(file[7 + address + 2], 0x75);
  EXPECT_EQ(file[7 + address + 3], 0x02);
}

// With the palette inside, a SCREEN5 file holds the 0x6A00 picture bytes from video memory address
// 0, then zeros up to the table at 0x7680, then the 32-byte table.
TEST(ScreenFileContents, Screen5LinesThenZerosThenPalette) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(2, 1);
  ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
  const auto file = ReadWholeFile(folder.File("cat.SC5"));
  ExpectCopied(file, 0, 0x6A00, *vram, 0, "picture");
  ExpectZeros(file, 0x6A00, 0x7680, "gap");
  ExpectPaletteBlock(file, 0x7680, s);
}

// With 192 lines the SCREEN7 picture ends at 192 × 256 = 0xC000, and zeros fill the rest up to the
// table at 0xFA80.
TEST(ScreenFileContents, Screen7Line192FillsUpToThePaletteTable) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(4, 1, false, true);
  ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
  const auto file = ReadWholeFile(folder.File("cat.SC7"));
  ExpectCopied(file, 0, 0xC000, *vram, 0, "picture");
  ExpectZeros(file, 0xC000, 0xFA80, "gap");
  ExpectPaletteBlock(file, 0xFA80, s);
}

// In the 256-line modes the palette address lies inside the picture area. The file therefore ends
// at the last picture byte, and every byte, including those at the palette address, comes from
// video memory.
TEST(ScreenFileContents, Lines256WithPaletteInsideKeepEveryPictureLine) {
  for (int mode : {8, 9, 10}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(mode, 1);
    ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
    const auto file = ReadWholeFile(folder.File(std::string("cat.SC") + ModeLetter(mode)));
    const std::size_t bytes = 256u * BytesPerLine(mode);
    ASSERT_EQ(file.size(), 7 + bytes) << "mode " << mode;
    ExpectCopied(file, 0, bytes, *vram, 0, "picture");
  }
}

TEST(ScreenFileContents, InterlaceSplitsEvenAndOddLines) {
  for (int paletteOutput : {0, 1}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(2, paletteOutput, true);
    ASSERT_EQ(FrameLines(s), 424);
    ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
    const auto even = ReadWholeFile(folder.File("cat.S51"));
    const auto odd = ReadWholeFile(folder.File("cat.S50"));
    for (std::size_t line = 0; line < 212; ++line) {
      ExpectCopied(even, line * 128, line * 128 + 128, *vram, (2 * line) * 128, "lines 0, 2, ...");
      ExpectCopied(odd, line * 128, line * 128 + 128, *vram, (2 * line + 1) * 128,
                   "lines 1, 3, ...");
    }
    if (paletteOutput == 1) {
      ExpectZeros(even, 0x6A00, 0x7680, "gap");
      ExpectPaletteBlock(even, 0x7680, s);
      ExpectPaletteBlock(odd, 0x7680, s);
    }
  }
}

// SCREEN2 copies the pattern generator (0x0000 to 0x17FF) and the colour table (0x2000 to 0x37FF)
// from video memory. The name table at 0x1800 is generated instead: its 768 entries count 0 to 255
// three times. When the palette is inside, its table sits at 0x1B80 between zero gaps.
TEST(ScreenFileContents, Screen2TablesNamesAndPalette) {
  for (int paletteOutput : {0, 1}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(0, paletteOutput);
    ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
    const auto file = ReadWholeFile(folder.File(paletteOutput == 1 ? "cat.SC2" : "cat.SR2"));
    ExpectCopied(file, 0, 0x1800, *vram, 0, "pattern generator");
    for (std::size_t n = 0; n < 768; ++n) ASSERT_EQ(file[7 + 0x1800 + n], n % 256) << "name " << n;
    if (paletteOutput == 1) {
      ExpectZeros(file, 0x1B00, 0x1B80, "gap before palette");
      ExpectPaletteBlock(file, 0x1B80, s);
      ExpectZeros(file, 0x1BA0, 0x2000, "gap after palette");
    } else {
      ExpectZeros(file, 0x1B00, 0x2000, "gap");
    }
    ExpectCopied(file, 0x2000, 0x3800, *vram, 0x2000, "colour table");
  }
}

// SCREEN3 copies 0x800 pattern bytes and generates its 24 × 32 name table, each group of four rows
// repeating the same names. Row 5, column 3 holds (5 / 4) × 32 + 3 = 35. When the palette is
// inside, it follows a zero gap from 0xB00 to 0x2020.
TEST(ScreenFileContents, Screen3PatternsNamesAndPalette) {
  for (int paletteOutput : {0, 1}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(1, paletteOutput);
    ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, s), WriteStatus::kDone);
    const auto file = ReadWholeFile(folder.File(paletteOutput == 1 ? "cat.SC3" : "cat.SR3"));
    ExpectCopied(file, 0, 0x800, *vram, 0, "pattern generator");
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 32; ++column)
        ASSERT_EQ(file[7 + 0x800 + row * 32 + column], (row / 4) * 32 + column)
            << "row " << row << " column " << column;
    if (paletteOutput == 1) {
      ExpectZeros(file, 0xB00, 0x2020, "gap");
      ExpectPaletteBlock(file, 0x2020, s);
    }
  }
}

// --- Save dialogs ------------------------------------------------------------

void ExpectPicturePrompt(const FileNamePrompt& p, const char* title) {
  EXPECT_TRUE(p.save);
  EXPECT_EQ(p.title, title);
  ASSERT_EQ(p.filters.size(), 2u);
  EXPECT_EQ(p.filters[0].description, "MSX BSAVE Files(*.SC?/*.SR?)");
  EXPECT_EQ(p.filters[0].patterns, "*.SC?;*.SR?");
  EXPECT_EQ(p.filters[1].description, "All Files(*.*)");
  EXPECT_EQ(p.filters[1].patterns, "*.*");
  EXPECT_EQ(p.defaultExtension, "");
  EXPECT_TRUE(p.confirmOverwrite);
  EXPECT_EQ(p.suggestedName, "");
}

// With automatic names off, the single file goes wherever the dialog answers, whatever its
// extension, and still holds the palette: 30375 bytes.
TEST(ScreenFileDialogs, AskedNameWithoutInterlace) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("chosen.bin"));
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(2, 1, false, false, false);
  ASSERT_EQ(Save(ui, "/nowhere/cat.bmp", *vram, s), WriteStatus::kDone);
  ASSERT_EQ(ui.prompts.size(), 1u);
  ExpectPicturePrompt(ui.prompts[0], "Save As");
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"chosen.bin"});
  EXPECT_EQ(std::filesystem::file_size(folder.File("chosen.bin")), 30375u);
}

TEST(ScreenFileDialogs, InterlaceAsksForEvenThenOddFile) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("first"));
  ui.fileAnswers.push_back(folder.File("second"));
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(2, 0, true, false, false);
  ASSERT_EQ(Save(ui, "", *vram, s), WriteStatus::kDone);
  ASSERT_EQ(ui.prompts.size(), 2u);
  ExpectPicturePrompt(ui.prompts[0], "Save As ( Even line )");
  ExpectPicturePrompt(ui.prompts[1], "Save As ( Odd line )");
  const auto first = ReadWholeFile(folder.File("first"));
  const auto second = ReadWholeFile(folder.File("second"));
  ExpectCopied(first, 0, 128, *vram, 0, "line 0");
  ExpectCopied(first, 128, 256, *vram, 256, "line 2");
  ExpectCopied(second, 0, 128, *vram, 128, "line 1");
}

TEST(ScreenFileDialogs, CancelEndsTheSaveAndKeepsEarlierFiles) {
  {
    ScratchFolder folder;
    RecordingUserInterface ui;  // cancels
    auto vram = PatternedVram();
    ASSERT_EQ(Save(ui, "", *vram, MakeSetting(2, 2, true, false, false)), WriteStatus::kCancelled);
    // With no answer queued, the first dialog is cancelled and that ends the save at once.
    EXPECT_EQ(ui.prompts.size(), 1u);  // neither the palette nor the second field is asked for
    EXPECT_TRUE(folder.FileNames().empty());
    EXPECT_TRUE(ui.messages.empty());
  }
  {
    ScratchFolder folder;
    RecordingUserInterface ui;
    ui.fileAnswers.push_back(folder.File("first"));
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(2, 0, true, false, false);
    // Only the first dialog is answered, so the even field's file is written before the odd dialog
    // is cancelled. It stays in the folder and is listed in written.
    const WriteResult result = SaveScreenFile(ui, "", *vram, BytesPerLine(s.screenMode),
                                              FrameLines(s), s, DesignNaming(s));
    ASSERT_EQ(result.status, WriteStatus::kCancelled);
    EXPECT_EQ(result.written, std::vector<std::string>{folder.File("first")});
    EXPECT_EQ(ui.prompts.size(), 2u);
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"first"});
  }
}

TEST(ScreenFileDialogs, PaletteFileAfterEachPictureFile) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("even.pic"));
  ui.fileAnswers.push_back(folder.File("even.PL5"));
  ui.fileAnswers.push_back(folder.File("odd.pic"));
  ui.fileAnswers.push_back(std::nullopt);  // the second palette file is skipped
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(2, 2, true, false, false);
  // Palette output 2 asks for a palette file after each picture file. The queue answers the even
  // picture, its palette and the odd picture, then cancels the odd palette, and the save still
  // completes as kDone.
  const WriteResult result =
      SaveScreenFile(ui, "", *vram, BytesPerLine(s.screenMode), FrameLines(s), s, DesignNaming(s));
  ASSERT_EQ(result.status, WriteStatus::kDone);
  // In the order their bytes were written; the pair came in place together after the odd field.
  EXPECT_EQ(result.written,
            (std::vector<std::string>{folder.File("even.pic"), folder.File("even.PL5"),
                                      folder.File("odd.pic")}));
  ASSERT_EQ(ui.prompts.size(), 4u);
  EXPECT_EQ(ui.prompts[0].title, "Save As ( Even line )");
  EXPECT_EQ(ui.prompts[1].title, "Save As(*.PL?)");
  EXPECT_EQ(ui.prompts[2].title, "Save As ( Odd line )");
  EXPECT_EQ(ui.prompts[3].title, "Save As(*.PL?)");
  // A name typed without an extension takes the one its automatic name would have.
  EXPECT_EQ(ui.prompts[0].typeExtension, "S51");
  EXPECT_EQ(ui.prompts[1].typeExtension, "PL5");
  EXPECT_EQ(ui.prompts[2].typeExtension, "S50");
  const FileNamePrompt& p = ui.prompts[1];
  EXPECT_TRUE(p.save);
  ASSERT_EQ(p.filters.size(), 1u);
  EXPECT_EQ(p.filters[0].description, "MSX Palette Files(*.PL?)");
  EXPECT_EQ(p.filters[0].patterns, "*.PL?");
  EXPECT_EQ(p.defaultExtension, "");
  EXPECT_TRUE(p.confirmOverwrite);
  EXPECT_EQ(p.suggestedName, "");
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"even.PL5", "even.pic", "odd.pic"}));
  // The PL5 file is 256 bytes, and the picture carries no palette of its own, 7 + 0x6A00 bytes.
  EXPECT_EQ(std::filesystem::file_size(folder.File("even.PL5")), 256u);
  EXPECT_EQ(std::filesystem::file_size(folder.File("even.pic")), 27143u);  // no palette inside
}

TEST(ScreenFileDialogs, PaletteDialogAlsoWithAutomaticNames) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("pal.csv"));
  auto vram = PatternedVram();
  // Palette output 3 asks for a CSV palette file even when the picture takes its automatic name.
  // The picture is then SR6, because its palette is not inside.
  ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, MakeSetting(3, 3)), WriteStatus::kDone);
  ASSERT_EQ(ui.prompts.size(), 1u);
  const FileNamePrompt& p = ui.prompts[0];
  EXPECT_EQ(p.title, "Save As(*.CSV)");
  ASSERT_EQ(p.filters.size(), 1u);
  EXPECT_EQ(p.filters[0].description, "CSV Files(*.CSV/*.TXT)");
  EXPECT_EQ(p.filters[0].patterns, "*.CSV;*.TXT");
  EXPECT_EQ(p.defaultExtension, "CSV");
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"cat.SR6", "pal.csv"}));
}

TEST(ScreenFileDialogs, InterlacedPaletteDialogShownTwice) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  // With automatic names, one palette dialog is still shown per field; cancelling both leaves the
  // two field files.
  ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, MakeSetting(2, 2, true)), WriteStatus::kDone);
  ASSERT_EQ(ui.prompts.size(), 2u);
  EXPECT_EQ(ui.prompts[0].title, "Save As(*.PL?)");
  EXPECT_EQ(ui.prompts[1].title, "Save As(*.PL?)");
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"cat.S50", "cat.S51"}));
}

TEST(ScreenFileDialogs, NoPaletteDialogForModesWithoutPaletteTable) {
  // Modes whose palette table address is 0 ask nothing for palette output 2 or 3.
  for (int mode : {5, 6, 7, 11, 12, 13}) {
    for (int paletteOutput : {2, 3}) {
      ScratchFolder folder;
      RecordingUserInterface ui;
      auto vram = PatternedVram();
      ASSERT_EQ(Save(ui, folder.File("cat.bmp"), *vram, MakeSetting(mode, paletteOutput)),
                WriteStatus::kDone);
      EXPECT_TRUE(ui.prompts.empty()) << "mode " << mode;
    }
  }
}

TEST(ScreenFileDialogs, APaletteFileThatFailsKeepsThePictureFileBack) {
  // The picture file would be shown with an earlier palette: neither takes its name.
  ScratchFolder folder;
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("missing/pal.PL5"));
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(2, 2);
  // The palette file is named inside a folder that does not exist. The save ends with
  // kWriteFailed, one "Error: Write error" message, nothing listed in written, and an empty
  // folder.
  const WriteResult result =
      SaveScreenFile(ui, folder.File("cat.bmp"), *vram, BytesPerLine(s.screenMode), FrameLines(s),
                     s, DesignNaming(s));
  EXPECT_EQ(result.status, WriteStatus::kWriteFailed);
  EXPECT_TRUE(result.reported);  // the palette's writer said so
  EXPECT_TRUE(result.written.empty());
  EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{});
}

// --- Failures ------------------------------------------------------------------

TEST(ScreenFileFailures, PictureCannotBeCreated) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  // The automatic name lies in a folder that does not exist. The even field is created first, so
  // its S51 path is the one in the detail. The failure stops the save before any dialog and leaves
  // the message to the caller.
  EXPECT_EQ(Save(ui, folder.File("missing/cat.bmp"), *vram, MakeSetting(2, 2, true)),
            WriteStatus::kCannotCreate);
  EXPECT_TRUE(ui.prompts.empty());   // no palette dialog, no second field
  EXPECT_TRUE(ui.messages.empty());  // the caller shows "Write error"
  EXPECT_EQ(ui.details, std::vector<std::string>{folder.File("missing/cat.S51") +
                                                 ": No such file or directory"});
}

TEST(ScreenFileFailures, AFailedFieldKeepsTheEarlierPairAndLeavesNothingElse) {
  ScratchFolder folder;
  const std::vector<std::uint8_t> oldEven(100, 1), oldOdd(100, 2);
  // Old field files with marker bytes are written first; the second answer names a directory, so
  // the odd field cannot be created. The folder must keep exactly its old files, with no extra
  // file left beside them.
  testing::WriteWholeFile(folder.File("cat.S51"), oldEven);
  testing::WriteWholeFile(folder.File("cat.S50"), oldOdd);
  std::filesystem::create_directory(folder.File("dir"));
  RecordingUserInterface ui;
  ui.fileAnswers.push_back(folder.File("cat.S51"));
  ui.fileAnswers.push_back(folder.File("dir"));  // the odd field cannot be created
  auto vram = PatternedVram();
  EXPECT_EQ(Save(ui, "", *vram, MakeSetting(2, 0, true, false, false)), WriteStatus::kCannotCreate);
  // The even field was written whole, but it does not replace the old one without its pair.
  EXPECT_EQ(ReadWholeFile(folder.File("cat.S51")), oldEven);
  EXPECT_EQ(ReadWholeFile(folder.File("cat.S50")), oldOdd);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"cat.S50", "cat.S51", "dir"}));
  EXPECT_EQ(ui.details, std::vector<std::string>{folder.File("dir") + ": Is a directory"});
}

TEST(ScreenFileFailures, ADeviceChosenAsTheFileEndsTheSave) {
  // Skipped where /dev/full is absent. Choosing a character device is refused: the save ends after
  // one prompt with kCannotCreate, and the detail names the file type.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  RecordingUserInterface ui;
  ui.fileAnswers.push_back("/dev/full");
  ui.fileAnswers.push_back("/dev/full");
  auto vram = PatternedVram();
  EXPECT_EQ(Save(ui, "", *vram, MakeSetting(2, 2, true, false, false)), WriteStatus::kCannotCreate);
  EXPECT_EQ(ui.prompts.size(), 1u);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.details,
            std::vector<std::string>{"/dev/full: not a regular file (a character device)"});
}

TEST(ScreenFileFailures, GeometryOutsideVideoMemoryCreatesNothing) {
  struct Case {
    int mode;
    int paletteOutput;
    bool interlace;
    int bytesPerLine;
    int lineCount;
  };
  // Each geometry must be refused before any file is created. 512 × 256 is 128 KB, and 514
  // interlaced lines of 256 bytes put the odd field past video memory. 256 × 128 bytes reach
  // 0x8000, over the SCREEN5 table at 0x7680. Zero or negative widths and line counts are refused,
  // and so is a single interlaced line.
  const Case cases[] = {
      {5, 0, false, 512, 256},  // more than the 64 KB a BSAVE file addresses
      {11, 0, true, 256, 514},  // the odd field runs past the end of video memory
      {2, 1, false, 128, 256},  // the picture would run over the palette table
      {2, 0, false, 0, 212},   {2, 0, false, -128, 212}, {2, 0, false, 128, 0},
      {2, 0, true, 128, 1},    {2, 0, false, 128, -212},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    const ConvertSetting s = MakeSetting(c.mode, c.paletteOutput, c.interlace);
    EXPECT_EQ(SaveScreenFile(ui, folder.File("cat.bmp"), *vram, c.bytesPerLine, c.lineCount, s,
                             DesignNaming(s))
                  .status,
              WriteStatus::kCannotCreate)
        << "mode " << c.mode << " " << c.bytesPerLine << " x " << c.lineCount;
    EXPECT_TRUE(folder.FileNames().empty());
  }
  // Out-of-range modes fail the same way, even with valid 128 × 212 geometry.
  for (int mode : {-1, 14}) {
    ScratchFolder folder;
    RecordingUserInterface ui;
    auto vram = PatternedVram();
    ConvertSetting s = MakeSetting(2, 1);
    s.screenMode = mode;
    EXPECT_EQ(
        SaveScreenFile(ui, folder.File("cat.bmp"), *vram, 128, 212, s, DesignNaming(s)).status,
        WriteStatus::kCannotCreate);
    EXPECT_TRUE(folder.FileNames().empty());
  }
}

TEST(ScreenFileFailures, TileModesIgnoreTheLineGeometry) {
  ScratchFolder folder;
  RecordingUserInterface ui;
  auto vram = PatternedVram();
  const ConvertSetting s = MakeSetting(0, 1);
  // SCREEN2 saves its whole tables whatever line geometry is passed, so 0 × 0 still gives the
  // 14343-byte file.
  ASSERT_EQ(SaveScreenFile(ui, folder.File("cat.bmp"), *vram, 0, 0, s, DesignNaming(s)).status,
            WriteStatus::kDone);
  EXPECT_EQ(std::filesystem::file_size(folder.File("cat.SC2")), 14343u);
}

}  // namespace
}  // namespace quorlin
