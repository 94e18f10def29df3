#include "ui/artwork.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <cstring>

#include "base/color.h"
#include "base/convert_setting.h"
#include "ui/pixel_font.h"

namespace quorlin::ui {

namespace {

// Draws `text` with each font pixel a scale x scale block; a one-block shadow behind it.
void DrawPixelText(QPainter& p, int x, int y, int scale, const char* text, QColor color,
                   QColor shadow) {
  ForEachTextPixel(PixelFont::kLarge, text, scale, [&](int px, int py) {
    p.fillRect(x + px + scale, y + py + scale, scale, scale, shadow);
  });
  ForEachTextPixel(PixelFont::kLarge, text, scale,
                   [&](int px, int py) { p.fillRect(x + px, y + py, scale, scale, color); });
}

QColor PowerOnColor(int index) {
  const PaletteEntry& e = DefaultSetting().palette[index];
  return QColor(LevelToByte(e.red), LevelToByte(e.green), LevelToByte(e.blue));
}

}  // namespace

QImage StartupPicture() {
  QImage image(256, 212, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 73));
  QPainter p(&image);
  // The power-on palette as two rows of eight tiles along the bottom.
  for (int i = 0; i < 16; ++i)
    p.fillRect(8 + (i % 8) * 30, 148 + (i / 8) * 28, 28, 26, PowerOnColor(i));
  DrawPixelText(p, 23, 30, 5, "QUORLIN", QColor(255, 255, 255), QColor(0, 0, 0));
  DrawPixelText(p, 62, 90, 2, "MSX2 / MSX2+", QColor(255, 219, 73), QColor(0, 0, 0));
  return image;
}

QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor(0, 0, 120));
  QPainter p(&pixmap);
  DrawPixelText(p, 6, 3, 4, "Q", QColor(255, 255, 255), QColor(73, 73, 219));
  return QIcon(pixmap);
}

QFont FixedFont(int pixelSize) {
  const QStringList families = QFontDatabase::families();
  QFont font = families.contains("MS Gothic") ? QFont("MS Gothic")
               : families.contains("IPAGothic")
                   ? QFont("IPAGothic")
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Normal);
  font.setFixedPitch(true);
  return font;
}

QCursor PipetteCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The glass tube from the tip (bottom left) up to the bulb (top right).
  const QPoint tip(0, 31);
  for (int i = 0; i < 20; ++i) {
    p.fillRect(tip.x() + i, tip.y() - i - 1, 2, 2, Qt::black);
    if (i > 2) p.fillRect(tip.x() + i + 1, tip.y() - i - 2, 2, 2, Qt::white);
    p.fillRect(tip.x() + i + 2, tip.y() - i - 3, 2, 2, Qt::black);
  }
  // The rubber bulb.
  p.setBrush(QColor(182, 36, 36));
  p.setPen(Qt::black);
  p.drawEllipse(QRect(20, 1, 10, 10));
  // The collar between tube and bulb.
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(16, 9, 22, 15);
  p.end();
  return QCursor(pixmap, tip.x(), tip.y());
}

}  // namespace quorlin::ui
