// The desktop program's windows on the offscreen platform: the main window's menus, keys,
// clicks, drops, zoom and picture; the original-file window; the eyedropper; the progress
// dialog; the clipboard item. Questions and dialogs of the core are answered by the
// recording fake, so nothing blocks.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/session.h"
#include "input/bmp_decode.h"
#include "output/render.h"
#include "tests/recording_user_interface.h"
#include "ui/artwork.h"
#include "ui/back_buffer.h"
#include "ui/desktop_user_interface.h"
#include "ui/eyedropper_dialog.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/original_window.h"
#include "ui/progress_dialog.h"

namespace quorlin::ui {

namespace fs = std::filesystem;

// Drives the desktop windows through their public calls, key presses, mouse clicks and hand-built
// events, then checks what the session and the recording interface captured. Most tests build a
// Rig, open a sample picture and act on the main window, reading the session's slots, zoom and
// toggles back to see each action's effect. Blocking dialogs are answered from the recording
// interface's queued answers, or accepted by a zero-delay timer that fires once the modal loop
// runs. Each test builds its own objects, so only the process clipboard, environment and temporary
// folders are shared, and each test sets these before reading them.
class UiTest : public QObject {
  Q_OBJECT

 private:
  // Members are built in declaration order, so the recording interface exists before the session
  // that takes it, and the session exists before the window that takes the session; destruction
  // runs the other way.
  struct Rig {
    testing::RecordingUserInterface ui;
    Session session{ui};
    // Nothing lies beside this program path, which is why F1 later reports a failed help lookup.
    MainWindow window{session, "/nowhere/quorlin"};
    Rig() {
      // Links the session to this window, so the session's actions reach the window that the tests
      // inspect.
      session.SetView(&window);
      // Previews only: nothing is written beside the sample pictures.
      session.defaultSetting().outputTarget = 2;
    }
    // QVERIFY only returns from this helper, so a failed open marks the test failed while the
    // caller's later checks still run.
    void Open(const char* name, int times = 1) {
      for (int i = 0; i < times; ++i)
        QVERIFY(!session.OpenPicture(std::string(QUORLIN_SAMPLES "/") + name).Failed());
    }
    // Callers dereference the result directly, so the command passed must have an action in the
    // window.
    QAction* action(int command) { return window.Action(command); }
  };

  // Used to compare a drawn buffer with a plain bitmap one point at a time.
  static QColor PixelOf(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

 private Q_SLOTS:
  void MenusCarryTheCommandTextsAndNumbers() {
    Rig rig;
    // findChild locates each action by its object name, the command number as decimal text; the
    // part after a tab is the shortcut the menu shows.
    const std::pair<int, const char*> items[] = {
        {command::kOpen, "&Open file"},
        {command::kScriptMode, "script mode(&A)"},
        {command::kExit, "e&Xit"},
        {command::kClipboard, "convert from cli&Pboard\tCtrl+V"},
        {command::kNext, "&Next\tright allow"},
        {command::kPrev, "&Prev\tleft allow"},
        {command::kOriginalResult, "change original / result\tSpace"},
        {command::kShowOriginal, "show original\tCtrl+O"},
        {command::kZoomUp, "zoom up\tF7"},
        {command::kZoomDown, "zoom down\tF8"},
        {command::kClearNow, "&Clear now preview\tDel"},
        {command::kClearAll, "clear &All preview\tCtrl+A"},
        {command::kSave, "save"},
        {command::kSaveAs, "&Save as\tCtrl+S"},
        {command::kSaveBmp, "Save BMP"},
        {command::kSaveMsxRom, "Save MSX ROM..."},
        {command::kExportData, "Export Data..."},
        {command::kShowOnMsx, "Show on MSX\tCtrl+M"},
        {command::kReconvert, "&Reconvert\tCtrl+R"},
        {command::kSetting, "&Setting...\tCtrl+E"},
        {command::kShowSetting, "show setting(&V)\tTab"},
        {command::kLoadDefault, "load &Default"},
        {command::kPluginSetting, "PlugIn setting"},
        {command::kHelp, "&Help..."},
        {command::kVersion, "&Version..."},
    };
    for (const auto& [command, text] : items) {
      QAction* a = rig.window.findChild<QAction*>(QString::number(command));
      QVERIFY2(a != nullptr, text);
      QCOMPARE(a->text(), QString(text));
    }
    QStringList titles;
    // Reads the top-level menus left to right, so the comparison checks their order as well as
    // their names.
    for (QAction* a : rig.window.menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Preview", "&Setting", "&Help"}));
    QCOMPARE(rig.window.windowTitle(), QString("QUORLIN"));
  }

  void PreviewItemsAreGreyedWhileNothingIsShown() {
    Rig rig;
    // Called directly so the enabled states are current before they are read.
    rig.window.UpdateMenuState();
    // With no picture open, every item that acts on a preview must be disabled.
    for (int command : {command::kNext, command::kPrev, command::kOriginalResult,
                        command::kShowOriginal, command::kClearNow, command::kClearAll,
                        command::kSave, command::kSaveAs, command::kReconvert, command::kSaveBmp,
                        command::kSaveMsxRom, command::kExportData, command::kShowOnMsx})
      QVERIFY(!rig.action(command)->isEnabled());
    // These items need no picture and stay enabled throughout.
    for (int command :
         {command::kOpen, command::kSetting, command::kShowSetting, command::kLoadDefault,
          command::kPluginSetting, command::kHelp, command::kVersion})
      QVERIFY(rig.action(command)->isEnabled());
    rig.Open("coffee-256x212.bmp");
    rig.window.UpdateMenuState();
    // After one picture is opened, all the preview items are enabled, including Prev and Next with
    // only one slot.
    for (int command : {command::kNext, command::kPrev, command::kOriginalResult,
                        command::kShowOriginal, command::kClearNow, command::kClearAll,
                        command::kSave, command::kSaveAs, command::kReconvert, command::kSaveBmp,
                        command::kSaveMsxRom, command::kExportData, command::kShowOnMsx})
      QVERIFY(rig.action(command)->isEnabled());
  }

  void SaveMsxRomFollowsSaveBmpAndSuggestsTheName() {
    Rig rig;
    // The action's parent is the menu that holds it, so its neighbours can be checked in order.
    auto* menu = qobject_cast<QMenu*>(rig.action(command::kSaveBmp)->parent());
    QVERIFY(menu != nullptr);
    const QList<QAction*> items = menu->actions();
    const int bmp = static_cast<int>(items.indexOf(rig.action(command::kSaveBmp)));
    QVERIFY(bmp >= 0);
    // QList::value returns a null pointer past the end, so a missing neighbour fails the
    // comparison instead of reading out of range.
    QCOMPARE(items.value(bmp + 1), rig.action(command::kSaveMsxRom));
    QCOMPARE(items.value(bmp + 2), rig.action(command::kExportData));
    QCOMPARE(items.value(bmp + 3), rig.action(command::kShowOnMsx));

    rig.Open("coffee-256x212.bmp");
    const fs::path folder = fs::temp_directory_path() / "quorlin-ui-rom-test";
    fs::create_directories(folder);
    const std::string rom = (folder / "coffee.rom").string();
    // Queued answer for the file prompt; the recording interface also logs the prompt, so its
    // suggested name can be checked afterwards.
    rig.ui.fileAnswers.push_back(rom);
    // The ROM's dialog comes first: its default, ZX0 where that makes the ROM smaller.
    QTimer::singleShot(0, [] {
      // Fires only after trigger() has entered the ROM dialog's modal loop; accepting takes the
      // dialog's defaults and lets trigger() return.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->accept();
    });
    rig.action(command::kSaveMsxRom)->trigger();
    // The suggested name is the opened picture's name with its extension replaced,
    // coffee-256x212.bmp becoming coffee-256x212.rom.
    QCOMPARE(rig.ui.prompts.back().suggestedName, std::string("coffee-256x212.rom"));
    QCOMPARE(rig.ui.prompts.back().defaultExtension, std::string("rom"));
    // The saved ROM must be exactly 32768 bytes.
    QCOMPARE(static_cast<qint64>(fs::file_size(rom)), qint64(32768));
    fs::remove_all(folder);
  }

  // Ctrl+M starts the emulator named by QUORLIN_OPENMSX on the shown preview's ROM and goes
  // on at once; the stand-in records its arguments and the ROM's size.
  void ShowOnMsxStartsTheEmulatorDetached() {
    const fs::path folder = fs::temp_directory_path() / "quorlin-ui-show-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path record = folder / "arguments";
    const fs::path standIn = folder / "openmsx";
    {
      std::ofstream script(standIn);
      // The script records the size of its fourth argument, then writes all its arguments to a
      // .part file and renames it, so the polled file appears whole or not at all.
      script << "#!/bin/sh\nstat -c %s \"$4\" > '" << (folder / "size").string()
             << "'\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '"
             << record.string() << ".part' '" << record.string() << "'\n";
    }
    // The owner needs execute permission before the script can be started as the emulator.
    fs::permissions(standIn, fs::perms::owner_all);
    // Read when the command runs: the second key press below picks up a changed value.
    qputenv("QUORLIN_OPENMSX", QByteArray::fromStdString(standIn.string()));
    Rig rig;
    rig.window.show();
    rig.window.activateWindow();
    // Key clicks reach the window's shortcuts only while it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.Open("coffee-256x212.bmp");
    QTest::keyClick(&rig.window, Qt::Key_M, Qt::ControlModifier);
    // The script runs detached, so the test polls for its record for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(record), 10000);
    std::ifstream in(record);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    QCOMPARE(arguments.size(), std::size_t(6));
    QCOMPARE(arguments[0], std::string("-machine"));
    QCOMPARE(arguments[1], std::string("C-BIOS_MSX2+"));
    QCOMPARE(arguments[2], std::string("-cart"));
    // The fourth argument is the temporary ROM's path, which the script measured with stat.
    QVERIFY(arguments[3].size() > 4 && arguments[3].substr(arguments[3].size() - 4) == ".rom");
    QCOMPARE(arguments[4], std::string("-romtype"));
    QCOMPARE(arguments[5], std::string("Normal"));
    std::ifstream size(folder / "size");
    std::string bytes;
    size >> bytes;
    QCOMPARE(bytes, std::string("32768"));
    // A successful start shows no message.
    QVERIFY(rig.ui.messages.empty());
    // The temporary ROM goes when the emulator has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!fs::exists(arguments[3]), 10000);

    // A missing emulator is named with the packages to install; nothing else happens.
    qputenv("QUORLIN_OPENMSX", QByteArray::fromStdString((folder / "missing").string()));
    QTest::keyClick(&rig.window, Qt::Key_M, Qt::ControlModifier);
    // A missing program yields exactly one message, and no file is written or process left to wait
    // for.
    QCOMPARE(rig.ui.messages.size(), std::size_t(1));
    QVERIFY(rig.ui.messages[0].text.find("openmsx and cbios") != std::string::npos);
    // Unset so that later tests see no emulator override.
    qunsetenv("QUORLIN_OPENMSX");
    fs::remove_all(folder);
  }

  void EveryShortcutRunsItsCommand() {
    Rig rig;
    rig.window.show();
    rig.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.Open("coffee-256x212.bmp", 3);  // slots 0, 1, 2; slot 2 shown
    QCOMPARE(rig.session.currentSlot(), 2);
    // Sends one key with optional modifiers to the window, the way a user would.
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
      QTest::keyClick(&rig.window, static_cast<Qt::Key>(k), m);
    };
    // Right from the last slot (2) wraps round to slot 0; Down then steps forward to 1, Left steps
    // back to 0, and Up from 0 wraps back to 2.
    key(Qt::Key_Right);
    QCOMPARE(rig.session.currentSlot(), 0);
    key(Qt::Key_Down);
    QCOMPARE(rig.session.currentSlot(), 1);
    key(Qt::Key_Left);
    QCOMPARE(rig.session.currentSlot(), 0);
    key(Qt::Key_Up);
    QCOMPARE(rig.session.currentSlot(), 2);
    // Space turns the original on, and Tab turns off the summary that starts out shown.
    key(Qt::Key_Space);
    QVERIFY(rig.session.showOriginal());
    key(Qt::Key_Tab);
    QVERIFY(!rig.session.showSetting());
    // F7 and Ctrl+F both raise the zoom by one step, and F8 lowers it.
    key(Qt::Key_F7);
    QCOMPARE(rig.session.zoomLevel(), 1);
    key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(rig.session.zoomLevel(), 2);
    key(Qt::Key_F8);
    QCOMPARE(rig.session.zoomLevel(), 1);
    key(Qt::Key_Delete);
    // The deletion question is logged by the recording interface, so the key's effect is read from
    // the log and not from the slots.
    QCOMPARE(rig.ui.questions.back(), std::string("Delete now preview.\nOk?"));
    key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(rig.ui.questions.back(), std::string("Delete all preview.\nOk?"));
    // Ctrl+E opens the settings titled Default, and Ctrl+R the settings titled Reconvert.
    key(Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(rig.ui.settingTitles.back(), std::string("Default"));
    key(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(rig.ui.settingTitles.back(), std::string("Reconvert"));
    key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(rig.ui.prompts.back().title, std::string("Save As"));
    key(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(rig.window.originalWindow()->isVisible());
    key(Qt::Key_F1);
    QVERIFY(rig.window.helpFailed());  // no manual beside /nowhere/quorlin
    // Puts a 16x16 picture on the clipboard, so Ctrl+V must add exactly one preview.
    QGuiApplication::clipboard()->setImage(QImage(16, 16, QImage::Format_RGB32));
    const int before = rig.session.slots().CountPreviews();
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(rig.session.slots().CountPreviews(), before + 1);
  }

  void LeftClickReconvertsOrWarnsAndRightClickPopsUpThePreviewMenu() {
    Rig rig;
    rig.window.show();
    QWidget* view = rig.window.previewView();
    // Before any picture is open, a left click only warns.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(
        rig.ui.OnlyMessage(),
        std::string("Warning: Do not open an image yet. (Please choose setting among a menu)"));
    rig.Open("coffee-256x212.bmp");
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(rig.ui.settingTitles.back(), std::string("Reconvert"));
    // The popup opens asynchronously, so its visibility is polled; it is closed so that it does
    // not outlive the test.
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(100, 100));
    QTRY_VERIFY(rig.window.previewMenu()->isVisible());
    rig.window.previewMenu()->close();
  }

  void DroppedFilesConvertInTheirOrder() {
    Rig rig;
    rig.window.show();
    // The events below only borrow the MIME data, so the test deletes it itself at the end.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QUORLIN_SAMPLES "/coffee-256x212.bmp"),
                   QUrl("https://example.invalid/remote.bmp"),
                   QUrl::fromLocalFile(QUORLIN_SAMPLES "/chelsea.bmp")});
    // The drag enters first: the drop goes to the widget that accepted it.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.window, &enter);
    // Without an accepted drag enter, the window would get no drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.window, &drop);
    // The remote URL is not a local file and is skipped without a message, leaving two previews
    // from the three URLs.
    QCOMPARE(rig.session.slots().CountPreviews(), 2);
    // The last progress text is the last local file, which shows the files were converted in the
    // order dropped.
    QCOMPARE(rig.ui.progressTexts.back(), std::string(QUORLIN_SAMPLES "/chelsea.bmp"));
    QVERIFY(rig.ui.messages.empty());
    delete data;
  }

  // The picture is scaled by whole multiples; a window that would outgrow the screen (x3 and
  // x4 on 1920x1080) scrolls it instead, its menu, summary and status line on the screen.
  void ZoomSizesTheClientAreaByWholeMultiples() {
    Rig rig;
    rig.Open("coffee-256x212.bmp");
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    const QRect available = rig.window.screen()->availableGeometry();
    for (int z = 1; z <= 5; ++z) {
      // z runs 1 to 5, giving factors 1, 2, 3, 4 and then 1 again, so the fifth step checks that
      // zoom wraps back to the smallest size.
      const int factor = (z - 1) % 4 + 1;
      // The 256x212 sample is shown at 512x424 at the first factor, and each factor multiplies
      // both sides.
      const QSize picture(512 * factor, 424 * factor);
      QCOMPARE(rig.window.clientSize(), picture);
      const QString why =
          QString("x%1: window %2x%3").arg(factor).arg(rig.window.width()).arg(rig.window.height());
      // QTRY waits for the window manager to settle the frame before checking that it fits the
      // available area.
      QTRY_VERIFY2(available.contains(rig.window.frameGeometry()), qPrintable(why));
      QVERIFY2(rig.window.statusLine()->isVisible(), qPrintable(why));
      const QScrollArea* scroll = rig.window.scrollArea();
      // Pictures taller than the available height minus 100 pixels scroll vertically; this margin
      // is the test's threshold.
      const bool tall = picture.height() > available.height() - 100;
      QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), tall);
      QTRY_COMPARE(scroll->horizontalScrollBar()->isVisible(), picture.width() > available.width());
      // Without vertical scrolling, the scroll area is exactly the picture's size.
      if (!tall) QCOMPARE(scroll->size(), picture);
      // Scrolled down to the summary in the picture's lower part.
      if (tall)
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
      // Zoom is raised through the command itself, the same path that the F7 key takes.
      rig.window.RunCommand(command::kZoomUp);
    }
  }

  void SummaryIsDrawnInItsColoursInsideItsClip() {
    Rig rig;
    rig.Open("coffee-256x212.bmp");
    // The result bitmap without the summary, compared point by point with the drawn buffer.
    const QImage plain = ToImage(*rig.session.slots().slot(0).resultBitmap);
    const QImage with = rig.window.backBuffer();
    QCOMPARE(with.size(), QSize(512, 424));
    // A preview's summary ends with its quality line, which widens the clip upwards by a line.
    const int top = 240 - SummaryFont().pixelSize();
    QCOMPARE(PixelOf(with, 20, top), QColor(0, 0, 120));  // the first character cell's corner
    // Outside the clip rectangle the picture is untouched.
    for (const QPoint p :
         {QPoint(19, 245), QPoint(20, top - 1), QPoint(300, 404), QPoint(494, 300)})
      QCOMPARE(PixelOf(with, p.x(), p.y()), PixelOf(plain, p.x(), p.y()));
    // Showing the original turns the summary's background from dark blue to dark red.
    rig.session.ToggleOriginal();
    QCOMPARE(PixelOf(rig.window.backBuffer(), 20, top), QColor(120, 0, 0));
    // With the summary hidden as well, the buffer equals the original bitmap, pixel for pixel.
    rig.session.ToggleSetting();
    QCOMPARE(rig.window.backBuffer(), ToImage(*rig.session.slots().slot(0).originalBitmap));
  }

  void StartupPictureIsShownDoubledUnderTheDefaultSummary() {
    Rig rig;
    rig.session.ToggleSetting();
    const QImage startup = StartupPicture();
    QCOMPARE(startup.size(), QSize(256, 212));
    const QImage back = rig.window.backBuffer();
    // Doubling maps buffer pixel (101,51) to picture pixel (50,25), halving each coordinate and
    // rounding down.
    QCOMPARE(PixelOf(back, 101, 51), PixelOf(startup, 50, 25));
    QCOMPARE(rig.session.SummaryTitle(), std::string("Setting"));
  }

  void OriginalWindowShowsThePictureAtOneOrTwoTimesItsSize() {
    testing::RecordingUserInterface ui;
    QWidget owner;
    OriginalWindow window(&owner);
    QCOMPARE(window.windowTitle(), QString("Original File"));
    std::ifstream in(QUORLIN_SAMPLES "/chelsea.bmp", std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // Drops the 14-byte BMP file header, leaving the packed bitmap that DecodeBmp reads.
    const std::vector<std::uint8_t> packed(file.begin() + 14, file.end());
    WorkImage decoded;
    QVERIFY(DecodeBmp(PackedBitmap(packed), decoded));
    window.ShowPicture(decoded);
    const QSize size = window.picture().size();
    // Polled because the window resizes after the picture is set.
    QTRY_COMPARE(window.clientSize(), size);
    // The view actions are found by command number, just as in the main window.
    window.findChild<QAction*>(QString::number(command::kTwoTimesView))->trigger();
    QTRY_COMPARE(window.clientSize(), size * 2);
    window.findChild<QAction*>(QString::number(command::kOneTimesView))->trigger();
    QTRY_COMPARE(window.clientSize(), size);
    // The Exit action hides this window and leaves its owner alone.
    window.findChild<QAction*>(QString::number(command::kExit))->trigger();
    QVERIFY(!window.isVisible());
  }

  void EyedropperShowsTheColourAndItsMsxLevels() {
    struct Case {
      QColor picked;
      const char* code;
      int msx[3];
      QColor msxColor;
    };
    // The codes list blue, green, then red in hex after 00 and end in H; the levels and swatches
    // match level = round(v*7/255) and swatch = round(level*255/7), so 128 gives 4 and 4 gives
    // 146, while 18 gives 0 and 19 gives 1.
    const Case cases[] = {
        {QColor(255, 255, 255), "00FFFFFFH", {7, 7, 7}, QColor(255, 255, 255)},
        {QColor(255, 128, 64), "004080FFH", {7, 4, 2}, QColor(255, 146, 73)},
        {QColor(18, 19, 237), "00ED1312H", {0, 1, 7}, QColor(0, 36, 255)},
    };
    for (const Case& c : cases) {
      EyedropperDialog dialog(c.picked, QPoint(12, 34), nullptr);
      QCOMPARE(dialog.windowTitle(), QString("Spoit mode"));
      // Each label is found by object name and must exist, since the result is used without a
      // check.
      auto text = [&](const char* name) { return dialog.findChild<QLabel*>(name)->text(); };
      QCOMPARE(text("colorCode"), QString(c.code));
      QCOMPARE(text("red"), QString::number(c.picked.red()));
      QCOMPARE(text("matrix"), QString("(12,34)"));
      QCOMPARE(text("msxRed"), QString::number(c.msx[0]));
      QCOMPARE(text("msxGreen"), QString::number(c.msx[1]));
      QCOMPARE(text("msxBlue"), QString::number(c.msx[2]));
      dialog.show();
      // The dialog must be shown before the swatches are painted, so a grab reads their drawn
      // colours.
      const QImage lower = dialog.findChild<QWidget*>("msxSwatch")->grab().toImage();
      QCOMPARE(lower.pixelColor(lower.width() / 2, lower.height() / 2), c.msxColor);
      const QImage upper = dialog.findChild<QWidget*>("pickedSwatch")->grab().toImage();
      QCOMPARE(upper.pixelColor(upper.width() / 2, upper.height() / 2), c.picked);
    }
  }

  void ProgressDialogNestsAndIsCentred() {
    // Uses the real desktop interface, because the progress dialog belongs to it.
    DesktopUserInterface ui;
    ui.ShowProgress("first");
    ProgressDialog* dialog = ui.progressDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Please,Wait a moment"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(dialog->findChild<QLabel*>(QString::number(control::kProgressText)) != nullptr);
    QVERIFY(dialog->findChild<QProgressBar*>(QString::number(control::kProgressBar)) != nullptr);
    ui.SetProgressBar(40);
    // A nested ShowProgress reuses the open dialog, replaces its text and resets the bar from 40
    // to 0.
    ui.ShowProgress("second");
    QCOMPARE(ui.progressDialog(), dialog);
    QCOMPARE(dialog->text(), QString("second"));
    QCOMPARE(dialog->bar(), 0);
    const QRect screen = dialog->screen()->geometry();
    const QRect frame = dialog->frameGeometry();
    // Equal left and right margins within the screen mean the dialog is centred horizontally.
    QCOMPARE(frame.left() - screen.left(), screen.right() - frame.right());
    ui.CloseProgress();
    // Each ShowProgress needs its own CloseProgress; the dialog stays open until the outermost
    // one.
    QVERIFY(ui.progressDialog() != nullptr);
    ui.CloseProgress();
    QVERIFY(ui.progressDialog() == nullptr);
    // An extra close leaves the depth at 0 rather than going below it.
    ui.CloseProgress();
    QCOMPARE(ui.ProgressDepth(), 0);
  }

  void ClipboardItemFollowsTheClipboard() {
    Rig rig;
    QGuiApplication::clipboard()->setText("only text");
    rig.window.UpdateMenuState();
    QVERIFY(!rig.action(command::kClipboard)->isEnabled());
    // Even when run directly, the command with no picture on the clipboard adds nothing.
    rig.window.RunCommand(command::kClipboard);  // finds no picture: nothing happens
    QCOMPARE(rig.session.slots().CountPreviews(), 0);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QGuiApplication::clipboard()->setImage(picture);
    rig.window.UpdateMenuState();
    QVERIFY(rig.action(command::kClipboard)->isEnabled());
    rig.window.RunCommand(command::kClipboard);
    QCOMPARE(rig.session.slots().CountPreviews(), 1);
    // The title counts the clipboard preview as the first of one and names the result view.
    QCOMPARE(rig.session.SummaryTitle(), std::string("Clipboard(1/1) [Result]"));
  }

  void FileDialogFiltersMatchWithoutRegardToCase() {
    // Each letter of a pattern becomes a bracket of both cases, '?' is kept, and patterns
    // separated by ';' are joined with spaces.
    QCOMPARE(CaseFreeNameFilter({"BMP file(*.BMP)", "*.BMP"}),
             QString("BMP file(*.BMP) (*.[Bb][Mm][Pp])"));
    QCOMPARE(CaseFreeNameFilter({"MSX BSAVE Files(*.SC?/*.SR?)", "*.SC?;*.SR?"}),
             QString("MSX BSAVE Files(*.SC?/*.SR?) (*.[Ss][Cc]? *.[Ss][Rr]?)"));
  }
};

}  // namespace quorlin::ui

// QTEST_MAIN creates the application object and runs each private slot as a test; the moc include
// is needed because Q_OBJECT is declared in this source file.
QTEST_MAIN(quorlin::ui::UiTest)
#include "ui_test.moc"
