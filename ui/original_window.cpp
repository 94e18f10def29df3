#include "ui/original_window.h"
#include "app/command_ids.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

#include "base/work_image.h"
#include "ui/artwork.h"
#include "ui/eyedropper_dialog.h"

namespace quorlin::ui {

class OriginalView : public QWidget {
 public:
  explicit OriginalView(OriginalWindow* window) : QWidget(window), window_(window) {
    setCursor(PipetteCursor());
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (picture.isNull())
      painter.fillRect(rect(), Qt::black);
    else
      painter.drawImage(rect(), picture);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) window_->OpenEyedropper(event->position().toPoint());
  }

 private:
  OriginalWindow* window_;
};

OriginalWindow::OriginalWindow(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setWindowTitle("Original File");
  view_ = new OriginalView(this);
  setCentralWidget(view_);
  QAction* exit = menuBar()->addAction("e&Xit");
  exit->setObjectName(QString::number(command::kExit));
  connect(exit, &QAction::triggered, this, &QWidget::hide);
  QMenu* function = menuBar()->addMenu("&Function");
  QAction* x1 = function->addAction("x1 view");
  x1->setObjectName(QString::number(command::kOneTimesView));
  connect(x1, &QAction::triggered, this, [this] { SetView(1); });
  QAction* x2 = function->addAction("x2 view");
  x2->setObjectName(QString::number(command::kTwoTimesView));
  connect(x2, &QAction::triggered, this, [this] { SetView(2); });
}

const QImage& OriginalWindow::picture() const { return view_->picture; }

void OriginalWindow::ShowPicture(const WorkImage& decoded) {
  if (decoded.width < 1 || decoded.height < 1) return;
  QImage image(decoded.width, decoded.height, QImage::Format_RGB32);
  for (int y = 0; y < decoded.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < decoded.width; ++x) {
      const ColorValue c = decoded.at(x, y);
      row[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
  view_->picture = std::move(image);
  SetView(1);
  show();
  raise();
  view_->update();
}

void OriginalWindow::SetView(int factor) {
  const QImage& p = view_->picture;
  if (p.isNull()) return;
  resize(p.width() * factor, p.height() * factor + menuBar()->sizeHint().height());
}

QSize OriginalWindow::clientSize() const { return view_->size(); }

void OriginalWindow::OpenEyedropper(QPoint position) {
  // The colour as displayed: the picture stretched to the window, whole pixels.
  const QImage shown = view_->grab(QRect(position, QSize(1, 1))).toImage();
  if (shown.isNull()) return;
  EyedropperDialog dialog(shown.pixelColor(0, 0), position, this);
  dialog.exec();
}

void OriginalWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

}  // namespace quorlin::ui
