// "Save MSX ROM..." on the offscreen platform: its dialog shows the ROM each compression gives
// for the shown picture, and the session writes the ROM of the chosen one.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "app/session.h"
#include "tests/recording_user_interface.h"
#include "ui/rom_dialog.h"

namespace quorlin::ui {

namespace fs = std::filesystem;

// Checks the Save MSX ROM flow on the offscreen platform in two ways. One test takes the model
// from Session::SaveMsxRomModel for a SCREEN8 picture, builds a RomDialog over it, and reads the
// size label as the compression combo changes; it ends with the model holding the last choice. The
// other calls Session::SaveMsxRom twice with queued file answers and checks the byte size of each
// written file. Both start from a Rig that opens the same sample picture with previews only and
// resizing on.
class RomDialogTest : public QObject {
  Q_OBJECT

 private:
  struct Rig {
    testing::RecordingUserInterface ui;
    Session session{ui};
    explicit Rig(ScreenMode mode) {
      session.defaultSetting().outputTarget = 2;  // previews only
      session.defaultSetting().screenMode = ModeIndex(mode);
      session.defaultSetting().resize = 1;
      QVERIFY(!session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp").Failed());
    }
  };

  // Picks the first item whose text starts with the given word, so "None" and "RLE" match items
  // that carry more text after them.
  static void Choose(RomDialog& dialog, const char* text) {
    auto* box = dialog.findChild<QComboBox*>("compression");
    box->setCurrentIndex(box->findText(text, Qt::MatchStartsWith));
  }

 private Q_SLOTS:
  void ShowsTheRomEachCompressionGives() {
    Rig rig(ScreenMode::kScreen8);
    auto model = rig.session.SaveMsxRomModel();
    QVERIFY(model.has_value());
    RomDialog dialog(std::move(*model), nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Save MSX ROM"));
    auto* size = dialog.findChild<QLabel*>("size");
    QCOMPARE(size->text(),
             QString("32 KB plain ROM, the picture compressed with zx0 (as it is: 64 KB ASCII16 "
                     "MegaROM (4 banks))"));
    QVERIFY(dialog.findChild<QPushButton*>("1")->isEnabled());
    Choose(dialog, "None");
    QCOMPARE(size->text(), QString("64 KB ASCII16 MegaROM (4 banks), the picture as it is"));
    Choose(dialog, "RLE");
    QCOMPARE(size->text(),
             QString("64 KB ASCII16 MegaROM (4 banks): rle makes it no smaller, the picture is "
                     "kept as it is"));
    QCOMPARE(dialog.model().compression, Compression::kRle);
  }

  void SavesTheRomOfTheChosenCompression() {
    Rig rig(ScreenMode::kScreen8);
    // The process id in the name keeps runs of this test in different processes out of each
    // other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("quorlin-ui-rom-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The recorder hands these paths out in order, one per save: the zx0 file first, then the
    // uncompressed one.
    rig.ui.fileAnswers = {(folder / "zx0.rom").string(), (folder / "none.rom").string()};
    QCOMPARE(rig.session.SaveMsxRom(Compression::kZx0).status(), CommandStatus::kConverted);
    QCOMPARE(rig.session.SaveMsxRom(Compression::kNone).status(), CommandStatus::kConverted);
    QCOMPARE(static_cast<qint64>(fs::file_size(folder / "zx0.rom")), qint64(32 * 1024));
    QCOMPARE(static_cast<qint64>(fs::file_size(folder / "none.rom")), qint64(64 * 1024));
    fs::remove_all(folder);
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::RomDialogTest)
#include "rom_dialog_test.moc"
