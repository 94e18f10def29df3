/*
 * Checks how palette entries are ordered and how pairs of entries are listed with their mixed
 * colours. PaletteSortKey turns an entry's three levels into a 9-bit key. OrderPalette applies one
 * permutation to the setting's palette, its colour modes and a PaletteList, chosen by paletteSort:
 * these tests show 1 and 2 sorting only automatic entries, 3 and 4 sorting every entry the screen
 * mode has, and any other value doing nothing. BuildTilePairs fills a TilePairTable with each
 * usable plain entry and each mix of two entries, and returns the row count. Tagged lists, whose
 * values record their starting slot, let each test see where every entry went.
 */
#include "engine/palette_order.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/palette_generate.h"

namespace quorlin {
namespace {

// Takes levels as red, green, blue but builds the entry green first, in the order of the braced
// list. Every test writes colours through it, so Entry(7, 0, 0) has red 7.
PaletteEntry Entry(int r, int g, int b) { return {g, r, b}; }

// A plain copy of an entry's three levels. It is compared with == and printed by the operator
// below, so failed expectations show the levels.
struct Levels {
  int red, green, blue;
  bool operator==(const Levels&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Levels& l) {
  return os << "(" << l.red << "," << l.green << "," << l.blue << ")";
}
Levels LevelsOf(const PaletteEntry& e) { return {e.red, e.green, e.blue}; }

// A list whose values only say which entry they came from.
PaletteList TaggedList() {
  PaletteList list;
  // Each slot holds 0x100000 plus its own index, so after OrderPalette the value at position p,
  // less 0x100000, names the slot it came from. All 256 slots are filled so that slots which must
  // not move can be checked too.
  for (int i = 0; i < 256; ++i) list.colors[i] = 0x100000u + static_cast<ColorValue>(i);
  list.count = 16;
  return list;
}

// SCREEN5 with the given palette at entries 0.., every entry automatic.
ConvertSetting WithPalette(std::initializer_list<PaletteEntry> entries, int sort) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = 2;
  s.paletteSort = sort;
  int i = 0;
  for (const PaletteEntry& e : entries) s.palette[i++] = e;
  return s;
}

// ---- Sort key ---------------------------------------------------------------

TEST(PaletteSortKey, InterleavesTheLevelBits) {
  struct Case {
    PaletteEntry entry;
    int key;
  };
  // Keys group the levels bit by bit from the top: bits 8-6 hold bit 2 of red, green and blue,
  // bits 5-3 hold bit 1, and bits 2-0 hold bit 0. Entry(4, 2, 1) puts red's 4 at bit 8, green's 2
  // at bit 4 and blue's 1 at bit 0, giving 0b100010001.
  const Case cases[] = {
      {Entry(7, 0, 0), 0b100100100},  {Entry(0, 7, 0), 0b010010010}, {Entry(0, 0, 7), 0b001001001},
      {Entry(1, 1, 1), 0b000000111},  {Entry(4, 2, 1), 0b100010001}, {Entry(7, 7, 7), 511},
      {Entry(15, 8, 9), 0b100100101},  // levels taken AND 7: 7, 0, 1
  };
  for (const Case& c : cases) EXPECT_EQ(PaletteSortKey(c.entry), c.key) << LevelsOf(c.entry);
}

// ---- OrderPalette -----------------------------------------------------------

TEST(OrderPalette, IgnoreAndUnknownValuesChangeNothing) {
  // 0 and values outside 1-4 must leave the setting unchanged byte for byte and every list slot
  // alone, even with a customised entry present.
  for (int sort : {0, 5, -1, 1000}) {
    ConvertSetting s = WithPalette({Entry(7, 0, 0), Entry(0, 0, 0)}, sort);
    s.colorMode[3] = static_cast<std::uint8_t>(ColorMode::kCustomize);
    const ConvertSetting before = s;
    PaletteList list = TaggedList();
    OrderPalette(s, ScreenModeOf(s.screenMode), list);
    EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s)) << "paletteSort " << sort;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(list.colors[i], 0x100000u + i);
  }
}

TEST(OrderPalette, WholeSortMovesColourModeAndListTogether) {
  // SCREEN6: entries 0-3 only; keys 292, 146, 73, 7.
  const PaletteEntry red = Entry(7, 0, 0), green = Entry(0, 7, 0), blue = Entry(0, 0, 7),
                     grey = Entry(1, 1, 1);
  struct Case {
    int sort;
    int order[4];  // original entry at each position
  };
  // Sort 3 orders by rising key, so grey, blue, green and red take positions 0-3, which are
  // entries 3, 2, 1 and 0. Sort 4 orders by falling key, which here keeps the starting order.
  for (const Case& c : {Case{3, {3, 2, 1, 0}}, Case{4, {0, 1, 2, 3}}}) {
    ConvertSetting s = WithPalette({red, green, blue, grey, Entry(5, 5, 5)}, c.sort);
    s.screenMode = 3;
    // The custom and no-use entries still take part in the whole sort, and their colour modes move
    // with them.
    s.colorMode[0] = static_cast<std::uint8_t>(ColorMode::kCustomize);
    s.colorMode[1] = static_cast<std::uint8_t>(ColorMode::kNoUse);
    const ConvertSetting before = s;
    PaletteList list = TaggedList();
    OrderPalette(s, ScreenModeOf(s.screenMode), list);
    for (int p = 0; p < 4; ++p) {
      const int from = c.order[p];
      EXPECT_EQ(LevelsOf(s.palette[p]), LevelsOf(before.palette[from])) << c.sort << " @" << p;
      EXPECT_EQ(s.colorMode[p], before.colorMode[from]) << c.sort << " @" << p;
      EXPECT_EQ(list.colors[p], 0x100000u + from) << c.sort << " @" << p;
    }
    // Entry 4 lies beyond SCREEN6's four entries, so neither it nor its list slot moves.
    EXPECT_EQ(LevelsOf(s.palette[4]), (Levels{5, 5, 5}));
    EXPECT_EQ(list.colors[4], 0x100004u);
  }
}

TEST(OrderPalette, AutoOnlySortsAutomaticEntriesInTheirOwnPlaces) {
  // Entries 0-3 custom, 4-15 automatic with the keys 11 down to 0: the increasing sort
  // reverses 4-15, the decreasing sort keeps them.
  const PaletteEntry byKey[12] = {Entry(0, 0, 0), Entry(0, 0, 1), Entry(0, 1, 0), Entry(0, 1, 1),
                                  Entry(1, 0, 0), Entry(1, 0, 1), Entry(1, 1, 0), Entry(1, 1, 1),
                                  Entry(0, 0, 2), Entry(0, 0, 3), Entry(0, 1, 2), Entry(0, 1, 3)};
  for (int sort : {1, 2}) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = 2;
    s.paletteSort = sort;
    // palette[4] gets byKey[11] (key 11) and palette[15] gets byKey[0] (key 0), so the keys fall
    // across entries 4-15.
    for (int i = 4; i < 16; ++i) s.palette[i] = byKey[15 - i];
    for (int i = 0; i < 4; ++i) s.colorMode[i] = static_cast<std::uint8_t>(ColorMode::kCustomize);
    const ConvertSetting before = s;
    PaletteList list = TaggedList();
    OrderPalette(s, ScreenModeOf(s.screenMode), list);
    // The custom entries 0-3 keep their levels, mode and list slot under both sorts.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(LevelsOf(s.palette[i]), LevelsOf(before.palette[i]));
      EXPECT_EQ(s.colorMode[i], static_cast<std::uint8_t>(ColorMode::kCustomize));
      EXPECT_EQ(list.colors[i], 0x100000u + i);
    }
    for (int i = 4; i < 16; ++i) {
      // Sort 1 rises, so position 4 takes the key-0 entry from slot 15, which is 19 - 4. Sort 2
      // falls and keeps each entry where it was.
      const int from = sort == 1 ? 19 - i : i;
      EXPECT_EQ(LevelsOf(s.palette[i]), LevelsOf(before.palette[from])) << sort << " @" << i;
      EXPECT_EQ(s.colorMode[i], static_cast<std::uint8_t>(ColorMode::kAutomatic));
      EXPECT_EQ(list.colors[i], 0x100000u + from) << sort << " @" << i;
    }
  }
}

TEST(OrderPalette, DecreasingSortSwapsEqualKeysOnEveryComparison) {
  // SCREEN6, keys 511 (custom), 511 (automatic), 7, 0. Each of the three passes swaps the
  // two whites: the automatic one ends first, the custom one second.
  ConvertSetting s =
      WithPalette({Entry(7, 7, 7), Entry(7, 7, 7), Entry(1, 1, 1), Entry(0, 0, 0)}, 4);
  // Mode index 9, like 3, gives four entries here; Screen6ListsFourColoursAndSixMixes expects the
  // same of both.
  s.screenMode = 9;
  s.colorMode[0] = static_cast<std::uint8_t>(ColorMode::kCustomize);
  PaletteList list = TaggedList();
  OrderPalette(s, ScreenModeOf(s.screenMode), list);
  const std::uint8_t modes[] = {static_cast<std::uint8_t>(ColorMode::kAutomatic),
                                static_cast<std::uint8_t>(ColorMode::kCustomize),
                                static_cast<std::uint8_t>(ColorMode::kAutomatic),
                                static_cast<std::uint8_t>(ColorMode::kAutomatic)};
  // The tags show the list moving with the entries: slot 1, the automatic white, now comes first.
  const ColorValue tags[] = {0x100001, 0x100000, 0x100002, 0x100003};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.colorMode[i], modes[i]) << i;
    EXPECT_EQ(list.colors[i], tags[i]) << i;
  }

  // Sixteen equal keys: every comparison swaps and the entries come out reversed, so the
  // custom entry 2 ends at 13. An increasing sort leaves equal keys alone.
  for (int sort : {3, 4}) {
    ConvertSetting t = DefaultSetting();
    t.screenMode = 2;
    t.paletteSort = sort;
    for (PaletteEntry& e : t.palette) e = Entry(3, 3, 3);
    t.colorMode[2] = static_cast<std::uint8_t>(ColorMode::kCustomize);
    PaletteList tagged = TaggedList();
    OrderPalette(t, ScreenModeOf(t.screenMode), tagged);
    // Reversing sixteen entries sends position 2 to 15 - 2 = 13, while sort 3 leaves it at 2.
    const int customAt = sort == 4 ? 13 : 2;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(t.colorMode[i], i == customAt ? static_cast<std::uint8_t>(ColorMode::kCustomize)
                                              : static_cast<std::uint8_t>(ColorMode::kAutomatic))
          << i;
      EXPECT_EQ(tagged.colors[i], 0x100000u + (sort == 4 ? 15 - i : i)) << i;
    }
  }
}

TEST(OrderPalette, NoColorZeroKeepsEntryZeroInPlace) {
  // White at entry 0 has the top key 511 and would go last under sort 3 if it took part, but
  // noColorZero keeps it at 0. Entries 1-3, with keys 0, 73 and 146, already rise and so stay.
  ConvertSetting s =
      WithPalette({Entry(7, 7, 7), Entry(0, 0, 0), Entry(0, 0, 7), Entry(0, 7, 0)}, 3);
  s.screenMode = 3;
  s.noColorZero = 1;
  PaletteList list = TaggedList();
  OrderPalette(s, ScreenModeOf(s.screenMode), list);
  EXPECT_EQ(LevelsOf(s.palette[0]), (Levels{7, 7, 7}));
  EXPECT_EQ(list.colors[0], 0x100000u);
  EXPECT_EQ(LevelsOf(s.palette[1]), (Levels{0, 0, 0}));
  EXPECT_EQ(LevelsOf(s.palette[2]), (Levels{0, 0, 7}));
  EXPECT_EQ(LevelsOf(s.palette[3]), (Levels{0, 7, 0}));
}

TEST(OrderPalette, ASingleTakingPartEntryStaysPut) {
  ConvertSetting s = WithPalette({Entry(7, 7, 7), Entry(0, 0, 0)}, 2);
  // Only entry 0 stays automatic, so the auto-only sort has a single entry and must change no byte
  // of the setting.
  for (int i = 1; i < 16; ++i) s.colorMode[i] = static_cast<std::uint8_t>(ColorMode::kCustomize);
  const ConvertSetting before = s;
  PaletteList list = TaggedList();
  OrderPalette(s, ScreenModeOf(s.screenMode), list);
  EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s));
}

// ---- BuildTilePairs ---------------------------------------------------------

struct Pair {
  ColorValue color;
  int a, b;
  bool operator==(const Pair&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pair& p) {
  return os << std::hex << "{0x" << p.color << std::dec << ", " << p.a << ", " << p.b << "}";
}

// Copies the first count rows, the ones BuildTilePairs reported, into values that compare and
// print.
std::vector<Pair> Pairs(const TilePairTable& table, int count) {
  std::vector<Pair> out;
  for (int i = 0; i < count; ++i) out.push_back({table[i].color, table[i].a, table[i].b});
  return out;
}

// SCREEN5 with the given entries in use (levels) and every other entry "no use".
ConvertSetting Using(std::initializer_list<std::pair<int, PaletteEntry>> entries) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = 2;
  // Every entry starts as no use, so only the listed ones are automatic and can appear in rows.
  for (auto& m : s.colorMode) m = static_cast<std::uint8_t>(ColorMode::kNoUse);
  for (const auto& [i, e] : entries) {
    s.palette[i] = e;
    s.colorMode[i] = static_cast<std::uint8_t>(ColorMode::kAutomatic);
  }
  return s;
}

TEST(BuildTilePairs, BlackAndWhiteGiveThreePairs) {
  // Entry 2 stored with levels above 7 reads as white all the same.
  for (const PaletteEntry white : {Entry(7, 7, 7), Entry(15, 15, -1)}) {
    const ConvertSetting s = Using({{1, Entry(0, 0, 0)}, {2, white}});
    TilePairTable table{};
    // The second argument says whether entry 0 may be used; here only entries 1 and 2 are in use.
    // Rows come as plain 1, then the 1-2 mix, then plain 2, each with a <= b.
    const int count = BuildTilePairs(s, true, table, ScreenModeOf(2));
    EXPECT_EQ(Pairs(table, count),
              (std::vector<Pair>{{0x000000, 1, 1}, {0x7F7F7F, 1, 2}, {0xFFFFFF, 2, 2}}));
  }
}

TEST(BuildTilePairs, AMixThatMatchesAPlainColourIsDropped) {
  const ConvertSetting s = Using({{1, Entry(2, 2, 2)}, {2, Entry(3, 3, 3)}});
  TilePairTable table{};
  const int count = BuildTilePairs(s, true, table, ScreenModeOf(2));
  // Only the two plain entries are listed, and the 1-2 mix gets no row.
  EXPECT_EQ(Pairs(table, count), (std::vector<Pair>{{0x494949, 1, 1}, {0x6D6D6D, 2, 2}}));
}

TEST(BuildTilePairs, TheNarrowestPairOfAMixTakesTheWiderOnesPlace) {
  // Levels 0, 4, 1, 3: the mix 2,2,2 is first (1,2) with spread 48, then (2,3) with 27,
  // then (3,4) with 12, each replacing the last at position 1.
  const ConvertSetting s =
      Using({{1, Entry(0, 0, 0)}, {2, Entry(4, 4, 4)}, {3, Entry(1, 1, 1)}, {4, Entry(3, 3, 3)}});
  TilePairTable table{};
  const int count = BuildTilePairs(s, true, table, ScreenModeOf(2));
  // Walking a from 1 to 4 and b from a upward: (1,1) takes position 0, (1,2) position 1, (1,3)
  // gets no row, (1,4) position 2, (2,2) position 3, (2,3) overwrites 1, (2,4) takes 4, (3,3)
  // takes 5, (3,4) overwrites 1, and (4,4) takes 6, giving seven rows.
  EXPECT_EQ(Pairs(table, count), (std::vector<Pair>{{0x000000, 1, 1},
                                                    {0x484848, 3, 4},
                                                    {0x363636, 1, 4},
                                                    {0x929292, 2, 2},
                                                    {0x7F7F7F, 2, 4},
                                                    {0x242424, 3, 3},
                                                    {0x6D6D6D, 4, 4}}));
}

TEST(BuildTilePairs, Screen6ListsFourColoursAndSixMixes) {
  for (int mode : {3, 9}) {
    ConvertSetting s = Using({{0, Entry(0, 0, 0)},
                              {1, Entry(7, 0, 0)},
                              {2, Entry(0, 7, 0)},
                              {3, Entry(0, 0, 7)},
                              {4, Entry(7, 7, 7)},
                              {9, Entry(3, 5, 1)}});
    TilePairTable table{};
    // Both mode indexes use only entries 0-3, so automatic entries 4 and 9 never appear. In these
    // colours red sits in the low byte and blue in the high one: entry 1, with red 7, lists as
    // 0x0000FF, and its mix with black as 0x00007F.
    const int count = BuildTilePairs(s, true, table, ScreenModeOf(mode));
    EXPECT_EQ(Pairs(table, count), (std::vector<Pair>{{0x000000, 0, 0},
                                                      {0x00007F, 0, 1},
                                                      {0x007F00, 0, 2},
                                                      {0x7F0000, 0, 3},
                                                      {0x0000FF, 1, 1},
                                                      {0x007F7F, 1, 2},
                                                      {0x7F007F, 1, 3},
                                                      {0x00FF00, 2, 2},
                                                      {0x7F7F00, 2, 3},
                                                      {0xFF0000, 3, 3}}))
        << "mode " << mode;
  }
}

TEST(BuildTilePairs, EntryZeroTakesNoPartUnlessUsable) {
  const ConvertSetting s = Using({{0, Entry(7, 0, 0)}, {1, Entry(0, 0, 0)}, {5, Entry(0, 0, 7)}});
  TilePairTable table{};
  // With false, entry 0 is left out though it is automatic, giving three rows for entries 1 and 5.
  // With true it joins, giving three plain rows and three mixes.
  const int count = BuildTilePairs(s, false, table, ScreenModeOf(2));
  EXPECT_EQ(Pairs(table, count),
            (std::vector<Pair>{{0x000000, 1, 1}, {0x7F0000, 1, 5}, {0xFF0000, 5, 5}}));
  EXPECT_EQ(BuildTilePairs(s, true, table, ScreenModeOf(2)), 6);
}

TEST(BuildTilePairs, SixteenSpreadColoursFillTheTable) {
  // Sixteen colours whose 120 mixes differ from each other and from the colours: every
  // plain colour and every pair a < b is listed once, 136 in all.
  ConvertSetting s = DefaultSetting();
  s.screenMode = 2;
  const int levels[16][3] = {{7, 6, 4}, {7, 0, 1}, {1, 7, 7}, {7, 7, 0}, {6, 7, 5}, {5, 1, 5},
                             {7, 2, 7}, {7, 0, 6}, {4, 7, 2}, {0, 0, 7}, {1, 6, 4}, {3, 1, 0},
                             {0, 1, 0}, {2, 4, 7}, {7, 4, 1}, {1, 1, 3}};
  for (int i = 0; i < 16; ++i) s.palette[i] = Entry(levels[i][0], levels[i][1], levels[i][2]);
  TilePairTable table{};
  // The count must equal kMaxTilePairs, so sixteen colours with 120 distinct mixes fill the table
  // exactly.
  ASSERT_EQ(BuildTilePairs(s, true, table, ScreenModeOf(2)), kMaxTilePairs);
  int seen[16][16] = {};
  // The loop walks every row of the table, so each (a, b) with a <= b must be seen exactly once
  // and no row may repeat one.
  for (const TilePair& p : table) {
    ASSERT_LE(p.a, p.b);
    ++seen[p.a][p.b];
  }
  for (int a = 0; a < 16; ++a)
    for (int b = a; b < 16; ++b) EXPECT_EQ(seen[a][b], 1) << a << "," << b;
}

}  // namespace
}  // namespace quorlin
