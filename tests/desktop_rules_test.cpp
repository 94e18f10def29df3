#include "app/desktop_rules.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

TEST(DesktopRules, CommandLineIsOnePathWithoutQuotes) {
  EXPECT_EQ(CommandLinePath({}), "");
  EXPECT_EQ(CommandLinePath({"\"my pictures/cat.bmp\""}), "my pictures/cat.bmp");
  // Two quoted names are one path, quotes gone, joined by a space.
  EXPECT_EQ(CommandLinePath({"\"a.bmp\"", "\"b.bmp\""}), "a.bmp b.bmp");
  // Nothing is cut, however long.
  EXPECT_EQ(CommandLinePath({std::string(300, 'x')}).size(), 300u);
}

TEST(DesktopRules, HelpFileAndPluginFolderLieUpToTheLastSlash) {
  EXPECT_EQ(HelpFilePath("/opt/tools/quorlin"), "/opt/tools/quorlin.html");
  EXPECT_EQ(HelpFilePath("quorlin"), "quorlin.html");
  EXPECT_EQ(FolderOfPluginFile("/x/plugin/foo.spi"), "/x/plugin/");
  EXPECT_EQ(FolderOfPluginFile("foo.spi"), "foo.spi");
}

TEST(DesktopRules, WindowsAreCentredWithTruncatingDivision) {
  const ScreenPoint p = CentredPosition({0, 0, 300, 101}, {0, 0, 1920, 1080});
  EXPECT_EQ(p.x, 810);
  EXPECT_EQ(p.y, 489);  // (1080 - 101) / 2, truncated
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

}  // namespace
}  // namespace quorlin
