/*
 * Tests SettingDialogModel by opening it on a ConvertSetting and driving it the way control events
 * would: checks, list picks, slider moves, number edits, swatch presses and file prompts. After
 * each step the tests read back the working copy, the enabled and shown state of the controls,
 * their texts and positions, and the swatch looks. The model keeps a working copy and a current
 * palette entry, and it accumulates a 16-bit mask of swatches to redraw, one bit per entry.
 * TakeChangedSwatches returns that mask and clears it, so tests call it once before the step under
 * test to start from an empty mask. File tests answer the model's prompts through a
 * RecordingUserInterface and use files in a ScratchFolder.
 */
#include "app/setting_dialog_model.h"
#include "base/tms9918_colors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "persist/setting_file.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace id = setting_id;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Indices into the 14 screen modes; kGroupOfMode below maps each one to an enable group, e.g.
// kScreen8 = 5 gives 'C' and kScreen6Lines256 = 9 gives 'B'.
constexpr int kScreen2 = 0, kScreen3 = 1, kScreen5 = 2, kScreen6 = 3, kScreen8 = 5,
              kScreen6Lines256 = 9;
// One bit for each of the 16 swatches, as returned by TakeChangedSwatches when the whole panel
// must be redrawn.
constexpr std::uint16_t kAllSwatches = 0xFFFF;

// Lets tests compare whole settings byte for byte, including the contents of files written by the
// model.
Bytes BytesOf(const ConvertSetting& s) {
  const auto a = SettingToBytes(s);
  return Bytes(a.begin(), a.end());
}

// Default setting with only the screen mode changed, so each test's expectations depend on the
// mode alone.
ConvertSetting InMode(int mode) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = mode;
  return s;
}

// The title follows the reconvert flag; defaultSetting is the setting that ToDefault and the
// enabling of control 5 work against.
SettingDialogModel Open(const ConvertSetting& s, bool reconvert = false,
                        ConvertSetting* defaultSetting = nullptr) {
  return SettingDialogModel(s, reconvert ? "Reconvert" : "Default", reconvert, defaultSetting);
}

// --- Enabling and showing ------------------------------------------------------------------

// The group of each mode, 0 to 13.
constexpr char kGroupOfMode[] = "AABBBCDDBBBCDD";

// The controls that follow the screen-mode groups, with the groups that enable them.
struct GroupRow {
  // Control id as passed to IsEnabled.
  int id;
  // Letters of the groups from kGroupOfMode in which the control is enabled; in the other groups
  // it is expected to be greyed.
  const char* groups;
};
// Every row is checked in every mode, so adding a control to a group means changing its letters
// here.
constexpr GroupRow kGroupTable[] = {
    {1001, "ABCD"},
    {1010, "ABCD"},
    {1018, "ABCD"},
    {1005, "AB"},
    {1020, "AB"},
    {1022, "AB"},
    {1013, "AB"},
    {1023, "AB"},
    {1006, "AB"},
    {1007, "AB"},
    {1008, "AB"},
    {1026, "D"},
    {1027, "D"},
    {1030, "AB"},
    {1031, "AB"},
    {1033, "ABC"},
    {1035, "ABC"},
    {1047, "AB"},
    {1012, "BCD"},
    {6, "AB"},
    {1042, "BCD"},
    {1036, "AB"},
    // The values beside the sliders and the entry's number grey with their controls.
    {1014, "AB"},
    {1015, "AB"},
    {1016, "AB"},
    {1009, "AB"},
    {1017, "ABCD"},
    {1019, "ABCD"},
};
// Controls with rules of their own.
const std::set<int> kOwnRules = {1037, 1038, 1039, 1040, 5, 1056, 1058};

// Covers the 14 modes, both dialog kinds and colorZeroMode 0 to 2, which is 84 combinations, and
// checks every control SettingControls lists.
TEST(SettingDialogModel, EnablesByModeGroupInEveryModeAndBothDialogModes) {
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    for (bool reconvert : {false, true}) {
      for (int colorZeroMode = 0; colorZeroMode <= 2; ++colorZeroMode) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << mode << (reconvert ? " Reconvert" : " Default")
                     << " colorZeroMode " << colorZeroMode);
        ConvertSetting s = InMode(mode);
        s.colorZeroMode = colorZeroMode;
        const SettingDialogModel m = Open(s, reconvert);
        const char group = kGroupOfMode[mode];
        // Starts from the controls that have their own rules and adds each table row as it is
        // checked, so the final loop only asserts "enabled" for controls that no rule covers.
        std::set<int> ruled(kOwnRules);
        for (const GroupRow& row : kGroupTable) {
          EXPECT_EQ(m.IsEnabled(row.id), std::string(row.groups).find(group) != std::string::npos)
              << row.id;
          ruled.insert(row.id);
        }
        // The colour-zero list (1038) is enabled outside group D; the colour picker (1037) also
        // needs mode 1, and the X/Y fields (1039/1040) need mode 2.
        const bool colorZero = group != 'D';
        EXPECT_EQ(m.IsEnabled(1038), colorZero);
        EXPECT_EQ(m.IsEnabled(1037), colorZero && colorZeroMode == 1);
        EXPECT_EQ(m.IsEnabled(1039), colorZero && colorZeroMode == 2);
        EXPECT_EQ(m.IsEnabled(1040), colorZero && colorZeroMode == 2);
        // Everything else stays enabled.
        for (const SettingControl& c : SettingControls()) {
          if (ruled.count(c.id) == 0) {
            EXPECT_TRUE(m.IsEnabled(c.id)) << c.id;
          }
        }

        // Visibility depends on the group and on the dialog kind only: control 5 appears only in
        // Reconvert, and 1048, 1049 and 1051 appear only in Default.
        EXPECT_EQ(m.IsShown(1013), group == 'A' || group == 'B');
        EXPECT_EQ(m.IsShown(5), reconvert);
        EXPECT_EQ(m.IsShown(1048), !reconvert);
        EXPECT_EQ(m.IsShown(1049), !reconvert);
        EXPECT_EQ(m.IsShown(1051), !reconvert);
      }
    }
  }
}

// Control 1021 writes resize, and that setting alone enables the resample (1058) and aspect (1056)
// lists.
TEST(SettingDialogModel, SizeAdjustEnablesResampleAndSize) {
  SettingDialogModel m = Open(DefaultSetting());
  EXPECT_FALSE(m.IsEnabled(1058));
  EXPECT_FALSE(m.IsEnabled(1056));
  (void)m.TakeChangedSwatches();
  // The mask was drained just before, so the full mask asserted below comes from this check alone.
  m.SetChecked(1021, true);
  EXPECT_EQ(m.working().resize, 1);
  EXPECT_TRUE(m.IsEnabled(1058));
  EXPECT_TRUE(m.IsEnabled(1056));
  // Applying the enable rules redraws the shown panel.
  EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
}

TEST(SettingDialogModel, ToDefaultIsGreyedWhileConfirmingCopiesAnyway) {
  for (std::uint8_t alwaysDefault : {0, 1}) {
    ConvertSetting defaults = DefaultSetting();
    defaults.alwaysDefault = alwaysDefault;
    ConvertSetting working = InMode(kScreen8);
    // Giving the working copy the opposite flag makes the test fail if the model reads the working
    // copy instead of the default setting.
    working.alwaysDefault = static_cast<std::uint8_t>(1 - alwaysDefault);  // not the deciding flag
    const SettingDialogModel m = Open(working, true, &defaults);
    // Control 5 is enabled only when the default setting's alwaysDefault is 0.
    EXPECT_EQ(m.IsEnabled(5), alwaysDefault == 0);
  }
}

// Mode 5 is in group C, where the palette panel (1013) is hidden and its sliders are greyed;
// nothing is marked for redraw while it is hidden, and returning to group B marks all 16 swatches.
TEST(SettingDialogModel, Screen8HidesThePanelAndScreen5BringsItBackRedrawn) {
  SettingDialogModel m = Open(InMode(kScreen5));
  (void)m.TakeChangedSwatches();
  m.SelectListItem(1024, kScreen8);
  EXPECT_EQ(m.working().screenMode, kScreen8);
  EXPECT_FALSE(m.IsShown(1013));
  EXPECT_FALSE(m.IsEnabled(1006));
  EXPECT_EQ(m.TakeChangedSwatches(), 0);
  m.SelectListItem(1024, kScreen5);
  EXPECT_TRUE(m.IsShown(1013));
  EXPECT_TRUE(m.IsEnabled(1006));
  EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
}

// "Machine" MSX1: the panel shows the TMS9918's fixed colours, greyed, and whatever chooses,
// loads or writes a palette is greyed; the entry modes still apply. MSX2 brings it all back.
TEST(SettingDialogModel, Msx1ShowsTheFixedColoursGreyed) {
  // These controls are all in groups A or B, so in kScreen2 they start enabled and only the
  // machine choice greys them.
  SettingDialogModel m = Open(InMode(kScreen2));
  (void)m.TakeChangedSwatches();
  const int paletteControls[] = {1005, 1020, 1022, 1023, 1036, 1006, 1007, 1008, 6, 1047};
  // List 1060 writes its index to machine; index 1 switches the panel to the fixed colours and
  // marks every swatch.
  m.SelectListItem(1060, 1);
  EXPECT_EQ(m.working().machine, 1);
  EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
  for (const int id : paletteControls) EXPECT_FALSE(m.IsEnabled(id)) << id;
  EXPECT_TRUE(m.IsEnabled(1030));
  EXPECT_TRUE(m.IsEnabled(1060));
  for (int entry = 0; entry < 16; ++entry) {
    const SwatchLook look = m.Swatch(entry);
    EXPECT_TRUE(look.fixed) << entry;
    EXPECT_EQ(look.color, kTms9918Colors[static_cast<std::size_t>(entry)]) << entry;
  }
  m.SelectListItem(1060, 0);
  EXPECT_EQ(m.working().machine, 0);
  for (const int id : paletteControls) EXPECT_TRUE(m.IsEnabled(id)) << id;
  EXPECT_FALSE(m.Swatch(2).fixed);
  // With machine 0 the swatch shows the working palette again: entry 2 holds levels 1,6,1, and the
  // expected values fit round(level × 255 / 7), e.g. 6 → 218.6 → 219.
  EXPECT_EQ(m.Swatch(2).color, MakeColor(36, 219, 36));
}

// Both screen-6 variants are in group B, but they have only four colours, so the model limits the
// palette panel to entries 0 to 3.
TEST(SettingDialogModel, Screen6KeepsToEntriesZeroToThree) {
  for (int screen6 : {kScreen6, kScreen6Lines256}) {
    SCOPED_TRACE(screen6);
    SettingDialogModel m = Open(InMode(kScreen5));
    ASSERT_TRUE(m.SelectEntry(9));
    // The current entry was 9; the mode change clamps it to 3, which also moves the frame and the
    // COLOR= label.
    m.SelectListItem(1024, screen6);
    EXPECT_EQ(m.currentEntry(), 3);
    EXPECT_EQ(m.Text(1009), "COLOR=3");
    // Entries 4 to 15 are drawn as outside the mode's palette.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Swatch(i).workspace, i > 3) << i;
    EXPECT_FALSE(m.Swatch(9).framed);
    EXPECT_TRUE(m.Swatch(3).framed);

    // Entries 4 to 15 cannot be selected, dragged onto or cycled.
    const ConvertSetting before = m.working();
    EXPECT_FALSE(m.SelectEntry(12));
    m.PressSwatch(12);
    EXPECT_FALSE(m.dragging());
    m.RightClickSwatch(12);
    // Pressing allowed entry 1 and releasing on 12 does not exchange anything; entry 1 stays
    // selected and the setting bytes are unchanged.
    m.PressSwatch(1);
    m.ReleaseSwatch(12);
    EXPECT_FALSE(m.dragging());
    EXPECT_EQ(m.currentEntry(), 1);
    EXPECT_EQ(BytesOf(m.working()), BytesOf(before));

    // "Set all pal" reaches the four entries the mode has.
    m.SelectListItem(1030, 2);
    m.SetAllPal();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.working().colorMode[i], i < 4 ? 2 : 0) << i;
  }
}

// Confirm clears interlace only for group A (kScreen2, kScreen3); group B (kScreen5) and group C
// (kScreen8) keep it at 1.
TEST(SettingDialogModel, OkClearsInterlaceInTheTileModes) {
  for (int mode : {kScreen2, kScreen3, kScreen5, kScreen8}) {
    ConvertSetting s = InMode(mode);
    s.interlace = 1;
    SettingDialogModel m = Open(s);
    EXPECT_EQ(m.Confirm().interlace, (mode == kScreen2 || mode == kScreen3) ? 0 : 1) << mode;
  }
}

TEST(SettingDialogModel, ReconvertConfirmationAndToDefaultCopyIntoTheDefault) {
  ConvertSetting edited = InMode(kScreen8);
  edited.ditherPattern = 5;
  edited.alwaysDefault = 0;
  for (std::uint8_t alwaysDefault : {0, 1}) {
    ConvertSetting defaults = DefaultSetting();
    defaults.alwaysDefault = alwaysDefault;
    const Bytes before = BytesOf(defaults);
    // The return value tells whether the default was written: only when the default's own
    // alwaysDefault is 1, and the copy then has alwaysDefault 1; otherwise the default's bytes are
    // unchanged.
    EXPECT_EQ(ApplyReconvertConfirmation(edited, defaults), alwaysDefault == 1);
    ConvertSetting expected = edited;
    expected.alwaysDefault = 1;
    EXPECT_EQ(BytesOf(defaults), alwaysDefault ? BytesOf(expected) : before);

    // "To default" copies whatever alwaysDefault says, keeping the default's flag.
    ConvertSetting target = DefaultSetting();
    target.alwaysDefault = alwaysDefault;
    SettingDialogModel m = Open(edited, true, &target);
    // Unlike the confirmation, ToDefault copies the edited setting in either case; only the
    // target's alwaysDefault survives.
    m.ToDefault();
    expected.alwaysDefault = alwaysDefault;
    EXPECT_EQ(BytesOf(target), BytesOf(expected));
  }
}

// --- Controls ------------------------------------------------------------------------------

TEST(SettingDialogModel, MultiplySliderShowsThousandthsAndCannotReachZero) {
  ConvertSetting s = DefaultSetting();
  s.errorMultiply = 0.25f;
  SettingDialogModel m = Open(s);
  // The slider counts thousandths from 1 to 500, so errorMultiply 0.25 shows at position 250.
  EXPECT_EQ(m.SliderRange(1010).min, 1);
  EXPECT_EQ(m.SliderRange(1010).max, 500);
  EXPECT_EQ(m.SliderPosition(1010), 250);
  EXPECT_EQ(m.Text(1017), "0.250");

  // Position 0 is clamped to 1, so dragging cannot make errorMultiply zero: it becomes 0.001.
  m.MoveSlider(1010, 0);
  EXPECT_EQ(m.SliderPosition(1010), 1);
  EXPECT_EQ(m.working().errorMultiply, 0.001f);
  EXPECT_EQ(m.Text(1017), "0.001");

  // Every position shows itself, 0.251 included (250.99... thousandths in single precision).
  for (int p = 1; p <= 500; ++p) {
    m.MoveSlider(1010, p);
    char text[8];
    // The expected label is built from the position itself, e.g. 37 → "0.037", not from the stored
    // float.
    std::snprintf(text, sizeof text, "0.%03d", p);
    ASSERT_EQ(m.Text(1017), text);
    // The stored factor is position / 1000 in float, computed the same way as here.
    ASSERT_EQ(m.working().errorMultiply, static_cast<float>(p) / 1000.0f);
  }

  // A factor of 0 from a script shows as such; the slider rests at its lowest position.
  s.errorMultiply = 0.0f;
  // A loaded value of 0 is kept as it is; only the slider is clamped to its minimum.
  const SettingDialogModel zero = Open(s);
  EXPECT_EQ(zero.SliderPosition(1010), 1);
  EXPECT_EQ(zero.Text(1017), "0.000");
  EXPECT_EQ(zero.working().errorMultiply, 0.0f);
}

TEST(SettingDialogModel, ChecksListsAndSlidersWriteTheirFields) {
  SettingDialogModel m = Open(DefaultSetting());
  struct Check {
    int id;
    std::size_t offset;
  };
  // Each check writes 1 or 0 to a one-byte flag; the test reads the byte at the field's offset in
  // the working copy.
  const Check checks[] = {
      {1048, offsetof(ConvertSetting, alwaysDefault)},
      {1042, offsetof(ConvertSetting, line192)},
      {1025, offsetof(ConvertSetting, autoFileName)},
      {1012, offsetof(ConvertSetting, interlace)},
      {1001, offsetof(ConvertSetting, errorDiffusion)},
      {1035, offsetof(ConvertSetting, netTile)},
      {1027, offsetof(ConvertSetting, recalcJK)},
      {1021, offsetof(ConvertSetting, resize)},
      {1005, offsetof(ConvertSetting, fixedPalette)},
      {1034, offsetof(ConvertSetting, noColorZero)},
  };
  for (const Check& c : checks) {
    for (bool on : {true, false}) {
      m.SetChecked(c.id, on);
      // Reads only the first byte of the field, so this relies on each listed field holding the
      // whole flag in that byte.
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&m.working())[c.offset], on ? 1 : 0) << c.id;
      EXPECT_EQ(m.Checked(c.id), on) << c.id;
    }
  }

  // Lists store the item's index; "Output" stores it plus one.
  struct List {
    int id;
    int index;
    const std::int32_t ConvertSetting::*field;
    int value;
  };
  const List lists[] = {
      {1049, 2, &ConvertSetting::settingToUse, 2},
      {1029, 0, &ConvertSetting::outputTarget, 1},
      {1028, 8, &ConvertSetting::ditherPattern, 8},
      {1033, 3, &ConvertSetting::ditherSynthesis, 3},
      {1032, 4, &ConvertSetting::sourceBits, 4},
      {1026, 4, &ConvertSetting::yjkAlgorithm, 4},
      {1058, 1, &ConvertSetting::resampleMode, 1},
      {1056, 1, &ConvertSetting::aspectMode, 1},
      {1047, 4, &ConvertSetting::paletteSort, 4},
      {1022, 3, &ConvertSetting::paletteOutput, 3},
      {1038, 2, &ConvertSetting::colorZeroMode, 2},
      {1024, 13, &ConvertSetting::screenMode, 13},
      {1020, 2, &ConvertSetting::paletteSelectMode, 2},
  };
  // Runs in table order on one model, so the screen-mode change (1024 → 13) comes late and does
  // not affect the earlier rows.
  for (const List& l : lists) {
    m.SelectListItem(l.id, l.index);
    EXPECT_EQ(m.working().*l.field, l.value) << l.id;
    EXPECT_EQ(m.ListIndex(l.id), l.index) << l.id;
  }
  // By the plus-one rule, the default outputTarget of 3 shows as index 2.
  EXPECT_EQ(Open(DefaultSetting()).ListIndex(1029), 2);  // outputTarget 3

  m.MoveSlider(1018, 77);
  EXPECT_EQ(m.working().errorIgnore, 77);
  EXPECT_EQ(m.Text(1019), "77");
  // The error-ignore slider stores at most 255; a position of 300 is clamped.
  m.MoveSlider(1018, 300);
  EXPECT_EQ(m.working().errorIgnore, 255);

  // ChooseColor writes the colour-zero and fill colours, and the swatch controls 1041 and 1059
  // show them.
  m.ChooseColor(1037, MakeColor(1, 2, 3));
  m.ChooseColor(1057, MakeColor(4, 5, 6));
  EXPECT_EQ(m.working().colorZeroColor, MakeColor(1, 2, 3));
  EXPECT_EQ(m.working().fillColor, MakeColor(4, 5, 6));
  EXPECT_EQ(m.SwatchColor(1041), MakeColor(1, 2, 3));
  EXPECT_EQ(m.SwatchColor(1059), MakeColor(4, 5, 6));
}

TEST(SettingDialogModel, NumberFieldsReadUnsignedDecimals) {
  SettingDialogModel m = Open(DefaultSetting());
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Fields are read as unsigned 32-bit decimals stored in int32: "4294967295" becomes -1,
  // "4294967296" becomes 0 (2^32 reduced modulo 2^32), the empty text becomes 0 and leading zeros
  // are ignored.
  for (const Case& c : {Case{"123", 123}, Case{"", 0}, Case{"4294967295", -1},
                        Case{"4294967296", 0}, Case{"0007", 7}}) {
    m.EditNumber(1039, c.text);
    m.EditNumber(1040, c.text);
    EXPECT_EQ(m.working().colorZeroX, c.value) << c.text;
    EXPECT_EQ(m.working().colorZeroY, c.value) << c.text;
  }
  ConvertSetting s = DefaultSetting();
  s.colorZeroX = -1;
  s.colorZeroY = 42;
  // In the other direction, NumberText prints the field as unsigned, so -1 shows as "4294967295".
  const SettingDialogModel shown = Open(s);
  EXPECT_EQ(shown.NumberText(1039), "4294967295");
  EXPECT_EQ(shown.NumberText(1040), "42");
}

// --- The palette ---------------------------------------------------------------------------

TEST(SettingDialogModel, ColourSlidersChangeTheCurrentEntryAndRedrawOnlyItsSwatch) {
  SettingDialogModel m = Open(DefaultSetting());
  EXPECT_EQ(m.currentEntry(), 0);
  ASSERT_TRUE(m.SelectEntry(5));
  // Selecting moves the frame, so the old entry 0 and the new entry 5 are both marked; the test
  // masks the result and ignores any other bits.
  EXPECT_EQ(m.TakeChangedSwatches() & ((1u << 0) | (1u << 5)), (1u << 0) | (1u << 5));
  EXPECT_EQ(m.SliderPosition(1006), 2);  // entry 5 is 2,3,7
  EXPECT_EQ(m.SliderPosition(1007), 3);
  EXPECT_EQ(m.SliderPosition(1008), 7);
  // Sliders 1006, 1007 and 1008 write red, green and blue of the current entry; values above 7 are
  // clamped, so 9 becomes 7.
  m.MoveSlider(1006, 6);
  m.MoveSlider(1007, 0);
  m.MoveSlider(1008, 9);  // beyond the range: the highest level
  // A colour change marks only the edited entry, bit 5 = 0x20.
  EXPECT_EQ(m.TakeChangedSwatches(), 1u << 5);
  EXPECT_EQ(m.working().palette[5].red, 6);
  EXPECT_EQ(m.working().palette[5].green, 0);
  EXPECT_EQ(m.working().palette[5].blue, 7);
  EXPECT_EQ(m.Text(1009), "COLOR=5");
  EXPECT_EQ(m.Text(1014), "R=6");
  EXPECT_EQ(m.Text(1015), "G=0");
  EXPECT_EQ(m.Text(1016), "B=7");
  EXPECT_EQ(m.Swatch(5).color, MakeColor(219, 0, 255));

  // List 1030 writes the current entry's colorMode and, like the sliders, marks only that swatch.
  m.SelectListItem(1030, 1);
  EXPECT_EQ(m.working().colorMode[5], 1);
  EXPECT_EQ(m.ListIndex(1030), 1);
  EXPECT_EQ(m.TakeChangedSwatches(), 1u << 5);
}

// The press selects entry 2 and starts a drag; releasing on 5 exchanges both the colour levels and
// the colour modes, and the selection follows to 5.
TEST(SettingDialogModel, DraggingSwatchTwoOntoFiveExchangesThem) {
  ConvertSetting s = DefaultSetting();
  s.colorMode[2] = 2;
  s.colorMode[5] = 1;
  SettingDialogModel m = Open(s);
  m.PressSwatch(2);
  EXPECT_TRUE(m.dragging());
  EXPECT_EQ(m.currentEntry(), 2);
  m.ReleaseSwatch(5);
  EXPECT_FALSE(m.dragging());
  const PaletteEntry& two = m.working().palette[2];
  const PaletteEntry& five = m.working().palette[5];
  EXPECT_EQ((std::vector<int>{two.red, two.green, two.blue}), (std::vector<int>{2, 3, 7}));
  EXPECT_EQ((std::vector<int>{five.red, five.green, five.blue}), (std::vector<int>{1, 6, 1}));
  EXPECT_EQ(m.working().colorMode[2], 1);
  EXPECT_EQ(m.working().colorMode[5], 2);
  EXPECT_EQ(m.currentEntry(), 5);
  EXPECT_EQ(m.Text(1009), "COLOR=5");
  // The sliders show entry 5's new levels, 1,6,1, so green is 6.
  EXPECT_EQ(m.SliderPosition(1007), 6);

  // Released outside the panel: nothing is exchanged.
  m.PressSwatch(0);
  // A release with no entry (nullopt) ends the drag without exchanging anything; the press alone
  // has still selected entry 0.
  m.ReleaseSwatch(std::nullopt);
  EXPECT_FALSE(m.dragging());
  EXPECT_EQ(m.currentEntry(), 0);
  EXPECT_EQ(m.working().colorMode[5], 2);
}

// Each right click advances colorMode through 0 → 1 → 2 → 0 and also makes the clicked entry
// current.
TEST(SettingDialogModel, RightClicksCycleTheModeAndSelect) {
  SettingDialogModel m = Open(DefaultSetting());
  std::vector<int> modes;
  for (int click = 0; click < 3; ++click) {
    m.RightClickSwatch(11);
    modes.push_back(m.working().colorMode[11]);
    EXPECT_EQ(m.currentEntry(), 11);
  }
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
}

// colorMode 1 draws the no-use mark and 2 draws the hold mark; the frame marks the current entry,
// which starts at 0.
TEST(SettingDialogModel, SwatchMarksAndFrame) {
  ConvertSetting s = DefaultSetting();
  s.colorMode[3] = 1;
  s.colorMode[4] = 2;
  SettingDialogModel m = Open(s);
  EXPECT_TRUE(m.Swatch(3).noUseMark);
  EXPECT_FALSE(m.Swatch(3).holdMark);
  EXPECT_TRUE(m.Swatch(4).holdMark);
  EXPECT_FALSE(m.Swatch(4).noUseMark);
  EXPECT_TRUE(m.Swatch(0).framed);
  EXPECT_FALSE(m.Swatch(1).framed);
  EXPECT_FALSE(m.Swatch(0).noUseMark);

  (void)m.TakeChangedSwatches();
  // noColorZero affects only entry 0, so only bit 0 is marked.
  m.SetChecked(1034, true);  // don't use 'color 0'
  EXPECT_EQ(m.TakeChangedSwatches(), 1u << 0);
  EXPECT_TRUE(m.Swatch(0).noUseMark);
  EXPECT_FALSE(m.Swatch(1).noUseMark);

  // fixedPalette marks every swatch and puts the hold mark on each one, whatever its own mode.
  m.SetChecked(1005, true);  // All custom palette
  EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(m.Swatch(i).holdMark) << i;
  EXPECT_TRUE(m.Swatch(3).noUseMark);  // both marks: HOLD is drawn over it
}

TEST(SettingDialogModel, SetAllPalAndMsx1) {
  ConvertSetting s = DefaultSetting();
  for (auto& e : s.palette) e = {1, 1, 1};
  SettingDialogModel m = Open(s);
  // Right-click makes entry 7 current with mode 1, and SetAllPal copies that mode to all 16
  // entries.
  m.RightClickSwatch(7);
  m.SetAllPal();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.working().colorMode[i], 1) << i;

  ASSERT_TRUE(m.SelectEntry(6));
  // Msx1 overwrites all 16 palette levels with the table below, regardless of the current entry,
  // and resets the current entry to 0; the colour modes stay unchanged.
  m.Msx1();
  const int msx1[16][3] = {{0, 0, 0}, {0, 0, 0}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7},
                           {5, 1, 1}, {2, 6, 7}, {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4},
                           {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7}};
  for (int i = 0; i < 16; ++i) {
    const PaletteEntry& e = m.working().palette[i];
    EXPECT_EQ((std::vector<int>{e.red, e.green, e.blue}), (std::vector<int>(msx1[i], msx1[i] + 3)))
        << i;
  }
  EXPECT_EQ(m.currentEntry(), 0);  // the controls are filled again
  EXPECT_EQ(m.working().colorMode[7], 1);
  EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
}

// The panel is a grid of 8 columns by 2 rows: at 320×80 each cell is 40×40, so (100, 50) is column
// 2 of row 1, i.e. entry 8 + 2 = 10.
TEST(SettingDialogModel, SwatchGridOfThePanel) {
  EXPECT_EQ(SwatchAt(0, 0, 320, 80), 0);
  EXPECT_EQ(SwatchAt(39, 39, 320, 80), 0);
  EXPECT_EQ(SwatchAt(40, 39, 320, 80), 1);
  EXPECT_EQ(SwatchAt(319, 40, 320, 80), 15);
  EXPECT_EQ(SwatchAt(100, 50, 320, 80), 10);
  // Entry 13 is column 5 of row 1: left 5 × 40 = 200, right 240 (321 / 8 is 40 in integer
  // division), and the bottom row reaches the full height, 81.
  const SwatchRect r = SwatchRectOf(13, 321, 81);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int>{200, 40, 240, 81}));
}

// --- Files ---------------------------------------------------------------------------------

TEST(SettingDialogModel, LoadPaletteReadsPlFilesAndBsavePictures) {
  ScratchFolder dir;
  // One file's bytes: a palette block at the start (entry 1 red 7) and a SCREEN5 palette table
  // after the BSAVE header (entry 1 green 7).
  Bytes bytes(7 + 0x7680 + 32, 0);
  bytes[2] = 0x70;
  bytes[7 + 0x7680 + 3] = 0x07;
  // Both files get the same bytes, so the extension alone decides whether the block is read from
  // the start or from the picture's palette table.
  for (const char* name : {"name.PL5", "name.SC5"}) WriteWholeFile(dir.File(name), bytes);

  struct Case {
    const char* name;
    int red, green;
  };
  for (const Case& c : {Case{"name.PL5", 7, 0}, Case{"name.SC5", 0, 7}}) {
    RecordingUserInterface ui;
    ui.fileAnswers.push_back(dir.File(c.name));
    SettingDialogModel m = Open(DefaultSetting());
    // Loading keeps entry 1 current, so slider 1006 must show the new red level of that entry.
    ASSERT_TRUE(m.SelectEntry(1));
    (void)m.TakeChangedSwatches();
    m.LoadPalette(ui);
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].title, "Load Palette File");
    EXPECT_FALSE(ui.prompts[0].save);
    EXPECT_TRUE(ui.prompts[0].mustExist);
    ASSERT_EQ(ui.prompts[0].filters.size(), 1u);
    EXPECT_EQ(ui.prompts[0].filters[0].description, "MSX Palette/BSAVE Files(*.PL?/*.Sxx)");
    EXPECT_EQ(ui.prompts[0].filters[0].patterns, "*.PL?;*.S??");
    EXPECT_EQ(m.working().palette[1].red, c.red) << c.name;
    EXPECT_EQ(m.working().palette[1].green, c.green) << c.name;
    EXPECT_EQ(m.working().palette[2].green, 0) << c.name;  // the rest of the block is black
    EXPECT_EQ(m.currentEntry(), 1);
    EXPECT_EQ(m.SliderPosition(1006), c.red);
    EXPECT_EQ(m.TakeChangedSwatches(), kAllSwatches);
    EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
  }
}

TEST(SettingDialogModel, SaveAndLoadSettingAndSavePalette) {
  ScratchFolder dir;
  RecordingUserInterface ui;
  ConvertSetting s = InMode(kScreen8);
  s.errorMultiply = 0.125f;
  SettingDialogModel m = Open(s);

  ui.fileAnswers.push_back(dir.File("a.QLS"));
  m.SaveSettingAs(ui);
  // The saved file is exactly the SettingToBytes image of the working copy.
  EXPECT_EQ(ReadWholeFile(dir.File("a.QLS")), BytesOf(s));
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_TRUE(ui.prompts[0].save);
  EXPECT_TRUE(ui.prompts[0].confirmOverwrite);
  EXPECT_EQ(ui.prompts[0].defaultExtension, "QLS");
  EXPECT_EQ(ui.prompts[0].filters[0].description, "QUORLIN Setting Files(*.QLS)");
  EXPECT_EQ(ui.prompts[0].filters[0].patterns, "*.QLS");

  // A folder that does not exist: skipped without a message.
  ui.fileAnswers.push_back(dir.File("no/such/b.QLS"));
  m.SaveSettingAs(ui);
  EXPECT_TRUE(ui.messages.empty());

  // Loading fills the controls again from the file.
  SettingDialogModel other = Open(DefaultSetting());
  ASSERT_TRUE(other.SelectEntry(4));
  ui.fileAnswers.push_back(dir.File("a.QLS"));
  other.LoadSetting(ui);
  EXPECT_EQ(ui.prompts.back().title, "Open File");
  EXPECT_TRUE(ui.prompts.back().mustExist);
  EXPECT_EQ(BytesOf(other.working()), BytesOf(s));
  EXPECT_EQ(other.currentEntry(), 0);
  EXPECT_EQ(other.SliderPosition(1010), 125);
  // The loaded setting is in kScreen8, whose group hides the palette panel.
  EXPECT_FALSE(other.IsShown(1013));
  // Cancelled: nothing changes; a file that cannot be read leaves the defaults.
  other.LoadSetting(ui);
  EXPECT_EQ(BytesOf(other.working()), BytesOf(s));
  ui.fileAnswers.push_back(dir.File("missing.QLS"));
  // The file does not exist; the working copy becomes DefaultSetting rather than keeping the
  // earlier loaded setting.
  other.LoadSetting(ui);
  EXPECT_EQ(BytesOf(other.working()), BytesOf(DefaultSetting()));

  ui.fileAnswers.push_back(dir.File("p.PL5"));
  m.SavePalette(ui);
  EXPECT_EQ(ui.prompts.back().title, "Save As(*.PL?)");
  EXPECT_EQ(ui.prompts.back().filters[0].description, "MSX Palette Files(*.PL?)");
  EXPECT_EQ(ui.prompts.back().filters[0].patterns, "*.PL?");
  EXPECT_EQ(ui.prompts.back().typeExtension, "PL8");  // a name typed without one gets it
  EXPECT_TRUE(ui.prompts.back().confirmOverwrite);
  // The palette file is 256 bytes long; the chosen extension is PL5, but the test checks only the
  // size.
  EXPECT_EQ(ReadWholeFile(dir.File("p.PL5")).size(), 256u);
}

// Auto's setting lists the fields it changed, with the lists' texts, and is undone back to
// the working copy as it was, edits before Auto included.
TEST(SettingDialogModel, AutoSettingListsItsChangesAndIsUndone) {
  SettingDialogModel model = Open(InMode(kScreen5));
  EXPECT_FALSE(model.CanUndoAuto());
  // This edit happens before Auto, so UndoAuto must restore it along with everything else.
  model.MoveSlider(id::kErrorIgnore, 7);
  const ConvertSetting edited = model.working();
  ConvertSetting found = edited;
  found.ditherPattern = 4;
  found.errorMultiply = 0.35f;
  // Auto's result replaces the working copy; the model lists the changed fields as name=value,
  // using the list's text for list fields, and remembers the previous copy for UndoAuto.
  model.TakeAutoSetting(found);
  EXPECT_EQ(BytesOf(model.working()), BytesOf(found));
  EXPECT_EQ(model.SliderPosition(id::kMultiply), 350);
  EXPECT_EQ(model.autoChanges(),
            (std::vector<std::string>{"errorMultiply=0.35", "ditherPattern=pattern of brick"}));
  ASSERT_TRUE(model.CanUndoAuto());
  // Restores the working copy as it was just before TakeAutoSetting, after which there is nothing
  // more to undo and the change list is empty.
  model.UndoAuto();
  EXPECT_EQ(BytesOf(model.working()), BytesOf(edited));
  EXPECT_EQ(model.SliderPosition(id::kErrorIgnore), 7);
  EXPECT_FALSE(model.CanUndoAuto());
  EXPECT_TRUE(model.autoChanges().empty());
  // An Auto that found nothing better changes nothing, and says so with an empty list.
  model.TakeAutoSetting(model.working());
  EXPECT_TRUE(model.autoChanges().empty());
}

// In Reconvert the automatic entries take the palette a conversion of the working copy made;
// the user's own entries, "All custom palette", a sort that moved modes and the Default dialog
// keep theirs.
TEST(SettingDialogModel, ReconvertFollowsTheConvertedPaletteOfItsAutomaticEntries) {
  // Entry 2 is set to customize and entry 3 to no use; only entries with mode 0 follow the
  // converted palette.
  ConvertSetting start = InMode(kScreen5);
  start.colorMode[2] = 2;  // customize
  start.colorMode[3] = 1;  // no use
  ConvertSetting converted = start;
  // The converted setting differs from the start only in the palette levels, so the colour modes
  // match.
  for (PaletteEntry& e : converted.palette) e = PaletteEntry{5, 4, 3};
  {
    SettingDialogModel model = Open(start, true);
    (void)model.TakeChangedSwatches();
    ASSERT_TRUE(model.FollowConvertedPalette(converted));
    for (int entry = 0; entry < 16; ++entry) {
      const PaletteEntry& shown = model.working().palette[entry];
      const PaletteEntry& expected =
          entry == 2 || entry == 3 ? start.palette[entry] : converted.palette[entry];
      EXPECT_TRUE(shown.red == expected.red && shown.green == expected.green &&
                  shown.blue == expected.blue)
          << entry;
    }
    // Every entry except 2 and 3 took a new colour: 0xFFFF with bits 2 and 3 cleared is 0xFFF3.
    EXPECT_EQ(model.TakeChangedSwatches(), 0xFFF3);
    // A second call with the same palette changes nothing and returns false.
    EXPECT_FALSE(model.FollowConvertedPalette(converted));  // nothing more to follow
  }
  SettingDialogModel notReconverting = Open(start, false);
  EXPECT_FALSE(notReconverting.FollowConvertedPalette(converted));
  ConvertSetting fixed = start;
  fixed.fixedPalette = 1;
  SettingDialogModel allCustom = Open(fixed, true);
  EXPECT_FALSE(allCustom.FollowConvertedPalette(converted));
  ConvertSetting moved = converted;
  // Converted modes that no longer match the working copy, as after a sort, stop the model from
  // following, and the working copy stays byte-equal to start.
  std::swap(moved.colorMode[2], moved.colorMode[5]);
  SettingDialogModel sorted = Open(start, true);
  EXPECT_FALSE(sorted.FollowConvertedPalette(moved));
  EXPECT_EQ(BytesOf(sorted.working()), BytesOf(start));
}

}  // namespace
}  // namespace quorlin
