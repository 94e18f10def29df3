// The desktop program's windows and dialogs against the screen and the user: the original-file
// window stays within the screen, long paths in message boxes stay on one line, save dialogs
// add the chosen filter's extension, Help says where the manual is when nothing can show it,
// and the main window names the files a command wrote.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/session.h"
#include "base/text_encoding.h"
#include "tests/recording_user_interface.h"
#include "ui/desktop_user_interface.h"
#include "ui/main_window.h"
#include "ui/original_window.h"

namespace quorlin::ui {

namespace fs = std::filesystem;

namespace {

// A folder of its own under the temporary folder, removed again.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const char* name) : path(fs::temp_directory_path() / name) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// A picture whose every pixel differs from its neighbours: red from x, green from y.
WorkImage Gradient(int width, int height) {
  WorkImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at(x, y) = static_cast<ColorValue>((x % 256) | ((y % 256) << 8) |
                                               (((x / 256 + y / 256) % 256) << 16));
  return image;
}

// Runs `inspect` on the modal widget that `open` opens, once it is shown.
template <typename Widget, typename Open, typename Inspect>
void WithModal(Open open, Inspect inspect) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<Widget*>(QApplication::activeModalWidget());
    QVERIFY(modal != nullptr);
    QTRY_VERIFY(modal->isVisible());
    seen = true;
    inspect(modal);
    if (modal->isVisible()) modal->close();  // also after a failed check
  });
  open();
  QVERIFY(seen);
}

}  // namespace

class FitAndFeedbackTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void OriginalWindowNeverOutgrowsTheScreen() {
    QWidget owner;
    OriginalWindow window(&owner);
    const QRect available = window.screen()->availableGeometry();
    // Bigger than the screen at x1 already.
    const WorkImage picture = Gradient(available.width() + 700, available.height() + 300);
    window.ShowPicture(picture);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int factor : {1, 2, 1}) {
      window
          .findChild<QAction*>(
              QString::number(factor == 1 ? command::kOneTimesView : command::kTwoTimesView))
          ->trigger();
      const QSize full(picture.width * factor, picture.height * factor);
      QTRY_COMPARE(window.pictureView()->size(), full);  // shown at its size, scrolled
      QVERIFY2(available.contains(window.frameGeometry()),
               qPrintable(QString("factor %1").arg(factor)));
      const auto* scroll = window.findChild<QScrollArea*>();
      QVERIFY(scroll->horizontalScrollBar()->isVisible());
      QVERIFY(scroll->verticalScrollBar()->isVisible());
    }
    // Scrolled to the far corner at x2, the last picture pixel shows there, doubled.
    window.findChild<QAction*>(QString::number(command::kTwoTimesView))->trigger();
    auto* scroll = window.findChild<QScrollArea*>();
    QTRY_COMPARE(window.pictureView()->width(), picture.width * 2);
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QImage shown = scroll->viewport()->grab().toImage();
    const ColorValue last = picture.at(picture.width - 1, picture.height - 1);
    const QColor expected(RedOf(last), GreenOf(last), BlueOf(last));
    QCOMPARE(shown.pixelColor(shown.width() - 1, shown.height() - 1), expected);
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), expected);
    const ColorValue before = picture.at(picture.width - 2, picture.height - 2);
    QCOMPARE(shown.pixelColor(shown.width() - 3, shown.height() - 3),
             QColor(RedOf(before), GreenOf(before), BlueOf(before)));
  }

  void OriginalWindowKeepsTheDesignSizeWhenItFits() {
    QWidget owner;
    OriginalWindow window(&owner);
    window.ShowPicture(Gradient(300, 200));
    QTRY_COMPARE(window.clientSize(), QSize(300, 200));
    window.findChild<QAction*>(QString::number(command::kTwoTimesView))->trigger();
    QTRY_COMPARE(window.clientSize(), QSize(600, 400));
    // The user's own size stretches the picture, as before: no scroll bars.
    window.resize(250, 150 + window.menuBar()->height());
    QTRY_COMPARE(window.pictureView()->size(), window.clientSize());
  }

  void MessageBoxKeepsAPathOnOneLineAndBreaksALongerOneAtASlash() {
    DesktopUserInterface ui;
    const QString path = "/home/user/pictures/holiday-2024/summer/beach/DSC01234.bmp";
    const QString detail = path + ": No such file or directory";
    WithModal<QMessageBox>(
        [&] {
          ui.NoteMessageDetail(detail.toStdString());
          ui.ShowMessage(MessageKind::kError, "Read error");
        },
        [&](QMessageBox* box) {
          auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
          QVERIFY(label != nullptr);
          QCOMPARE(label->text(), detail);  // not broken at all
          QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(detail));
          QCOMPARE(label->height(), label->heightForWidth(label->width()));
          const QMargins margins = label->contentsMargins();
          QVERIFY(label->height() - margins.top() - margins.bottom() <
                  2 * label->fontMetrics().lineSpacing());
          box->accept();
        });

    // Wider than the screen: a few lines, each broken after a '/', none wider than the box.
    QString longPath;
    for (int i = 0; i < 40; ++i) longPath += QString("/folder-number-%1").arg(i);
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    WithModal<QMessageBox>(
        [&] {
          ui.ShowMessage(MessageKind::kError, ("Read error (" + longPath + ")").toStdString());
        },
        [&](QMessageBox* box) {
          auto* label = box->findChild<QLabel*>("qt_msgbox_label");
          const QStringList lines = label->text().split('\n');
          QVERIFY(lines.size() >= 2);
          const int needed = label->fontMetrics().horizontalAdvance(longPath) / screenWidth + 2;
          QVERIFY2(lines.size() <= needed, qPrintable(label->text()));
          for (int i = 0; i + 1 < lines.size(); ++i) QVERIFY(lines[i].endsWith('/'));
          for (const QString& line : lines)
            QVERIFY(label->fontMetrics().horizontalAdvance(line) <= label->width());
          QVERIFY(box->frameGeometry().width() <= screenWidth);
          QCOMPARE(lines.join(QString()), "Read error (" + longPath + ")");
          box->accept();
        });
  }

  // Every text of a message box can be read whole: each label lies within the box, is as high
  // as its text needs at its width, no word is wider than the label, and a text that fits on a
  // line of a sensible box stays on one line.
  void MessageBoxShowsItsWholeText() {
    struct Case {
      MessageKind kind;
      std::string text;
      std::string detail;
    };
    const Case cases[] = {
        // A script's MSG: Shift-JIS bytes ("テスト 日本語" and a longer line without spaces).
        {MessageKind::kScriptOutput, Utf8ToCp932("テスト 日本語").bytes, ""},
        {MessageKind::kScriptOutput,
         Utf8ToCp932("日本語のメッセージはスペースなしでも途中で切れずに全部見えなければならない。"
                     "日本語のメッセージはスペースなしでも途中で切れずに全部見えなければならない。")
             .bytes,
         ""},
        {MessageKind::kWarning, "Do not open an image yet. (Please choose setting among a menu)",
         ""},
        {MessageKind::kError,
         "Cannot start the MSX emulator openMSX. Install the Debian packages openmsx and cbios, or "
         "set QUORLIN_OPENMSX to the emulator's command.",
         "openmsx: No such file or directory"},
        {MessageKind::kError, "End of script.", ""},
        {MessageKind::kInformation,
         "The manual cannot be shown: no program to open it was found.\nOpen it with a web "
         "browser: "
         "/usr/share/doc/quorlin/quorlin.html",
         ""},
    };
    DesktopUserInterface ui;
    for (const Case& c : cases) {
      WithModal<QMessageBox>(
          [&] {
            if (!c.detail.empty()) ui.NoteMessageDetail(c.detail);
            ui.ShowMessage(c.kind, c.text);
          },
          [&](QMessageBox* box) {
            const QString shown = QString::fromStdString(
                c.kind == MessageKind::kScriptOutput ? Cp932ToUtf8(c.text) : c.text);
            QVERIFY2(box->width() >= 260, qPrintable(shown));  // room for the caption too
            for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
              auto* label = box->findChild<QLabel*>(name);
              if (label == nullptr || !label->isVisible()) continue;
              const QString why = QString("%1 in %2x%3 box: %4")
                                      .arg(name)
                                      .arg(box->width())
                                      .arg(box->height())
                                      .arg(label->text());
              QVERIFY2(box->rect().contains(label->geometry()), qPrintable(why));
              const int room = label->contentsRect().width();
              if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(why));
              else
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(why));
              const QFontMetrics metrics = label->fontMetrics();
              for (const QString& line : label->text().split('\n')) {
                if (metrics.horizontalAdvance(line) <= 400)
                  QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(why));  // one line
                // A word of letters stays whole (Japanese breaks between any two characters).
                for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
                  if (std::all_of(word.begin(), word.end(),
                                  [](QChar c) { return c.unicode() < 0x2E80; }))
                    QVERIFY2(metrics.horizontalAdvance(word) <= room, qPrintable(why));
              }
            }
            box->accept();
          });
    }
  }

  void SaveDialogAddsTheChosenFiltersExtension() {
    TempFolder folder("quorlin-save-dialog-test");
    DesktopUserInterface ui;
    FileNamePrompt prompt;
    prompt.save = true;
    prompt.filters = {{"MSX BSAVE Files(*.SC?/*.SR?)", "*.SC?;*.SR?"}, {"All Files(*.*)", "*.*"}};
    prompt.typeExtension = "SC5";
    prompt.initialFolder = folder.path.string();
    struct Case {
      int filter;
      const char* typed;
      const char* saved;
    };
    const Case cases[] = {
        {0, "my12", "my12.SC5"}, {0, "my12.SC7", "my12.SC7"}, {1, "my12", "my12"}};
    for (const Case& c : cases) {
      std::optional<std::string> answer;
      WithModal<QFileDialog>([&] { answer = ui.AskFileName(prompt); },
                             [&](QFileDialog* dialog) {
                               dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
                               // Typed, as a user does: the line keeps the focus until the dialog
                               // ends.
                               auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                               dialog->activateWindow();
                               QVERIFY(QTest::qWaitForWindowActive(dialog));
                               edit->setFocus();
                               QTRY_VERIFY(edit->hasFocus());
                               edit->clear();
                               QTest::keyClicks(edit, c.typed);
                               static_cast<QDialog*>(dialog)->accept();
                             });
      QVERIFY(answer.has_value());
      QCOMPARE(QString::fromStdString(*answer),
               QString::fromStdString((folder.path / c.saved).string()));
    }
  }

  void HelpThatNothingCanShowSaysWhereTheManualIs() {
    TempFolder folder("quorlin-help-test");
    std::ofstream(folder.path / "quorlin.html") << "<html></html>";
    const std::string manual = (folder.path / "quorlin.html").string();
    testing::RecordingUserInterface ui;
    Session session(ui);
    MainWindow window(session, (folder.path / "quorlin").string());
    int opened = 0;
    bool opens = true;
    QUrl asked;
    window.SetUrlOpener([&](const QUrl& url) {
      ++opened;
      asked = url;
      return opens;
    });
    window.RunCommand(command::kHelp);
    QCOMPARE(opened, 1);
    QCOMPARE(asked.toLocalFile().toStdString(), manual);
    QVERIFY(ui.messages.empty());  // shown: nothing more to say
    opens = false;
    window.RunCommand(command::kHelp);
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QVERIFY(ui.messages[0].text.find(manual) != std::string::npos);
    QVERIFY(window.helpFailed());
    // Not tried again, but still told.
    window.RunCommand(command::kHelp);
    QCOMPARE(opened, 2);
    QCOMPARE(ui.messages.size(), std::size_t(2));
  }

  void StatusLineNamesTheWrittenFilesWithTheSummary() {
    TempFolder folder("quorlin-status-line-test");
    const fs::path picture = folder.path / "coffee.bmp";
    fs::copy_file(QUORLIN_SAMPLES "/coffee-256x212.bmp", picture);
    testing::RecordingUserInterface ui;
    Session session(ui);
    MainWindow window(session, "/nowhere/quorlin");
    session.SetView(&window);
    session.defaultSetting().outputTarget = 3;  // file and preview
    session.defaultSetting().autoFileName = 1;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* line = window.statusLine();
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QString());
    const int heightWith = window.height();
    window.DropFiles({QUrl::fromLocalFile(QString::fromStdString(picture.string()))});
    QCOMPARE(line->text(), QString("Wrote coffee.SC5"));
    QVERIFY(fs::exists(folder.path / "coffee.SC5"));
    // Below the picture, within the window's width.
    QVERIFY(line->mapTo(&window, QPoint(0, 0)).y() > window.centralWidget()->geometry().bottom());
    QVERIFY(line->width() <= window.width());
    // Hidden and shown with the summary.
    window.RunCommand(command::kShowSetting);
    QVERIFY(!line->isVisible());
    QTRY_VERIFY(window.height() < heightWith);
    window.RunCommand(command::kShowSetting);
    QVERIFY(line->isVisible());
    QTRY_COMPARE(window.height(), heightWith);
    // A command that writes nothing leaves it empty.
    session.defaultSetting().outputTarget = 2;
    window.DropFiles({QUrl::fromLocalFile(QString::fromStdString(picture.string()))});
    QCOMPARE(line->text(), QString());
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::FitAndFeedbackTest)
#include "fit_and_feedback_test.moc"
