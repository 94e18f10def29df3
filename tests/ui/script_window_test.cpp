// The script window on the offscreen platform: its menu, New, Open, Save as, Run and runs
// for dropped files. Questions, file prompts and messages go to the recording fake.
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/session.h"
#include "tests/recording_user_interface.h"
#include "ui/script_window.h"

namespace quorlin::ui {

namespace fs = std::filesystem;

// Drives ScriptWindow against a Session whose prompts, questions and messages go to a
// RecordingUserInterface. Each test queues answers in ui.fileAnswers or ui.yesNoAnswers before the
// call, then reads ui.messages, ui.prompts and ui.questions after it. Every test builds its own
// Rig, which makes a per-process temp folder, sets outputs to previews only, and removes the
// folder on destruction. The tests cover the menu, New, Open's length cut and refusals, Save as in
// Shift-JIS with CR LF, where Run leaves the caret, and one script run per dropped file.
class ScriptWindowTest : public QObject {
  Q_OBJECT

 private:
  struct Rig {
    testing::RecordingUserInterface ui;
    Session session{ui};
    // Declared after session, so the window is built over a Session that already exists; members
    // are destroyed in reverse order, so the window goes first.
    ScriptWindow window{session, nullptr};
    fs::path folder;
    Rig() {
      folder = fs::temp_directory_path() / ("quorlin-script-" + std::to_string(::getpid()));
      fs::create_directories(folder);
      session.defaultSetting().outputTarget = 2;  // previews only
    }
    // Removes the folder and everything written into it, even when a failed check has left the
    // test function early.
    ~Rig() { fs::remove_all(folder); }
    // Writes the bytes unchanged in binary mode and returns the path, ready to be queued as a file
    // answer.
    std::string File(const std::string& name, const std::string& bytes) {
      const std::string path = (folder / name).string();
      std::ofstream(path, std::ios::binary) << bytes;
      return path;
    }
    // Reads the whole file as raw bytes, so CR LF pairs and Shift-JIS byte sequences can be
    // searched for directly.
    std::string Read(const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    QString text() const { return window.textArea()->toPlainText(); }
    int caret() const { return window.textArea()->textCursor().position(); }
    // Joins caption and text as "caption: text", the form the tests compare against.
    std::vector<std::string> messageTexts() const {
      std::vector<std::string> texts;
      for (const auto& m : ui.messages) texts.push_back(m.caption + ": " + m.text);
      return texts;
    }
  };

 private Q_SLOTS:
  void WindowHasTheMenuAndTitle() {
    Rig rig;
    QCOMPARE(rig.window.windowTitle(), QString("Script window"));
    QStringList items;
    // Only the top-level menus are listed here; the items below are found by the object name their
    // command id gives them.
    for (QAction* a : rig.window.menuBar()->actions()) items << a->text();
    QCOMPARE(items, QStringList({"&File", "&Run"}));
    for (const auto& [id, text] :
         {std::pair{command::kScriptNew, "&New"}, std::pair{command::kOpen, "&Open"},
          std::pair{command::kSave, "&Save as"}, std::pair{command::kExit, "e&Xit"},
          std::pair{command::kScriptRun, "&Run"}})
      QCOMPARE(rig.window.findChild<QAction*>(QString::number(id))->text(), QString(text));
    QCOMPARE(rig.window.textArea()->font().pixelSize(), 16);
  }

  void NewAsksOnlyWhenThereIsText() {
    Rig rig;
    rig.window.New();
    QVERIFY(rig.ui.questions.empty());
    rig.window.textArea()->setPlainText("SCREEN 5");
    rig.window.New();  // No
    // No Yes answer is queued, so the recorder answers No: the question is recorded and the text
    // stays.
    QCOMPARE(rig.ui.questions.back(), std::string("Clear edit text.\nOk?"));
    QCOMPARE(rig.text(), QString("SCREEN 5"));
    rig.ui.yesNoAnswers.push_back(true);
    rig.window.New();
    QCOMPARE(rig.text(), QString());
  }

  void OpenTakesTheFirstBytesAndRefusesControlBytes() {
    struct Case {
      const char* name;
      std::string bytes;
      const char* message;  // "" when the file loads
      int expectedLength;   // characters loaded
    };
    // A NUL at index 100 of 200 letters: the load keeps only the 100 characters before it.
    std::string nulAt100(200, 'A');
    nulAt100[100] = '\0';
    // A 40000-byte file loads only its first 29999 characters, and tab.txt's 10 bytes load as 9
    // characters. Form feed and escape refuse the whole file.
    const Case cases[] = {
        {"long.txt", std::string(40000, 'A'), "", 29999},
        {"nul.txt", nulAt100, "", 100},
        {"tab.txt", "SCREEN\t5\r\n", "", 9},
        {"formfeed.txt", "SCREEN 5\f", "Error: Unkown file.", -1},
        {"escape.txt", "SCREEN\x1b 5", "Error: Unkown file.", -1},
    };
    for (const Case& c : cases) {
      Rig rig;
      // This starting text must survive any refused file.
      rig.window.textArea()->setPlainText("old");
      rig.ui.fileAnswers.push_back(rig.File(c.name, c.bytes));
      rig.window.Open();
      QCOMPARE(rig.ui.prompts.back().title, std::string("Load Script File"));
      if (*c.message) {
        QCOMPARE(rig.ui.OnlyMessage(), std::string(c.message));
        QCOMPARE(rig.text(), QString("old"));
      } else {
        QVERIFY2(rig.ui.messages.empty(), c.name);
        QCOMPARE(rig.text().size(), c.expectedLength);
      }
    }
    // A path that was never written gives the open error instead of an empty load.
    Rig missing;
    missing.ui.fileAnswers.push_back((missing.folder / "none.txt").string());
    missing.window.Open();
    QCOMPARE(missing.ui.OnlyMessage(), std::string("Error: Cannot open file."));
  }

  void SaveAsThenOpenGivesTheSameBytes() {
    Rig rig;
    const QString text = QString::fromUtf8("; 画面モードを選ぶ\nSCREEN 8\nMSG \"テスト\"");
    rig.window.textArea()->setPlainText(text);
    const std::string path = (rig.folder / "saved.txt").string();
    rig.ui.fileAnswers.push_back(path);
    rig.window.SaveAs();
    QVERIFY(rig.ui.messages.empty());
    const std::string bytes = rig.Read(path);
    QVERIFY(bytes.find("\r\nSCREEN 8\r\n") != std::string::npos);  // CR LF in files
    QVERIFY(bytes.find("\x89\xE6\x96\xCA") != std::string::npos);  // 画面 in Shift-JIS
    rig.window.New();
    rig.ui.fileAnswers.push_back(path);
    rig.window.Open();
    // Reading the CR LF, Shift-JIS file back gives exactly the window's text, Japanese included.
    QCOMPARE(rig.text(), text);
  }

  void TextShiftJisCannotHoldIsRefusedWithItsPlace() {
    Rig rig;
    rig.window.textArea()->setPlainText(QString::fromUtf8("SCREEN 5\nMSG \"😀\""));
    rig.window.Run();
    rig.ui.fileAnswers.push_back((rig.folder / "x.txt").string());
    rig.window.SaveAs();
    // One error from Run and one from Save as, each naming the character and its line.
    QCOMPARE(rig.ui.messages.size(), size_t{2});
    for (const auto& m : rig.ui.messages) {
      QCOMPARE(m.caption, std::string("Error"));
      QVERIFY(m.text.find("😀") != std::string::npos);
      QVERIFY(m.text.find("line 2") != std::string::npos);
    }
    QVERIFY(rig.ui.prompts.empty());  // nothing asked, nothing written
    QVERIFY(!fs::exists(rig.folder / "x.txt"));
  }

  void RunPutsTheCaretWhereTheScriptStopped() {
    {
      Rig rig;
      rig.window.Run();
      // An empty script stops at once with this error and leaves the caret at the start.
      QCOMPARE(rig.messageTexts(), std::vector<std::string>{"Error: End of script."});
      QCOMPARE(rig.caret(), 0);
    }
    {
      // The second command is unknown: the run stops just after its word, counted in
      // characters of the window's text.
      Rig rig;
      rig.window.textArea()->setPlainText(QString::fromUtf8("画面モード 5\nFOO 1"));
      rig.window.Run();
      QCOMPARE(rig.ui.messages.back().text, std::string("End of script."));
      // Two messages in all, the last being End of script.
      QCOMPARE(rig.ui.messages.size(), size_t{2});
      // Counted in UTF-16 units of the QString, the same units that QTextCursor positions use.
      QCOMPARE(rig.caret(), QString::fromUtf8("画面モード 5\nFOO").size());
    }
  }

  void DroppedFilesRunTheScriptOncePerFile() {
    Rig rig;
    const std::string sample = QUORLIN_SAMPLES "/coffee-256x212.bmp";
    std::vector<std::string> paths;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
      paths.push_back((rig.folder / name).string());
      // Three copies of one sample under different names, so each preview can be traced back to
      // its path.
      fs::copy_file(sample, paths.back());
    }
    rig.window.textArea()->setPlainText("SCREEN 8\nCONVERT\n");
    // The default is set to index 2; each run's SCREEN 8 must apply to that run alone and leave
    // this value untouched.
    rig.session.defaultSetting().screenMode = 2;
    // On the heap because both events point at it; neither event takes it over, so it is deleted
    // at the end of the test.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    rig.window.show();
    QWidget* area = rig.window.textArea()->viewport();  // where drops land
    // The drag enter goes first, as in a real drag, then the drop on the same point.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    // All three runs together leave a single message.
    QCOMPARE(rig.messageTexts(), std::vector<std::string>{"Error: End of script."});
    // One preview per dropped file, in the order of the URL list.
    QCOMPARE(rig.session.slots().CountPreviews(), 3);
    for (int i = 0; i < 3; ++i) {
      const PreviewSlot& slot = rig.session.slots().slot(i);
      QCOMPARE(rig.session.sources().Entry(slot.source).path, paths[i]);
      QCOMPARE(slot.setting.screenMode, 5);  // SCREEN 8 over the default's SCREEN5
    }
    QCOMPARE(rig.session.defaultSetting().screenMode, 2);  // each run starts afresh
    // The last progress text is the last file of the drop.
    QCOMPARE(rig.ui.progressTexts.back(), paths[2]);
    // The recorder counts one window opened for the whole drop.
    QCOMPARE(rig.ui.windowsOpened, 1);
    delete data;
  }
};

}  // namespace quorlin::ui

QTEST_MAIN(quorlin::ui::ScriptWindowTest)
#include "script_window_test.moc"
