/*
 * Checks the text route into a ConvertSetting. ApplySettingAssignment parses "field=value" and
 * stores the value only when it is accepted. Otherwise it leaves the field untouched and fills an
 * error that names what is accepted. Screen modes are taken as bare SCREEN numbers or as names
 * without regard to letter case, and choice fields take numbers or names. The machine field writes
 * a single byte at offset 293. FindSettingField, FieldWidth and FormatSettingFieldList are checked
 * against the field table and the help text built from it.
 */
#include "base/setting_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

// Several bare numbers share one mode index: "2" and "4" both give 0, and "10" and "11" both give
// 6. Signs, trailing letters and numbers too big to hold are refused rather than cut short.
TEST(SettingAssignment, ScreenModeTakesScreenNumbersAndNames) {
  // The "(256lines)" suffix gives the indices 8, 12 and 13, and it is accepted only after SCREEN5,
  // SCREEN10/11, SCREEN11 and SCREEN12, so "SCREEN3(256lines)" is refused.
  const struct {
    const char* value;
    int mode;  // -1: refused
  } cases[] = {
      // A bare number is the MSX SCREEN number, as the script's SCREEN command reads it.
      {"2", 0},
      {"4", 0},
      {"3", 1},
      {"5", 2},
      {"6", 3},
      {"7", 4},
      {"8", 5},
      {"10", 6},
      {"11", 6},
      {"12", 7},
      {"0", -1},
      {"1", -1},
      {"9", -1},
      {"13", -1},
      {"-5", -1},
      {"+8", -1},
      {"08x", -1},
      {"99999999999999999999", -1},
      // Names, letter case ignored, with or without one number of a slash form.
      {"SCREEN8", 5},
      {"screen8", 5},
      {"SCREEN2/4", 0},
      {"SCREEN2", 0},
      {"Screen4", 0},
      {"SCREEN10/11", 6},
      {"SCREEN10", 6},
      {"SCREEN11", 6},
      {"SCREEN12", 7},
      {"SCREEN5(256lines)", 8},
      {"screen5(256LINES)", 8},
      {"SCREEN10/11(256lines)", 12},
      {"SCREEN11(256lines)", 12},
      {"SCREEN12(256lines)", 13},
      {"SCREEN9", -1},
      {"SCREEN 8", -1},
      {"SCREEN2/", -1},
      {"SCREEN/4", -1},
      {"SCREEN3(256lines)", -1},
      {"", -1},
      {"SCREEN", -1},
  };
  for (const auto& c : cases) {
    ConvertSetting s = DefaultSetting();
    // 99 is no valid mode, so a field that still holds 99 after a refusal shows that nothing was
    // written.
    s.screenMode = 99;
    std::string error;
    // The value is joined after "screenMode=", so each case also passes through the split at '='.
    const bool applied = ApplySettingAssignment(s, std::string("screenMode=") + c.value, error);
    EXPECT_EQ(applied, c.mode >= 0) << c.value;
    EXPECT_EQ(s.screenMode, c.mode >= 0 ? c.mode : 99) << c.value;
    if (!applied) {
      // The refusal lists what is accepted.
      EXPECT_NE(error.find("2 or 4, 3, 5, 6, 7, 8, 10 or 11, 12"), std::string::npos) << error;
      // The longest name must also appear, so the message covers both ways of writing a mode.
      EXPECT_NE(error.find("\"SCREEN10/11(256lines)\""), std::string::npos) << error;
    }
  }
}

// Field names match without regard to case, and a choice field finds its name inside the value
// ("pattern of BRICK"). A flag takes a word such as "on" but not the number 2, and a colour needs
// the leading '#'. errorMultiply stops at 0.5, and outputTarget refuses 0 yet takes "preview". An
// unknown field or a missing '=' is refused.
TEST(SettingAssignment, OtherFieldsTakeNumbersTextsFlagsAndColours) {
  const struct {
    const char* assignment;
    bool applied;
  } cases[] = {
      {"ditherPattern=4", true},
      {"DITHERPATTERN=pattern of BRICK", true},
      {"ditherPattern=10", false},
      {"errorMultiply=0.5", true},
      {"errorMultiply=0.51", false},
      {"resize=on", true},
      {"resize=2", false},
      {"fillColor=#102030", true},
      {"fillColor=102030", false},
      {"outputTarget=0", false},
      {"outputTarget=preview", true},
      {"nosuchfield=1", false},
      {"screenMode", false},
  };
  for (const auto& c : cases) {
    ConvertSetting s = DefaultSetting();
    std::string error;
    EXPECT_EQ(ApplySettingAssignment(s, c.assignment, error), c.applied)
        << c.assignment << ": " << error;
    // error is filled exactly when the assignment is refused and stays empty on success.
    EXPECT_EQ(error.empty(), c.applied) << c.assignment;
  }
}

// In the cases, "msx1" and "1" store 1 and "MSX2" and "0" store 0, with letter case ignored. "2",
// "msx" and an empty value are refused.
TEST(SettingAssignment, MachineIsOneByteOfMsx2OrMsx1) {
  const struct {
    const char* value;
    int stored;  // the machine byte after it; -1: refused
  } cases[] = {{"msx1", 1}, {"MSX1", 1}, {"MSX2", 0}, {"1", 1},
               {"0", 0},    {"2", -1},   {"msx", -1}, {"", -1}};
  for (const auto& c : cases) {
    ConvertSetting s = DefaultSetting();
    // Marker bytes on both sides and a sentinel 7 in the field show that a write touches only one
    // byte and that a refusal writes nothing.
    s.pad294[0] = 0x5A;
    s.machine = 7;
    std::string error;
    const bool applied = ApplySettingAssignment(s, std::string("machine=") + c.value, error);
    EXPECT_EQ(applied, c.stored >= 0) << c.value;
    EXPECT_EQ(s.machine, c.stored >= 0 ? c.stored : 7) << c.value;
    EXPECT_EQ(s.pad294[0], 0x5A) << "the byte after it stays";
    EXPECT_EQ(s.alwaysDefault, 0) << "the byte before it stays";
    if (!applied) {
      EXPECT_NE(error.find("\"MSX2\" \"MSX1\""), std::string::npos) << error;
    }
  }
  // The table entry fixes the place: offset 293 and width 1 are the same byte 293 that the setting
  // file tests write and read.
  const SettingField* field = FindSettingField("machine");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->offset, 293u);
  EXPECT_EQ(FieldWidth(*field), 1u);
  EXPECT_NE(FormatSettingFieldList().find("machine"), std::string::npos);
}

// Each expected text is matched as a prefix, so the list of accepted values that follows some of
// them is not pinned down here.
TEST(SettingAssignment, RefusalsSayWhatIsWrongWithTheValue) {
  const struct {
    const char* assignment;
    const char* error;
  } cases[] = {
      {"colorZeroX=abc", "colorZeroX: 'abc' is not a number ("},
      {"colorZeroX=", "colorZeroX: '' is not a number ("},
      {"colorZeroX=1.5", "colorZeroX: '1.5' is not a number ("},
      {"errorIgnore=256", "errorIgnore: '256' is out of range (0..255)"},
      {"errorIgnore=-1", "errorIgnore: '-1' is out of range (0..255)"},
      {"errorIgnore=99999999999999999999",
       "errorIgnore: '99999999999999999999' is out of range (0..255)"},
      {"ditherPattern=10", "ditherPattern: '10' is out of range (0.."},
      {"ditherPattern=pattern of wood",
       "ditherPattern: 'pattern of wood' is neither a number nor one of the names (0.."},
  };
  for (const auto& c : cases) {
    ConvertSetting s = DefaultSetting();
    std::string error;
    EXPECT_FALSE(ApplySettingAssignment(s, c.assignment, error)) << c.assignment;
    // rfind with start position 0 can only match at the very start, so this is a starts-with
    // check.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.assignment << ": " << error;
  }
}

// The list has one line per field: the name padded to a column, then the type and the default,
// then an indented line for each value or range.
TEST(SettingFieldList, EveryFieldWithItsTypeValuesAndDefault) {
  const std::string list = FormatSettingFieldList();
  for (const SettingField& f : SettingFields())
    EXPECT_NE(("\n" + list).find(std::string("\n") + f.name + " "), std::string::npos) << f.name;
  // Each expected block must be found whole. That fixes the column widths, the way a choice's
  // default is shown with its number and quoted name, and the order of the first listed values.
  for (const char* expected : {
           "screenMode         mode     default: SCREEN5\n    an MSX SCREEN number: 2 or 4, 3, 5, "
           "6, 7, 8, 10 or 11, 12\n",
           "errorIgnore        integer  default: 0\n    0 to 255\n",
           "errorDiffusion     flag     default: on\n",
           "errorMultiply      number   default: 0.43\n    0.0 to 0.5\n",
           "ditherPattern      choice   default: 2 \"net dots\"\n    0 \"no use\"\n    1 \"random "
           "dots\"\n",
           "outputTarget       choice   default: 3 \"file and preview\"\n    1 \"file\"\n",
           "colorZeroColor     colour   default: #000000\n    #RRGGBB\n",
           "machine            choice   default: 0 \"MSX2\"\n    0 \"MSX2\"\n    1 \"MSX1\"\n",
       })
    EXPECT_NE(("\n" + list).find(std::string("\n") + expected), std::string::npos)
        << expected << "\n"
        << list;
}

}  // namespace
}  // namespace quorlin
