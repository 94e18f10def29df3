/*
 * Checks the output rules against what a conversion really produces and against each other.
 * SettingFor builds a setting for a mode and palette output with a patterned palette, and
 * FileHoldsPalette looks for that palette's encoded block at the mode's palette table inside a
 * BSAVE file, so FilesCarryPalette can be compared with the bytes BuildScreenFileImages writes.
 * Further tests pin down the planned output files and their order, how the ROM name keeps the
 * input's stem, and that every rule asked of a looked-up mode entry answers as it does when asked
 * of the setting.
 */
#include "base/output_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/vram_image.h"
#include "output/screen_file.h"

namespace quorlin {
namespace {

ConvertSetting SettingFor(ScreenMode mode, PaletteOutput output) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(mode);
  SetPaletteOutput(s, output);
  // The colours repeat every 8 entries: entries 0 and 8 are (1, 5, 2), entry 3 is (4, 0, 5).
  for (int i = 0; i < 16; ++i) s.palette[i] = {(i + 1) % 8, (i + 5) % 8, (i + 2) % 8};
  return s;
}

// Whether the file's bytes hold the setting's palette block at the mode's palette table.
bool FileHoldsPalette(const std::vector<std::uint8_t>& file, const ConvertSetting& s) {
  const int address = PaletteTableAddress(s.screenMode);
  // An address of 0 is taken to mean the mode has no palette table, so no file of it can hold one.
  if (address == 0) return false;
  const PaletteBlock block = EncodePaletteBlock(s.palette);
  // The table's VRAM address is shifted by the BSAVE header that comes before the screen bytes.
  // The size check stops a short file from being read past its end.
  const std::size_t at = kBsaveHeaderSize + static_cast<std::size_t>(address);
  return file.size() >= at + block.size() &&
         std::equal(block.begin(), block.end(), file.begin() + at);
}

// The rule against the bytes the screen-file writer makes, for every mode and palette output,
// made for an MSX2 and for an MSX1 (which has no palette registers).
TEST(FilesCarryPalette, SaysWhatTheScreenFilesHold) {
  const auto vram = MakeVramImage();
  int carried = 0;
  for (const ScreenModeFacts& m : ScreenModes())
    for (const PaletteOutput output : {PaletteOutput::kNone, PaletteOutput::kInsidePicture,
                                       PaletteOutput::kPlFile, PaletteOutput::kCsvFile})
      for (const TargetMachine machine : {TargetMachine::kMsx2, TargetMachine::kMsx1}) {
        ConvertSetting s = SettingFor(m.mode, output);
        SetTargetMachine(s, machine);
        // The geometry comes from the same BytesPerLine and FrameLines rules the conversion uses.
        // The assertion expects exactly one file for every combination tried here.
        const std::vector<ScreenFileImage> files =
            BuildScreenFileImages(*vram, BytesPerLine(s.screenMode), FrameLines(s), s);
        ASSERT_EQ(files.size(), 1u) << m.name;
        EXPECT_EQ(FilesCarryPalette(s), FileHoldsPalette(files[0].bytes, s))
            << m.name << " paletteOutput " << s.paletteOutput << " machine " << int(s.machine);
        // Counts the combinations that carry a palette, so the total below catches a rule that
        // answers true too often even when the bytes happen to agree.
        carried += FilesCarryPalette(s) ? 1 : 0;
      }
  // SCREEN2/4, SCREEN3, SCREEN5, 6 and 7, inside the picture, on an MSX2.
  EXPECT_EQ(carried, 5);
  // An index equal to kScreenModeCount names no mode, and the rule must answer false for it.
  EXPECT_FALSE(FilesCarryPalette(
      SettingFor(static_cast<ScreenMode>(kScreenModeCount), PaletteOutput::kInsidePicture)));
}

// The one list of a conversion's files, in the order they are written.
TEST(PlannedOutputFiles, EveryFileInWritingOrder) {
  struct Case {
    const char* what;
    ScreenMode mode;
    PaletteOutput palette;
    bool interlace;
    std::int32_t outputTarget;
    PlannedExtras extras;
    std::vector<std::string> files;
  };
  // The case names show that extras are dropped when they depend on something not being written.
  // With only the preview flag no screen file is made, so no BASIC loader is listed even though
  // one is asked for. With only the file flag no preview bitmap is listed.
  const std::vector<Case> cases = {
      {"screen file only",
       ScreenMode::kScreen5,
       PaletteOutput::kInsidePicture,
       false,
       kOutputFileAndPreview,
       {},
       {"out/cat.SC5"}},
      {"pair, palette file, everything",
       ScreenMode::kScreen5,
       PaletteOutput::kPlFile,
       true,
       kOutputFileAndPreview,
       {true, true, true},
       {"out/cat.S51", "out/cat.S50", "out/cat.PL5", "out/cat.preview.bmp", "out/cat.rom",
        "out/cat.BAS"}},
      {"csv palette, no palette table",
       ScreenMode::kScreen8,
       PaletteOutput::kCsvFile,
       false,
       kOutputFileAndPreview,
       {false, true, false},
       {"out/cat.SR8", "out/cat.rom"}},
      {"preview only: no loader",
       ScreenMode::kScreen12,
       PaletteOutput::kNone,
       false,
       static_cast<std::int32_t>(OutputFlag::kPreview),
       {true, true, true},
       {"out/cat.preview.bmp", "out/cat.rom"}},
      {"files only: no preview",
       ScreenMode::kScreen2,
       PaletteOutput::kCsvFile,
       true,
       static_cast<std::int32_t>(OutputFlag::kFile),
       {true, false, true},
       {"out/cat.SR2", "out/cat.CSV", "out/cat.BAS"}},
  };
  for (const Case& c : cases) {
    ConvertSetting s = SettingFor(c.mode, c.palette);
    s.interlace = c.interlace ? 1 : 0;
    s.outputTarget = c.outputTarget;
    // Every case converts out/cat.png, so each name keeps the directory and stem and changes only
    // the extension. Interlace turns one screen file into a pair, listed with the S51 file before
    // the S50 file.
    EXPECT_EQ(PlannedOutputFiles("out/cat.png", s, c.extras), c.files) << c.what;
  }
}

// Only the last extension is replaced. A dot in a directory name is left alone, and a name with no
// extension just gains .rom.
TEST(RomFileName, TheStemOfTheOtherFiles) {
  const ConvertSetting s = DefaultSetting();
  EXPECT_EQ(RomFileName("/pics/cat.bmp", s), "/pics/cat.rom");
  EXPECT_EQ(RomFileName("/pics.d/cat", s), "/pics.d/cat.rom");
  EXPECT_EQ(RomFileName("a.b.png", s), "a.b.rom");
}

// A conversion looks its mode up once and asks the entry: every rule gives the same answer
// asked of the entry as asked of the setting, in every mode, with and without interlace and
// 192 lines, for every palette output and machine.
TEST(ModeEntryRules, AgreeWithTheRulesOfTheSetting) {
  // Tries every mode with 4 palette outputs, 2 machines, interlace on and off, and 192 lines on
  // and off, which makes 32 settings per mode.
  for (const ScreenModeFacts& m : ScreenModes())
    for (const PaletteOutput output : {PaletteOutput::kNone, PaletteOutput::kInsidePicture,
                                       PaletteOutput::kPlFile, PaletteOutput::kCsvFile})
      for (const TargetMachine machine : {TargetMachine::kMsx2, TargetMachine::kMsx1})
        for (const int interlace : {0, 1})
          for (const int line192 : {0, 1}) {
            ConvertSetting s = SettingFor(m.mode, output);
            SetTargetMachine(s, machine);
            s.interlace = static_cast<std::uint8_t>(interlace);
            s.line192 = static_cast<std::uint8_t>(line192);
            SCOPED_TRACE(testing::Message()
                         << m.name << " paletteOutput " << s.paletteOutput << " machine "
                         << int(s.machine) << " interlace " << interlace << " line192 " << line192);
            EXPECT_EQ(InterlaceApplies(m, s), InterlaceApplies(s));
            EXPECT_EQ(FrameLines(m, s), FrameLines(s));
            EXPECT_EQ(ScreenFields(m, s), ScreenFields(s));
            EXPECT_EQ(FilesCarryPalette(m, s), FilesCarryPalette(s));
            EXPECT_EQ(AutomaticPaletteFileName("out/cat.png", m, s),
                      AutomaticPaletteFileName("out/cat.png", s));
            // Names are compared for each field the setting yields, so both files of an interlaced
            // pair are checked.
            for (const ScreenField field : ScreenFields(s))
              EXPECT_EQ(AutomaticScreenFileName("cat", m, PaletteInsidePicture(s), field),
                        AutomaticScreenFileName("cat", s, field));
            EXPECT_EQ(IsPaletteMode(m), IsPaletteMode(s.screenMode));
            EXPECT_EQ(IsScreen8Mode(m), IsScreen8Mode(s.screenMode));
            EXPECT_EQ(IsYjkMode(m), IsYjkMode(s.screenMode));
            EXPECT_EQ(IsScreen12Mode(m), IsScreen12Mode(s.screenMode));
            EXPECT_EQ(PaletteEntryCount(m), PaletteEntryCount(s.screenMode));
          }
}

}  // namespace
}  // namespace quorlin
