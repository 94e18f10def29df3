// The settings dialog's live preview, its score and Auto; the main window's quality line.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>

#include "app/convert_image.h"
#include "app/session.h"
#include "app/setting_dialog_model.h"
#include "base/null_user_interface.h"
#include "input/source_list.h"
#include "output/render.h"
#include "tests/recording_user_interface.h"
#include "ui/main_window.h"
#include "ui/setting_dialog.h"

namespace quorlin::ui {

// The tests that convert the real sample wait for the dialog's asynchronous preview with QTRY
// macros and signal spies. Their timeouts go up to two minutes for a full Auto run.
class LivePreviewWidgetTest : public QObject {
  Q_OBJECT

 private:
  // Loads the sample through SourceList with a NullUserInterface, so a failed load shows no
  // message box.
  static PackedBitmap Sample() {
    SourceList sources;
    NullUserInterface ui;
    return sources.Data(sources.LoadSourceFile(QUORLIN_SAMPLES "/coffee-256x212.bmp", ui));
  }
  // Waits until the dialog has painted the picture and the score of its newest request.
  static void WaitForScore(SettingDialog& dialog, QLabel* score) {
    // lastRequest() > 0 waits until at least one preview request was made. Equality with
    // shownRequest() refuses a picture from a request that a later change replaced. The text check
    // waits for the score as well as the picture, for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.lastRequest() > 0 &&
                                 dialog.shownRequest() == dialog.lastRequest() &&
                                 score->text().startsWith("Quality = dE"),
                             20000);
  }
  // What the conversion itself shows for `s`, at one pixel per screen pixel.
  static QImage Converted(const PackedBitmap& data, ConvertSetting s) {
    NullUserInterface ui;
    WorkImage fitted;
    std::unique_ptr<VramImage> vram;
    int count = 0;
    // If either step fails, an empty QImage is returned. It cannot equal a shown pixmap, so the
    // comparison in the test fails.
    if (!FitSource(data, s, fitted, ui) || !ConvertFitted(fitted, s, vram, count, ui)) return {};
    RgbPicture picture;
    RenderScreen(*vram, picture, s);
    // The buffer is read as 512x424 RGB888 with 1536 = 512 * 3 bytes per row. Converting to RGB32
    // matches the format the shown pixmap is converted to before comparing.
    return QImage(picture.rgb.data(), 512, 424, 1536, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
  }
  // The palette the conversion makes for `s`.
  static ConvertSetting ConvertedSetting(const PackedBitmap& data, ConvertSetting s) {
    NullUserInterface ui;
    WorkImage fitted;
    std::unique_ptr<VramImage> vram;
    int count = 0;
    // The conversion updates s, and s is returned with its new palette. A failure returns a
    // default-built setting instead.
    if (!FitSource(data, s, fitted, ui) || !ConvertFitted(fitted, s, vram, count, ui)) return {};
    return s;
  }
  // Copies the whole setting byte for byte, so a change in any field, the palette included, makes
  // two copies unequal.
  static QByteArray BytesOf(const ConvertSetting& s) {
    return QByteArray(reinterpret_cast<const char*>(&s), sizeof s);
  }

 private Q_SLOTS:
  void ShowsTheWorkingCopyAfterEveryChange() {
    const PackedBitmap data = Sample();
    ConvertSetting setting;
    ResetSetting(setting);
    SettingDialogModel model(setting, "Reconvert", true, nullptr);
    testing::RecordingUserInterface ui;
    SettingDialog dialog(model, ui, nullptr, &data);
    dialog.show();
    auto* picture = dialog.findChild<QLabel*>("livePreview");
    auto* score = dialog.findChild<QLabel*>("liveScore");
    QVERIFY(picture != nullptr && score != nullptr &&
            dialog.findChild<QPushButton*>("auto") != nullptr);
    WaitForScore(dialog, score);
    // Control maps a setting id to its widget. qobject_cast gives null if that widget is not a
    // combo box.
    auto* dither = qobject_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern));
    auto* mode = qobject_cast<QComboBox*>(dialog.Control(setting_id::kScreenMode));
    // 3 patterns by 4 modes gives 12 combinations. Each one waits for its own score before
    // comparing, so a picture left over from the previous combination fails the check.
    for (int pattern : {0, 4, 9}) {
      for (int m : {2, 4, 5, 7}) {  // SCREEN7 (4): 512 pixels wide, every column shown
        mode->setCurrentIndex(m);
        dither->setCurrentIndex(pattern);
        WaitForScore(dialog, score);
        // The working copy follows each control change, and the preview equals what the conversion
        // alone makes from that copy.
        QCOMPARE(model.working().ditherPattern, pattern);
        QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 Converted(data, model.working()));
      }
    }
    // No message was raised during any of the twelve conversions.
    QVERIFY(ui.messages.empty());
  }

  void AutoFillsTheWorkingCopyWithABetterSetting() {
    const PackedBitmap data = Sample();
    ConvertSetting setting;
    ResetSetting(setting);
    SettingDialogModel model(setting, "Default", false, nullptr);
    testing::RecordingUserInterface ui;
    SettingDialog dialog(model, ui, nullptr, &data);
    dialog.show();
    auto* score = dialog.findChild<QLabel*>("liveScore");
    WaitForScore(dialog, score);
    // "Quality = dE " is 13 characters, so mid(13, 4) takes the four characters after it. For
    // example, "Quality = dE 4.56" gives 4.56.
    const double before = score->text().mid(13, 4).toDouble();
    // The spy is set before the click, so an AutoEnded that comes quickly is still caught.
    QSignalSpy ended(&dialog, &SettingDialog::AutoEnded);
    dialog.findChild<QPushButton*>("auto")->click();
    QVERIFY(ended.wait(60000));
    // After Auto ends, the test waits for the preview of the new working copy before it reads the
    // score.
    WaitForScore(dialog, score);
    const double after = score->text().mid(13, 4).toDouble();
    QVERIFY2(after < before, qPrintable(score->text()));
    // Auto keeps the screen mode of the setting it started from.
    QCOMPARE(model.working().screenMode, setting.screenMode);
    // The design's controls show the new working copy.
    QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern))->currentIndex(),
             model.working().ditherPattern);
  }

  // Auto runs beside the dialog, which goes on answering: its progress shows, Escape cancels
  // Auto (not the dialog) and leaves the working copy as it was. Run to its end, it lists what
  // it changed, and Ctrl+Z brings back the setting from before.
  void AutoIsCancelledByEscapeListsItsChangesAndIsUndone() {
    const PackedBitmap data = Sample();
    ConvertSetting setting;
    ResetSetting(setting);
    setting.screenMode = 7;  // SCREEN12: Auto takes a while
    SettingDialogModel model(setting, "Default", false, nullptr);
    testing::RecordingUserInterface ui;
    SettingDialog dialog(model, ui, nullptr, &data);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* score = dialog.findChild<QLabel*>("liveScore");
    WaitForScore(dialog, score);
    auto* autoButton = dialog.findChild<QPushButton*>("auto");
    auto* undo = dialog.findChild<QPushButton*>("undoAuto");
    auto* progress = dialog.findChild<QProgressBar*>("autoProgress");
    auto* changes = dialog.findChild<QLabel*>("autoChanges");
    QVERIFY(undo != nullptr && progress != nullptr && changes != nullptr);
    // Undo stays off until an Auto run has completed.
    QVERIFY(!undo->isEnabled());

    // A byte snapshot of the working copy, used to prove that a cancelled Auto changes nothing and
    // that undo restores it exactly.
    const QByteArray before = BytesOf(model.working());
    autoButton->click();
    // click() has returned while Auto is still running, so the dialog stays responsive.
    QVERIFY(dialog.autoRunning());  // the click has returned; Auto goes on
    QVERIFY(progress->isVisible());
    // While Auto runs, OK and the screen mode control are disabled and the progress bar is shown.
    QVERIFY(!dialog.Control(setting_id::kOk)->isEnabled());
    QVERIFY(!dialog.Control(setting_id::kScreenMode)->isEnabled());
    // Escape ends Auto but not the dialog, which stays visible with its controls enabled again.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.autoRunning());
    QVERIFY(dialog.isVisible());
    QVERIFY(!progress->isVisible());
    QVERIFY(dialog.Control(setting_id::kOk)->isEnabled());
    QVERIFY(dialog.Control(setting_id::kScreenMode)->isEnabled());
    QCOMPARE(changes->text(), QString("Auto cancelled: the setting is as it was."));
    QTest::qWait(300);  // what the cancelled search still reports changes nothing
    QCOMPARE(BytesOf(model.working()), before);
    // A cancelled run leaves nothing to undo.
    QVERIFY(!undo->isEnabled());

    // The Cancel button cancels Auto too, and only Auto.
    autoButton->click();
    QVERIFY(dialog.autoRunning());
    // Cancel is clicked while Auto runs: only Auto stops, and the working copy keeps its bytes.
    qobject_cast<QPushButton*>(dialog.Control(setting_id::kCancel))->click();
    QVERIFY(!dialog.autoRunning());
    QVERIFY(dialog.isVisible());
    QCOMPARE(BytesOf(model.working()), before);

    // The spy is created before the third click so that the end of this full run is caught.
    QSignalSpy ended(&dialog, &SettingDialog::AutoEnded);
    autoButton->click();
    QVERIFY(ended.wait(120000));
    QVERIFY(!dialog.autoRunning());
    // The summary starts with the new dE, and each field named by autoChanges appears in the
    // label.
    QVERIFY(changes->text().startsWith("Auto: dE "));
    QVERIFY(!model.autoChanges().empty());
    for (const std::string& field : model.autoChanges())
      QVERIFY2(changes->text().contains(QString::fromStdString(field)),
               qPrintable(changes->text()));
    QVERIFY(BytesOf(model.working()) != before);
    QVERIFY(undo->isEnabled());
    // The Undo key sequence brings back the snapshot, disables Undo again and puts the restored
    // value back in the controls.
    QTest::keySequence(&dialog, QKeySequence::Undo);
    QCOMPARE(BytesOf(model.working()), before);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern))->currentIndex(),
             model.working().ditherPattern);
    // No message was raised during cancelling, the full run or undo.
    QVERIFY(ui.messages.empty());
  }

  // In Reconvert, a change that makes the palette anew (here Size Adjust) shows the new palette
  // in the swatches, as the picture beside them has it.
  void SwatchesFollowThePaletteOfTheLivePreviewInReconvert() {
    SourceList sources;
    NullUserInterface quiet;
    // chelsea.bmp is loaded here instead of the coffee sample.
    const PackedBitmap data =
        sources.Data(sources.LoadSourceFile(QUORLIN_SAMPLES "/chelsea.bmp", quiet));
    ConvertSetting setting;
    ResetSetting(setting);
    setting = ConvertedSetting(data, setting);  // as a preview keeps it
    SettingDialogModel model(setting, "Reconvert", true, nullptr);
    testing::RecordingUserInterface ui;
    SettingDialog dialog(model, ui, nullptr, &data);
    dialog.show();
    auto* score = dialog.findChild<QLabel*>("liveScore");
    WaitForScore(dialog, score);
    // The dialog's first preview leaves the working copy unchanged, because its palette is already
    // the one the conversion makes.
    QCOMPARE(BytesOf(model.working()), BytesOf(setting));  // the palette made is the one kept
    // Clicking the Size Adjust check box starts a conversion that makes a new palette.
    qobject_cast<QCheckBox*>(dialog.Control(setting_id::kResize))->click();
    WaitForScore(dialog, score);
    const ConvertSetting made = ConvertedSetting(data, model.working());
    // The new palette differs from the first one, so a working copy that kept the old palette
    // would fail the next comparison.
    QVERIFY(std::memcmp(made.palette, setting.palette, sizeof setting.palette) != 0);
    // The working copy takes the palette of the new preview, and the preview picture matches a
    // conversion of that copy.
    QCOMPARE(
        QByteArray(reinterpret_cast<const char*>(model.working().palette), sizeof made.palette),
        QByteArray(reinterpret_cast<const char*>(made.palette), sizeof made.palette));
    auto* picture = dialog.findChild<QLabel*>("livePreview");
    QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             Converted(data, model.working()));
  }

  // With no picture data passed in, the dialog creates neither the live preview nor the Auto
  // button.
  void WithoutAPictureThereIsNoPreview() {
    ConvertSetting setting;
    ResetSetting(setting);
    SettingDialogModel model(setting, "Setting(Script mode)", false, nullptr);
    testing::RecordingUserInterface ui;
    SettingDialog dialog(model, ui, nullptr);
    QVERIFY(dialog.findChild<QLabel*>("livePreview") == nullptr);
    QVERIFY(dialog.findChild<QPushButton*>("auto") == nullptr);
  }

  void TheSummaryEndsWithTheQualityOnceTheEventsAreSeenTo() {
    testing::RecordingUserInterface ui;
    Session session(ui);
    MainWindow window(session, "/nowhere/quorlin");
    session.SetView(&window);
    session.defaultSetting().outputTarget = 2;
    QVERIFY(!session.OpenPicture(QUORLIN_SAMPLES "/coffee-256x212.bmp").Failed());
    // Right after OpenPicture the summary shows "Quality = ..." without a value. The dE appears
    // only once the event loop runs, which QTRY does while it waits up to 10 s.
    QVERIFY(session.SummaryText().find("Quality = ...\n") != std::string::npos);
    QTRY_VERIFY_WITH_TIMEOUT(session.SummaryText().find("Quality = dE ") != std::string::npos,
                             10000);
    // When the score has come in, the session no longer reports a missing shown score.
    QVERIFY(!session.ShownScoreMissing());
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::LivePreviewWidgetTest)
#include "live_preview_widget_test.moc"
