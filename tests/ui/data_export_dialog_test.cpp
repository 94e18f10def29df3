// "Export Data..." on the offscreen platform: its dialog shows the size of the export the
// choices give (or why there is none, with Export greyed), offers only what the mode has, and
// the session writes the files under the name of the save dialog of the format.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/session.h"
#include "tests/recording_user_interface.h"
#include "ui/data_export_dialog.h"

namespace quorlin::ui {

namespace fs = std::filesystem;

// Each private slot runs as one test under QTEST_MAIN. Q_OBJECT and the .moc include at the end of
// the file let the test framework find the slots.
class DataExportDialogTest : public QObject {
  Q_OBJECT

 private:
  // Builds a session over a recording user interface, with the sample picture opened in the given
  // screen mode. ui is declared before session because session takes it in its initializer, and
  // members are built in declaration order.
  struct Rig {
    testing::RecordingUserInterface ui;
    Session session{ui};
    explicit Rig(int mode) {
      session.defaultSetting().outputTarget = 2;  // previews only
      session.defaultSetting().screenMode = mode;
      session.defaultSetting().resize = 1;
      // QVERIFY returns from the constructor when it fails, so a picture that does not open fails
      // the test that built the rig.
      QVERIFY(!session.OpenPicture(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp").Failed());
    }
  };
  // Finds a dialog control by its object name, such as "size", "format" or "1" for the button
  // these tests call ok.
  template <typename T>
  static T* Child(DataExportDialog& dialog, const char* name) {
    return dialog.findChild<T*>(name);
  }

 private Q_SLOTS:
  void ShowsTheSizeAndGreysExportWhenThereIsNone() {
    Rig rig(2);  // SCREEN5
    // DataExportModel returns an optional. The dialog takes the model by move, so later checks
    // read it back through dialog.model().
    auto model = rig.session.DataExportModel();
    QVERIFY(model.has_value());
    DataExportDialog dialog(std::move(*model), nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Export Data"));
    auto* size = Child<QLabel>(dialog, "size");
    auto* ok = Child<QPushButton>(dialog, "1");
    // The default format adds a part in parentheses after the size. Once binary is chosen below,
    // that part is gone.
    QVERIFY(size->text().startsWith("30,400 bytes in 2 tables ("));
    QVERIFY(ok->isEnabled());
    QCOMPARE(Child<QLineEdit>(dialog, "name")->text(), QString("coffee_256x212"));
    // SCREEN5 has no tiles.
    QVERIFY(!Child<QRadioButton>(dialog, "scope3")->isEnabled());
    QVERIFY(!Child<QRadioButton>(dialog, "scope4")->isEnabled());
    Child<QComboBox>(dialog, "format")->setCurrentIndex(4);  // binary
    QCOMPARE(size->text(), QString("30,400 bytes in 2 tables"));
    Child<QCheckBox>(dialog, "palette")->setChecked(false);
    // Unchecking the palette takes away one table of 30,400 - 30,368 = 32 bytes. The palette file
    // written in the export test has the same size.
    QCOMPARE(size->text(), QString("30,368 bytes in 1 table"));
    Child<QRadioButton>(dialog, "scope1")->setChecked(true);  // region
    Child<QLineEdit>(dialog, "region")->setText("3,0,8,8");
    // X 3 is odd, so the region cannot start on a byte. The label shows this problem instead of a
    // size, and Export is greyed.
    QCOMPARE(size->text(),
             QString("--region: X and W must be multiples of 2 in SCREEN5, where one byte holds 2 "
                     "pixels (X 3)"));
    QVERIFY(!ok->isEnabled());
    Child<QLineEdit>(dialog, "region")->setText("4,0,8,8");
    // An 8x8 region at 2 pixels per byte gives 8 * 8 / 2 = 32 bytes.
    QCOMPARE(size->text(), QString("32 bytes in 1 table"));
    QVERIFY(ok->isEnabled());
    Child<QRadioButton>(dialog, "scope2")->setChecked(true);  // blocks in that region
    Child<QLineEdit>(dialog, "blocks")->setText("4,4");
    // Cutting the same region into 4x4 blocks leaves the byte count at 32.
    QCOMPARE(size->text(), QString("32 bytes in 1 table"));
    Child<QLineEdit>(dialog, "blocks")->setText("4,4,3,1");
    // With 4,4,3,1, block column 2 starts at x = 4 + 2 * 4 = 12, which is the right edge of the
    // region running from x 4 to 11. The request is refused and Export is greyed.
    QVERIFY(
        size->text().startsWith("block column 2, row 0 (12,0 4x4) goes past the region's edge"));
    QVERIFY(!ok->isEnabled());
  }

  // Compressed tables say their size before and after; BASIC DATA lines take no compression,
  // and the decoder goes only with compressed data.
  void OffersCompressionWithTheSizeItGives() {
    Rig rig(2);  // SCREEN5
    auto model = rig.session.DataExportModel();
    QVERIFY(model.has_value());
    DataExportDialog dialog(std::move(*model), nullptr);
    auto* size = Child<QLabel>(dialog, "size");
    auto* compression = Child<QComboBox>(dialog, "compression");
    auto* decoder = Child<QCheckBox>(dialog, "decoder");
    Child<QComboBox>(dialog, "format")->setCurrentIndex(4);  // binary
    QVERIFY(compression->isEnabled());
    QVERIFY(!decoder->isEnabled());
    // The ZX0 entry is matched by the start of its text, so the entry may carry more words after
    // it.
    compression->setCurrentIndex(compression->findText("ZX0", Qt::MatchStartsWith));
    QVERIFY(size->text().contains(" bytes in 2 tables, compressed with zx0 from 30,400"));
    QVERIFY(decoder->isEnabled());
    decoder->setChecked(true);
    std::string problem;
    // Request fills problem when it cannot build a request. Here it must succeed and carry both
    // the compression and the decoder choice.
    const auto request = dialog.model().Request(problem);
    QVERIFY(request.has_value());
    QCOMPARE(request->compression, Compression::kZx0);
    QVERIFY(request->withDecoder);
    // In BASIC both controls are disabled, and the request falls back to no compression even
    // though ZX0 was picked before.
    Child<QComboBox>(dialog, "format")->setCurrentIndex(3);  // BASIC
    QVERIFY(!compression->isEnabled());
    QVERIFY(!decoder->isEnabled());
    QVERIFY(size->text().startsWith("30,400 bytes in 2 tables ("));
    QCOMPARE(dialog.model().Request(problem)->compression, Compression::kNone);
  }

  void Screen2OffersTilesAndSaysWhenAShareDoesNotFit() {
    Rig rig(0);  // SCREEN2/4
    auto model = rig.session.DataExportModel();
    QVERIFY(model.has_value());
    DataExportDialog dialog(std::move(*model), nullptr);
    // SCREEN2/4 offers tile scopes but not a free region.
    QVERIFY(!Child<QRadioButton>(dialog, "scope1")->isEnabled());
    Child<QRadioButton>(dialog, "scope3")->setChecked(true);
    auto* size = Child<QLabel>(dialog, "size");
    // The tile scope adds distinct-tile counts for the whole screen and for each third to the size
    // text.
    QVERIFY(size->text().contains(
        "; distinct tiles: 738 on the whole screen; per third 256, 256, 227"));
    Child<QRadioButton>(dialog, "scope4")->setChecked(true);
    // The shared tile scope is refused with its reason, and Export is disabled.
    QVERIFY(size->text().startsWith("--tiles=shared: the screen has 738 distinct 8x8 tiles"));
    QVERIFY(!Child<QPushButton>(dialog, "1")->isEnabled());
  }

  void ExportWritesUnderTheSaveDialogsName() {
    Rig rig(2);
    const fs::path folder =
        fs::temp_directory_path() / ("quorlin-ui-data-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    DataExportRequest request;
    request.format = DataFormat::kBin;
    request.name = "title";
    // fileAnswers holds the answer for the next save dialog the session opens, and prompts records
    // what that dialog was asked.
    rig.ui.fileAnswers.push_back((folder / "title.bin").string());
    const CommandResult result = rig.session.ExportData(request);
    // The suggested name comes from the picture's file name plus the format's extension, not from
    // request.name.
    QCOMPARE(rig.ui.prompts.back().suggestedName, std::string("coffee-256x212.bin"));
    QCOMPARE(rig.ui.prompts.back().defaultExtension, std::string("bin"));
    // The written files take the folder and stem of the answered path. The palette goes beside the
    // picture as title.palette.bin.
    QCOMPARE(result.written, (std::vector<std::string>{(folder / "title.bin").string(),
                                                       (folder / "title.palette.bin").string()}));
    // These are the dialog's figures: a 30,368-byte picture table plus the 32-byte palette.
    QCOMPARE(static_cast<qint64>(fs::file_size(folder / "title.bin")), qint64(30368));
    QCOMPARE(static_cast<qint64>(fs::file_size(folder / "title.palette.bin")), qint64(32));
    request.format = DataFormat::kC;
    rig.ui.fileAnswers.push_back((folder / "pic.h").string());
    QCOMPARE(rig.session.ExportData(request).written,
             std::vector<std::string>{(folder / "pic.h").string()});
    QCOMPARE(rig.ui.prompts.back().suggestedName, std::string("coffee-256x212.h"));
    std::ifstream header(folder / "pic.h");
    const std::string text((std::istreambuf_iterator<char>(header)),
                           std::istreambuf_iterator<char>());
    // Names inside the header come from request.name ("title"), not from the chosen file name
    // pic.h.
    QVERIFY(text.find("const unsigned char title_screen[TITLE_SCREEN_SIZE]") != std::string::npos);
    fs::remove_all(folder);
  }
};

}  // namespace quorlin::ui

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(quorlin::ui::DataExportDialogTest)
#include "data_export_dialog_test.moc"
