#pragma once
#include <QDialog>
#include <QPlainTextEdit>

#include "app/script_editor.h"

class QMenuBar;

namespace quorlin::ui {

// The text area of the script window: files dropped on it run the script instead of being
// inserted as text.
class ScriptTextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ScriptTextArea(QWidget* parent);
  std::function<void(const std::vector<std::string>&)> onFilesDropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// "Script window": a small editor for scripts, modal over the main window, with the menu
// "&File" ("&New", "&Open", "&Save as", "e&Xit") and "&Run". Dropping picture files on it
// runs the script once per file. Its text holds at most 29,999 bytes in Shift-JIS.
class ScriptWindow : public QDialog {
  Q_OBJECT
 public:
  ScriptWindow(Session& session, QWidget* owner);

  ScriptTextArea* textArea() const { return text_; }
  QMenuBar* menuBar() const { return menu_; }
  // The commands, as their menu items run them.
  void New();
  void Open();
  void SaveAs();
  void Run();
  void RunForFiles(const std::vector<std::string>& paths);

 private:
  std::string Text() const;
  void PutCaret(std::size_t position);
  void KeepWithinLimit();

  ScriptEditor editor_;
  ScriptTextArea* text_;
  QMenuBar* menu_;
  QString lastText_;  // the last text within the limit
  bool restoring_ = false;
};

// The font of the script window: "MS Gothic" when installed, else "IPAGothic", else the
// system's fixed font; 16 pixels high.
QFont ScriptFont();

}  // namespace quorlin::ui
