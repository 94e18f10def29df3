// The CLUSTER palette selection.
#include "engine/palette_cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/setting_values.h"
#include "engine/palette_generate.h"

namespace quorlin {
namespace {

// A smooth picture with many hues and brightnesses.
WorkImage Gradients(int w, int h) {
  // Red follows x and green follows y from 0 to 255, and blue follows x + y; w and h must be at
  // least 2 because of the divisions by w - 1 and h - 1.
  WorkImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.at(x, y) = MakeColor(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h));
  return image;
}

bool OnGrid(ColorValue c) {
  // A byte is on the grid when converting it to a level and back returns it unchanged; the top
  // byte of the colour must also be zero.
  auto level = [](int v) { return LevelToByte(ByteToLevel(v)) == v; };
  return level(RedOf(c)) && level(GreenOf(c)) && level(BlueOf(c)) && (c >> 24) == 0;
}

TEST(ClusterPalette, DistinctGridColoursKeepingTheCustomOnesAndTheSameEveryTime) {
  const WorkImage image = Gradients(96, 64);
  // With custom 2, white and black at positions 0 and 1 are given and must survive; with custom 0,
  // every position is chosen.
  for (int custom : {0, 2}) {
    PaletteList list;
    list.colors[0] = MakeColor(255, 255, 255);
    list.colors[1] = MakeColor(0, 0, 0);
    ASSERT_TRUE(ClusterPaletteColors(image, list, 16, custom, false, 0));
    // The second run starts from the first run's output, so matching results show that the
    // selection repeats itself exactly.
    PaletteList again = list;
    ASSERT_TRUE(ClusterPaletteColors(image, again, 16, custom, false, 0));
    EXPECT_EQ(list.colors, again.colors) << custom;
    if (custom == 2) {
      EXPECT_EQ(list.colors[0], MakeColor(255, 255, 255));
      EXPECT_EQ(list.colors[1], MakeColor(0, 0, 0));
    }
    // All 16 chosen colours must differ from one another.
    const std::set<ColorValue> distinct(list.colors.begin(), list.colors.begin() + 16);
    EXPECT_EQ(distinct.size(), 16u) << custom;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(OnGrid(list.colors[i])) << i;
  }
}

TEST(ClusterPalette, FewColoursAreTakenAsTheyAreAndTheRestIsBlack) {
  WorkImage image(8, 8);
  // 40 blue pixels and 24 red ones: the more frequent blue comes first.
  for (int i = 0; i < 64; ++i)
    image.pixels[i] = i < 40 ? MakeColor(0, 0, 255) : MakeColor(255, 0, 0);
  PaletteList list;
  // Filling with a marker shows which positions past k are left untouched.
  list.colors.fill(MakeColor(1, 2, 3));
  ASSERT_TRUE(ClusterPaletteColors(image, list, 16, 0, false, 0));
  EXPECT_EQ(list.colors[0], MakeColor(0, 0, 255));
  EXPECT_EQ(list.colors[1], MakeColor(255, 0, 0));
  for (int i = 2; i < 16; ++i) EXPECT_EQ(list.colors[i], 0u) << i;
  EXPECT_EQ(list.colors[16], MakeColor(1, 2, 3));  // past k: untouched
  // The key colour of colour 0 takes no part.
  ASSERT_TRUE(ClusterPaletteColors(image, list, 16, 0, true, MakeColor(0, 0, 255)));
  EXPECT_EQ(list.colors[0], MakeColor(255, 0, 0));
  EXPECT_EQ(list.colors[1], 0u);
}

TEST(ClusterPalette, RefusesWhatTheOtherSelectionsRefuse) {
  const WorkImage image = Gradients(16, 16);
  PaletteList list;
  list.colors.fill(7);
  // A k of 1 or 17 falls outside 2 to 16, and 4 custom colours with k 4 leave no position to
  // choose; in each case entry 0 must keep its 7.
  for (auto [k, c] : {std::pair{1, 0}, std::pair{17, 0}, std::pair{4, 4}}) {
    EXPECT_FALSE(ClusterPaletteColors(image, list, k, c, false, 0)) << k << " " << c;
    EXPECT_EQ(list.colors[0], 7u);
  }
}

// Through the palette stage: SCREEN6 fills four entries, entry 0 out of use stays as stored.
TEST(ClusterPalette, CreatePaletteUsesItForTheAutomaticEntries) {
  NullUserInterface ui;
  const WorkImage image = Gradients(64, 48);
  for (int mode : {3, 4, 8}) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = mode;
    s.paletteSelectMode = static_cast<std::int32_t>(PaletteSelect::kCluster);
    s.noColorZero = 1;
    // Green comes first in the braces: green 1, red 2, blue 3.
    s.palette[0] = {1, 2, 3};
    PaletteList list;
    ASSERT_TRUE(CreatePalette(s, image, list, ui)) << mode;
    // Mode 3 fills four entries; modes 4 and 8 fill 16.
    const int n = mode == 3 ? 4 : 16;
    EXPECT_EQ(list.count, n);
    EXPECT_EQ(s.palette[0].green, 1);
    EXPECT_EQ(s.palette[0].red, 2);
    // Entry 0 is out of use, so only entries 1 to n - 1 must differ.
    const std::set<ColorValue> distinct(list.colors.begin() + 1, list.colors.begin() + n);
    EXPECT_EQ(static_cast<int>(distinct.size()), n - 1) << mode;
  }
}

}  // namespace
}  // namespace quorlin
