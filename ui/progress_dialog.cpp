/*
 * A separate progress window with a plain-text line over a 0 to 100 bar, centred on the owner's
 * screen. Work on the same thread reports through SetText and SetBar. Both go through Flush, which
 * keeps the window hidden until kShowAfterMs have passed since construction and then paints at
 * most once every kRepaintMs.
 */
#include "ui/progress_dialog.h"
#include "app/command_ids.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "app/desktop_rules.h"

namespace quorlin::ui {

ProgressDialog::ProgressDialog(QWidget* owner)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner_(owner) {
  setWindowTitle("Please,Wait a moment");
  setModal(false);
  text_ = new QLabel(this);
  text_->setObjectName(QString::number(control::kProgressText));
  text_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  text_->setTextFormat(Qt::PlainText);
  text_->setMinimumWidth(340);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QString::number(control::kProgressBar));
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  adjustSize();
  Centre();
  // The delay before showing counts from construction.
  running_.start();
}

void ProgressDialog::SetText(const QString& text) {
  text_->setText(text);
  // Centred again because new text can change the frame's size.
  Centre();
  Flush();
}

void ProgressDialog::SetBar(int percent) {
  // The early return compares the value before clamping, so repeated calls with 150 still set 100
  // and reach Flush each time.
  if (bar_->value() == percent) return;
  bar_->setValue(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
  Flush();
}

QString ProgressDialog::text() const { return text_->text(); }
int ProgressDialog::bar() const { return bar_->value(); }

void ProgressDialog::Centre() {
  // Without an owner, the primary screen is used.
  QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect d = screen->geometry();
  const QRect w = frameGeometry();
  // Both rectangles are passed as left, top, right and bottom, with right and bottom one past the
  // last pixel.
  const ScreenPoint p =
      CentredPosition({w.left(), w.top(), w.left() + w.width(), w.top() + w.height()},
                      {d.left(), d.top(), d.left() + d.width(), d.top() + d.height()});
  move(p.x, p.y);
}

void ProgressDialog::Flush() {
  // Showing, painting and handing the window system its events cost more than converting a
  // small picture; short work goes without, long work shows its progress.
  if (!isVisible()) {
    if (running_.elapsed() < kShowAfterMs) return;
    show();
  } else if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintMs) {
    return;
  }
  // The conversion runs on this thread: paint now, but take no user input meanwhile.
  repaint();
  // User input is held back so clicks and keys cannot act while the conversion is still running.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  lastRepaint_.start();
}

}  // namespace quorlin::ui
