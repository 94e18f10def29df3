/*
 * Tests the script interpreter and the script file loader against fakes that record what they are
 * asked to do. Each test builds a fresh Fixture, runs a script with DefaultSetting as the starting
 * setting, and then checks three things: the returned stop position, the messages recorded by the
 * fake user interface, and the interpreter's resulting setting. FakeActions stands in for setting
 * loading, source loading, conversion and release, with flags that make each step fail or succeed.
 * The script file tests write bytes to a scratch folder and check which bytes LoadScriptFile
 * accepts, keeps or rejects.
 */
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

using testing::RecordingUserInterface;

// Records every call, and its flags choose each result, so one test can drive the interpreter down
// a success path or a failure path.
class FakeActions : public ScriptActions {
 public:
  std::vector<std::string> loadedSettings;
  std::vector<std::string> loadedSources;
  std::vector<ConvertSetting> convertedWith;
  std::vector<int> released;
  bool settingLoads = true;
  bool sourceLoads = true;
  bool keepPreview = false;
  bool allowConvert = true;

  // Resets the setting before deciding success, so a failed load still hands back a reset setting;
  // a successful one is marked by screenMode 5.
  bool LoadSetting(const std::string& path, ConvertSetting& s) override {
    loadedSettings.push_back(path);
    ResetSetting(s);
    if (settingLoads) s.screenMode = 5;
    return settingLoads;
  }
  // Returns the position of the path in loadedSources as the source index, so the first load is 0
  // and the second is 1; -1 signals failure.
  int LoadSource(const std::string& path) override {
    loadedSources.push_back(path);
    return sourceLoads ? static_cast<int>(loadedSources.size()) - 1 : -1;
  }
  // Stores a copy taken before the change to palette[15], so a later CONVERT shows whether that
  // change survived in the script setting. Returning true (keepPreview) keeps the source: the
  // dropped-file case then sees no release.
  bool Convert(ConvertSetting& s, int) override {
    convertedWith.push_back(s);
    s.palette[15].red = 3;  // a generated palette stays in the script setting
    return keepPreview;
  }
  void ReleaseSource(int index) override { released.push_back(index); }
  bool ConvertAllowed() const override { return allowConvert; }
};

struct Fixture {
  RecordingUserInterface ui;
  FakeActions actions;
  ScriptInterpreter interpreter{ui, actions};
  // Returns the position where the run stopped; a script that runs to the end returns text.size().
  std::size_t Run(std::string_view text, const std::string& initial = "") {
    return interpreter.RunScript(text, initial, DefaultSetting());
  }
  ConvertSetting& s() { return interpreter.setting(); }
};

struct ErrorCase {
  std::string text;
  // The expected stop position is the byte offset where parsing ended. For example, "SCREEN 9"
  // reads the whole number and stops at 8, while "SCREEN X" stops at 6, where the non-number
  // starts.
  const char* message;  // nullptr: the run ends without a message
  std::size_t position;
};

// The comma case ends at 9 with no message and without SCREEN 6 being applied. The last case fails
// only because settingLoads is false for every case here.
TEST(Interpreter, ErrorsAndTheirPositions) {
  const ErrorCase cases[] = {
      {"SCREEN 9", "Abnormal screen mode.", 8},
      {"SCREEN X", "Abnormal screen mode.", 6},
      {";comment", "Syntax error.", 8},
      {"FOO 1", "Syntax error.", 3},
      {"PALETTE 16,0,0,0", "Abnormal palette setting.", 16},
      {"PALETTE 1,8,0,0", "Abnormal palette setting.", 15},
      {"PALETTE 1 7 0 0", "Abnormal palette setting.", 7},
      {"PALETTE 1,7,0", "Abnormal palette setting.", 13},
      {"PALETTE 1,-1,0,0", "Abnormal palette setting.", 16},
      {"PALMODE 16,AUTO", "Abnormal palette setting.", 10},
      {"PALMODE 3 CUSTOM", "Abnormal palette mode.", 16},
      {"PALMODE 3,", "Abnormal palette mode.", 10},
      {"CUTERR -1", "Abnormal 'ignore error' number.", 9},
      {"GOSAVAL 501", "Abnormal 'error multiply' number.", 11},
      {"SETFLAG GOSA ON", "Abnormal flag data.", 15},
      {"SETFLAG GOSA", "Abnormal flag name.", 12},
      {"SETFLAG NOPE=ON", "Abnormal flag name.", 12},
      {"SETFLAG =ON", "Abnormal flag name.", 8},
      {"SETFLAG GOSA=", "Abnormal flag data.", 13},
      {"SELCOLMODE MIN", "Abnormal palette mode.", 14},
      {"DITHERADD Z", "Abnormal palette mode.", 11},
      {"ALGOMODE", "Abnormal palette mode.", 8},
      {"MSG \"abc\r\n\"", "Cannot find string tarminater \". ", 8},
      {"MSG abc", "Cannot find string.", 4},
      {"MSG \"abc", "Cannot find string tarminater \". ", 8},
      {"SETFILENAME \"" + std::string(40, 'a') + "\"", "Cannot find string tarminater \". ", 44},
      {"CONVERT", "File name is blank.", 7},
      {"SCREEN 5 , SCREEN 6", nullptr, 9},
      {"LOADSETTING \"x.qls\"", "Read error ( Setting file ).", 19},
  };
  for (const ErrorCase& c : cases) {
    Fixture f;
    // Only LOADSETTING reads this flag; every other case ignores it.
    f.actions.settingLoads = false;
    EXPECT_EQ(f.Run(c.text), c.position) << c.text;
    if (c.message) {
      EXPECT_EQ(f.ui.OnlyMessage(), std::string("Error: ") + c.message) << c.text;
      EXPECT_TRUE(f.interpreter.failed()) << c.text;
    } else {
      EXPECT_TRUE(f.ui.messages.empty()) << c.text;
    }
  }
}

TEST(Interpreter, CommandsChangeTheScriptSetting) {
  Fixture f;
  // Covers lowercase commands, a comment running to the end of its line (so its SCREEN 8 is
  // skipped), the expression 1+1, spaces around '=', and flag values in any letter case.
  const std::string text =
      "screen 4\r\n"
      "; a comment SCREEN 8\r\n"
      "PALETTE 1,7,0,0 PALETTE 2, 1+1, 3, 4\r\n"
      "PALMODE 3,CUSTOM PALMODE 4,nouse\r\n"
      "CUTERR 255 GOSAVAL 250\r\n"
      "SETFLAG GOSA=off SETFLAG TILE = TRUE SETFLAG interace=On\r\n"
      "SELCOLMODE MAX DITHERADD Y ALGOMODE ntsc2\r\n";
  EXPECT_EQ(f.Run(text), text.size());
  EXPECT_TRUE(f.ui.messages.empty()) << f.ui.OnlyMessage();
  EXPECT_FALSE(f.interpreter.failed());
  const ConvertSetting& s = f.s();
  // SCREEN 4 maps to mode 0, as ScreenNumbers also lists.
  EXPECT_EQ(s.screenMode, 0);
  EXPECT_EQ(s.palette[1].red, 7);
  EXPECT_EQ(s.palette[1].green, 0);
  EXPECT_EQ(s.palette[2].red, 2);
  EXPECT_EQ(s.palette[2].green, 3);
  EXPECT_EQ(s.palette[2].blue, 4);
  EXPECT_EQ(s.colorMode[3], 2);
  EXPECT_EQ(s.colorMode[4], 1);
  EXPECT_EQ(s.errorIgnore, 255);
  // GOSAVAL 250 becomes 0.25f, that is the number divided by 1000.
  EXPECT_EQ(s.errorMultiply, 0.25f);
  // GOSA=off clears errorDiffusion.
  EXPECT_EQ(s.errorDiffusion, 0);
  EXPECT_EQ(s.netTile, 1);
  EXPECT_EQ(s.interlace, 1);
  EXPECT_EQ(s.paletteSelectMode, 1);
  EXPECT_EQ(s.ditherSynthesis, 3);
  EXPECT_EQ(s.yjkAlgorithm, 3);
}

TEST(Interpreter, ScreenNumbers) {
  // Pairs of script screen number and the stored screenMode; 10 and 11 share mode 6.
  const std::pair<int, int> cases[] = {{2, 0}, {4, 0}, {3, 1},  {5, 2},  {6, 3},
                                       {7, 4}, {8, 5}, {10, 6}, {11, 6}, {12, 7}};
  for (auto [number, mode] : cases) {
    Fixture f;
    f.Run("SCREEN " + std::to_string(number));
    EXPECT_EQ(f.s().screenMode, mode) << number;
  }
}

// Command and flag words may also be double-byte words, mixed with ASCII words on one line.
TEST(Interpreter, JapaneseWordsAndTrailBytes) {
  Fixture f;
  // SETFLAG 誤差拡散 = TRUE, then 画面モード 8
  const std::string text =
      "SETFLAG GOSA=OFF \x83\x74\x83\x89\x83\x4F \x8C\xEB\x8D\xB7\x8A\x67\x8E\x55 = TRUE "
      "\x89\xE6\x96\xCA\x83\x82\x81\x5B\x83\x68 8";
  EXPECT_EQ(f.Run(text), text.size());
  EXPECT_EQ(f.s().errorDiffusion, 1);
  // The double-byte screen word with 8 sets mode 5, the same as SCREEN 8.
  EXPECT_EQ(f.s().screenMode, 5);
  // A trail byte that is an ASCII letter is not folded: フラグ with 0x83 0x6F ('o') for 0x83 0x4F
  // ('O').
  Fixture g;
  g.Run("\x83\x74\x83\x89\x83\x6F GOSA=ON");
  EXPECT_EQ(g.ui.OnlyMessage(), "Error: Syntax error.");
}

// The value is checked bit for bit, so any change in how the quotient is computed or rounded fails
// here.
TEST(Interpreter, GosavalIsASinglePrecisionQuotient) {
  Fixture f;
  f.Run("GOSAVAL 430");
  std::uint32_t bits;
  std::memcpy(&bits, &f.s().errorMultiply, 4);
  EXPECT_EQ(bits, 0x3EDC28F6u);
}

TEST(Interpreter, MessagesAndStrings) {
  Fixture f;
  // A 1023-character string passes through without being cut short.
  const std::string long1023(1023, 'x');
  f.Run("MSG \"hello\" MSG \"" + long1023 + "\"");
  ASSERT_EQ(f.ui.messages.size(), 2u);
  EXPECT_EQ(f.ui.messages[0].caption, "Message");
  EXPECT_EQ(f.ui.messages[0].text, "hello");
  EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(f.ui.messages[1].text, long1023);
}

TEST(Interpreter, ConvertCarriesTheSettingAndReleasesSources) {
  Fixture f;
  // The second CONVERT loads the same file name again, and gets index 1.
  f.Run("SETFILENAME \"a.bmp\" SCREEN 5 CONVERT SCREEN 8 CONVERT");
  ASSERT_EQ(f.actions.convertedWith.size(), 2u);
  EXPECT_EQ(f.actions.loadedSources, (std::vector<std::string>{"a.bmp", "a.bmp"}));
  EXPECT_EQ(f.actions.convertedWith[1].palette[15].red, 3);  // left by the first CONVERT
  // The copy was taken before SCREEN 8 took effect? No: SCREEN 8 maps to mode 5, so this confirms
  // the second CONVERT used the updated setting.
  EXPECT_EQ(f.actions.convertedWith[1].screenMode, 5);
  EXPECT_EQ(f.actions.released, (std::vector<int>{0, 1}));
  EXPECT_EQ(f.ui.progressTexts.front(), "a.bmp");
  // A depth of 0 means every progress display that was opened was also closed.
  EXPECT_EQ(f.ui.ProgressDepth(), 0);

  Fixture dropped;
  dropped.actions.keepPreview = true;
  // With no SETFILENAME, the initial file name passed to Run is the one converted.
  dropped.Run("convert", "/pics/cat.bmp");
  EXPECT_EQ(dropped.actions.loadedSources, std::vector<std::string>{"/pics/cat.bmp"});
  EXPECT_TRUE(dropped.actions.released.empty());

  Fixture failing;
  failing.actions.sourceLoads = false;
  failing.Run("SETFILENAME \"a.bmp\" CONVERT SCREEN 8");
  EXPECT_EQ(failing.ui.OnlyMessage(), "Error: Read error");
  EXPECT_EQ(failing.ui.ProgressDepth(), 0);
  // SCREEN 8 would have made this 5, so the value still equals the starting value.
  EXPECT_EQ(failing.s().screenMode, 2);  // the run ended at CONVERT

  Fixture refused;
  refused.actions.allowConvert = false;
  refused.Run("SETFILENAME \"a.bmp\" CONVERT");
  EXPECT_TRUE(refused.actions.loadedSources.empty());
  // When conversion is not allowed, the run fails before any source is loaded.
  EXPECT_TRUE(refused.interpreter.failed());
}

TEST(Interpreter, SettingDialogAndLoadSetting) {
  Fixture f;
  ConvertSetting answer = DefaultSetting();
  answer.screenMode = 7;
  // The dialog's answer replaces the whole script setting.
  f.ui.settingAnswer = answer;
  f.Run("SETTING");
  EXPECT_EQ(f.ui.settingTitles, std::vector<std::string>{"Setting(Script mode)"});
  EXPECT_EQ(f.s().screenMode, 7);

  Fixture cancelled;
  // With no answer set the dialog counts as cancelled, so the setting keeps mode 5 from SCREEN 8.
  cancelled.Run("SCREEN 8 SETTING");
  EXPECT_EQ(cancelled.s().screenMode, 5);

  Fixture loads;
  loads.Run("LOADSETTING \"my.qls\"");
  EXPECT_EQ(loads.actions.loadedSettings, std::vector<std::string>{"my.qls"});
  EXPECT_EQ(loads.s().screenMode, 5);
}

TEST(Interpreter, HostileTextNeverReadsPastTheEnd) {
  // Truncated commands, very long runs of one character, a high byte straight after a flag name,
  // and an embedded NUL; each run must stop within the text.
  const std::string cases[] = {
      "PALETTE 1,",
      "PALMODE 1",
      "SETFLAG GOSA=",
      "MSG \"",
      std::string(100000, '('),
      "SCREEN " + std::string(100000, '9'),
      std::string(5000, 'A'),
      "SETFLAG GOSA\xFF",
      std::string("SCREEN 5\0SCREEN 8", 17),
  };
  for (const std::string& text : cases) {
    Fixture f;
    const std::size_t pos = f.Run(text);
    EXPECT_LE(pos, text.size());
  }
  Fixture nul;
  // The NUL ends the script at offset 8, so SCREEN 8 after it is never run and the mode stays 2
  // from SCREEN 5.
  EXPECT_EQ(nul.Run(std::string("SCREEN 5\0SCREEN 8", 17)), 8u);
  EXPECT_EQ(nul.s().screenMode, 2);
}

TEST(Interpreter, ErrorReporterLearnsThePosition) {
  Fixture f;
  std::string seen;
  std::size_t at = 0;
  // Once a reporter is set, errors go to it instead of the user interface, and it receives the
  // message without the "Error: " prefix.
  f.interpreter.SetErrorReporter([&](std::string_view m, std::size_t p) {
    seen = m;
    at = p;
  });
  // 10 bytes for "SCREEN 5\r\n" plus 5 for BOGUS gives 15, the end of the unknown word.
  EXPECT_EQ(f.Run("SCREEN 5\r\nBOGUS"), 15u);
  EXPECT_EQ(seen, "Syntax error.");
  EXPECT_EQ(at, 15u);
  EXPECT_TRUE(f.ui.messages.empty());
}

TEST(Interpreter, PlaceOfPosition) {
  // Lines and columns are 1-based.
  const std::string text = "SCREEN 5\r\n\x83\x74\x83\x89\x83\x4F X\nA";
  EXPECT_EQ(PlaceOfPosition(text, 0).line, 1);
  EXPECT_EQ(PlaceOfPosition(text, 7).column, 8);
  const ScriptPlace p = PlaceOfPosition(text, 17);  // the X after three double-byte characters
  EXPECT_EQ(p.line, 2);
  // Each two-byte character counts as one column, so after three of them the space is column 4 and
  // X is column 5.
  EXPECT_EQ(p.column, 5);
  // A bare '\n' also starts a new line.
  EXPECT_EQ(PlaceOfPosition(text, text.size() - 1).line, 3);
}

}  // namespace
}  // namespace quorlin

#include "script/script_file.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

TEST(ScriptFile, LoadingRules) {
  testing::ScratchFolder dir;
  auto load = [&](const std::vector<std::uint8_t>& bytes, std::string& text) {
    testing::WriteWholeFile(dir.File("s.txt"), bytes);
    RecordingUserInterface ui;
    const bool ok = LoadScriptFile(dir.File("s.txt"), text, ui);
    return ok ? std::string("ok") : ui.OnlyMessage();
  };
  std::string text = "old";
  std::vector<std::uint8_t> big(40000, 'A');
  EXPECT_EQ(load(big, text), "ok");
  // A longer file is cut to kMaxScriptBytes rather than rejected.
  EXPECT_EQ(text.size(), kMaxScriptBytes);
  std::vector<std::uint8_t> withNul(200, 'B');
  withNul[100] = 0;
  withNul[150] = 0x1B;  // after the NUL: not part of the text
  EXPECT_EQ(load(withNul, text), "ok");
  // Text ends at the first NUL, so the 0x1B after it is never checked.
  EXPECT_EQ(text, std::string(100, 'B'));
  // Tab, CR, LF and high bytes are accepted.
  EXPECT_EQ(load({'A', '\t', 'B', '\r', '\n', 0x83, 0x74}, text), "ok");
  text = "kept";
  EXPECT_EQ(load({'A', 0x0C}, text), "Error: Unkown file.");
  EXPECT_EQ(load({0x1B, 'A'}, text), "Error: Unkown file.");
  // A rejected file leaves the caller's text unchanged.
  EXPECT_EQ(text, "kept");
  RecordingUserInterface ui;
  EXPECT_FALSE(LoadScriptFile(dir.File("missing.txt"), text, ui));
  EXPECT_EQ(ui.OnlyMessage(), "Error: Cannot open file.");
  // The detail line pairs the path with the system's error text.
  EXPECT_EQ(ui.details,
            std::vector<std::string>{dir.File("missing.txt") + ": No such file or directory"});
}

}  // namespace
}  // namespace quorlin
