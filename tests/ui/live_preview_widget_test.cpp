// The settings dialog's live preview, its score and Auto; the main window's quality line.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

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

class LivePreviewWidgetTest : public QObject {
  Q_OBJECT

 private:
  static PackedBitmap Sample() {
    SourceList sources;
    NullUserInterface ui;
    return sources.Data(sources.LoadSourceFile(QUORLIN_SAMPLES "/coffee-256x212.bmp", ui));
  }
  // Waits until the dialog has painted the picture and the score of its newest request.
  static void WaitForScore(SettingDialog& dialog, QLabel* score) {
    QTRY_VERIFY_WITH_TIMEOUT(dialog.lastRequest() > 0 && dialog.shownRequest() == dialog.lastRequest() &&
                                 score->text().startsWith("Quality = dE"),
                             20000);
  }
  // What the conversion itself shows for `s`, at one pixel per screen pixel.
  static QImage Converted(const PackedBitmap& data, ConvertSetting s) {
    NullUserInterface ui;
    WorkImage fitted;
    std::unique_ptr<VramImage> vram;
    int count = 0;
    if (!FitSource(data, s, fitted, ui) || !ConvertFitted(fitted, s, vram, count, ui)) return {};
    RgbPicture picture;
    RenderScreen(*vram, picture, s);
    return QImage(picture.rgb.data(), 512, 424, 1536, QImage::Format_RGB888)
        .scaled(256, 212, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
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
    QVERIFY(picture != nullptr && score != nullptr && dialog.findChild<QPushButton*>("auto") != nullptr);
    WaitForScore(dialog, score);
    auto* dither = qobject_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern));
    auto* mode = qobject_cast<QComboBox*>(dialog.Control(setting_id::kScreenMode));
    for (int pattern : {0, 4, 9}) {
      for (int m : {2, 5, 7}) {
        mode->setCurrentIndex(m);
        dither->setCurrentIndex(pattern);
        WaitForScore(dialog, score);
        QCOMPARE(model.working().ditherPattern, pattern);
        QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32), Converted(data, model.working()));
      }
    }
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
    const double before = score->text().mid(13, 4).toDouble();
    dialog.findChild<QPushButton*>("auto")->click();
    WaitForScore(dialog, score);
    const double after = score->text().mid(13, 4).toDouble();
    QVERIFY2(after < before, qPrintable(score->text()));
    QCOMPARE(model.working().screenMode, setting.screenMode);
    // The design's controls show the new working copy.
    QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(setting_id::kDitherPattern))->currentIndex(),
             model.working().ditherPattern);
  }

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
    session.OpenPicture(QUORLIN_SAMPLES "/coffee-256x212.bmp");
    QVERIFY(session.SummaryText().find("Quality = ...\n") != std::string::npos);
    QTRY_VERIFY_WITH_TIMEOUT(session.SummaryText().find("Quality = dE ") != std::string::npos, 10000);
    QVERIFY(!session.ShownScoreMissing());
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::LivePreviewWidgetTest)
#include "live_preview_widget_test.moc"
