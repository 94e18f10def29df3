#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace quorlin::ui {

// "Please,Wait a moment": the modeless progress window with a text (1020) and a 0..100 bar
// (1021). It has no close button; it is centred on the screen that holds its owner. Work
// that ends quickly never shows it: it appears once the work has run for kShowAfterMs, and
// from then on repaints whenever its text or bar changes, at most every kRepaintMs, since the
// conversion keeps the user-interface thread busy.
class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  // `owner` only tells which screen to centre on; the window itself has no owner.
  explicit ProgressDialog(QWidget* owner);

  static constexpr int kShowAfterMs = 300;
  static constexpr int kRepaintMs = 30;

  void SetText(const QString& text);
  void SetBar(int percent);
  QString text() const;
  int bar() const;

 private:
  void Centre();
  void Flush();

  QPointer<QWidget> owner_;
  QLabel* text_;
  QProgressBar* bar_;
  QElapsedTimer running_;      // since the work began
  QElapsedTimer lastRepaint_;  // since the window last painted
};

}  // namespace quorlin::ui
