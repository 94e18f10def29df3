// The settings dialog on the offscreen platform: every control by its id with its label, list
// items and tooltip; what each control does to the working copy; the enable rules as the
// widgets show them; the colour panel under the mouse; the colour chooser; and the answers the
// three callers get (the Setting command, Reconvert and the script's SETTING).
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/session.h"
#include "app/setting_dialog_model.h"
#include "script/interpreter.h"
#include "tests/recording_user_interface.h"
#include "ui/color_panel.h"
#include "ui/desktop_user_interface.h"
#include "ui/main_window.h"
#include "ui/setting_dialog.h"

namespace quorlin::ui {

namespace {

// Tests SettingDialog over a SettingDialogModel on the offscreen platform, with two tables as the
// design. kDesigned gives each control's id, widget kind, caption or buddy text and tooltip;
// kListItems gives every combo's items in order. Widgets are found by object names equal to their
// ids and driven by clicks, typed keys, setCurrentIndex or setValue, after which the model's
// working copy is read byte for byte. Modal windows are answered through WhenModal, which must be
// queued before the call that opens them. The last two tests open the dialog through
// DesktopUserInterface, MainWindow and ScriptInterpreter.
enum class Kind { Button, Check, List, Slider, Text, Swatch, Panel, Number };

// Every control as designed: its id, kind, caption or the text beside it, and its tooltip.
struct Designed {
  // The object name the widget carries, as a decimal string.
  int id;
  // Chooses the widget class to check and where the label lives: the widget's own text for Button
  // and Check, a buddy QLabel for List and Slider. Text, Number, Swatch and Panel rows have no
  // label compared.
  Kind kind;
  const char* label;
  // nullptr means no tooltip, and the widget's tooltip must then be empty.
  const char* tooltip;
};
// Walked in full by the first test and again for every screen mode by the enable-rule test, so
// every id here must name a widget in the dialog.
const Designed kDesigned[] = {
    {1, Kind::Button, "Default", nullptr},
    {2, Kind::Button, "Cancel", nullptr},
    {3, Kind::Button, "&Save as...", "I store setting displaying in a file currently."},
    {4, Kind::Button, "&Load...", "Reading adds to the setting file which I stored formerly."},
    {5, Kind::Button, "To default", "I adopt setting contents displaying as 'default setting'."},
    {1048, Kind::Check, "always default",
     "Setting at having done re-conversion is copied immediately by default setting when I put a "
     "check."},
    {1049, Kind::List, "Setting to use",
     "I appoint setting to adopt when I convert a new image file into."},
    {1024, Kind::List, "MSX screen mode", "select a screen mode of MSX"},
    {1029, Kind::List, "Output", "select an output point (a preview, a file)"},
    {1060, Kind::List, "Machine",
     "select the machine the picture is made for: an MSX1 has SCREEN2/4 and SCREEN3 with 15 fixed "
     "colours"},
    {1042, Kind::Check, "192Line mode",
     "I output an image for a 192 line (an inter race, 384 line) when I put a check."},
    {1025, Kind::Check, "Auto file name",
     "I make the output file name from the input file name and do not display a file excellent "
     "input column"},
    {1012, Kind::Check, "Interace",
     "use an inter race mode of MSX and double resolution of perpendicular course"},
    {1028, Kind::List, "Dither pattarn", "select shape of pattern to increase the number of color"},
    {1033, Kind::List, "Dither algolithm",
     "select it how I apply dither pattern in each element of RGB"},
    {1001, Kind::Check, "Error litter", "scatter an error and do not stand out and do it"},
    {1010, Kind::Slider, "Multiply",
     "appoint a value to let the error that spread splash it on each other. small and spread "
     "becomes weak"},
    {1017, Kind::Text, "", nullptr},
    {1018, Kind::Slider, "Error ignore",
     "appoint the threshold value cutting off the error that spread. then spread becomes greatly "
     "weak"},
    {1019, Kind::Text, "", nullptr},
    {1032, Kind::List, "Source color bits",
     "use high rank several bits of a former image as an effective value"},
    {1035, Kind::Check, "50%:50% net tile",
     "A net of ratio handles a design as an usual color at 1:1 of extremely near color and "
     "increases a color"},
    {1026, Kind::List, "SC10-12 algolithm", "select a method of SCREEN10/12"},
    {1027, Kind::Check, "Recalc J and K",
     "I calculate J/K value which is most suitable for Y value which I calculated after Y decision "
     "again and revise it"},
    {1021, Kind::Check, "Size Adjust",
     "an image is destroyed by the ratio regulating an input image in output size forcibly"},
    {1058, Kind::List, "Resample", "I appoint a sample method of color."},
    {1056, Kind::List, "Size", "I appoint a decision method of aspect ratio"},
    {1057, Kind::Button, "Fill", "I smash it, and a method of coating to initialize it is a color"},
    {1059, Kind::Swatch, "", nullptr},
    {1013, Kind::Panel, "", nullptr},
    {1006, Kind::Slider, "", nullptr},
    {1007, Kind::Slider, "", nullptr},
    {1008, Kind::Slider, "", nullptr},
    {1014, Kind::Text, "", nullptr},
    {1015, Kind::Text, "", nullptr},
    {1016, Kind::Text, "", nullptr},
    {1009, Kind::Text, "", nullptr},
    {1030, Kind::List, "",
     "I select it whether I decide a color automatically whether I appoint a value"},
    {1031, Kind::Button, "Set all pal",
     "apply automatic decision setting of color set beneath to all palettes"},
    {6, Kind::Button, "MSX1", "turn a palette into a color of MSX1"},
    {1023, Kind::Button, "Load &Palette", "Reading adds to a palette file"},
    {1047, Kind::List, "Sort", "I appoint a method to let a color stand in line of a palette."},
    {1036, Kind::Button, "Save Palette", nullptr},
    {1022, Kind::List, "Palette", "I appoint an output method of a palette"},
    {1038, Kind::List, "Color #N -> #0",
     "I select a method of the color appointment that turns a color of specification into a color "
     "of the 0 forcibly (for TPSET)"},
    {1037, Kind::Button, "color N is",
     "It is a button to appoint a color to turn into the 0 forcibly"},
    {1041, Kind::Swatch, "", "It is a color to turn into the 0 forcibly"},
    {1039, Kind::Number, "",
     "It is a coordinate at gathering a color from an image to turn into the 0 forcibly"},
    {1040, Kind::Number, "",
     "It is a coordinate at gathering a color from an image to turn into the 0 forcibly"},
    {1020, Kind::List, "Pal select",
     "I select how the colors of a palette are chosen: SCATTER keeps colors apart, MAX takes the "
     "most used ones (a "
     "color of outline lines may not be selected), CLUSTER groups similar colors and refines them "
     "by the quality"},
    {1005, Kind::Check, "All custom palette",
     "I do not generate a color of a palette automatically"},
    {1034, Kind::Check, "don't use 'color 0'",
     "I do not use a color of the 0 and move it in other colors (for TPSET)"},
};

// The items of every list, in order.
const std::vector<std::pair<int, QStringList>> kListItems = {
    {1024,
     {"SCREEN2/4", "SCREEN3", "SCREEN5", "SCREEN6", "SCREEN7", "SCREEN8", "SCREEN10/11", "SCREEN12",
      "SCREEN5(256lines)", "SCREEN6(256lines)", "SCREEN7(256lines)", "SCREEN8(256lines)",
      "SCREEN10/11(256lines)", "SCREEN12(256lines)"}},
    {1029, {"file", "preview", "file and preview"}},
    {1060, {"MSX2", "MSX1"}},
    {1028,
     {"no use", "random dots", "net dots", "net dots(double length)", "pattern of brick",
      "pattern of grain", "rough net", "lite net", "half tone", "Floyd-Steinberg"}},
    {1033, {"rotate", "pile up", "move X", "move Y"}},
    {1032, {"8bit", "7bit", "6bit", "5bit", "4bit"}},
    {1026,
     {"no use", "error fix (give brightness)", "MSX2+ POWERFUL BOOK ver.",
      "NTSC fix(R:G:B=40:49:6)", "error fix (give tone)", "least error (JKY search)"}},
    {1058, {"normal", "antialiasing"}},
    {1056, {"output size forcibly", "look like aspect ratio on MSX"}},
    {1030, {"automatic color", "no use", "customize color"}},
    {1047, {"Ignore", "Incriment(auto only)", "Decriment(auto only)", "Incriment", "Decriment"}},
    {1022,
     {"no output", "into the picture file( COLOR=RESTORE ver. )",
      "*.PL? ( (C)BIT2 Graphsaurus v2.x ver. )", "*.CSV ( CSV text file )"}},
    {1038, {"no use", "appointed color No. -> No.0", "appointed (X,Y) color -> No.0"}},
    {1049, {"Default", "Last convert", "Indication image"}},
    {1020, {"SCATTER", "MAX", "CLUSTER"}},
};

// Raw bytes of the setting, so one comparison covers every field and a change to any field other
// than the expected one fails.
QByteArray BytesOf(const ConvertSetting& s) {
  return QByteArray(reinterpret_cast<const char*>(&s), sizeof s);
}

// Runs `inside` once the next modal window is up (the settings dialog, a colour chooser).
void WhenModal(std::function<void(QWidget* modal)> inside) {
  // A zero-delay timer fires only when an event loop runs, and for a modal window that is the
  // window's own exec loop. Queued before the click that opens the window, the lambda therefore
  // finds that window active.
  QTimer::singleShot(0, [inside] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal != nullptr);
    inside(modal);
  });
}

QPoint CentreOf(int entry) {
  // Midpoint of the entry's swatch in panel coordinates; integer division rounds down, so left 10
  // and right 25 give 17.
  const SwatchRect r = SwatchRectOf(entry, ColorPanel::kWidth, ColorPanel::kHeight);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

class SettingDialogTest : public QObject {
  Q_OBJECT

 private:
  // A dialog over a working copy, with a recorder answering its file prompts.
  struct Rig {
    testing::RecordingUserInterface ui;
    // The model keeps a pointer to this, so "To default" writes here and the test can read the
    // result.
    ConvertSetting defaults = DefaultSetting();
    SettingDialogModel model;
    SettingDialog dialog;
    // reconvert picks the title "Reconvert" over "Default" and goes on to the model; the
    // enable-rule test shows it turning 5 on and 1048, 1049 and 1051 off.
    explicit Rig(const ConvertSetting& working, bool reconvert = false)
        : model(working, reconvert ? "Reconvert" : "Default", reconvert, &defaults),
          dialog(model, ui, nullptr) {}
    template <typename W = QWidget>
    W* at(int id) {
      // Looks the control up by its id as object name; returns nullptr when nothing matches or the
      // widget is not a W.
      return dialog.findChild<W*>(QString::number(id));
    }
  };

 private Q_SLOTS:
  void EveryControlHasItsIdLabelItemsAndTooltip() {
    Rig rig(DefaultSetting());
    QCOMPARE(rig.dialog.windowTitle(), QString("Default"));
    for (const Designed& d : kDesigned) {
      const QString id = QString::number(d.id);
      QWidget* w = rig.at(d.id);
      // The id is the failure message, so a missing control is named.
      QVERIFY2(w != nullptr, qPrintable(id));
      QCOMPARE(w->toolTip(), d.tooltip ? QString::fromUtf8(d.tooltip) : QString());
      const QString label = QString::fromUtf8(d.label);
      switch (d.kind) {
        case Kind::Button:
          QVERIFY2(qobject_cast<QPushButton*>(w), qPrintable(id));
          QCOMPARE(static_cast<QPushButton*>(w)->text(), label);
          break;
        case Kind::Check:
          QVERIFY2(qobject_cast<QCheckBox*>(w), qPrintable(id));
          QCOMPARE(static_cast<QCheckBox*>(w)->text(), label);
          break;
        case Kind::List:
        case Kind::Slider: {
          QVERIFY2(d.kind == Kind::List ? qobject_cast<QComboBox*>(w) != nullptr
                                        : qobject_cast<QSlider*>(w) != nullptr,
                   qPrintable(id));
          // The separate text beside it.
          QString beside;
          // The caption of a list or slider is the text of the QLabel that has it as buddy. With
          // no such label the text stays empty, which rows like 1030 and 1006 expect.
          for (QLabel* l : rig.dialog.findChildren<QLabel*>())
            if (l->buddy() == w) beside = l->text();
          QCOMPARE(beside, label);
          break;
        }
        case Kind::Text: QVERIFY2(qobject_cast<QLabel*>(w), qPrintable(id)); break;
        case Kind::Number: QVERIFY2(qobject_cast<QLineEdit*>(w), qPrintable(id)); break;
        // Swatches are checked only for being there and for their tooltip.
        case Kind::Swatch: break;
        case Kind::Panel: QVERIFY2(qobject_cast<ColorPanel*>(w), qPrintable(id)); break;
      }
    }
    // Items are compared as whole ordered lists, so an added, missing or reordered item fails.
    for (const auto& [id, items] : kListItems) {
      auto* list = rig.at<QComboBox>(id);
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
      QCOMPARE(shown, items);
    }
    // 1051 is the label beside 1049, with an id of its own so that its visibility can be tested.
    QCOMPARE(rig.at<QLabel>(1051)->text(), QString("Setting to use"));
    QCOMPARE(rig.at<QLabel>(1051)->buddy(), rig.at(1049));
    QStringList groups;
    for (QGroupBox* g : rig.dialog.findChildren<QGroupBox*>()) groups << g->title();
    // The group titles must come in this order from findChildren.
    QCOMPARE(groups, QStringList({"Output mode", "Convert setting", "Palette setting"}));
  }

  void ControlsShowTheWorkingCopy() {
    ConvertSetting s = DefaultSetting();
    s.errorMultiply = 0.25f;
    s.errorIgnore = 12;
    s.outputTarget = 1;
    s.colorZeroX = 7;
    s.colorZeroY = -1;
    s.fixedPalette = 1;
    Rig rig(s);
    // errorMultiply is shown in thousandths: 0.25 becomes 250 on a 1..500 slider and "0.250" in
    // the label beside it.
    QCOMPARE(rig.at<QSlider>(1010)->value(), 250);
    QCOMPARE(rig.at<QSlider>(1010)->minimum(), 1);
    QCOMPARE(rig.at<QSlider>(1010)->maximum(), 500);
    QCOMPARE(rig.at<QLabel>(1017)->text(), QString("0.250"));
    QCOMPARE(rig.at<QSlider>(1018)->maximum(), 255);
    QCOMPARE(rig.at<QLabel>(1019)->text(), QString("12"));
    // The output list starts at target 1, so outputTarget 1 shows as index 0.
    QCOMPARE(rig.at<QComboBox>(1029)->currentIndex(), 0);
    // Index 2 is SCREEN5, the default's mode.
    QCOMPARE(rig.at<QComboBox>(1024)->currentIndex(), 2);
    QCOMPARE(rig.at<QLineEdit>(1039)->text(), QString("7"));
    // A colorZeroY of -1 shows as 4294967295, the same 32 bits read as unsigned.
    QCOMPARE(rig.at<QLineEdit>(1040)->text(), QString("4294967295"));
    QVERIFY(rig.at<QCheckBox>(1005)->isChecked());
    QVERIFY(!rig.at<QCheckBox>(1012)->isChecked());
    // The current entry starts at 0, so its number and red level are shown.
    QCOMPARE(rig.at<QLabel>(1009)->text(), QString("COLOR=0"));
    QCOMPARE(rig.at<QLabel>(1014)->text(), QString("R=0"));
    // Button 1 carries the title given to the model, here "Default".
    QCOMPARE(rig.at<QPushButton>(1)->text(), QString("Default"));
  }

  void EachControlChangesItsField() {
    // How a row drives its widget: a mouse click, a combo index, a slider value or typed keys.
    enum class Act { Click, Index, Value, Type };
    struct Row {
      int id;
      Act act;
      int number;
      const char* text;
      // before moves the start setting to a state where the control is enabled; change is the only
      // edit the row expects in the working copy.
      std::function<void(ConvertSetting&)> before;
      std::function<void(ConvertSetting&)> change;
    };
    const auto none = [](ConvertSetting&) {};
    // Index 7 is SCREEN12, where the SC10-12 controls 1026 and 1027 are enabled.
    const auto screen12 = [](ConvertSetting& s) { s.screenMode = 7; };
    // Resample stays disabled until Size Adjust is on (see the enable-rule test), so the 1058 and
    // 1056 rows start with resize set.
    const auto resize = [](ConvertSetting& s) { s.resize = 1; };
    // In these rows, 1029's index 0 gives outputTarget 1, and the 1025 and 1001 boxes start
    // checked, so a click clears them. For 1031, every colorMode entry is expected to take the 1
    // set on entry 0. For 1040, only the digits of "x3y4" arrive, giving 34.
    const std::vector<Row> rows = {
        {1048, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.alwaysDefault = 1; }},
        {1049, Act::Index, 2, nullptr, none, [](ConvertSetting& s) { s.settingToUse = 2; }},
        {1024, Act::Index, 8, nullptr, none, [](ConvertSetting& s) { s.screenMode = 8; }},
        {1029, Act::Index, 0, nullptr, none, [](ConvertSetting& s) { s.outputTarget = 1; }},
        {1042, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.line192 = 1; }},
        {1025, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.autoFileName = 0; }},
        {1012, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.interlace = 1; }},
        {1028, Act::Index, 4, nullptr, none, [](ConvertSetting& s) { s.ditherPattern = 4; }},
        {1033, Act::Index, 2, nullptr, none, [](ConvertSetting& s) { s.ditherSynthesis = 2; }},
        {1001, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.errorDiffusion = 0; }},
        {1010, Act::Value, 250, nullptr, none, [](ConvertSetting& s) { s.errorMultiply = 0.25f; }},
        {1018, Act::Value, 9, nullptr, none, [](ConvertSetting& s) { s.errorIgnore = 9; }},
        {1032, Act::Index, 3, nullptr, none, [](ConvertSetting& s) { s.sourceBits = 3; }},
        {1035, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.netTile = 1; }},
        {1026, Act::Index, 3, nullptr, screen12, [](ConvertSetting& s) { s.yjkAlgorithm = 3; }},
        {1027, Act::Click, 0, nullptr, screen12, [](ConvertSetting& s) { s.recalcJK = 0; }},
        {1021, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.resize = 1; }},
        {1058, Act::Index, 1, nullptr, resize, [](ConvertSetting& s) { s.resampleMode = 1; }},
        {1056, Act::Index, 1, nullptr, resize, [](ConvertSetting& s) { s.aspectMode = 1; }},
        {1006, Act::Value, 5, nullptr, none, [](ConvertSetting& s) { s.palette[0].red = 5; }},
        {1007, Act::Value, 6, nullptr, none, [](ConvertSetting& s) { s.palette[0].green = 6; }},
        {1008, Act::Value, 7, nullptr, none, [](ConvertSetting& s) { s.palette[0].blue = 7; }},
        {1030, Act::Index, 2, nullptr, none, [](ConvertSetting& s) { s.colorMode[0] = 2; }},
        {1031, Act::Click, 0, nullptr, [](ConvertSetting& s) { s.colorMode[0] = 1; },
         [](ConvertSetting& s) { std::fill(std::begin(s.colorMode), std::end(s.colorMode), 1); }},
        {6, Act::Click, 0, nullptr,
         [](ConvertSetting& s) {
           // Black here, so the MSX1 button's rewrite of entry 3 shows up as a change back to the
           // default palette's colour.
           s.palette[3] = {0, 0, 0};
         },
         [](ConvertSetting& s) { s.palette[3] = DefaultSetting().palette[3]; }},
        {1047, Act::Index, 3, nullptr, none, [](ConvertSetting& s) { s.paletteSort = 3; }},
        {1022, Act::Index, 0, nullptr, none, [](ConvertSetting& s) { s.paletteOutput = 0; }},
        {1038, Act::Index, 1, nullptr, none, [](ConvertSetting& s) { s.colorZeroMode = 1; }},
        {1039, Act::Type, 0, "12", [](ConvertSetting& s) { s.colorZeroMode = 2; },
         [](ConvertSetting& s) { s.colorZeroX = 12; }},
        {1040, Act::Type, 0, "x3y4", [](ConvertSetting& s) { s.colorZeroMode = 2; },
         [](ConvertSetting& s) { s.colorZeroY = 34; }},
        {1020, Act::Index, 2, nullptr, none, [](ConvertSetting& s) { s.paletteSelectMode = 2; }},
        {1005, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.fixedPalette = 1; }},
        {1034, Act::Click, 0, nullptr, none, [](ConvertSetting& s) { s.noColorZero = 1; }},
    };
    // Each row gets a fresh dialog over its own start setting, so no row sees another's edits.
    for (const Row& row : rows) {
      const QByteArray id = QByteArray::number(row.id);
      ConvertSetting start = DefaultSetting();
      row.before(start);
      Rig rig(start);
      rig.dialog.show();
      QWidget* w = rig.at(row.id);
      // A disabled control would ignore the action, so the row's before step must be what enables
      // it.
      QVERIFY2(w->isEnabled(), id);
      switch (row.act) {
        case Act::Click:  // on the box itself: a check box spread over the grid is not all button
          QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
          break;
        case Act::Index: static_cast<QComboBox*>(w)->setCurrentIndex(row.number); break;
        case Act::Value: static_cast<QSlider*>(w)->setValue(row.number); break;
        case Act::Type:
          // Cleared first, so the typed digits replace the start value instead of being appended
          // to it.
          static_cast<QLineEdit*>(w)->clear();
          QTest::keyClicks(w, row.text);  // digits only
          break;
      }
      // Expected is the start plus exactly the row's change; any other differing byte fails the
      // row.
      ConvertSetting expected = start;
      row.change(expected);
      QVERIFY2(BytesOf(rig.model.working()) == BytesOf(expected), id);
    }
  }

  void WidgetsFollowTheEnableRules() {
    // Both callers' modes are walked: the Default dialog and the Reconvert one.
    for (bool reconvert : {false, true}) {
      Rig rig(DefaultSetting(), reconvert);
      rig.dialog.show();
      for (int mode = 0; mode < kScreenModeCount; ++mode) {
        // Changing the mode reruns the rules; afterwards every widget's enabled and visible state
        // must match what the model reports for its id.
        rig.at<QComboBox>(1024)->setCurrentIndex(mode);
        QCOMPARE(rig.model.working().screenMode, mode);
        for (const Designed& d : kDesigned) {
          QWidget* w = rig.at(d.id);
          const QByteArray where =
              QByteArray::number(d.id) + " in mode " + QByteArray::number(mode);
          QVERIFY2(w->isEnabled() == rig.model.IsEnabled(d.id), where);
          QVERIFY2(w->isVisible() == rig.model.IsShown(d.id), where);
        }
        // The "Setting to use" label is hidden with its list in the Reconvert dialog.
        QCOMPARE(rig.at(1051)->isVisible(), !reconvert);
      }
      // "To default" exists only for Reconvert, while "always default" and "Setting to use" exist
      // only for Default.
      QCOMPARE(rig.at(5)->isVisible(), reconvert);
      QCOMPARE(rig.at(1048)->isVisible(), !reconvert);
      QCOMPARE(rig.at(1049)->isVisible(), !reconvert);
    }
    // A few of the rules as a person sees them.
    Rig rig(DefaultSetting());
    rig.dialog.show();
    rig.at<QComboBox>(1024)->setCurrentIndex(5);  // SCREEN8
    // SCREEN8 has no colour panel, and the red slider is disabled.
    QVERIFY(!rig.at(1013)->isVisible());
    QVERIFY(!rig.at(1006)->isEnabled());
    rig.at<QComboBox>(1024)->setCurrentIndex(7);  // SCREEN12
    QVERIFY(rig.at(1026)->isEnabled());
    // "Color #N -> #0" is off in SCREEN12.
    QVERIFY(!rig.at(1038)->isEnabled());
    rig.at<QComboBox>(1024)->setCurrentIndex(2);  // SCREEN5
    QVERIFY(rig.at(1013)->isVisible());
    // Resample waits for Size Adjust, whose box is clicked next.
    QVERIFY(!rig.at(1058)->isEnabled());
    QTest::mouseClick(rig.at(1021), Qt::LeftButton, {}, QPoint(6, rig.at(1021)->height() / 2));
    QVERIFY(rig.at(1058)->isEnabled());
    // "color N is" needs index 1 of 1038, the appointed colour number.
    QVERIFY(!rig.at(1037)->isEnabled());
    rig.at<QComboBox>(1038)->setCurrentIndex(1);
    QVERIFY(rig.at(1037)->isEnabled());
    // Index 1 still leaves the coordinate fields off; they go with index 2, the (X,Y) choice that
    // the 1039 row sets.
    QVERIFY(!rig.at(1039)->isEnabled());
  }

  // Tab goes through the controls as they are read: the groups top to bottom, each row left
  // to right, and the buttons at the right last.
  void TabFollowsTheLayout() {
    Rig rig(DefaultSetting());
    // Only relative order is checked, so controls missing from this list may sit anywhere in the
    // chain.
    const int order[] = {1024, 1029, 1042, 1012, 1025, 1028, 1033, 1001, 1010, 1035, 1018,
                         1032, 1026, 1021, 1057, 1027, 1058, 1056, 1030, 1031, 1006, 1007,
                         1008, 6,    1023, 1036, 1047, 1022, 1038, 1037, 1039, 1040, 1020,
                         1005, 1034, 1,    2,    3,    4,    5,    1048, 1049};
    std::vector<QString> chain;
    QWidget* w = rig.at(order[0]);
    // Follows nextInFocusChain from the first control until it comes back round, capped at 500
    // steps in case it never does; widgets without Tab focus are skipped.
    for (int steps = 0; steps < 500 && (chain.empty() || w != rig.at(order[0])); ++steps) {
      if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w->objectName());
      w = w->nextInFocusChain();
    }
    std::size_t last = 0;
    for (int id : order) {
      const auto at = std::find(chain.begin(), chain.end(), QString::number(id));
      QVERIFY2(at != chain.end(), qPrintable(QString::number(id)));
      const auto place = static_cast<std::size_t>(at - chain.begin());
      // Each id must sit at or after the place of the id before it.
      QVERIFY2(place >= last, qPrintable(QString("%1 comes too early").arg(id)));
      last = place;
    }
  }

  void ThePanelDrawsSwatchesAndAnswersTheMouse() {
    ConvertSetting s = DefaultSetting();
    // Entry 3 gets mode 1 ("no use") and entry 4 mode 2, so their marks can be checked.
    s.colorMode[3] = 1;
    s.colorMode[4] = 2;
    Rig rig(s);
    rig.dialog.show();
    auto* panel = rig.at<ColorPanel>(1013);
    QCOMPARE(panel->size(), QSize(ColorPanel::kWidth, ColorPanel::kHeight));
    auto pixel = [&](int entry, int dx, int dy) {
      const SwatchRect r = SwatchRectOf(entry, ColorPanel::kWidth, ColorPanel::kHeight);
      const QColor c = panel->picture().pixelColor(r.left + dx, r.top + dy);
      // Rebuilt from its channels, so alpha plays no part in the comparisons.
      return QColor(c.red(), c.green(), c.blue());
    };
    // Entry 2 (1,6,1) in its colour; entry 0 current with its double frame.
    QCOMPARE(pixel(2, 30, 30), QColor(36, 219, 36));
    QCOMPARE(pixel(0, 0, 0), QColor(15, 15, 0));
    QCOMPARE(pixel(0, 1, 1), QColor(255, 255, 240));
    // Entry 1 is not current, so its corner pixel is plain black.
    QCOMPARE(pixel(1, 0, 0), QColor(0, 0, 0));
    // The "no use" mark on 3 is red at its ring's left; HOLD on 4 has white strokes.
    QVERIFY(pixel(3, 3, 10).red() > 150 && pixel(3, 3, 10).green() < 80);
    QCOMPARE(pixel(4, 3, 3), QColor(255, 255, 255));
    // Entry 5, left in its default mode, lacks the white strokes.
    QVERIFY(pixel(5, 3, 3) != QColor(255, 255, 255));

    // Dragging 2 onto 5: the drag cursor while moving, the exchange on release.
    QTest::mousePress(panel, Qt::LeftButton, {}, CentreOf(2));
    // A move with the left button held, between press and release, is what brings up the drag
    // cursor.
    QMouseEvent move(QEvent::MouseMove, QPointF(CentreOf(4)),
                     panel->mapToGlobal(QPointF(CentreOf(4))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QVERIFY(!panel->cursor().pixmap().isNull());
    // Released on 5, not on 4 where the move ended, so the release point decides the target.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, CentreOf(5));
    QCOMPARE(panel->cursor().shape(), Qt::ArrowCursor);
    // Entry 2's green level 6 now sits in entry 5, and the moved entry becomes current, frame and
    // sliders included.
    QCOMPARE(rig.model.working().palette[5].green, 6);
    QCOMPARE(rig.model.currentEntry(), 5);
    QCOMPARE(rig.at<QLabel>(1009)->text(), QString("COLOR=5"));
    QCOMPARE(rig.at<QSlider>(1007)->value(), 6);
    QCOMPARE(pixel(5, 30, 30), QColor(36, 219, 36));
    QCOMPARE(pixel(5, 0, 0), QColor(15, 15, 0));
    QCOMPARE(pixel(0, 0, 0), QColor(0, 0, 0));  // the old frame is gone

    // Three right clicks bring the mode back round.
    for (int mode : {1, 2, 0}) {
      // Each right click steps entry 9's mode 0 -> 1 -> 2 -> 0, and list 1030 shows the same
      // value.
      QTest::mouseClick(panel, Qt::RightButton, {}, CentreOf(9));
      QCOMPARE(int(rig.model.working().colorMode[9]), mode);
      QCOMPARE(rig.at<QComboBox>(1030)->currentIndex(), mode);
    }

    // SCREEN6: entries 4 to 15 in the workspace colour.
    rig.at<QComboBox>(1024)->setCurrentIndex(3);
    // Index 3 is SCREEN6; current entry 5 is beyond the entries it uses, so the current entry
    // drops to 3.
    QCOMPARE(rig.model.currentEntry(), 3);
    // Entries that cannot be used are filled with the panel's Dark colour.
    QCOMPARE(pixel(12, 20, 20).rgb(), panel->palette().color(QPalette::Dark).rgb());
    // A click on an unusable entry does not make it current.
    QTest::mouseClick(panel, Qt::LeftButton, {}, CentreOf(12));
    QCOMPARE(rig.model.currentEntry(), 3);
  }

  // "Machine" MSX1 greys the palette's controls and draws the fixed colours stippled with the
  // window's colour; MSX2 brings the setting's own colours back.
  void Msx1GreysThePaletteAndShowsTheFixedColours() {
    ConvertSetting s = DefaultSetting();
    s.screenMode = 0;  // SCREEN2/4
    Rig rig(s);
    rig.dialog.show();
    auto* panel = rig.at<ColorPanel>(1013);
    auto pixels = [&](int entry) {
      const SwatchRect r = SwatchRectOf(entry, ColorPanel::kWidth, ColorPanel::kHeight);
      QSet<QRgb> seen;
      // Samples 4 pixels in from each edge of the swatch, so the frame stays out of the set.
      for (int y = r.top + 4; y < r.bottom - 4; ++y)
        for (int x = r.left + 4; x < r.right - 4; ++x)
          seen.insert(panel->picture().pixelColor(x, y).rgb());
      return seen;
    };
    QVERIFY(rig.at(1006)->isEnabled());
    // Under MSX2, entry 4 is one flat colour: levels 1, 1, 7 by the same scaling as entry 2.
    QCOMPARE(pixels(4), QSet<QRgb>{QColor(36, 36, 255).rgb()});
    // Machine index 1 is MSX1.
    rig.at<QComboBox>(1060)->setCurrentIndex(1);
    QCOMPARE(int(rig.model.working().machine), 1);
    for (int id : {1006, 1007, 1008, 1022, 1023, 1005, 1020, 1047, 6})
      QVERIFY2(!rig.at(id)->isEnabled(), QByteArray::number(id));
    // The colour mode list stays usable under MSX1.
    QVERIFY(rig.at(1030)->isEnabled());
    const QSet<QRgb> fixed = pixels(4);
    QVERIFY(fixed.contains(QColor(91, 96, 223).rgb()));  // the TMS9918's dark blue, stippled
    // The window colour mixed in with the fixed colour is the stipple.
    QVERIFY(fixed.contains(panel->palette().color(QPalette::Window).rgb()));
    rig.at<QComboBox>(1060)->setCurrentIndex(0);
    QVERIFY(rig.at(1006)->isEnabled());
    QCOMPARE(pixels(4), QSet<QRgb>{QColor(36, 36, 255).rgb()});
  }

  void ColourSlidersRedrawTheCurrentSwatch() {
    Rig rig(DefaultSetting());
    rig.dialog.show();
    auto* panel = rig.at<ColorPanel>(1013);
    // The current entry is 0, and its swatch redraws at once: level 7 gives 255.
    rig.at<QSlider>(1006)->setValue(7);
    QCOMPARE(rig.at<QLabel>(1014)->text(), QString("R=7"));
    QCOMPARE(panel->picture().pixelColor(20, 20).red(), 255);
  }

  void ColourChooserStartsBlackAndSetsTheColour() {
    Rig rig(DefaultSetting());
    rig.dialog.show();
    bool sawChooser = false;
    // Queued before the Fill click that opens the chooser.
    WhenModal([&](QWidget* modal) {
      auto* chooser = qobject_cast<QColorDialog*>(modal);
      QVERIFY(chooser != nullptr);
      sawChooser = true;
      // Every custom colour of the chooser is black when it opens.
      for (int i = 0; i < QColorDialog::customCount(); ++i)
        QCOMPARE(QColorDialog::customColor(i), QColor(Qt::black));
      chooser->setCurrentColor(QColor(10, 20, 30));
      chooser->accept();
    });
    QTest::mouseClick(rig.at(1057), Qt::LeftButton);
    QVERIFY(sawChooser);
    QCOMPARE(rig.model.working().fillColor, MakeColor(10, 20, 30));
    // The Fill swatch 1059 paints the chosen colour; (3,3) lies inside it.
    QCOMPARE(rig.at(1059)->grab().toImage().pixelColor(3, 3), QColor(10, 20, 30));

    // "color N is", cancelled: the colour stays.
    rig.at<QComboBox>(1038)->setCurrentIndex(1);
    // Index 1 of 1038, set just above, enables "color N is"; this time the chooser is rejected.
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    QTest::mouseClick(rig.at(1037), Qt::LeftButton);
    // A rejected chooser leaves colorZeroColor at 0.
    QCOMPARE(rig.model.working().colorZeroColor, ColorValue{0});
  }

  void FileButtonsAskWithTheirPrompts() {
    // A Reconvert dialog, so that "To default" is visible for the last step.
    Rig rig(DefaultSetting(), true);
    rig.dialog.show();
    // "Save as..." asks with an empty title.
    const std::pair<int, const char*> buttons[] = {
        {3, ""}, {4, "Open File"}, {1023, "Load Palette File"}, {1036, "Save As(*.PL?)"}};
    for (const auto& [id, title] : buttons) {
      QTest::mouseClick(rig.at(id), Qt::LeftButton);
      QCOMPARE(rig.ui.prompts.back().title, std::string(title));
    }
    // One prompt per click: no button asks twice.
    QCOMPARE(rig.ui.prompts.size(), std::size(buttons));
    // "To default" copies the working copy at once.
    rig.at<QComboBox>(1024)->setCurrentIndex(5);
    QTest::mouseClick(rig.at(5), Qt::LeftButton);
    // The working copy's SCREEN8 reaches the defaults the model points at, without OK.
    QCOMPARE(rig.defaults.screenMode, 5);
  }

  void OkAndCancelAnswerTheCaller() {
    // The desktop interface runs the dialog modally, so it is answered through WhenModal.
    DesktopUserInterface ui;
    Session session(ui);
    ui.SetSession(&session);
    struct Case {
      bool ok;
      bool closeBox;
    };
    // OK, Cancel, and the window's close box.
    for (const Case& c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
      ConvertSetting setting = DefaultSetting();
      setting.screenMode = 1;  // SCREEN3
      setting.interlace = 1;
      const ConvertSetting before = setting;
      // Queued before EditSetting, whose modal loop fires it.
      WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<SettingDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Setting(Script mode)"));
        QCOMPARE(dialog->findChild<QPushButton*>("1")->text(), QString("Setting(Script mode)"));
        // Index 6 of the dither list is "rough net".
        static_cast<QComboBox*>(dialog->Control(1028))->setCurrentIndex(6);
        if (c.closeBox)
          dialog->close();
        else
          QTest::mouseClick(dialog->Control(c.ok ? 1 : 2), Qt::LeftButton);
      });
      const bool answer = ui.EditSetting(setting, SettingPurpose::kScript);
      QCOMPARE(answer, c.ok);
      if (c.ok) {
        QCOMPARE(setting.ditherPattern, 6);
        QCOMPARE(int(setting.interlace), 0);  // no interlace in SCREEN3
      } else {
        // Cancel and the close box both leave every byte of the caller's setting as it was.
        QVERIFY(BytesOf(setting) == BytesOf(before));
      }
    }
  }

  void TheThreeCallersOpenTheirDialogs() {
    DesktopUserInterface ui;
    Session session(ui);
    MainWindow window(session, "/nowhere/quorlin");
    ui.SetOwner(&window);
    ui.SetSession(&session);
    session.SetView(&window);
    session.defaultSetting().outputTarget = 2;  // previews only
    window.show();
    // The Ctrl+E key click below goes to the window, which must be active for it.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Ctrl+E: "Default", confirmed with SCREEN8.
    WhenModal([](QWidget* modal) {
      auto* dialog = qobject_cast<SettingDialog*>(modal);
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QString("Default"));
      QVERIFY(!dialog->Control(5)->isVisible());
      QVERIFY(dialog->Control(1048)->isVisible());
      static_cast<QComboBox*>(dialog->Control(1024))->setCurrentIndex(5);
      QTest::mouseClick(dialog->Control(1), Qt::LeftButton);
    });
    // Opens the Default dialog, which the queued lambda confirms with index 5.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(session.defaultSetting().screenMode, 5);
    // A confirmed default setting marks the session to be saved on exit.
    QVERIFY(session.saveOnExit());

    // A left click on a preview: "Reconvert", with "To default" and always default in force.
    session.defaultSetting().alwaysDefault = 1;
    // With alwaysDefault on, a reconvert's setting also becomes the default.
    QVERIFY(!session.OpenPicture(QUORLIN_SAMPLES "/coffee-256x212.bmp").Failed());
    QCOMPARE(session.slots().CountPreviews(), 1);
    WhenModal([](QWidget* modal) {
      auto* dialog = qobject_cast<SettingDialog*>(modal);
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QString("Reconvert"));
      QVERIFY(dialog->Control(5)->isVisible());
      // "To default" is shown but disabled here.
      QVERIFY(!dialog->Control(5)->isEnabled());
      QVERIFY(!dialog->Control(1048)->isVisible());
      QVERIFY(!dialog->Control(1049)->isVisible());
      static_cast<QComboBox*>(dialog->Control(1024))->setCurrentIndex(7);
      QTest::mouseClick(dialog->Control(1), Qt::LeftButton);
    });
    QWidget* preview = window.previewView();
    // A left click inside the preview opens the Reconvert dialog; OK adds a second preview
    // converted with SCREEN12.
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(session.slots().CountPreviews(), 2);
    QCOMPARE(session.slots().slot(session.currentSlot()).setting.screenMode, 7);
    QCOMPARE(session.defaultSetting().screenMode, 7);  // always default
    QCOMPARE(int(session.defaultSetting().alwaysDefault), 1);

    // SETTING in a script run from a modal window: the dialog opens over that window; OK
    // gives the script the edits.
    QDialog scriptWindow(&window);
    // The QDialog above is run modally as the script window, and the settings dialog must open
    // with it as parent.
    ScriptInterpreter interpreter(ui, session);
    // The outer timer fires inside scriptWindow.exec, so the script runs while that dialog is the
    // active modal window; the inner WhenModal fires once SETTING's dialog is up.
    QTimer::singleShot(0, [&] {
      WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<SettingDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Setting(Script mode)"));
        QCOMPARE(dialog->parentWidget(), &scriptWindow);
        QVERIFY(!dialog->Control(5)->isVisible());
        static_cast<QComboBox*>(dialog->Control(1024))->setCurrentIndex(3);
        QTest::mouseClick(dialog->Control(1), Qt::LeftButton);
      });
      (void)interpreter.RunScript("SETTING\r\n", "", session.defaultSetting());
      // Ends scriptWindow's exec so that the checks below can run.
      scriptWindow.accept();
    });
    scriptWindow.exec();
    QCOMPARE(interpreter.setting().screenMode, 3);
    // The session default keeps the 7 from the reconvert, because the script's edit stays in the
    // interpreter.
    QCOMPARE(session.defaultSetting().screenMode, 7);
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::SettingDialogTest)
#include "setting_dialog_test.moc"
