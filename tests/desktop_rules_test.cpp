/*
 * Checks the pure rules behind the desktop program: how command-line words become one picture
 * path, where the help file and plug-in folder are found, how the launcher option and user folder
 * are read, how windows are centred, what the eyedropper reports, and how status and error lines
 * are built and broken. Each test calls one free function with fixed inputs and compares the
 * result. The install-layout test instead fills a ScratchFolder step by step, so each lookup sees
 * a different set of files on disk.
 */
#include "app/desktop_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/install_layout.h"
#include "persist/config_file.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::WriteWholeFile;

TEST(DesktopRules, CommandLineIsOnePathWithoutQuotes) {
  // An empty argument list gives an empty path rather than a failure; a single quoted word loses
  // its quotes but keeps the space inside.
  EXPECT_EQ(CommandLinePath({}), "");
  EXPECT_EQ(CommandLinePath({"\"my pictures/cat.bmp\""}), "my pictures/cat.bmp");
  // Two quoted names are one path, quotes gone, joined by a space.
  EXPECT_EQ(CommandLinePath({"\"a.bmp\"", "\"b.bmp\""}), "a.bmp b.bmp");
  // Nothing is cut, however long.
  EXPECT_EQ(CommandLinePath({std::string(300, 'x')}).size(), 300u);
}

TEST(DesktopRules, HelpFileAndPluginFolderLieUpToTheLastSlash) {
  // The help file is the program path with .html appended, with or without a folder part.
  EXPECT_EQ(HelpFilePath("/opt/tools/quorlin"), "/opt/tools/quorlin.html");
  EXPECT_EQ(HelpFilePath("quorlin"), "quorlin.html");
  EXPECT_EQ(FolderOfPluginFile("/x/plugin/foo.spi"), "/x/plugin/");
  // The plug-in folder keeps everything up to and including the last slash; with no slash the name
  // comes back whole, not empty.
  EXPECT_EQ(FolderOfPluginFile("foo.spi"), "foo.spi");
}

// An installed program (the build's layout: bindir, libdir/quorlin/plugin/, docdir) without
// the files beside it finds them there; one in the build tree keeps those beside it.
TEST(DesktopRules, InstalledProgramFindsPluginsAndManualFromItsOwnFolder) {
  ScratchFolder root;
  // The trailing slash matters, since the expected paths are built by plain concatenation onto it.
  const std::string bin = root.Path() + "/usr/bin/";
  fs::create_directories(bin);
  // Nothing is installed yet, so both lookups fall back to the names beside the program.
  EXPECT_EQ(HelpFilePath(bin + "quorlin"), bin + "quorlin.html");
  EXPECT_EQ(DefaultPluginFolder(bin), bin + "plugin/");
  // Both installed locations are derived from the program folder, so they lie under the same
  // scratch root (root/usr/...), which the two starts-with checks below confirm through rfind at
  // position 0.
  const std::string plugins = InstalledPluginFolder(bin);
  const std::string manual = InstalledManualPath(bin);
  EXPECT_EQ(plugins.rfind(root.Path() + "/usr/", 0), 0u) << plugins;
  EXPECT_NE(plugins.find("/quorlin/plugin/"), std::string::npos) << plugins;
  EXPECT_EQ(manual.rfind(root.Path() + "/usr/share/", 0), 0u) << manual;
  // Creating the installed plug-in folder and a one-byte manual makes the installed locations
  // exist, and both lookups now switch to them.
  fs::create_directories(plugins);
  fs::create_directories(fs::path(manual).parent_path());
  WriteWholeFile(manual, {'<'});
  EXPECT_EQ(HelpFilePath(bin + "quorlin"), manual);
  EXPECT_EQ(DefaultPluginFolder(bin), plugins);
  // Files beside the program come first.
  fs::create_directories(bin + "plugin");
  WriteWholeFile(bin + "quorlin.html", {'<'});
  EXPECT_EQ(HelpFilePath(bin + "quorlin"), bin + "quorlin.html");
  EXPECT_EQ(DefaultPluginFolder(bin), bin + "plugin/");
}

TEST(DesktopRules, LauncherWorksInTheUserFolder) {
  // The option is taken only as the first word and is removed from the list; anywhere else it
  // stays and the call returns false.
  std::vector<std::string> launched = {"--user-folder", "/home/u/cat.png"};
  EXPECT_TRUE(TakeUserFolderOption(launched));
  EXPECT_EQ(launched, std::vector<std::string>{"/home/u/cat.png"});
  std::vector<std::string> terminal = {"cat.png", "--user-folder"};
  EXPECT_FALSE(TakeUserFolderOption(terminal));
  EXPECT_EQ(terminal.size(), 2u);
  // An absolute config-home value gets quorlin/ appended; null, relative or empty values fall back
  // to home plus .config, without doubling a trailing slash on home, and with neither value the
  // result is empty.
  EXPECT_EQ(UserFolder("/home/u/.cfg", "/home/u"), "/home/u/.cfg/quorlin/");
  EXPECT_EQ(UserFolder(nullptr, "/home/u"), "/home/u/.config/quorlin/");
  EXPECT_EQ(UserFolder("relative", "/home/u/"), "/home/u/.config/quorlin/");
  EXPECT_EQ(UserFolder("", "/home/u"), "/home/u/.config/quorlin/");
  EXPECT_EQ(UserFolder(nullptr, nullptr), "");
}

TEST(DesktopRules, WindowsAreCentredWithTruncatingDivision) {
  // x = (1920 - 300) / 2 = 810 and y = (1080 - 101) / 2 = 979 / 2, which truncates to 489.
  const ScreenPoint p = CentredPosition({0, 0, 300, 101}, {0, 0, 1920, 1080});
  EXPECT_EQ(p.x, 810);
  EXPECT_EQ(p.y, 489);  // (1080 - 101) / 2, truncated
  // Only the window's size counts, not its place: width 100 on the second screen gives 1920 +
  // (1920 - 100) / 2.
  const ScreenPoint q = CentredPosition({5, 5, 105, 55}, {1920, 0, 3840, 1080});
  EXPECT_EQ(q.x, 1920 + 910);
}

TEST(DesktopRules, EyedropperReadsTheNearestMsxLevels) {
  struct Case {
    int r, g, b;
    const char* code;
    int msx[3];
    ColorValue shown;
  };
  // The code is 00, blue, green, red in hex, then H. Each level is the value times 7/255 rounded
  // to nearest (19 gives 0.52, so 1; 18 gives 0.49, so 0), and the shown colour is the level times
  // 255/7 rounded, so level 4 shows 146.
  const Case cases[] = {
      {255, 255, 255, "00FFFFFFH", {7, 7, 7}, MakeColor(255, 255, 255)},
      {255, 128, 64, "004080FFH", {7, 4, 2}, MakeColor(255, 146, 73)},
      {18, 19, 236, "00EC1312H", {0, 1, 6}, MakeColor(0, 36, 219)},
      {237, 0, 0, "000000EDH", {7, 0, 0}, MakeColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const EyedropperReading r = ReadEyedropper(c.r, c.g, c.b);
    EXPECT_EQ(r.colorCode, c.code);
    EXPECT_EQ(r.msxRed, c.msx[0]);
    EXPECT_EQ(r.msxGreen, c.msx[1]);
    EXPECT_EQ(r.msxBlue, c.msx[2]);
    EXPECT_EQ(r.msxColor, c.shown) << c.code;
  }
}

TEST(DesktopRules, StatusLineNamesTheWrittenFiles) {
  struct Case {
    std::vector<std::string> written;
    const char* source;
    const char* text;
  };
  // Files are named without their folder; a folder other than the source's is added once after the
  // last file of a run in it, paths are compared after normalising, an empty source names every
  // folder, and a seventh file or more turns the tail into a count (six files show four and "2
  // more").
  const Case cases[] = {
      {{}, "/p/photo.png", ""},
      {{"/p/photo.SC5", "/p/photo.preview.bmp"},
       "/p/photo.png",
       "Wrote photo.SC5, photo.preview.bmp"},
      {{"/out/photo.SC5", "/out/photo.PL5"}, "/p/photo.png", "Wrote photo.SC5, photo.PL5 in /out"},
      {{"/out/a.SC5", "/p/a.bmp"}, "/p/a.png", "Wrote a.SC5 in /out, a.bmp"},
      {{"/p/a.SC5", "/out/a.bmp"}, "/p/a.png", "Wrote a.SC5, a.bmp in /out"},
      {{"/p/a.SC5"}, "", "Wrote a.SC5 in /p"},  // the clipboard has no folder
      {{"a.SC5"}, "a.png", "Wrote a.SC5"},
      // A relative source lies in the working folder.
      {{fs::current_path().string() + "/a.SC5"}, "a.png", "Wrote a.SC5"},
      {{"/p/../p/a.SC5"}, "/p/a.png", "Wrote a.SC5"},
      {{"/a.SC5"}, "/p/a.png", "Wrote a.SC5 in /"},
      {{"/p/1.SC5", "/p/2.SC5", "/p/3.SC5", "/p/4.SC5", "/p/5.SC5"},
       "/p/1.bmp",
       "Wrote 1.SC5, 2.SC5, 3.SC5, 4.SC5, 5.SC5"},
      {{"/p/1.SC5", "/p/2.SC5", "/p/3.SC5", "/p/4.SC5", "/p/5.SC5", "/p/6.SC5"},
       "/p/1.bmp",
       "Wrote 1.SC5, 2.SC5, 3.SC5, 4.SC5 and 2 more files"},
  };
  for (const Case& c : cases) {
    CommandResult result;
    // Each case builds a fresh converted result so that only the written list differs.
    result.Finish(CommandStatus::kConverted);
    result.written = c.written;
    EXPECT_EQ(WrittenFilesText(result, c.source), c.text) << c.source;
  }
}

TEST(DesktopRules, StatusLineAddsTheRemarkAfterTheFiles) {
  CommandResult result;
  result.Finish(CommandStatus::kConverted);
  const std::string cut = "Size Adjust: off: 600x400 picture cut to its top-left 256x212";
  // With neither files nor remark the line is empty; a remark alone stands bare, and after files
  // it follows " - ".
  EXPECT_EQ(StatusLineText(result, "/p/photo.png"), "");
  result.remark = cut;
  EXPECT_EQ(StatusLineText(result, "/p/photo.png"), cut);
  result.written = {"/p/photo.SC5"};
  EXPECT_EQ(StatusLineText(result, "/p/photo.png"), "Wrote photo.SC5 - " + cut);
  result.remark.clear();
  EXPECT_EQ(StatusLineText(result, "/p/photo.png"), "Wrote photo.SC5");
}

TEST(DesktopRules, LongLinesBreakAfterASlashOrAtASpace) {
  // One unit a character.
  const auto width = [](std::string_view line) { return static_cast<int>(line.size()); };
  struct Case {
    const char* text;
    int maxWidth;
    const char* broken;
  };
  // In the second case at width 26, "/home/user/pictures/" is 20 units and adding "holiday/" would
  // reach 28, so the break falls after that slash; a break at a space drops the space, existing
  // newlines are kept, and "first" stays whole at width 4.
  const Case cases[] = {
      {"could not read /home/user/pictures/cat.bmp", 100,
       "could not read /home/user/pictures/cat.bmp"},
      // As late as the width allows, and never at every slash.
      {"/home/user/pictures/holiday/cat.bmp: No such file", 26,
       "/home/user/pictures/\nholiday/cat.bmp: No such\nfile"},
      {"Read error (/home/user/pictures/cat.bmp)", 30,
       "Read error (/home/user/\npictures/cat.bmp)"},
      // A stretch without a place to break stays whole.
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghijklmnopqrstuvwxyz"},
      {"first line\n/a/b/c/d", 4, "first\nline\n/a/\nb/c/\nd"},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BreakLines(c.text, c.maxWidth, width), c.broken) << c.text;
}

TEST(DesktopRules, HelpNotShownNamesTheManual) {
  // Only the presence of the full manual path is checked; the wording around it is free.
  const std::string text = HelpNotShownText("/usr/share/doc/quorlin/quorlin.html");
  EXPECT_NE(text.find("/usr/share/doc/quorlin/quorlin.html"), std::string::npos);
}

}  // namespace
}  // namespace quorlin
