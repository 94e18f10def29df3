// Pictures made for an MSX1: the fixed TMS9918 colours in SCREEN2/4 and SCREEN3, no palette
// anywhere in the files, a ROM and a BASIC loader an MSX1 runs, and the other modes refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/msx_export.h"
#include "app/session.h"
#include "base/palette_block.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/tms9918_colors.h"
#include "output/basic_loader.h"
#include "output/msx_rom.h"
#include "output/render.h"
#include "output/rom/loader_image.h"
#include "output/screen_file.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Converts a sample with the defaults of `setting` and returns the slot that keeps it.
const PreviewSlot* Converted(Session& session, int mode, const char* picture) {
  ConvertSetting& setting = session.defaultSetting();
  SetTargetMachine(setting, TargetMachine::kMsx1);
  setting.screenMode = mode;
  setting.resize = 1;
  setting.outputTarget = 2;
  setting.settingToUse = 0;
  if (session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/" + picture).Failed()) return nullptr;
  return session.currentSlot() >= 0 ? &session.slots().slot(session.currentSlot()) : nullptr;
}

// The preview of an MSX1 picture shows only the TMS9918's colours, the setting's palette is
// left as it was (nothing is chosen), and the two colours of each 8x1 line are its own.
TEST(Msx1Target, TileModesUseTheFixedColours) {
  for (const int mode : {ModeIndex(ScreenMode::kScreen2), ModeIndex(ScreenMode::kScreen3)}) {
    SCOPED_TRACE(ScreenModeName(mode));
    testing::RecordingUserInterface ui;
    Session session(ui);
    const PreviewSlot* slot = Converted(session, mode, "chelsea.bmp");
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(ForMsx1(slot->setting));
    const ConvertSetting defaults = DefaultSetting();
    EXPECT_EQ(0, std::memcmp(slot->setting.palette, defaults.palette, sizeof defaults.palette));

    const std::set<ColorValue> fixed(kTms9918Colors.begin(), kTms9918Colors.end());
    std::set<ColorValue> used;
    const RgbPicture& preview = *slot->resultBitmap;
    for (int y = 20; y < 404; ++y)
      for (int x = 0; x < RgbPicture::kWidth; ++x) {
        const std::uint8_t* p = preview.Pixel(x, y);
        used.insert(MakeColor(p[0], p[1], p[2]));
      }
    for (const ColorValue c : used) EXPECT_TRUE(fixed.count(c)) << std::hex << c;
    EXPECT_GE(used.size(), 6u) << "a photo takes many of the fixed colours";
  }
}

// An MSX1 has no palette: the file holds none whatever paletteOutput asks (its table stays
// zero), no .PL? or .CSV file is written, and the ROM gives an MSX2 its power-on palette.
TEST(Msx1Target, NoPaletteIsWrittenAnywhere) {
  const VramImage vram{};
  for (const int output : {0, 1, 2, 3}) {
    SCOPED_TRACE(output);
    ConvertSetting s = DefaultSetting();
    s.screenMode = ModeIndex(ScreenMode::kScreen2);
    s.paletteOutput = output;
    s.palette[3] = {7, 0, 7};
    SetTargetMachine(s, TargetMachine::kMsx1);
    EXPECT_EQ(PaletteOutputOf(s), PaletteOutput::kNone);
    const std::vector<ScreenFileImage> files = BuildScreenFileImages(vram, 128, 192, s);
    ASSERT_EQ(files.size(), 1u);
    const auto table = files[0].bytes.begin() + kBsaveHeaderSize + 0x1B80;
    EXPECT_TRUE(std::all_of(table, table + 32, [](std::uint8_t b) { return b == 0; }));
    const VdpPicture picture = BuildVdpPicture(vram, 128, 192, s);
    const PaletteBlock powerOn = EncodePaletteBlock(DefaultSetting().palette);
    EXPECT_TRUE(std::equal(powerOn.begin(), powerOn.end(), picture.palette));
  }

  ScratchFolder dir;
  const testing::Outcome o =
      testing::Cli(dir, {"convert", "-q", "--set", "machine=msx1", "--set", "screenMode=2", "--set",
                         "paletteOutput=2", "--set", "resize=on", "-o", dir.Path(),
                         std::string(QUORLIN_SAMPLES) + "/chelsea.png"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("chelsea.", 0), 0u);
  EXPECT_EQ(names[0].find(".PL"), std::string::npos);
}

// SCREEN5 and up need an MSX2: a conversion for an MSX1 stops with the reason.
TEST(Msx1Target, OtherModesAreRefused) {
  testing::RecordingUserInterface ui;
  Session session(ui);
  ConvertSetting& setting = session.defaultSetting();
  SetTargetMachine(setting, TargetMachine::kMsx1);
  setting.screenMode = ModeIndex(ScreenMode::kScreen8);
  setting.outputTarget = 2;
  setting.settingToUse = 0;
  const CommandResult result = session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/chelsea.bmp");
  EXPECT_TRUE(result.Failed());
  EXPECT_EQ(result.failure(), FailureKind::kMachine);
  ASSERT_FALSE(result.messages.empty());
  EXPECT_EQ(result.messages.back().text, kMsx1ModeRefusal);

  ScratchFolder dir;
  const testing::Outcome o =
      testing::Cli(dir, {"convert", "-q", "--set", "machine=msx1", "--set", "screenMode=5", "-o",
                         dir.Path(), std::string(QUORLIN_SAMPLES) + "/chelsea.png"});
  EXPECT_NE(o.status, 0);
  EXPECT_NE((o.out + o.err).find("An MSX1 shows only SCREEN2/4 and SCREEN3"), std::string::npos)
      << o.out << o.err;
}

// The ROM's flags (the first byte after the loader) say which modes need an MSX2, so that an
// MSX1 shows a blank screen for them; the tile modes do not.
TEST(Msx1Target, RomFlagsTheModesThatNeedAnMsx2) {
  const VramImage vram{};
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = mode;
    const ScreenModeFacts& m = ScreenModeOf(mode);
    const MsxRom rom =
        BuildMsxRom(vram, m.bytesPerLine, m.tileMode ? 192 : m.height, s, Compression::kNone);
    ASSERT_EQ(rom.refusal, RomRefusal::kNone) << ScreenModeName(mode);
    EXPECT_EQ((rom.bytes[sizeof kRomLoader] & 0x04) != 0, !m.tileMode) << ScreenModeName(mode);
  }
}

// Show on MSX starts openMSX's MSX1 for a picture made for one.
TEST(Msx1Target, ShowOnMsxStartsAnMsx1) {
  ConvertSetting s = DefaultSetting();
  EXPECT_STREQ(EmulatorMachine(s), "C-BIOS_MSX2+");
  SetTargetMachine(s, TargetMachine::kMsx1);
  EXPECT_STREQ(EmulatorMachine(s), "C-BIOS_MSX1");
  EXPECT_EQ(EmulatorArguments("/tmp/x.rom", "Normal", EmulatorMachine(s)),
            (std::vector<std::string>{"-machine", "C-BIOS_MSX1", "-cart", "/tmp/x.rom", "-romtype",
                                      "Normal"}));
}

// The BASIC loader of an MSX1 picture uses MSX1 BASIC only: no COLOR= statement.
TEST(Msx1Target, BasicLoaderUsesNoMsx2Statement) {
  for (const int output : {0, 1, 2, 3}) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = ModeIndex(ScreenMode::kScreen2);
    s.paletteOutput = output;
    SetTargetMachine(s, TargetMachine::kMsx1);
    EXPECT_EQ(
        BasicLoaderText(s, {{"cat.SR2"}, ""}),
        "10 COLOR 15,0,0\r\n20 SCREEN 2\r\n30 BLOAD \"CAT.SR2\",S\r\n40 A$=INPUT$(1)\r\n\x1a");
  }
}

}  // namespace
}  // namespace quorlin
