#include "ui/color_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/setting_dialog_model.h"
#include "ui/pixel_font.h"

namespace quorlin::ui {

namespace {

// The word in `fill`, every pixel ringed by one pixel of `outline`.
void DrawOutlinedWord(QPainter& painter, QPoint at, const char* word, int scale, QColor fill,
                      QColor outline) {
  ForEachTextPixel(PixelFont::kSmall, word, scale, [&](int x, int y) {
    painter.fillRect(at.x() + x - 1, at.y() + y - 1, scale + 2, scale + 2, outline);
  });
  ForEachTextPixel(PixelFont::kSmall, word, scale, [&](int x, int y) {
    painter.fillRect(at.x() + x, at.y() + y, scale, scale, fill);
  });
}

QColor ToQColor(ColorValue c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

}  // namespace

void DrawNoUseMark(QPainter& painter, QPoint topLeft) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // 17 pixels across; a white rim keeps it visible on a red swatch.
  const QPointF centre = QPointF(topLeft) + QPointF(8.5, 8.5);
  const QPointF a = centre + QPointF(-5.0, -5.0);
  const QPointF b = centre + QPointF(5.0, 5.0);
  for (const auto& [colour, width] :
       {std::pair{QColor(255, 255, 255), 4.5}, {QColor(224, 0, 0), 2.5}}) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(centre, 7.0, 7.0);
    painter.drawLine(a, b);
  }
  painter.restore();
}

void DrawHoldMark(QPainter& painter, QPoint topLeft) {
  DrawOutlinedWord(painter, topLeft + QPoint(1, 1), "HOLD", 2, QColor(255, 255, 255),
                   QColor(0, 0, 0));
}

QCursor SwatchDragCursor() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The square, a checkerboard of 2-pixel cells, below and right of the arrow.
  const QRect square(9, 12, 10, 10);
  p.fillRect(square.adjusted(-1, -1, 1, 1), Qt::black);
  for (int y = 0; y < square.height(); y += 2)
    for (int x = 0; x < square.width(); x += 2)
      p.fillRect(square.x() + x, square.y() + y, 2, 2, ((x + y) / 2) % 2 ? Qt::black : Qt::white);
  // The arrow, white with a black edge, its tip at the hot spot.
  const QPolygon arrow({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16),
                        QPoint(6, 10), QPoint(11, 10)});
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  DrawOutlinedWord(p, QPoint(8, 25), "CHG", 1, Qt::black, Qt::white);
  p.end();
  return QCursor(QPixmap::fromImage(image), 0, 0);
}

ColorPanel::ColorPanel(SettingDialogModel& model, QWidget* parent)
    : QWidget(parent), model_(model), picture_(kWidth, kHeight, QImage::Format_RGB32) {
  setFixedSize(kWidth, kHeight);
  setMouseTracking(true);
  if (!picture_.isNull()) picture_.fill(palette().color(QPalette::Dark));
}

void ColorPanel::Redraw(std::uint16_t swatches) {
  if (picture_.isNull() || swatches == 0) return;
  QPainter painter(&picture_);
  for (int entry = 0; entry < 16; ++entry) {
    if (!(swatches & (1u << entry))) continue;
    DrawSwatch(painter, entry);
    const SwatchRect r = SwatchRectOf(entry, picture_.width(), picture_.height());
    update(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  }
}

void ColorPanel::DrawSwatch(QPainter& painter, int entry) {
  const SwatchRect s = SwatchRectOf(entry, picture_.width(), picture_.height());
  const QRect r(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
  const SwatchLook look = model_.Swatch(entry);
  if (look.workspace) {
    // An entry the mode does not have: the colour Qt gives a workspace's empty background.
    painter.fillRect(r, palette().color(QPalette::Dark));
    return;
  }
  painter.fillRect(r, ToQColor(look.color));
  // A fixed colour is greyed: stippled with the window's colour, still recognisable.
  if (look.fixed) painter.fillRect(r, QBrush(palette().color(QPalette::Window), Qt::Dense5Pattern));
  if (look.noUseMark) DrawNoUseMark(painter, r.topLeft() + QPoint(2, 2));
  if (look.holdMark) DrawHoldMark(painter, r.topLeft() + QPoint(2, 2));
  if (look.framed) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(255, 255, 240));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
    painter.setPen(QColor(15, 15, 0));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void ColorPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), picture_, event->rect());
}

int ColorPanel::EntryAt(QPoint p) const { return SwatchAt(p.x(), p.y(), width(), height()); }

void ColorPanel::mousePressEvent(QMouseEvent* event) {
  // Qt keeps the mouse with this widget while a button is held, so the release comes here
  // even outside the panel.
  if (event->button() == Qt::LeftButton) {
    model_.PressSwatch(EntryAt(event->position().toPoint()));
  } else if (event->button() == Qt::RightButton) {
    model_.RightClickSwatch(EntryAt(event->position().toPoint()));
  } else {
    return;
  }
  Q_EMIT Changed();
}

void ColorPanel::mouseMoveEvent(QMouseEvent*) {
  if (model_.dragging())
    setCursor(SwatchDragCursor());
  else
    setCursor(Qt::ArrowCursor);
}

void ColorPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !model_.dragging()) return;
  const QPoint p = event->position().toPoint();
  model_.ReleaseSwatch(rect().contains(p) ? std::optional<int>(EntryAt(p)) : std::nullopt);
  setCursor(Qt::ArrowCursor);
  Q_EMIT Changed();
}

}  // namespace quorlin::ui
