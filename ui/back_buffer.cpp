/*
 * Builds the 512x424 picture the main window shows before zooming. The base is either the start-up
 * picture doubled or the shown preview's result or original bitmap. When the session shows the
 * setting, the summary text is painted over that base in a clipped block, each drawn line on an
 * opaque background. SummaryFont supplies the unsmoothed font, and ToImage turns a preview's
 * RGB888 rows into an RGB32 image.
 */
#include "ui/back_buffer.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "app/preview_slots.h"
#include "app/session.h"
#include "ui/artwork.h"

namespace quorlin::ui {

QFont SummaryFont() {
  QFont font = FixedFont(12);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QImage ToImage(const RgbPicture& picture) {
  // The QImage constructor only wraps picture.rgb; convertToFormat makes a separate image, so the
  // result stays valid after the picture is gone.
  return QImage(picture.rgb.data(), RgbPicture::kWidth, RgbPicture::kHeight,
                static_cast<qsizetype>(RgbPicture::kRowBytes), QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

QImage DrawBackBuffer(const Session& session, const QImage& startupPicture, const QFont& font) {
  QImage back;
  const PreviewSlot* slot = session.ShownSlot();
  if (slot == nullptr) {
    // 256x212 times two is 512x424; FastTransformation keeps each source pixel a hard 2x2 block.
    back = startupPicture.scaled(512, 424, Qt::IgnoreAspectRatio, Qt::FastTransformation)
               .convertToFormat(QImage::Format_RGB32);
  } else {
    back = ToImage(session.showOriginal() ? *slot->originalBitmap : *slot->resultBitmap);
  }
  if (!session.showSetting()) return back;

  const QColor background =
      (slot != nullptr && session.showOriginal()) ? QColor(120, 0, 0) : QColor(0, 0, 120);
  QPainter painter(&back);
  painter.setFont(font);
  QStringList lines = QString::fromStdString(session.SummaryText()).split('\n');
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  // The thirteen lines of the setting fill the clip; a preview's quality line above them
  // widens it upwards.
  const int extra = std::max<int>(0, static_cast<int>(lines.size()) - 13) * font.pixelSize();
  // With 14 lines at 12 pixels the extra is 12, so the clip's top moves from 240 to 228.
  const QRect clip = kSummaryClip.adjusted(0, -extra, 0, 0);
  painter.setClipRect(clip);
  painter.setPen(Qt::white);
  // Opaque mode fills each drawn character's cell with the background colour; empty lines draw
  // nothing and leave the picture showing there.
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(background);
  const QFontMetrics metrics(font);
  int y = clip.top();
  for (const QString& line : lines) {
    if (!line.isEmpty()) painter.drawText(clip.left(), y + metrics.ascent(), line);
    y += font.pixelSize();  // the font's cell height: all thirteen lines fit the clip
  }
  return back;
}

}  // namespace quorlin::ui
