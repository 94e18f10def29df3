#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/convert_setting.h"
#include "base/setting_fields.h"
#include "base/user_interface.h"

namespace quorlin {

// What a control of the settings dialog is; the desktop program builds one widget per kind.
enum class SettingControlKind {
  kButton,
  kCheckBox,
  kList,
  kSlider,
  kText,         // a text the dialog writes ("COLOR=3", "0.430")
  kColorSwatch,  // one colour filling the control
  kColorPanel,   // the sixteen palette entries
  kNumberField,  // digits only
};

// One control of the settings dialog. The id is the control's name everywhere (the desktop
// program's objectName); the field, when there is one, is a name of the one table of setting
// fields, so that the dialog, --set and the summary cannot drift apart.
struct SettingControl {
  int id;
  SettingControlKind kind;
  const char* label;    // its caption, or the separate text beside a list or slider; "" for none
  const char* field;    // the scalar setting field it edits; nullptr for none
  const char* tooltip;  // nullptr for none
  int labelId;          // the id of the separate label text, 0 when it has none
};

// The controls' ids.
namespace setting_id {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kSaveAs = 3;
inline constexpr int kLoad = 4;
inline constexpr int kToDefault = 5;
inline constexpr int kMsx1 = 6;
inline constexpr int kErrorDiffusion = 1001;
inline constexpr int kFixedPalette = 1005;
inline constexpr int kRed = 1006;
inline constexpr int kGreen = 1007;
inline constexpr int kBlue = 1008;
inline constexpr int kEntryText = 1009;
inline constexpr int kMultiply = 1010;
inline constexpr int kInterlace = 1012;
inline constexpr int kPanel = 1013;
inline constexpr int kRedText = 1014;
inline constexpr int kGreenText = 1015;
inline constexpr int kBlueText = 1016;
inline constexpr int kMultiplyText = 1017;
inline constexpr int kErrorIgnore = 1018;
inline constexpr int kErrorIgnoreText = 1019;
inline constexpr int kPaletteSelect = 1020;
inline constexpr int kResize = 1021;
inline constexpr int kPaletteOutput = 1022;
inline constexpr int kLoadPalette = 1023;
inline constexpr int kScreenMode = 1024;
inline constexpr int kAutoFileName = 1025;
inline constexpr int kYjkAlgorithm = 1026;
inline constexpr int kRecalcJK = 1027;
inline constexpr int kDitherPattern = 1028;
inline constexpr int kOutputTarget = 1029;
inline constexpr int kEntryMode = 1030;
inline constexpr int kSetAllPal = 1031;
inline constexpr int kSourceBits = 1032;
inline constexpr int kDitherSynthesis = 1033;
inline constexpr int kNoColorZero = 1034;
inline constexpr int kNetTile = 1035;
inline constexpr int kSavePalette = 1036;
inline constexpr int kColorZeroButton = 1037;
inline constexpr int kColorZeroMode = 1038;
inline constexpr int kX = 1039;
inline constexpr int kY = 1040;
inline constexpr int kColorZeroSwatch = 1041;
inline constexpr int kLine192 = 1042;
inline constexpr int kPaletteSort = 1047;
inline constexpr int kAlwaysDefault = 1048;
inline constexpr int kSettingToUse = 1049;
inline constexpr int kSettingToUseLabel = 1051;
inline constexpr int kAspectMode = 1056;
inline constexpr int kFill = 1057;
inline constexpr int kResampleMode = 1058;
inline constexpr int kFillSwatch = 1059;
inline constexpr int kMachine = 1060;
}  // namespace setting_id

// Every control of the settings dialog, in the order the desktop program lays them out.
std::span<const SettingControl> SettingControls();
// The control of that id; null when there is none.
const SettingControl* FindSettingControl(int id);

// The four groups of screen modes whose controls the dialog enables alike.
enum class SettingModeGroup {
  kTiles,    // A: SCREEN2/4, SCREEN3
  kPalette,  // B: SCREEN5, 6, 7 in both heights
  kScreen8,  // C: SCREEN8 in both heights
  kYjk,      // D: SCREEN10/11, SCREEN12 in both heights
};
// The group of a screen mode, from the screen-mode table; a mode outside the table counts as
// a palette mode.
SettingModeGroup ModeGroupOf(std::int32_t screenMode);

// How one swatch of the colour panel looks.
struct SwatchLook {
  bool workspace;    // an entry the mode does not have: only the workspace colour
  ColorValue color;  // the entry's colour in 8-bit levels
  bool noUseMark;    // the red circle crossed by a bar
  bool holdMark;     // HOLD, drawn over the other mark
  bool framed;       // the current entry's double frame
  bool fixed;        // a fixed colour (an MSX1's), drawn greyed: it cannot be changed
};

// The colour panel's grid: the entry under a point of a panel of w x h pixels (8 columns,
// 2 rows), and the rectangle of an entry (right and bottom just outside it).
int SwatchAt(int x, int y, int w, int h);
struct SwatchRect {
  int left, top, right, bottom;
};
SwatchRect SwatchRectOf(int entry, int w, int h);

// A working copy of a setting as the settings dialog edits it, without any window: the title
// ("Default", "Reconvert", "Setting(Script mode)"), whether it edits for a reconversion, the
// current palette entry, what each control shows and whether it is enabled and shown, and
// every action of the dialog. The desktop program shows it; the tests drive it directly.
//
// Swatches that an action changed are remembered until TakeChangedSwatches(), so that the
// desktop program redraws only those.
class SettingDialogModel {
 public:
  // defaultSetting: the setting "To default" copies into (null: there is none).
  SettingDialogModel(const ConvertSetting& working, std::string title, bool reconvertMode,
                     ConvertSetting* defaultSetting);

  const ConvertSetting& working() const { return working_; }
  const std::string& title() const { return title_; }
  bool reconvertMode() const { return reconvertMode_; }
  int currentEntry() const { return current_; }
  bool dragging() const { return dragging_; }

  // --- What the controls show -----------------------------------------------------------
  bool IsEnabled(int id) const;
  bool IsShown(int id) const;
  bool Checked(int id) const;
  // The selected item of a list; -1 when the field holds no item's value.
  int ListIndex(int id) const;
  // The items of a list, from the setting-field table (the entry modes for list 1030).
  std::span<const char* const> ListItems(int id) const;
  struct Range {
    int min, max;
  };
  Range SliderRange(int id) const;
  int SliderPosition(int id) const;
  // The texts the dialog writes: "COLOR=%d", "R=%d", "G=%d", "B=%d", "0.%03d", "%d".
  std::string Text(int id) const;
  // A number field: the field as an unsigned decimal.
  std::string NumberText(int id) const;
  // The colour of swatch 1041 or 1059.
  ColorValue SwatchColor(int id) const;
  SwatchLook Swatch(int entry) const;
  // The swatches changed since the last call, one bit per entry.
  std::uint16_t TakeChangedSwatches();

  // --- What the user does ---------------------------------------------------------------
  void SetChecked(int id, bool on);
  void SelectListItem(int id, int index);
  void MoveSlider(int id, int position);
  // A number field's text read as an unsigned decimal; 0 when it is no number.
  void EditNumber(int id, std::string_view text);
  // "color N is" (1037) or "Fill" (1057) ended with a colour.
  void ChooseColor(int id, ColorValue color);
  // Makes an entry current; false (and nothing changes) for an entry the mode does not have.
  bool SelectEntry(int entry);
  // The colour panel's mouse, with the entry under the pointer.
  void PressSwatch(int entry);
  // entry: the entry under the pointer, nothing when it was released outside the panel.
  void ReleaseSwatch(std::optional<int> entry);
  void RightClickSwatch(int entry);
  void SetAllPal();
  void Msx1();
  void ToDefault();
  // The buttons that ask for a file through the interface to the user.
  void SaveSettingAs(UserInterface& ui);
  void LoadSetting(UserInterface& ui);
  void LoadPalette(UserInterface& ui);
  void SavePalette(UserInterface& ui);
  // OK: the working copy as the caller takes it.
  const ConvertSetting& Confirm();
  // "Auto": the working copy becomes what Auto found, and the controls are filled again. The
  // working copy as it was is kept for UndoAuto, and the fields Auto changed are listed.
  void TakeAutoSetting(const ConvertSetting& found);
  // In Reconvert mode, the automatic palette entries (neither customized nor "no use", and no
  // "All custom palette") take the colours the conversion of the working copy made of them,
  // `converted` being the setting after that conversion: the swatches show the palette the
  // reconversion will have. The conversion makes those entries anew, so its result stays the
  // same. True when an entry changed (its swatch is to be redrawn).
  bool FollowConvertedPalette(const ConvertSetting& converted);
  // The fields the last Auto changed, as "field=value" in record order (see ChangedFields);
  // empty when it changed nothing or after UndoAuto.
  const std::vector<std::string>& autoChanges() const { return autoChanges_; }
  // Whether the working copy from before the last Auto is there to go back to.
  bool CanUndoAuto() const { return beforeAuto_.has_value(); }
  // Back to the working copy as it was before the last Auto; the controls are filled again.
  void UndoAuto();

  // The prompts of those four buttons.
  static FileNamePrompt SaveSettingPrompt();
  static FileNamePrompt LoadSettingPrompt();
  static FileNamePrompt LoadPalettePrompt();
  static FileNamePrompt SavePalettePrompt();

 private:
  // Filling the controls: on opening and after "&Load..." and "MSX1".
  void Fill();
  // The side effects of the enable rules, applied where the dialog applies them.
  void ApplyEnableRules();
  int EntryCount() const;
  void Touch(int entry) { changed_ |= static_cast<std::uint16_t>(1u << entry); }
  void TouchAll() { changed_ = 0xFFFF; }

  ConvertSetting working_;
  std::string title_;
  bool reconvertMode_;
  ConvertSetting* defaultSetting_;
  int current_ = 0;
  bool dragging_ = false;
  // The "Multiply" slider's position and its text: the factor's thousandths when filled, the
  // position itself once moved (a factor such as 0.251 is 250.99... thousandths in single
  // precision, yet the slider at 251 shows "0.251").
  int multiplyPosition_ = 1;
  std::string multiplyText_;
  std::uint16_t changed_ = 0;
  std::optional<ConvertSetting> beforeAuto_;
  std::vector<std::string> autoChanges_;
};

// Copies a setting into the default setting, whose alwaysDefault keeps its value: what
// "To default" does, and what confirming a reconversion does while the default setting's
// alwaysDefault is set.
void CopyIntoDefault(const ConvertSetting& setting, ConvertSetting& defaultSetting);
// The rule for a setting confirmed in the Reconvert dialog: when the default setting's
// alwaysDefault is set, the setting is copied into it. True when it was.
bool ApplyReconvertConfirmation(const ConvertSetting& confirmed, ConvertSetting& defaultSetting);

}  // namespace quorlin
