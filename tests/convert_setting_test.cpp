/*
 * Tests ConvertSetting's reset values, its fixed 316-byte serialisation, its text summary and the
 * screen-mode tables. The byte test fills the struct with 0xAB first, so any byte that
 * ResetSetting leaves unset would show through SettingToBytes at the checked offsets. The summary
 * tests compare the text from FormatSettingSummary whole or line by line.
 */
#include "base/convert_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quorlin {
namespace {

TEST(ConvertSetting, ResetImageIsTheFileFormat) {
  ConvertSetting s;
  std::memset(&s, 0xAB, sizeof s);  // pad bytes must come out zero
  ResetSetting(s);
  const auto b = SettingToBytes(s);
  ASSERT_EQ(b.size(), 316u);
  const std::uint8_t multiply[] = {0xF6, 0x28, 0xDC, 0x3E};
  // The default of errorMultiply is compared as its raw four-byte pattern at offset 16.
  EXPECT_EQ(0, std::memcmp(&b[16], multiply, 4));
  const std::uint8_t two[] = {2, 0, 0, 0}, three[] = {3, 0, 0, 0}, one[] = {1, 0, 0, 0};
  // Integers are stored as little-endian four-byte values: 2 at offset 0, 3 at 236 and 1 at 296.
  EXPECT_EQ(0, std::memcmp(&b[0], two, 4));
  EXPECT_EQ(0, std::memcmp(&b[236], three, 4));
  EXPECT_EQ(0, std::memcmp(&b[296], one, 4));
  const std::uint8_t entry2[] = {6, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // green, red, blue
  EXPECT_EQ(0, std::memcmp(&b[48], entry2, 12));
  // Each listed offset lies in padding between fields and must read 0, not 0xAB.
  for (int pad : {10,  11,  22,  23,  221, 222, 223, 229, 230, 231, 265,
                  266, 267, 285, 286, 287, 293, 294, 295, 301, 302, 303})
    EXPECT_EQ(b[pad], 0) << "pad byte " << pad;
  EXPECT_EQ(b[8], 1);    // errorDiffusion
  EXPECT_EQ(b[216], 1);  // paletteOutput
  EXPECT_EQ(b[220], 1);  // autoFileName
  EXPECT_EQ(b[224], 1);  // yjkAlgorithm
  EXPECT_EQ(b[228], 1);  // recalcJK
  EXPECT_EQ(b[232], 2);  // ditherPattern
}

TEST(ConvertSetting, DefaultSummary) {
  // The expected text is compared exactly, every label, value and newline included.
  EXPECT_EQ(FormatSettingSummary("Setting", DefaultSetting()),
            "[Setting]\n"
            "Screen Mode = SCREEN5\n"
            "Output = file and preview\n"
            "Error litter = Use : multiply = 0.430 : ignore error(max)=0\n"
            "All custom palette = No use : color 0 = use 'color 0'\n"
            "Recalc J and K = Use\n"
            "Interace = No use\n"
            "Dither = net dots : Dither synthesize = rotate\n"
            "Bit = 8bit\n"
            "SC10-12 algolithm = error fix (give brightness)\n"
            "Auto output file name = Use\n"
            "Palette data = into the picture file( COLOR=RESTORE ver. )\n"
            "50%:50% net tile = No use\n");
}

// Returns line n, counting from 1: each loop step moves start past one newline, and the line then
// runs to the next newline or to the end.
std::string Line(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(ConvertSetting, SummaryMultiplyAndOddValues) {
  struct Case {
    float multiply;
    const char* expected;
  };
  for (const Case& c : {Case{0.5f, "multiply = 0.500"}, Case{0.001f, "multiply = 0.001"},
                        Case{0.0f, "multiply = 0.000"}, Case{std::nanf(""), "multiply = 0.000"}}) {
    ConvertSetting s = DefaultSetting();
    s.errorMultiply = c.multiply;
    EXPECT_NE(Line(FormatSettingSummary("t", s), 4).find(c.expected), std::string::npos)
        << c.expected;
  }
  ConvertSetting s = DefaultSetting();
  s.noColorZero = 1;
  s.paletteOutput = 4;
  s.screenMode = 13;
  const std::string text = FormatSettingSummary("x", s);
  EXPECT_EQ(Line(text, 5), "All custom palette = No use : color 0 = No use 'color 0'");
  // paletteOutput 4 has an empty description, which leaves the label standing alone.
  EXPECT_EQ(Line(text, 12), "Palette data = ");
  EXPECT_EQ(Line(text, 2), "Screen Mode = SCREEN12(256lines)");
}

TEST(ConvertSetting, ScreenModeTable) {
  EXPECT_STREQ(ScreenModeOf(3).name, "SCREEN6");
  EXPECT_EQ(ScreenModeOf(3).colors, 4);
  EXPECT_EQ(ScreenModeOf(10).width, 512);
  EXPECT_EQ(ScreenModeOf(10).height, 256);
  EXPECT_EQ(ScreenModeOf(1).width, 64);
  int palette = 0;
  for (int m = 0; m < kScreenModeCount; ++m) palette += IsPaletteMode(m);
  // Eight of the kScreenModeCount modes use a palette.
  EXPECT_EQ(palette, 8);
  // SCREEN numbers as the script's SCREEN command and the summary know them.
  const int expected[14] = {-1, -1, 0, 1, 0, 2, 3, 4, 5, -1, 6, 6, 7, -1};
  for (int n = 0; n < 14; ++n) EXPECT_EQ(ModeOfScreenNumber(n), expected[n]) << "SCREEN " << n;
  EXPECT_STREQ(OutputTargetText(0), "");
  EXPECT_STREQ(OutputTargetText(1), "file");
  EXPECT_STREQ(DitherPatternText(8), "half tone");
}

}  // namespace
}  // namespace quorlin
