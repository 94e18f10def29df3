#include "app/msx_export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/screen_mode.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;

TEST(MsxExport, RomFileNameComesFromThePicture) {
  EXPECT_EQ(MsxRomFileName("/pics/cat.bmp"), "cat.rom");
  EXPECT_EQ(MsxRomFileName("/pics.d/cat"), "cat.rom");
  EXPECT_EQ(MsxRomFileName("a.b.png"), "a.b.rom");
  EXPECT_EQ(MsxRomFileName(".hidden"), ".hidden.rom");
  EXPECT_EQ(MsxRomFileName(""), "clipboard.rom");
}

TEST(MsxExport, ARomIsWrittenWholeOrARefusalWritesNothing) {
  ScratchFolder dir;
  RecordingUserInterface ui;
  const VramImage vram{};
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen8);
  ASSERT_EQ(SaveMsxRom(ui, dir.File("a.rom"), vram, s), FailureKind::kNone);
  EXPECT_EQ(ReadWholeFile(dir.File("a.rom")).size(), 65536u);
  EXPECT_TRUE(ui.messages.empty());

  s.screenMode = 99;
  EXPECT_EQ(SaveMsxRom(ui, dir.File("b.rom"), vram, s), FailureKind::kNoRom);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot make an MSX ROM.");
  EXPECT_EQ(ui.details.back(), "The setting names no screen mode.");
  EXPECT_FALSE(fs::exists(dir.File("b.rom")));

  // A folder that is not there: "Write error" with the file and the reason.
  s.screenMode = ModeIndex(ScreenMode::kScreen2);
  EXPECT_EQ(SaveMsxRom(ui, dir.File("none/c.rom"), vram, s), FailureKind::kWrite);
  EXPECT_EQ(ui.messages.back().text, "Write error");
  EXPECT_NE(ui.details.back().find("none/c.rom"), std::string::npos);
}

TEST(MsxExport, BasicLoaderNamesTheFilesTheSettingWrites) {
  ScratchFolder dir;
  RecordingUserInterface ui;
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen6);
  s.interlace = 1;
  s.paletteOutput = 3;
  ASSERT_TRUE(SaveBasicLoader(ui, dir.File("cat.BAS"), "/elsewhere/cat", s));
  const auto bytes = ReadWholeFile(dir.File("cat.BAS"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("SCREEN 6,,,,,3\r\n"), std::string::npos);
  EXPECT_NE(text.find("OPEN \"CAT.CSV\" FOR INPUT"), std::string::npos);
  EXPECT_NE(text.find("BLOAD \"CAT.S61\",S"), std::string::npos);
  EXPECT_NE(text.find("BLOAD \"CAT.S60\",S"), std::string::npos);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(MsxExport, EmulatorCommandAndArguments) {
  ::unsetenv("QUORLIN_OPENMSX");
  EXPECT_EQ(EmulatorCommand(), "openmsx");
  ::setenv("QUORLIN_OPENMSX", "", 1);
  EXPECT_EQ(EmulatorCommand(), "openmsx");
  ::setenv("QUORLIN_OPENMSX", "/opt/openmsx/bin/openmsx", 1);
  EXPECT_EQ(EmulatorCommand(), "/opt/openmsx/bin/openmsx");
  EXPECT_EQ(EmulatorArguments("/tmp/x.rom", "ASCII16"),
            (std::vector<std::string>{"-machine", "C-BIOS_MSX2+", "-cart", "/tmp/x.rom", "-romtype",
                                      "ASCII16"}));

  // A missing emulator: the message names the packages; the temporary ROM goes.
  ScratchFolder dir;
  fs::create_directory(dir.File("tmp"));
  const std::string rom = dir.File("tmp/picture.rom");
  testing::WriteWholeFile(rom, std::vector<std::uint8_t>(16, 0));
  ::setenv("QUORLIN_OPENMSX", dir.File("missing").c_str(), 1);
  RecordingUserInterface ui;
  EXPECT_FALSE(StartEmulator(ui, rom, "Normal", true));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("openmsx and cbios"), std::string::npos);
  EXPECT_NE(ui.details.back().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("tmp")));
  ::unsetenv("QUORLIN_OPENMSX");
}

}  // namespace
}  // namespace quorlin
