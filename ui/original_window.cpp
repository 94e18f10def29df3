#include "ui/original_window.h"
#include "app/command_ids.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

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
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect area = event->rect();
    if (picture.isNull() || width() < 1 || height() < 1) {
      painter.fillRect(area, Qt::black);
      return;
    }
    // Only the exposed part, widened to whole picture pixels and drawn with the same scale as
    // the whole picture: no scaled copy of the picture is made.
    const qint64 w = picture.width(), h = picture.height(), W = width(), H = height();
    const qint64 x0 = area.left() * w / W, y0 = area.top() * h / H;
    const qint64 x1 = std::min(w, ((area.right() + 1) * w + W - 1) / W);
    const qint64 y1 = std::min(h, ((area.bottom() + 1) * h + H - 1) / H);
    const QRectF target(double(x0 * W) / double(w), double(y0 * H) / double(h),
                        double((x1 - x0) * W) / double(w), double((y1 - y0) * H) / double(h));
    painter.drawImage(target, picture,
                      QRectF(double(x0), double(y0), double(x1 - x0), double(y1 - y0)));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) window_->OpenEyedropper(event->position().toPoint());
  }

 private:
  OriginalWindow* window_;
};

OriginalWindow::OriginalWindow(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setWindowTitle("Original File");
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new OriginalView(this);
  scroll_->setWidget(view_);
  setCentralWidget(scroll_);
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
  scroll_->horizontalScrollBar()->setValue(0);
  scroll_->verticalScrollBar()->setValue(0);
  show();
  raise();
  view_->update();
}

void OriginalWindow::SetView(int factor) {
  const QImage& p = view_->picture;
  if (p.isNull()) return;
  const QSize wanted = p.size() * factor;
  const int menu = menuBar()->sizeHint().height();
  // The room for the client area: the screen's available area less this window's frame and
  // its menu bar.
  const QScreen* shown = screen();
  const QRect available =
      shown != nullptr ? shown->availableGeometry() : QRect(QPoint(), wanted + QSize(0, menu));
  // The frame the window system gives it; before it is first shown, its owner's.
  const QWidget* framed =
      isVisible() || parentWidget() == nullptr ? this : parentWidget()->window();
  const QSize frame = framed->frameGeometry().size() - framed->geometry().size();
  const QSize room = available.size() - frame - QSize(0, menu);
  QSize client = wanted;
  if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
    // It fits: the picture is stretched to whatever size the window is given.
    view_->setMinimumSize(0, 0);
  } else {
    // Too big: shown at its size, scrolled, in a window as big as the screen allows.
    view_->setMinimumSize(wanted);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const bool across = wanted.width() > room.width();
    const bool down =
        wanted.height() > room.height() || (across && wanted.height() + bar > room.height());
    const bool acrossToo = across || (down && wanted.width() + bar > room.width());
    client = QSize(std::min(wanted.width() + (down ? bar : 0), room.width()),
                   std::min(wanted.height() + (acrossToo ? bar : 0), room.height()));
  }
  resize(client.width(), client.height() + menu);
  if (isVisible()) {
    // Kept where it is, unless that puts part of it off the screen.
    QRect outer = frameGeometry();
    outer.moveLeft(
        std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(
        std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    if (outer.topLeft() != frameGeometry().topLeft()) move(outer.topLeft());
  }
}

QSize OriginalWindow::clientSize() const { return scroll_->size(); }

QWidget* OriginalWindow::pictureView() const { return view_; }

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
