/*
 * Provides the script window: a plain-text area that turns dropped local files into script runs, a
 * File menu plus a Run item, each action tagged with its command number as object name, and a byte
 * limit checked on every edit. The text goes to ScriptEditor as a std::string for New, Save as,
 * Run and the per-file runs, and any caret position that comes back is placed with PutCaret.
 * KeepWithinLimit and Open share lastText_ and restoring_. The last text under kMaxScriptBytes is
 * kept so that a too-long edit can be rolled back, and restoring_ stops that rollback's own
 * textChanged from checking again.
 */
#include "ui/script_window.h"
#include "app/command_ids.h"

#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTextBlock>
#include <QVBoxLayout>

#include "base/text_encoding.h"
#include "ui/artwork.h"

namespace quorlin::ui {

QFont ScriptFont() { return FixedFont(16); }

ScriptTextArea::ScriptTextArea(QWidget* parent) : QPlainTextEdit(parent) { setAcceptDrops(true); }

void ScriptTextArea::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag that carries URLs is accepted, even one with no local files; only the drop itself
  // filters them.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    QPlainTextEdit::dragEnterEvent(event);
}

void ScriptTextArea::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    QPlainTextEdit::dragMoveEvent(event);
}

void ScriptTextArea::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    QPlainTextEdit::dropEvent(event);
    return;
  }
  // Non-local URLs are skipped. If none remain, the drop is still accepted, so nothing is inserted
  // as text, and nothing runs either.
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  if (!paths.empty() && onFilesDropped) onFilesDropped(paths);
}

ScriptWindow::ScriptWindow(Session& session, QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      editor_(session) {
  setWindowTitle("Script window");
  setWindowIcon(ProgramIcon());
  // Built as a top-level window with min/max and close buttons, yet modal.
  setModal(true);
  text_ = new ScriptTextArea(this);
  text_->setFont(ScriptFont());
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setTabChangesFocus(false);
  // The selection stays visible when the focus leaves the text.
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  text_->setPalette(palette);
  // Dropped files run the script on the current text instead of becoming part of it.
  text_->onFilesDropped = [this](const std::vector<std::string>& paths) { RunForFiles(paths); };
  connect(text_, &QPlainTextEdit::textChanged, this, &ScriptWindow::KeepWithinLimit);

  menu_ = new QMenuBar(this);
  QMenu* file = menu_->addMenu("&File");
  auto add = [this](QMenu* menu, const char* label, int command, void (ScriptWindow::*run)()) {
    QAction* a = menu->addAction(label);
    a->setObjectName(QString::number(command));
    connect(a, &QAction::triggered, this, run);
  };
  add(file, "&New", command::kScriptNew, &ScriptWindow::New);
  add(file, "&Open", command::kOpen, &ScriptWindow::Open);
  file->addSeparator();
  add(file, "&Save as", command::kSave, &ScriptWindow::SaveAs);
  file->addSeparator();
  QAction* exit = file->addAction("e&Xit");
  exit->setObjectName(QString::number(command::kExit));
  // Exit only rejects the dialog; it does not go through ScriptEditor.
  connect(exit, &QAction::triggered, this, &QDialog::reject);
  QAction* run = menu_->addAction("&Run");
  run->setObjectName(QString::number(command::kScriptRun));
  connect(run, &QAction::triggered, this, &ScriptWindow::Run);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menu_);
  layout->addWidget(text_);
  resize(640, 480);
}

std::string ScriptWindow::Text() const { return text_->toPlainText().toStdString(); }

void ScriptWindow::PutCaret(std::size_t position) {
  QTextCursor cursor = text_->textCursor();
  // characterCount() includes the final paragraph separator, so the last valid position is one
  // less. For example, for "abc" the count is 4, and a position of 10 is clamped to 3.
  cursor.setPosition(
      static_cast<int>(std::min<std::size_t>(position, text_->document()->characterCount() - 1)));
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
}

void ScriptWindow::KeepWithinLimit() {
  if (restoring_) return;
  const QString now = text_->toPlainText();
  // Characters Shift-JIS cannot hold count as two bytes here; Run and Save as refuse them.
  std::size_t bytes = 0;
  // A newline counts 2 bytes. ASCII and U+FF61..U+FF9F count 1, and everything else counts 2. For
  // example, "x\né" gives 1+2+2 = 5. A character outside the BMP is two QChars and so counts 4.
  for (const QChar c : now)
    bytes += c == '\n'
                 ? 2
                 : (c.unicode() < 0x80 || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) ? 1 : 2);
  if (bytes <= kMaxScriptBytes) {
    lastText_ = now;
    return;
  }
  // While restoring_ is set, the textChanged raised by setPlainText returns at once instead of
  // checking the restored text again.
  restoring_ = true;
  // The caret is read before setPlainText moves it, and it is clamped to the old text's length,
  // since it may lie past the end of the shorter text.
  const int caret = std::min(text_->textCursor().position(), static_cast<int>(lastText_.size()));
  text_->setPlainText(lastText_);
  PutCaret(static_cast<std::size_t>(caret));
  restoring_ = false;
}

void ScriptWindow::New() {
  // ConfirmNew decides from the current text whether clearing may go ahead. clear() then raises
  // textChanged, which sets lastText_ to the empty text.
  if (editor_.ConfirmNew(Text())) text_->clear();
}

void ScriptWindow::Open() {
  if (const auto text = editor_.Open()) {
    // The opened text skips the limit check. lastText_ is read back from the widget, so a later
    // rollback returns to exactly the opened text.
    restoring_ = true;
    text_->setPlainText(QString::fromStdString(*text));
    lastText_ = text_->toPlainText();
    restoring_ = false;
  }
}

void ScriptWindow::SaveAs() { editor_.SaveAs(Text()); }

void ScriptWindow::Run() {
  if (const auto caret = editor_.Run(Text())) PutCaret(*caret);
}

void ScriptWindow::RunForFiles(const std::vector<std::string>& paths) {
  // Each returned position is placed in turn, so the caret ends at the last one.
  for (std::size_t caret : editor_.RunForFiles(Text(), paths)) PutCaret(caret);
}

}  // namespace quorlin::ui
