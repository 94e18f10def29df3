/*
 * Models the setting dialog without any window, editing a working copy of a ConvertSetting as the
 * window reports clicks, list choices, slider moves, typed numbers and swatch gestures. A fixed
 * control table gives each control its id, kind, caption, tip and the name of the setting field it
 * edits, and that field name links a control to the field table for reading and writing values.
 * What the window draws is worked out again on request from the working copy, the selected palette
 * entry and the screen mode's group. Palette changes mark the swatches they affect, and the window
 * collects those marks with TakeChangedSwatches. Fill runs at construction and after every
 * whole-setting change, and it moves the selection back to entry 0. Confirm returns the finished
 * copy.
 */
#include "app/setting_dialog_model.h"
#include "base/setting_values.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/tuning.h"
#include "base/cannot_fail.h"
#include "base/output_rules.h"
#include "base/tms9918_colors.h"
#include "output/palette_file.h"
#include "persist/setting_file.h"

namespace quorlin {

namespace {

using K = SettingControlKind;
namespace id = setting_id;

// The X and Y number fields share this tip.
constexpr const char* kCoordinateTip =
    "It is a coordinate at gathering a color from an image to turn into the 0 forcibly";

// The controls in the order of the three groups and the buttons.
constexpr SettingControl kControls[] = {
    {id::kOk, K::kButton, "", nullptr, nullptr, 0},  // captioned with the title
    {id::kCancel, K::kButton, "Cancel", nullptr, nullptr, 0},
    {id::kSaveAs, K::kButton, "&Save as...", nullptr,
     "I store setting displaying in a file currently.", 0},
    {id::kLoad, K::kButton, "&Load...", nullptr,
     "Reading adds to the setting file which I stored formerly.", 0},
    {id::kToDefault, K::kButton, "To default", nullptr,
     "I adopt setting contents displaying as 'default setting'.", 0},
    {id::kAlwaysDefault, K::kCheckBox, "always default", "alwaysDefault",
     "Setting at having done re-conversion is copied immediately by default setting when I put a "
     "check.",
     0},
    {id::kSettingToUse, K::kList, "Setting to use", "settingToUse",
     "I appoint setting to adopt when I convert a new image file into.", id::kSettingToUseLabel},
    // "Output mode"
    {id::kScreenMode, K::kList, "MSX screen mode", "screenMode", "select a screen mode of MSX", 0},
    {id::kOutputTarget, K::kList, "Output", "outputTarget",
     "select an output point (a preview, a file)", 0},
    {id::kMachine, K::kList, "Machine", "machine",
     "select the machine the picture is made for: an MSX1 has SCREEN2/4 and SCREEN3 with 15 fixed "
     "colours",
     0},
    {id::kLine192, K::kCheckBox, "192Line mode", "line192",
     "I output an image for a 192 line (an inter race, 384 line) when I put a check.", 0},
    {id::kAutoFileName, K::kCheckBox, "Auto file name", "autoFileName",
     "I make the output file name from the input file name and do not display a file excellent "
     "input column",
     0},
    {id::kInterlace, K::kCheckBox, "Interace", "interlace",
     "use an inter race mode of MSX and double resolution of perpendicular course", 0},
    // "Convert setting"
    {id::kDitherPattern, K::kList, "Dither pattarn", "ditherPattern",
     "select shape of pattern to increase the number of color", 0},
    {id::kDitherSynthesis, K::kList, "Dither algolithm", "ditherSynthesis",
     "select it how I apply dither pattern in each element of RGB", 0},
    {id::kErrorDiffusion, K::kCheckBox, "Error litter", "errorDiffusion",
     "scatter an error and do not stand out and do it", 0},
    {id::kMultiply, K::kSlider, "Multiply", "errorMultiply",
     "appoint a value to let the error that spread splash it on each other. small and spread "
     "becomes weak",
     0},
    {id::kMultiplyText, K::kText, "", nullptr, nullptr, 0},
    {id::kErrorIgnore, K::kSlider, "Error ignore", "errorIgnore",
     "appoint the threshold value cutting off the error that spread. then spread becomes greatly "
     "weak",
     0},
    {id::kErrorIgnoreText, K::kText, "", nullptr, nullptr, 0},
    {id::kSourceBits, K::kList, "Source color bits", "sourceBits",
     "use high rank several bits of a former image as an effective value", 0},
    {id::kNetTile, K::kCheckBox, "50%:50% net tile", "netTile",
     "A net of ratio handles a design as an usual color at 1:1 of extremely near color and "
     "increases a color",
     0},
    {id::kYjkAlgorithm, K::kList, "SC10-12 algolithm", "yjkAlgorithm",
     "select a method of SCREEN10/12", 0},
    {id::kRecalcJK, K::kCheckBox, "Recalc J and K", "recalcJK",
     "I calculate J/K value which is most suitable for Y value which I calculated after Y "
     "decision again and revise it",
     0},
    {id::kResize, K::kCheckBox, "Size Adjust", "resize",
     "an image is destroyed by the ratio regulating an input image in output size forcibly", 0},
    {id::kResampleMode, K::kList, "Resample", "resampleMode", "I appoint a sample method of color.",
     0},
    {id::kAspectMode, K::kList, "Size", "aspectMode", "I appoint a decision method of aspect ratio",
     0},
    {id::kFill, K::kButton, "Fill", nullptr,
     "I smash it, and a method of coating to initialize it is a color", 0},
    {id::kFillSwatch, K::kColorSwatch, "", "fillColor", nullptr, 0},
    // "Palette setting"
    {id::kPanel, K::kColorPanel, "", nullptr, nullptr, 0},
    {id::kEntryText, K::kText, "", nullptr, nullptr, 0},
    {id::kRed, K::kSlider, "", nullptr, nullptr, 0},
    {id::kRedText, K::kText, "", nullptr, nullptr, 0},
    {id::kGreen, K::kSlider, "", nullptr, nullptr, 0},
    {id::kGreenText, K::kText, "", nullptr, nullptr, 0},
    {id::kBlue, K::kSlider, "", nullptr, nullptr, 0},
    {id::kBlueText, K::kText, "", nullptr, nullptr, 0},
    {id::kEntryMode, K::kList, "", nullptr,
     "I select it whether I decide a color automatically whether I appoint a value", 0},
    {id::kSetAllPal, K::kButton, "Set all pal", nullptr,
     "apply automatic decision setting of color set beneath to all palettes", 0},
    {id::kMsx1, K::kButton, "MSX1", nullptr, "turn a palette into a color of MSX1", 0},
    {id::kLoadPalette, K::kButton, "Load &Palette", nullptr, "Reading adds to a palette file", 0},
    {id::kSavePalette, K::kButton, "Save Palette", nullptr, nullptr, 0},
    {id::kPaletteSort, K::kList, "Sort", "paletteSort",
     "I appoint a method to let a color stand in line of a palette.", 0},
    {id::kPaletteOutput, K::kList, "Palette", "paletteOutput",
     "I appoint an output method of a palette", 0},
    {id::kColorZeroMode, K::kList, "Color #N -> #0", "colorZeroMode",
     "I select a method of the color appointment that turns a color of specification into a color "
     "of the 0 forcibly (for TPSET)",
     0},
    {id::kColorZeroButton, K::kButton, "color N is", nullptr,
     "It is a button to appoint a color to turn into the 0 forcibly", 0},
    {id::kColorZeroSwatch, K::kColorSwatch, "", "colorZeroColor",
     "It is a color to turn into the 0 forcibly", 0},
    {id::kX, K::kNumberField, "", "colorZeroX", kCoordinateTip, 0},
    {id::kY, K::kNumberField, "", "colorZeroY", kCoordinateTip, 0},
    {id::kPaletteSelect, K::kList, "Pal select", "paletteSelectMode",
     "I select how the colors of a palette are chosen: SCATTER keeps colors apart, MAX takes the "
     "most used ones (a color of outline lines may not be selected), CLUSTER groups similar colors "
     "and refines them by the quality",
     0},
    {id::kFixedPalette, K::kCheckBox, "All custom palette", "fixedPalette",
     "I do not generate a color of a palette automatically", 0},
    {id::kNoColorZero, K::kCheckBox, "don't use 'color 0'", "noColorZero",
     "I do not use a color of the 0 and move it in other colors (for TPSET)", 0},
};

// The controls that the screen-mode groups enable, as bits of the groups A, B, C, D.
struct GroupRule {
  int id;
  unsigned groups;  // bit 0: A, bit 1: B, bit 2: C, bit 3: D
};
constexpr unsigned kA = 1, kB = 2, kC = 4, kD = 8, kAll = kA | kB | kC | kD;
// A control listed here is enabled only for the mode groups whose bit is set in its mask, although
// the MSX1 lock in IsEnabled is checked first. Controls not listed here fall through to
// IsEnabled's own switch.
constexpr GroupRule kGroupRules[] = {
    {id::kErrorDiffusion, kAll},
    {id::kMultiply, kAll},
    {id::kErrorIgnore, kAll},
    {id::kFixedPalette, kA | kB},
    {id::kPaletteSelect, kA | kB},
    {id::kPaletteOutput, kA | kB},
    {id::kPanel, kA | kB},
    {id::kLoadPalette, kA | kB},
    {id::kRed, kA | kB},
    {id::kGreen, kA | kB},
    {id::kBlue, kA | kB},
    {id::kYjkAlgorithm, kD},
    {id::kRecalcJK, kD},
    {id::kEntryMode, kA | kB},
    {id::kSetAllPal, kA | kB},
    {id::kDitherSynthesis, kA | kB | kC},
    {id::kNetTile, kA | kB | kC},
    {id::kPaletteSort, kA | kB},
    {id::kInterlace, kB | kC | kD},
    {id::kMsx1, kA | kB},
    {id::kLine192, kB | kC | kD},
    {id::kSavePalette, kA | kB},
};

// The group's enumerator value is used as a bit position, so the group whose value is 0 is tested
// against bit 0 (A), the next against bit 1 (B), and so on.
unsigned GroupBit(SettingModeGroup g) { return 1u << static_cast<int>(g); }

constexpr int kMultiplyMin = 1;  // the slider cannot set a factor of 0
// A stored factor above 0.500 keeps its own thousandths in the text, while the slider stays at
// 500.
constexpr int kMultiplyMax = 500;

// Returns null for an unknown id and for controls that have no field name, such as buttons, text
// labels and the colour panel. Callers treat null as "no value" and never as an error.
const SettingField* FieldOfControl(int controlId) {
  const SettingControl* c = FindSettingControl(controlId);
  return (c != nullptr && c->field != nullptr) ? FindSettingField(c->field) : nullptr;
}

std::int32_t ReadField(const ConvertSetting& s, const SettingField& f) {
  return ReadFieldInteger(s, f);
}

void WriteField(ConvertSetting& s, const SettingField& f, std::int32_t v) {
  WriteFieldInteger(s, f, v);
}

// A 3-bit component as the dialog shows it: round(v x 255 / 7); out-of-range values stored in
// a setting file show as the nearest level.
int ComponentByte(std::int32_t v) { return LevelToByte(v < 0 ? 0 : (v > 7 ? 7 : v)); }

// The output is cut short at 31 characters by snprintf. For example, Format("R=%d", 5) gives
// "R=5".
std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// The controls come in the same order as in the table: the buttons first, then the output, convert
// and palette groups.
std::span<const SettingControl> SettingControls() { return kControls; }

// This is a linear search that returns the first control with a matching id, or null if there is
// none.
const SettingControl* FindSettingControl(int controlId) {
  for (const SettingControl& c : kControls)
    if (c.id == controlId) return &c;
  return nullptr;
}

// An unknown screen mode is treated like a palette mode, so the dialog still has a full set of
// rules to apply to it.
SettingModeGroup ModeGroupOf(std::int32_t screenMode) {
  const ScreenModeFacts* mode = FindScreenMode(screenMode);
  if (mode == nullptr) return SettingModeGroup::kPalette;
  switch (mode->quantizer) {
    case Quantizer::kTiles: return SettingModeGroup::kTiles;
    case Quantizer::kScreen8: return SettingModeGroup::kScreen8;
    case Quantizer::kYjk: return SettingModeGroup::kYjk;
    case Quantizer::kPalette: break;
  }
  return SettingModeGroup::kPalette;
}

// The swatches form two rows of eight, with entries 0 to 7 on top. For example, with w=160, h=40,
// x=100 and y=30: 8*((60/40)%2)=8, plus (800/160)%8=5, gives entry 13. A size of zero or less
// gives entry 0, and the modulo wraps points that lie outside the area back into it.
int SwatchAt(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  return 8 * ((2 * y / h) % 2) + ((8 * x / w) % 8);
}

// This is the inverse of SwatchAt. For example, entry 13 with w=160 and h=40 gives c=5 and row 1,
// so the rectangle is {100, 20, 120, 40}. Every row other than 0 is drawn in the bottom half.
SwatchRect SwatchRectOf(int entry, int w, int h) {
  const int c = entry % 8;
  const int row = entry / 8;
  return {c * w / 8, row == 0 ? 0 : h / 2, (c + 1) * w / 8, row == 0 ? h / 2 : h};
}

// Everything is copied except the default's own alwaysDefault flag, so copying a setting into the
// default can never switch that flag on or off.
void CopyIntoDefault(const ConvertSetting& setting, ConvertSetting& defaultSetting) {
  const std::uint8_t keep = defaultSetting.alwaysDefault;
  defaultSetting = setting;
  defaultSetting.alwaysDefault = keep;
}

// The reconverted setting is copied only when the default setting's alwaysDefault is set, and the
// return value tells whether that copy happened.
bool ApplyReconvertConfirmation(const ConvertSetting& confirmed, ConvertSetting& defaultSetting) {
  if (!defaultSetting.alwaysDefault) return false;
  CopyIntoDefault(confirmed, defaultSetting);
  return true;
}

// --- SettingDialogModel --------------------------------------------------------------------

SettingDialogModel::SettingDialogModel(const ConvertSetting& working, std::string title,
                                       bool reconvertMode, ConvertSetting* defaultSetting)
    : working_(working),
      title_(std::move(title)),
      reconvertMode_(reconvertMode),
      defaultSetting_(defaultSetting) {
  // Fill derives the slider's and the text's form of the factor, selects entry 0 and marks every
  // swatch for repainting.
  Fill();
}

// This is 4 only when the mode's palette has exactly 4 entries; every other count is shown as 16
// swatches.
int SettingDialogModel::EntryCount() const {
  return PaletteEntryCount(working_.screenMode) == 4 ? 4 : 16;
}

void SettingDialogModel::Fill() {
  // For example, a factor of 0.25 gives 250, which shows as "0.250" at slider position 250. A
  // factor of 0 shows as "0.000", while the slider stays at its minimum of 1.
  const int thousandths = MultiplyThousandths(working_.errorMultiply);
  multiplyText_ = Format("0.%03d", thousandths);
  multiplyPosition_ = thousandths < kMultiplyMin
                          ? kMultiplyMin
                          : (thousandths > kMultiplyMax ? kMultiplyMax : thousandths);
  // Loading a setting, taking an Auto result or undoing one therefore always moves the selection
  // back to entry 0.
  current_ = 0;
  TouchAll();
  ApplyEnableRules();
}

void SettingDialogModel::ApplyEnableRules() {
  // This matters after a switch to a 4-entry mode while entry 4 or a later one is selected. The
  // selection moves to entry 3, and both the old and the new entry are marked for repainting.
  if (EntryCount() == 4 && current_ > 3) CannotFail(SelectEntry(3), "a 4-entry mode has entry 3");
  // The entry count may have changed between 4 and 16, so every swatch is marked for repainting,
  // but only while the panel is visible.
  if (IsShown(setting_id::kPanel)) TouchAll();
}

bool SettingDialogModel::IsEnabled(int controlId) const {
  // The order of the rules matters: the MSX1 lock comes first, then the group table, then the
  // rules that depend on other fields.
  const SettingModeGroup group = ModeGroupOf(working_.screenMode);
  // An MSX1's colours are fixed: nothing of the palette can be chosen, loaded or written.
  if (ForMsx1(working_)) {
    switch (controlId) {
      case id::kFixedPalette:
      case id::kPaletteSelect:
      case id::kPaletteOutput:
      case id::kLoadPalette:
      case id::kSavePalette:
      case id::kRed:
      case id::kGreen:
      case id::kBlue:
      case id::kMsx1:
      case id::kPaletteSort: return false;
      default: break;
    }
  }
  for (const GroupRule& rule : kGroupRules)
    if (rule.id == controlId) return (rule.groups & GroupBit(group)) != 0;
  // Every mode group except YJK has the colour-zero controls.
  const bool colorZero = group != SettingModeGroup::kYjk;
  switch (controlId) {
    case id::kColorZeroMode: return colorZero;
    case id::kColorZeroButton:
      return colorZero && ColorZeroModeOf(working_) == ColorZeroMode::kAppointedColor;
    case id::kX:
    case id::kY: return colorZero && ColorZeroModeOf(working_) == ColorZeroMode::kAppointedPoint;
    case id::kToDefault: {
      // Greyed while confirming already copies into the default setting: it follows the
      // alwaysDefault that decides that copy, the default setting's own.
      const ConvertSetting& decides = defaultSetting_ != nullptr ? *defaultSetting_ : working_;
      return decides.alwaysDefault == 0;
    }
    // The resample and aspect choices only mean something while Size Adjust is on.
    case id::kResampleMode:
    case id::kAspectMode: return working_.resize != 0;
    // A value beside a slider greys with it; the entry's number with the palette controls.
    case id::kRedText: return IsEnabled(id::kRed);
    case id::kGreenText: return IsEnabled(id::kGreen);
    case id::kBlueText: return IsEnabled(id::kBlue);
    case id::kEntryText: return IsEnabled(id::kEntryMode);
    case id::kMultiplyText: return IsEnabled(id::kMultiply);
    case id::kErrorIgnoreText: return IsEnabled(id::kErrorIgnore);
    // A control that no rule names, such as OK, Cancel or Load, is always enabled.
    default: return true;
  }
}

// When reconverting with the same screen mode and a palette that is not fixed, the colours that
// the conversion picked for automatic entries are copied into the working copy so the dialog shows
// them. Entries the user chose or marked as unused are kept. The return value tells whether any
// swatch changed and needs repainting.
bool SettingDialogModel::FollowConvertedPalette(const ConvertSetting& converted) {
  // Outside reconvert mode, or after a change of screen mode, the converted palette's entries do
  // not correspond to the working copy's entries.
  if (!reconvertMode_ || working_.fixedPalette != 0 || converted.screenMode != working_.screenMode)
    return false;
  // A sort that moved the user's own entries: their places are the user's to keep.
  if (std::memcmp(converted.colorMode, working_.colorMode, sizeof working_.colorMode) != 0)
    return false;
  bool changed = false;
  for (int entry = 0; entry < 16; ++entry) {
    // The user's own colour, or no use.
    if (ColorModeOf(working_, entry) != ColorMode::kAutomatic) continue;
    PaletteEntry& own = working_.palette[entry];
    const PaletteEntry& made = converted.palette[entry];
    // An entry that already matches is not marked, so a false return means there is nothing to
    // repaint.
    if (own.red == made.red && own.green == made.green && own.blue == made.blue) continue;
    own = made;
    Touch(entry);
    changed = true;
  }
  return changed;
}

// In reconvert mode the dialog offers "To default" and hides the choices that belong to editing
// the default setting.
bool SettingDialogModel::IsShown(int controlId) const {
  switch (controlId) {
    case id::kToDefault: return reconvertMode_;
    case id::kAlwaysDefault:
    case id::kSettingToUse:
    case id::kSettingToUseLabel: return !reconvertMode_;
    // The swatch panel is visible only for the tile and palette groups.
    case id::kPanel: {
      const SettingModeGroup g = ModeGroupOf(working_.screenMode);
      return g == SettingModeGroup::kTiles || g == SettingModeGroup::kPalette;
    }
    default: return true;
  }
}

// A control without a field reads as unchecked, and any non-zero field value counts as checked.
bool SettingDialogModel::Checked(int controlId) const {
  const SettingField* f = FieldOfControl(controlId);
  return f != nullptr && ReadField(working_, *f) != 0;
}

std::span<const char* const> SettingDialogModel::ListItems(int controlId) const {
  // The entry-mode list reads the selected entry's colour mode, not a field of the table.
  if (controlId == id::kEntryMode) return ColorModeTexts();
  const SettingField* f = FieldOfControl(controlId);
  if (f == nullptr || f->texts == nullptr) return {};
  return f->texts();
}

int SettingDialogModel::ListIndex(int controlId) const {
  long long index;
  if (controlId == id::kEntryMode) {
    index = working_.colorMode[current_];
  } else {
    const SettingField* f = FieldOfControl(controlId);
    if (f == nullptr) return -1;
    // The list starts at the field's firstValue. For example, with a firstValue of 1, a stored 3
    // is item 2. The arithmetic is done in long long so that subtracting from an extreme 32-bit
    // value cannot overflow.
    index = static_cast<long long>(ReadField(working_, *f)) - f->firstValue;
  }
  // A stored value outside the list gives -1, meaning no item is selected.
  return (index >= 0 && index < static_cast<long long>(ListItems(controlId).size()))
             ? static_cast<int>(index)
             : -1;
}

SettingDialogModel::Range SettingDialogModel::SliderRange(int controlId) const {
  switch (controlId) {
    case id::kMultiply: return {kMultiplyMin, kMultiplyMax};
    case id::kErrorIgnore: return {0, 255};
    // The red, green and blue sliders cover the 3-bit range 0 to 7.
    default: return {0, 7};
  }
}

int SettingDialogModel::SliderPosition(int controlId) const {
  const PaletteEntry& e = working_.palette[current_];
  int position = 0;
  switch (controlId) {
    // The multiply slider uses the position that Fill or MoveSlider already clamped.
    case id::kMultiply: return multiplyPosition_;
    case id::kErrorIgnore: position = working_.errorIgnore; break;
    case id::kRed: position = e.red; break;
    case id::kGreen: position = e.green; break;
    case id::kBlue: position = e.blue; break;
    default: return 0;
  }
  const Range r = SliderRange(controlId);
  // A value from a setting file that is out of range sits at the slider's nearest end, but it is
  // not changed in the working copy.
  return position < r.min ? r.min : (position > r.max ? r.max : position);
}

std::string SettingDialogModel::Text(int controlId) const {
  const PaletteEntry& e = working_.palette[current_];
  switch (controlId) {
    case id::kEntryText: return Format("COLOR=%d", current_);
    // These texts show the raw stored values without clamping, so a stored 9 reads "R=9" while its
    // slider rests at 7.
    case id::kRedText: return Format("R=%d", e.red);
    case id::kGreenText: return Format("G=%d", e.green);
    case id::kBlueText: return Format("B=%d", e.blue);
    case id::kMultiplyText: return multiplyText_;
    case id::kErrorIgnoreText: return Format("%d", working_.errorIgnore);
    default: return {};
  }
}

std::string SettingDialogModel::NumberText(int controlId) const {
  // Any control other than X reads the Y coordinate.
  const std::int32_t v = controlId == id::kX ? working_.colorZeroX : working_.colorZeroY;
  // The value is shown as unsigned, so a stored -1 reads "4294967295".
  return std::to_string(static_cast<std::uint32_t>(v));
}

// Any control other than the fill swatch shows the colour-zero colour.
ColorValue SettingDialogModel::SwatchColor(int controlId) const {
  return controlId == id::kFillSwatch ? working_.fillColor : working_.colorZeroColor;
}

SwatchLook SettingDialogModel::Swatch(int entry) const {
  SwatchLook look{};
  // Entries beyond the mode's count, such as 4 to 15 in a 4-entry mode, are drawn as empty
  // workspace.
  if (entry >= EntryCount()) {
    look.workspace = true;
    return look;
  }
  const PaletteEntry& e = working_.palette[entry];
  look.color = MakeColor(ComponentByte(e.red), ComponentByte(e.green), ComponentByte(e.blue));
  // On an MSX1 the swatch shows the fixed colour at that position in the TMS9918 table, whatever
  // the palette holds.
  if (ForMsx1(working_)) {
    look.color = kTms9918Colors[static_cast<std::size_t>(entry)];
    look.fixed = true;
  }
  const ColorMode mode = ColorModeOf(working_, entry);
  // Entry 0 is also marked as unused while "don't use color 0" is checked.
  look.noUseMark = mode == ColorMode::kNoUse || (entry == 0 && working_.noColorZero);
  // With "All custom palette" checked, every entry shows the hold mark.
  look.holdMark = mode == ColorMode::kCustomize || working_.fixedPalette;
  look.framed = entry == current_;
  return look;
}

// Returns the marks gathered since the last call and clears them, so each change is reported only
// once.
std::uint16_t SettingDialogModel::TakeChangedSwatches() {
  return std::exchange(changed_, std::uint16_t{0});
}

void SettingDialogModel::SetChecked(int controlId, bool on) {
  const SettingField* f = FieldOfControl(controlId);
  if (f == nullptr) return;
  WriteField(working_, *f, on ? 1 : 0);
  // Resize changes whether the resample and aspect controls are enabled. A fixed palette changes
  // the hold mark on every swatch, and noColorZero changes the unused mark on entry 0.
  switch (controlId) {
    case id::kResize: ApplyEnableRules(); break;
    case id::kFixedPalette: TouchAll(); break;
    case id::kNoColorZero: Touch(0); break;
    default: break;
  }
}

void SettingDialogModel::SelectListItem(int controlId, int index) {
  // An index outside the control's list is ignored and leaves the working copy unchanged.
  if (index < 0 || index >= static_cast<int>(ListItems(controlId).size())) return;
  if (controlId == id::kEntryMode) {
    working_.colorMode[current_] = static_cast<std::uint8_t>(index);
    Touch(current_);
    return;
  }
  const SettingField* f = FieldOfControl(controlId);
  if (f == nullptr) return;
  // For example, with a firstValue of 1, choosing item 2 stores 3.
  const std::int32_t value = f->firstValue + index;
  // Choosing the same screen mode again returns early, so the selection and the swatches are left
  // as they are.
  if (controlId == id::kScreenMode && ReadField(working_, *f) == value) return;
  WriteField(working_, *f, value);
  if (controlId == id::kScreenMode || controlId == id::kColorZeroMode) ApplyEnableRules();
  // A change of machine can switch the fixed MSX1 colours on or off, so every swatch is marked for
  // repainting.
  if (controlId == id::kMachine) TouchAll();
}

void SettingDialogModel::MoveSlider(int controlId, int position) {
  const Range r = SliderRange(controlId);
  // A position outside the range is clamped first. For example, a multiply position of 0 becomes
  // 1, which is a factor of 0.001.
  position = position < r.min ? r.min : (position > r.max ? r.max : position);
  PaletteEntry& e = working_.palette[current_];
  switch (controlId) {
    case id::kMultiply:
      // For example, position 250 stores a factor of 0.25 and sets the text to "0.250".
      working_.errorMultiply = static_cast<float>(position) / 1000.0f;
      multiplyPosition_ = position;
      multiplyText_ = Format("0.%03d", position);
      return;
    // The multiply and error-ignore sliders return here because they affect no swatch.
    case id::kErrorIgnore: working_.errorIgnore = position; return;
    case id::kRed: e.red = position; break;
    case id::kGreen: e.green = position; break;
    case id::kBlue: e.blue = position; break;
    default: return;
  }
  // Only a colour slider reaches this line, and it marks the selected entry for repainting.
  Touch(current_);
}

void SettingDialogModel::EditNumber(int controlId, std::string_view text) {
  std::uint32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // Text that is not entirely an unsigned decimal number stores 0. For example, "", "12a" and "-5"
  // all give 0.
  if (ec != std::errc() || p != end) v = 0;
  // The bit pattern is kept as it is: "4294967295" stores -1, which NumberText shows back as
  // 4294967295.
  const auto value = static_cast<std::int32_t>(v);
  if (controlId == id::kX) working_.colorZeroX = value;
  if (controlId == id::kY) working_.colorZeroY = value;
}

// The colour button sets the colour-zero colour, the Fill button sets the fill colour, and any
// other control is ignored.
void SettingDialogModel::ChooseColor(int controlId, ColorValue color) {
  if (controlId == id::kColorZeroButton) working_.colorZeroColor = color;
  if (controlId == id::kFill) working_.fillColor = color;
}

bool SettingDialogModel::SelectEntry(int entry) {
  // Any entry beyond the mode's count is refused, leaving the selection unchanged.
  if (entry < 0 || entry > 15 || entry >= EntryCount()) return false;
  // Both the old and the new entry are marked, so the selection frame moves from one to the other.
  Touch(current_);
  current_ = entry;
  Touch(current_);
  return true;
}

// A drag only starts on an entry the mode has. A press anywhere else leaves dragging_ false, so
// the following release does nothing.
void SettingDialogModel::PressSwatch(int entry) {
  if (!SelectEntry(entry)) return;
  dragging_ = true;
}

void SettingDialogModel::ReleaseSwatch(std::optional<int> entry) {
  if (!dragging_) return;
  dragging_ = false;
  // A release outside the swatches, or on an entry the mode lacks, ends the drag without changing
  // anything.
  if (!entry || *entry < 0 || *entry >= EntryCount()) return;
  // The pressed entry and the entry under the release swap both their colour and their colour
  // mode. The selection then moves to the release entry, and both entries are marked for
  // repainting. Releasing on the same entry changes nothing.
  std::swap(working_.palette[current_], working_.palette[*entry]);
  std::swap(working_.colorMode[current_], working_.colorMode[*entry]);
  CannotFail(SelectEntry(*entry), "the entry was checked against EntryCount above");
}

void SettingDialogModel::RightClickSwatch(int entry) {
  if (entry < 0 || entry >= EntryCount()) return;
  // automatic, no use, customize, and round again
  const ColorMode mode = ColorModeOf(working_, entry);
  // For example, an automatic entry becomes unused, an unused entry becomes customized, and a
  // customized entry becomes automatic again.
  SetColorMode(working_, entry,
               mode == ColorMode::kAutomatic ? ColorMode::kNoUse
               : mode == ColorMode::kNoUse   ? ColorMode::kCustomize
                                             : ColorMode::kAutomatic);
  Touch(entry);
  CannotFail(SelectEntry(entry), "only an entry of the mode has a colour mode to cycle");
}

// The selected entry's mode is given to every entry the mode has; in a 4-entry mode that is
// entries 0 to 3.
void SettingDialogModel::SetAllPal() {
  const std::uint8_t mode = working_.colorMode[current_];
  for (int i = 0; i < EntryCount(); ++i) {
    working_.colorMode[i] = mode;
    Touch(i);
  }
}

void SettingDialogModel::Msx1() {
  // The sixteen MSX1 colours are the MSX2 power-on palette.
  const ConvertSetting defaults = DefaultSetting();
  // Only the colours are replaced, and each entry keeps its colour mode.
  std::memcpy(working_.palette, defaults.palette, sizeof working_.palette);
  // Fill moves the selection back to entry 0 and marks all swatches for repainting.
  Fill();
}

// Nothing happens when the model was made without a default setting.
void SettingDialogModel::ToDefault() {
  if (defaultSetting_ != nullptr) CopyIntoDefault(working_, *defaultSetting_);
}

FileNamePrompt SettingDialogModel::SaveSettingPrompt() {
  FileNamePrompt p;
  p.save = true;
  p.filters = {{"QUORLIN Setting Files(*.QLS)", "*.QLS"}};
  p.defaultExtension = "QLS";
  p.confirmOverwrite = true;
  return p;
}

FileNamePrompt SettingDialogModel::LoadSettingPrompt() {
  FileNamePrompt p;
  p.save = false;
  p.title = "Open File";
  p.filters = {{"QUORLIN Setting Files(*.QLS)", "*.QLS"}};
  p.confirmOverwrite = false;
  p.mustExist = true;
  return p;
}

FileNamePrompt SettingDialogModel::LoadPalettePrompt() {
  FileNamePrompt p;
  p.save = false;
  p.title = "Load Palette File";
  p.filters = {{"MSX Palette/BSAVE Files(*.PL?/*.Sxx)", "*.PL?;*.S??"}};
  p.confirmOverwrite = false;
  p.mustExist = true;
  return p;
}

// Unlike the other prompts, SavePalette adds a type extension to this one.
FileNamePrompt SettingDialogModel::SavePalettePrompt() { return PaletteFileSavePrompt(); }

void SettingDialogModel::SaveSettingAs(UserInterface& ui) {
  const std::optional<std::string> path = ui.AskFileName(SaveSettingPrompt());
  // A file that cannot be created is skipped without a message.
  if (path) (void)SaveSettingFile(working_, *path);
}

// The working copy before Auto is kept for UndoAuto, along with the list of fields that Auto
// changed.
void SettingDialogModel::TakeAutoSetting(const ConvertSetting& found) {
  // A second Auto result replaces the kept copy, so undo only goes back to the setting before the
  // latest Auto.
  beforeAuto_ = working_;
  autoChanges_ = ChangedFields(working_, found);
  working_ = found;
  Fill();
}

// Undo works only once per Auto result: without a kept copy it does nothing.
void SettingDialogModel::UndoAuto() {
  if (!beforeAuto_) return;
  working_ = *beforeAuto_;
  beforeAuto_.reset();
  autoChanges_.clear();
  Fill();
}

void SettingDialogModel::LoadSetting(UserInterface& ui) {
  const std::optional<std::string> path = ui.AskFileName(LoadSettingPrompt());
  if (!path) return;
  // Whatever the outcome, the controls show what the reader left in the working copy.
  (void)LoadSettingFile(working_, *path);
  Fill();
}

void SettingDialogModel::LoadPalette(UserInterface& ui) {
  const std::optional<std::string> path = ui.AskFileName(LoadPalettePrompt());
  if (!path) return;
  LoadPaletteFromFile(ui, *path, working_);
  // A palette file can change any entry, so every swatch is marked, and selecting the current
  // entry again marks it once more.
  TouchAll();
  CannotFail(SelectEntry(current_), "the current entry is one of the mode's");
}

void SettingDialogModel::SavePalette(UserInterface& ui) {
  FileNamePrompt prompt = SavePalettePrompt();
  // The suggested type follows the screen mode: "PL" followed by the mode's letter.
  prompt.typeExtension = std::string("PL") + ModeLetter(working_.screenMode);
  const std::optional<std::string> path = ui.AskFileName(prompt);
  // The writer reports its own failure; the working copy is unchanged either way.
  if (path) (void)WritePaletteFile(ui, *path, working_);
}

const ConvertSetting& SettingDialogModel::Confirm() {
  // The tile modes have fixed 192-line tables and no interlaced form.
  const ScreenModeFacts* mode = FindScreenMode(working_.screenMode);
  // The interlace flag is cleared only for tile modes. An unknown screen mode keeps it unchanged.
  // The returned reference stays valid as long as the model does.
  if (mode != nullptr && mode->tileMode) working_.interlace = 0;
  return working_;
}

}  // namespace quorlin
