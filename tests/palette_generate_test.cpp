#include "engine/palette_generate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

using testing::RecordingUserInterface;

constexpr ColorValue kBlack = MakeColor(0, 0, 0);
constexpr ColorValue kRed = MakeColor(255, 0, 0);
constexpr ColorValue kGreen = MakeColor(0, 255, 0);
constexpr ColorValue kBlue = MakeColor(0, 0, 255);
constexpr ColorValue kWhite = MakeColor(255, 255, 255);

// The grid colour with red level r and green and blue 0.
constexpr ColorValue RedLevel(int r) { return MakeColor(kLevelBytes[r], 0, 0); }

// A one-row picture of runs of colours, in the given order.
WorkImage Runs(std::initializer_list<std::pair<ColorValue, int>> runs) {
  std::vector<ColorValue> pixels;
  for (const auto& [color, n] : runs) pixels.insert(pixels.end(), n, color);
  WorkImage image(static_cast<int>(pixels.size()), 1);
  image.pixels.assign(pixels.begin(), pixels.end());
  return image;
}

struct Levels {
  int red, green, blue;
  bool operator==(const Levels&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Levels& l) {
  return os << "(" << l.red << "," << l.green << "," << l.blue << ")";
}
Levels LevelsOf(const PaletteEntry& e) { return {e.red, e.green, e.blue}; }
PaletteEntry Entry(int r, int g, int b) { return {g, r, b}; }

// SCREEN5 with every entry automatic and the given entries marked "no use".
ConvertSetting Screen5(std::initializer_list<int> noUse = {}) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = 2;
  for (int i : noUse) s.colorMode[i] = static_cast<std::uint8_t>(ColorMode::kNoUse);
  return s;
}

// Only entries first..last in use, all automatic.
ConvertSetting Screen5Using(int first, int last) {
  ConvertSetting s = Screen5();
  for (int i = 0; i < 16; ++i)
    s.colorMode[i] = (i >= first && i <= last) ? static_cast<std::uint8_t>(ColorMode::kAutomatic)
                                               : static_cast<std::uint8_t>(ColorMode::kNoUse);
  return s;
}

// ---- Histogram -------------------------------------------------------------

TEST(ColorHistogram, CustomColoursFirstThenOccupiedBinsInIndexOrder) {
  const ColorValue pixels[] = {kBlue, MakeColor(0x80, 0x80, 0x80), kBlue, MakeColor(250, 5, 3),
                               MakeColor(0, 0, 240)};
  const ColorValue custom[] = {kGreen, kWhite};
  const auto bins = *BuildColorHistogram(pixels, custom, false, 0);
  ASSERT_EQ(bins.size(), 5u);
  EXPECT_EQ(bins[0].color, kGreen);
  EXPECT_EQ(bins[0].count, 2147483647);
  EXPECT_EQ(bins[1].color, kWhite);
  EXPECT_EQ(bins[1].count, 2147483647);
  // Blue 255 and 240 share levels 0,0,7 (index 7); grey 0x80 is 4,4,4 (index 292) with
  // 146 in each component; 250,5,3 is red 7,0,0 (index 448).
  EXPECT_EQ(bins[2].color, 0x00FF0000u);
  EXPECT_EQ(bins[2].count, 3);
  EXPECT_EQ(bins[3].color, MakeColor(146, 146, 146));
  EXPECT_EQ(bins[3].count, 1);
  EXPECT_EQ(bins[4].color, kRed);
  EXPECT_EQ(bins[4].count, 1);
}

TEST(ColorHistogram, ForcedColourZeroSkipsOnlyExactlyEqualPixels) {
  const ColorValue background = MakeColor(10, 10, 10);
  const ColorValue pixels[] = {background, background, MakeColor(11, 10, 10), kRed};
  const auto skipped = *BuildColorHistogram(pixels, {}, true, background);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].color, kBlack);  // the near colour in the same bin still counts
  EXPECT_EQ(skipped[0].count, 1);
  EXPECT_EQ(skipped[1].color, kRed);

  const auto counted = *BuildColorHistogram(pixels, {}, false, background);
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].count, 3);
}

TEST(ColorHistogram, EveryByteMapsToItsLevel) {
  // Each level value is a bin colour of its own; the boundaries fall where
  // ((c + 18) x 7) / 255 steps.
  for (int level = 0; level < 8; ++level) {
    const ColorValue pixel[] = {MakeColor(kLevelBytes[level], 0, 0)};
    const auto bins = *BuildColorHistogram(pixel, {}, false, 0);
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(bins[0].color, pixel[0]) << "level " << level;
  }
  const std::pair<int, int> edges[] = {{18, 0}, {19, 1}, {54, 1}, {55, 2}, {236, 6}, {237, 7}};
  for (const auto& [byte, level] : edges) {
    const ColorValue pixel[] = {MakeColor(0, 0, byte)};
    EXPECT_EQ((*BuildColorHistogram(pixel, {}, false, 0))[0].color,
              MakeColor(0, 0, kLevelBytes[level]))
        << "byte " << byte;
  }
}

TEST(ColorHistogram, NothingCountedGivesAnEmptyList) {
  const ColorValue pixels[] = {kRed, kRed};
  const auto bins = BuildColorHistogram(pixels, {}, true, kRed);
  ASSERT_TRUE(bins.has_value());
  EXPECT_TRUE(bins->empty());
}

// ---- Selection -------------------------------------------------------------

TEST(SelectPaletteColors, RefusesBadCountsAndLeavesTheListAlone) {
  const WorkImage image = Runs({{kRed, 4}, {kBlue, 2}});
  const std::pair<int, int> cases[] = {{1, 0}, {17, 0}, {0, 0}, {3, 3}, {3, 4}};
  for (const auto& [k, c] : cases) {
    PaletteList list;
    list.colors.fill(0x123456);
    EXPECT_FALSE(SelectPaletteColors(image, list, PaletteSelect::kScatter, k, c, false, 0))
        << "k " << k << " c " << c;
    for (ColorValue v : list.colors) ASSERT_EQ(v, 0x123456u);
  }
}

TEST(SelectPaletteColors, ScatterMergesTheNearestColourIntoTheFirst) {
  // A(10) B(9) C(8) D(1), k = 3. D is nearest to A: D merges into A.
  {
    const ColorValue a = RedLevel(0), d = RedLevel(1), c = kBlue, b = kWhite;
    const WorkImage image = Runs({{d, 1}, {c, 8}, {b, 9}, {a, 10}});
    PaletteList list;
    ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 3, 0, false, 0));
    EXPECT_EQ(list.colors[0], a);
    EXPECT_EQ(list.colors[1], b);
    EXPECT_EQ(list.colors[2], c);
  }
  // B is nearest to A: B merges into A (19), and the rare colour D survives.
  {
    const ColorValue a = RedLevel(0), b = RedLevel(1), c = kWhite, d = kBlue;
    const WorkImage image = Runs({{a, 10}, {b, 9}, {c, 8}, {d, 1}});
    PaletteList list;
    ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 3, 0, false, 0));
    EXPECT_EQ(list.colors[0], a);
    EXPECT_EQ(list.colors[1], c);
    EXPECT_EQ(list.colors[2], d);
  }
}

TEST(SelectPaletteColors, ScatterKeepsWorkingFromTheSamePositionAfterAMove) {
  // On the red axis: A 0, Z 36, X 73, Y 146, C 219, B 255; counts A10 B9 C8 X3 Y2 Z1, k 3.
  // A takes Z (11); B takes C (17) and moves before A. The next step is position 2 (X),
  // which takes Y: B, A, X. (Following A instead would have merged X into A.)
  const WorkImage image = Runs({{RedLevel(0), 10},
                                {RedLevel(7), 9},
                                {RedLevel(6), 8},
                                {RedLevel(2), 3},
                                {RedLevel(4), 2},
                                {RedLevel(1), 1}});
  PaletteList list;
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 3, 0, false, 0));
  EXPECT_EQ(list.colors[0], RedLevel(7));
  EXPECT_EQ(list.colors[1], RedLevel(0));
  EXPECT_EQ(list.colors[2], RedLevel(2));
}

TEST(SelectPaletteColors, ScatterPrefersTheLaterItemOnEqualDistances) {
  // P (red 36) and Q (green 36) are equally near to black; Q comes later and is absorbed.
  const ColorValue p = MakeColor(36, 0, 0), q = MakeColor(0, 36, 0);
  const WorkImage image = Runs({{kBlack, 10}, {p, 5}, {q, 4}});
  PaletteList list;
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 2, 0, false, 0));
  EXPECT_EQ(list.colors[0], kBlack);
  EXPECT_EQ(list.colors[1], p);
}

TEST(SelectPaletteColors, CustomColoursAbsorbButAreNeverAbsorbed) {
  // Customs white and light grey; the picture black(10) and grey 182 (9); k 3.
  // White's candidates start after the customs, so it takes grey 182 rather than the
  // nearer custom grey; its count stays at the largest value.
  const ColorValue lightGrey = MakeColor(219, 219, 219), grey = MakeColor(182, 182, 182);
  const WorkImage image = Runs({{kBlack, 10}, {grey, 9}});
  PaletteList list;
  list.colors[0] = kWhite;
  list.colors[1] = lightGrey;
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 3, 2, false, 0));
  EXPECT_EQ(list.colors[0], kWhite);
  EXPECT_EQ(list.colors[1], lightGrey);
  EXPECT_EQ(list.colors[2], kBlack);
}

TEST(SelectPaletteColors, EqualCountsKeepBinOrder) {
  // Red pixels come first in the picture, but blue (index 7) and green (56) precede
  // red (448) in the bin order.
  const WorkImage image = Runs({{kRed, 5}, {kGreen, 5}, {kBlue, 5}});
  for (PaletteSelect mode : {PaletteSelect::kScatter, PaletteSelect::kMaximum}) {
    PaletteList list;
    ASSERT_TRUE(SelectPaletteColors(image, list, mode, 3, 0, false, 0));
    EXPECT_EQ(list.colors[0], kBlue) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(list.colors[1], kGreen) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(list.colors[2], kRed) << "mode " << static_cast<int>(mode);
  }
}

TEST(SelectPaletteColors, MaxTakesTheMostFrequentColoursNotGivenByCustomOnes) {
  const WorkImage image = Runs({{kWhite, 1}, {kGreen, 3}, {kBlue, 5}, {kRed, 10}});
  PaletteList list;
  list.colors[0] = kRed;
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kMaximum, 3, 1, false, 0));
  EXPECT_EQ(list.colors[0], kRed);
  EXPECT_EQ(list.colors[1], kBlue);
  EXPECT_EQ(list.colors[2], kGreen);
}

TEST(SelectPaletteColors, PositionsWithoutAColourBecomeZero) {
  const WorkImage image = Runs({{kRed, 2}});
  PaletteList list;
  list.colors.fill(0x777777);
  list.colors[0] = kWhite;
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 4, 1, false, 0));
  EXPECT_EQ(list.colors[0], kWhite);
  EXPECT_EQ(list.colors[1], kRed);
  EXPECT_EQ(list.colors[2], 0u);
  EXPECT_EQ(list.colors[3], 0u);
  EXPECT_EQ(list.colors[4], 0x777777u);  // beyond k nothing is written
}

TEST(SelectPaletteColors, APictureOfOnlyColourZeroLeavesTheAutomaticPositionsBlack) {
  const WorkImage image = Runs({{kRed, 6}});
  PaletteList list;
  list.colors.fill(0x777777);
  ASSERT_TRUE(SelectPaletteColors(image, list, PaletteSelect::kScatter, 3, 0, true, kRed));
  EXPECT_EQ(list.colors[0], 0u);
  EXPECT_EQ(list.colors[1], 0u);
  EXPECT_EQ(list.colors[2], 0u);
  EXPECT_EQ(list.colors[3], 0x777777u);
}

// ---- CreatePalette ---------------------------------------------------------

TEST(CreatePalette, TwoColourPictureFillsTwoEntriesAndBlackensTheRest) {
  ConvertSetting s = Screen5();
  const WorkImage image = Runs({{kBlue, 20}, {kRed, 30}});
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(list.count, 16);
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{7, 0, 0}));
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 0, 7}));
  for (int i = 2; i < 16; ++i) EXPECT_EQ(LevelsOf(s.palette[i]), (Levels{0, 0, 0})) << i;
  EXPECT_EQ(list.colors[0], kRed);
  EXPECT_EQ(list.colors[1], kBlue);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(list.colors[i], kBlack) << i;
}

TEST(CreatePalette, NoColorZeroLeavesEntryZeroOutButListsIt) {
  ConvertSetting s = Screen5();
  s.noColorZero = 1;
  s.palette[0] = Entry(1, 2, 3);
  const WorkImage image = Runs({{kBlue, 20}, {kRed, 30}});
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{1, 2, 3}));
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{7, 0, 0}));
  EXPECT_EQ(LevelsOf(s.palette[2]), (Levels{0, 0, 7}));
  EXPECT_EQ(list.colors[0], MakeColor(36, 73, 109));
}

TEST(CreatePalette, FewerThanTwoEntriesInUseStopsWithAMessage) {
  struct Case {
    const char* name;
    ConvertSetting setting;
  };
  ConvertSetting onlyFive = Screen5Using(5, 5);
  ConvertSetting fixed = onlyFive;
  fixed.fixedPalette = 1;
  ConvertSetting zeroAndOne = Screen5Using(0, 1);  // entry 0 dropped by noColorZero
  zeroAndOne.noColorZero = 1;
  ConvertSetting screen6 = Screen5Using(3, 15);  // SCREEN6 sees only entry 3
  screen6.screenMode = 9;
  for (Case c : {Case{"only entry 5", onlyFive}, Case{"fixed palette", fixed},
                 Case{"noColorZero", zeroAndOne}, Case{"SCREEN6", screen6}}) {
    const ConvertSetting before = c.setting;
    PaletteList list;
    list.count = 99;
    RecordingUserInterface ui;
    EXPECT_FALSE(CreatePalette(c.setting, Runs({{kRed, 4}}), list, ui)) << c.name;
    EXPECT_EQ(ui.OnlyMessage(), "Error: Cannot create palette.\nNeed two palettes or more.")
        << c.name;
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(list.count, 0) << c.name;
    EXPECT_EQ(0, std::memcmp(&before, &c.setting, sizeof before)) << c.name;
  }
}

TEST(CreatePalette, CustomAndNoUseEntriesKeepTheirColours) {
  // Entry 1 custom white, entry 3 "no use", entries 0 and 2 automatic, the rest unused.
  // The picture's own white merges into the custom white; red and blue fill 0 and 2.
  ConvertSetting s = Screen5Using(0, 3);
  s.colorMode[1] = static_cast<std::uint8_t>(ColorMode::kCustomize);
  s.palette[1] = Entry(7, 7, 7);
  s.colorMode[3] = static_cast<std::uint8_t>(ColorMode::kNoUse);
  s.palette[3] = Entry(2, 5, 6);
  const WorkImage image = Runs({{kWhite, 3}, {kBlue, 5}, {kRed, 10}});
  for (PaletteSelect mode : {PaletteSelect::kScatter, PaletteSelect::kMaximum}) {
    ConvertSetting t = s;
    t.paletteSelectMode = static_cast<std::int32_t>(mode);
    PaletteList list;
    RecordingUserInterface ui;
    ASSERT_TRUE(CreatePalette(t, image, list, ui));
    EXPECT_EQ(LevelsOf(t.palette[0]), (Levels{7, 0, 0})) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(LevelsOf(t.palette[1]), (Levels{7, 7, 7})) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(LevelsOf(t.palette[2]), (Levels{0, 0, 7})) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(LevelsOf(t.palette[3]), (Levels{2, 5, 6})) << "mode " << static_cast<int>(mode);
    EXPECT_EQ(list.colors[3], MakeColor(73, 182, 219)) << "mode " << static_cast<int>(mode);
  }
}

TEST(CreatePalette, MaxDropsTheBinOfACustomColour) {
  // Custom red equals the most frequent colour: automatic entries take blue and green.
  ConvertSetting s = Screen5Using(0, 2);
  s.paletteSelectMode = static_cast<std::int32_t>(PaletteSelect::kMaximum);
  s.colorMode[0] = static_cast<std::uint8_t>(ColorMode::kCustomize);
  s.palette[0] = Entry(7, 0, 0);
  const WorkImage image = Runs({{kRed, 10}, {kBlue, 5}, {kGreen, 3}, {kWhite, 1}});
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 0, 7}));
  EXPECT_EQ(LevelsOf(s.palette[2]), (Levels{0, 7, 0}));
}

TEST(CreatePalette, ForcedColourZeroIsLeftOutOfTheCount) {
  const ColorValue background = MakeColor(128, 128, 128);
  const WorkImage image = Runs({{background, 100}, {kRed, 10}, {kBlue, 5}});
  ConvertSetting s = Screen5Using(0, 1);
  s.colorZeroMode = 1;
  s.colorZeroColor = background;
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{7, 0, 0}));
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 0, 7}));

  s = Screen5Using(0, 1);  // counted, the grey comes first
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{4, 4, 4}));
}

TEST(CreatePalette, FixedPaletteKeepsEveryEntry) {
  ConvertSetting s = Screen5();
  s.fixedPalette = 1;
  const ConvertSetting before = s;
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, Runs({{kRed, 4}}), list, ui));
  EXPECT_EQ(0, std::memcmp(&before, &s, sizeof before));
  EXPECT_EQ(list.count, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(list.colors[i], PaletteEntryColor(s.palette[i])) << i;
}

TEST(CreatePalette, LevelsAboveSevenAreReadAndSeven) {
  ConvertSetting s = Screen5Using(0, 2);
  s.colorMode[0] = static_cast<std::uint8_t>(ColorMode::kCustomize);
  s.palette[0] = Entry(15, 8, 9);  // levels 7, 0, 1
  s.colorMode[2] = static_cast<std::uint8_t>(ColorMode::kNoUse);
  s.palette[2] = Entry(-1, 10, 3);  // levels 7, 2, 3
  const WorkImage image = Runs({{MakeColor(255, 0, 36), 3}, {kBlue, 2}});
  PaletteList list;
  RecordingUserInterface ui;
  ASSERT_TRUE(CreatePalette(s, image, list, ui));
  // The custom colour is red 7, blue 1, so the picture's own copy of it is merged away.
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 0, 7}));
  EXPECT_EQ(list.colors[0], MakeColor(255, 0, 36));
  EXPECT_EQ(list.colors[2], MakeColor(255, 73, 109));
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{15, 8, 9}));  // stored as it was
}

TEST(CreatePalette, Screen6ReadsAndWritesOnlyFourEntries) {
  for (int mode : {3, 9}) {
    ConvertSetting s = Screen5();
    s.screenMode = mode;
    for (int i = 4; i < 16; ++i) {
      s.colorMode[i] = static_cast<std::uint8_t>(i % 3);
      s.palette[i] = Entry(i % 8, 1, 2);
    }
    const ConvertSetting before = s;
    const WorkImage image = Runs({{kRed, 9}, {kGreen, 8}, {kBlue, 7}, {kWhite, 6}, {kBlack, 5}});
    PaletteList list;
    list.colors.fill(0xABCDEF);
    RecordingUserInterface ui;
    ASSERT_TRUE(CreatePalette(s, image, list, ui));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(0, std::memcmp(&before.palette[4], &s.palette[4], 12 * sizeof(PaletteEntry)));
    EXPECT_EQ(0, std::memcmp(&before.colorMode[4], &s.colorMode[4], 12));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.colors[i], PaletteEntryColor(s.palette[i]));
    EXPECT_EQ(list.colors[4], 0xABCDEFu);
    // Five colours into four entries: black, the nearest to red, merges into it.
    EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{7, 0, 0}));
    EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 7, 0}));
    EXPECT_EQ(LevelsOf(s.palette[2]), (Levels{0, 0, 7}));
    EXPECT_EQ(LevelsOf(s.palette[3]), (Levels{7, 7, 7}));
  }
}

TEST(CreatePalette, Screen8HasItsFixedColours) {
  for (int mode : {5, 11}) {
    ConvertSetting s = Screen5();
    s.screenMode = mode;
    const ConvertSetting before = s;
    PaletteList list;
    RecordingUserInterface ui;
    ASSERT_TRUE(CreatePalette(s, Runs({{kRed, 4}}), list, ui));
    EXPECT_EQ(list.count, 256);
    EXPECT_EQ(0, std::memcmp(&before, &s, sizeof before));
    EXPECT_EQ(list.colors[0x00], 0x00000000u);
    EXPECT_EQ(list.colors[0xE3], 0x00FFFF00u);  // green 7, red 0, blue 3
    EXPECT_EQ(list.colors[0x1C], 0x000000FFu);  // red 7
    EXPECT_EQ(list.colors[0x01], 0x00490000u);  // blue 1 of 3
    EXPECT_EQ(list.colors[0x02], 0x00920000u);
    EXPECT_EQ(list.colors[0xFF], 0x00FFFFFFu);
    EXPECT_EQ(list.colors[0x49], MakeColor(73, 73, 73));  // green 2, red 2, blue 1 of 3
  }
}

TEST(CreatePalette, YjkModesGiveNoColours) {
  for (int mode : {6, 7, 12, 13}) {
    ConvertSetting s = Screen5Using(5, 5);  // would fail in a palette mode
    s.screenMode = mode;
    PaletteList list;
    list.colors.fill(0x010203);
    list.count = 16;
    RecordingUserInterface ui;
    ASSERT_TRUE(CreatePalette(s, Runs({{kRed, 4}}), list, ui));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(list.count, 0);
    for (ColorValue v : list.colors) ASSERT_EQ(v, 0x010203u);
  }
}

}  // namespace
}  // namespace quorlin
