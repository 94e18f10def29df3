/*
 * Tests for the MSX export: saving a ROM and a BASIC loader, the word splitting of a command line,
 * and starting the emulator named by QUORLIN_OPENMSX, with small shell scripts run in its place.
 * SaveMsxRom and SaveBasicLoader return a FailureKind and report through the
 * RecordingUserInterface, whose messages and details the tests read. StartEmulator returns whether
 * the emulator kept running, and it may remove the ROM's folder. Tests that set QUORLIN_OPENMSX
 * unset it before they end, because the environment is shared by every test that runs after them.
 */
#include "app/msx_export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/screen_mode.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;

// A good save writes the whole 16384-byte ROM and says nothing. A refused one leaves no file
// behind, so a reader never sees half a ROM.
TEST(MsxExport, ARomIsWrittenWholeOrARefusalWritesNothing) {
  ScratchFolder dir;
  RecordingUserInterface ui;
  const VramImage vram{};
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen8);
  ASSERT_EQ(SaveMsxRom(ui, dir.File("a.rom"), vram, s), FailureKind::kNone);
  EXPECT_EQ(ReadWholeFile(dir.File("a.rom")).size(), 16384u);  // a blank picture, compressed
  EXPECT_TRUE(ui.messages.empty());

  // The value 99 names no mode. The refusal comes before any file is opened, so b.rom must not
  // exist afterwards.
  s.screenMode = 99;
  EXPECT_EQ(SaveMsxRom(ui, dir.File("b.rom"), vram, s), FailureKind::kNoRom);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot make an MSX ROM.");
  EXPECT_EQ(ui.details.back(), "The setting names no screen mode.");
  EXPECT_FALSE(fs::exists(dir.File("b.rom")));

  // A folder that is not there: "Write error" with the file and the reason.
  s.screenMode = ModeIndex(ScreenMode::kScreen2);
  // The folder "none" is never created, so the write fails. The detail must name the file so that
  // the user knows which path failed.
  EXPECT_EQ(SaveMsxRom(ui, dir.File("none/c.rom"), vram, s), FailureKind::kWrite);
  EXPECT_EQ(ui.messages.back().text, "Write error");
  EXPECT_NE(ui.details.back().find("none/c.rom"), std::string::npos);
}

// SCREEN6 interlaced with palette output 3: the loader sets interlace mode 3, reads its palette
// from the .CSV file and BLOADs both fields, .S61 and .S60. It uses only the base name, in upper
// case, and never the folder "/elsewhere".
TEST(MsxExport, BasicLoaderNamesTheFilesTheSettingWrites) {
  ScratchFolder dir;
  RecordingUserInterface ui;
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen6);
  s.interlace = 1;
  s.paletteOutput = 3;
  ASSERT_EQ(SaveBasicLoader(ui, dir.File("cat.BAS"), "/elsewhere/cat", s), FailureKind::kNone);
  const auto bytes = ReadWholeFile(dir.File("cat.BAS"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("SCREEN 6,,,,,3\r\n"), std::string::npos);
  EXPECT_NE(text.find("OPEN \"CAT.CSV\" FOR INPUT"), std::string::npos);
  EXPECT_NE(text.find("BLOAD \"CAT.S61\",S"), std::string::npos);
  EXPECT_NE(text.find("BLOAD \"CAT.S60\",S"), std::string::npos);
  EXPECT_TRUE(ui.messages.empty());
}

// An unset or empty QUORLIN_OPENMSX falls back to "openmsx". Any other value is returned as it
// stands. Without a machine argument, EmulatorArguments asks for C-BIOS_MSX2+.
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
  // The ROM sits in a folder of its own. When removal is asked for (the last true), the whole
  // folder must go after a failed start, not only the file.
  fs::create_directory(dir.File("tmp"));
  const std::string rom = dir.File("tmp/picture.rom");
  testing::WriteWholeFile(rom, std::vector<std::uint8_t>(16, 0));
  ::setenv("QUORLIN_OPENMSX", dir.File("missing").c_str(), 1);
  RecordingUserInterface ui;
  // A command path that does not exist makes the start fail. The detail carries the system's error
  // text.
  EXPECT_FALSE(StartEmulator(ui, rom, "Normal", true));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("openmsx and cbios"), std::string::npos);
  EXPECT_NE(ui.details.back().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("tmp")));
  ::unsetenv("QUORLIN_OPENMSX");
}

// Single quotes keep everything. Inside double quotes a backslash escapes only a quote, so \x
// stays \x. A backslash before a newline joins the two lines, and empty quotes still give an empty
// word. An unclosed quote or a trailing backslash gives nullopt.
TEST(MsxExport, CommandLinesAreSplitIntoWordsAsAShellDoes) {
  using Words = std::vector<std::string>;
  const struct {
    const char* text;
    std::optional<Words> words;
  } cases[] = {
      {"openmsx", Words{"openmsx"}},
      {"  openmsx\t-v  ", Words{"openmsx", "-v"}},
      {"'/opt/my emu/openmsx' -v", Words{"/opt/my emu/openmsx", "-v"}},
      {"\"/opt/my emu/openmsx\" -script \"a \\\"b\\\" \\x\"",
       Words{"/opt/my emu/openmsx", "-script", "a \"b\" \\x"}},
      {"/opt/my\\ emu/openmsx a\\'b", Words{"/opt/my emu/openmsx", "a'b"}},
      {"x''y \"\" ''", Words{"xy", "", ""}},
      {"$HOME/openmsx *", Words{"$HOME/openmsx", "*"}},  // nothing is expanded
      {"a\\\nb", Words{"ab"}},
      {"", Words{}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"open\\", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;

  ::setenv("QUORLIN_OPENMSX", "   ", 1);
  EXPECT_EQ(EmulatorCommand(), "openmsx");
  ::setenv("QUORLIN_OPENMSX", "openmsx -v", 1);
  EXPECT_EQ(EmulatorCommand(), "openmsx -v");
  ::unsetenv("QUORLIN_OPENMSX");
}

// A stand-in emulator: a shell script at `path` with `body`.
void WriteStandIn(const std::string& path, const std::string& body) {
  // The script gets owner_all permissions so that it can be executed.
  testing::WriteWholeFile(path, std::vector<std::uint8_t>{});
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// An emulator that ends by itself within the grace time is reported with its exit status and
// the last lines of its error output; one that runs on, or ends well, is not.
TEST(MsxExport, AnEmulatorThatEndsAtOnceIsReported) {
  ScratchFolder dir;
  WriteStandIn(dir.File("failing"),
               "for i in 1 2 3 4 5 6; do echo \"line $i\" >&2; done\n"
               "printf 'Fatal error: no machine C-BIOS_MSX2+' >&2\nexit 3\n");
  WriteStandIn(dir.File("killed"), "kill -TERM $$\n");
  WriteStandIn(dir.File("silent"), "exit 1\n");
  WriteStandIn(dir.File("fine"), "echo 'warning: no sound' >&2\n");
  WriteStandIn(dir.File("runs on"), "sleep 1\nexit 1\n");
  const struct {
    std::string command;
    bool started;
    const char* message;  // a part of it
    const char* detail;
  } cases[] = {
      {dir.File("failing"), false, "ended within 2 seconds (exit status 3).",
       "failing: line 5; line 6; Fatal error: no machine C-BIOS_MSX2+"},
      {dir.File("killed"), false, "(killed by signal 15, Terminated)", "killed: no error output"},
      {dir.File("silent"), false, "(exit status 1)", "silent: no error output"},
      {dir.File("fine"), true, nullptr, nullptr},
      {"'" + dir.File("runs on") + "'", true, nullptr, nullptr},
  };
  // Each case makes the folder and the ROM anew, because every run removes them once the emulator
  // has ended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::create_directory(dir.File("tmp"));
    const std::string rom = dir.File("tmp/picture.rom");
    testing::WriteWholeFile(rom, std::vector<std::uint8_t>(16, 0));
    ::setenv("QUORLIN_OPENMSX", c.command.c_str(), 1);
    RecordingUserInterface ui;
    // "runs on" sleeps for 1 s, longer than its 300 ms grace, so it counts as started even though
    // it exits with 1 later. The others get 2000 ms, enough for their immediate end to be seen.
    const std::chrono::milliseconds grace(c.command.find("runs on") != std::string::npos ? 300
                                                                                         : 2000);
    EXPECT_EQ(StartEmulator(ui, rom, "Normal", true, grace), c.started);
    if (c.started) {
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_NE(ui.messages[0].text.find(c.message), std::string::npos) << ui.messages[0].text;
      EXPECT_NE(ui.messages[0].text.find("openmsx and cbios"), std::string::npos);
      ASSERT_FALSE(ui.details.empty());
      EXPECT_EQ(ui.details.back(), std::string(dir.File("")) + c.detail);
      EXPECT_FALSE(fs::exists(dir.File("tmp")));
    }
    // The temporary ROM goes when the emulator has ended.
    for (int i = 0; i < 100 && fs::exists(dir.File("tmp")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir.File("tmp")));
  }
  ::unsetenv("QUORLIN_OPENMSX");
}

// QUORLIN_OPENMSX is a command line: its words come first, then the ROM's arguments.
TEST(MsxExport, TheEmulatorCommandMayHaveArguments) {
  ScratchFolder dir;
  // The script writes each argument it receives on its own line next to itself, so that the order
  // can be compared.
  WriteStandIn(dir.File("my emu"), "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n");
  fs::create_directory(dir.File("tmp"));
  const std::string rom = dir.File("tmp/picture.rom");
  testing::WriteWholeFile(rom, std::vector<std::uint8_t>(16, 0));
  ::setenv("QUORLIN_OPENMSX", ("'" + dir.File("my emu") + "' -v \"two words\"").c_str(), 1);
  RecordingUserInterface ui;
  // The false asks for no removal, so the ROM must still be there afterwards.
  EXPECT_TRUE(StartEmulator(ui, rom, "ASCII16", false));
  EXPECT_TRUE(ui.messages.empty());
  const auto bytes = ReadWholeFile(dir.File("arguments"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "-v\ntwo words\n-machine\nC-BIOS_MSX2+\n-cart\n" + rom + "\n-romtype\nASCII16\n");
  EXPECT_TRUE(fs::exists(rom));  // not asked to remove it

  // A quote left open: no command line, said so.
  ::setenv("QUORLIN_OPENMSX", "'openmsx -v", 1);
  // An unclosed quote splits into no command line at all. The start fails and, with removal asked,
  // the folder goes.
  EXPECT_FALSE(StartEmulator(ui, rom, "Normal", true));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("openmsx and cbios"), std::string::npos);
  EXPECT_NE(ui.details.back().find("QUORLIN_OPENMSX is no command line"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("tmp")));
  ::unsetenv("QUORLIN_OPENMSX");
}

}  // namespace
}  // namespace quorlin
