#pragma once
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <cstdint>

namespace quorlin {
class SettingDialogModel;
}

namespace quorlin::ui {

// Control 1013 of the settings dialog: the sixteen palette entries in 8 columns and 2 rows.
// It keeps its panel picture and draws a swatch into it only when the model says the swatch
// changed; painting copies the picture. Left button: select and drag onto another entry to
// exchange the two; right button: step the entry's mode.
class ColorPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 336;
  static constexpr int kHeight = 84;

  ColorPanel(SettingDialogModel& model, QWidget* parent);
  // Draws the swatches whose bits are set into the panel picture and repaints them.
  void Redraw(std::uint16_t swatches);
  // Null when it could not be created.
  const QImage& picture() const { return picture_; }

 Q_SIGNALS:
  // The mouse changed the model.
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int EntryAt(QPoint p) const;
  void DrawSwatch(QPainter& painter, int entry);

  SettingDialogModel& model_;
  QImage picture_;
};

// The marks drawn at a swatch's top-left corner: a red circle crossed by a diagonal bar
// (entry not used), and the word HOLD in small outlined capitals (colour kept as it is).
void DrawNoUseMark(QPainter& painter, QPoint topLeft);
void DrawHoldMark(QPainter& painter, QPoint topLeft);
// The cursor while a swatch is dragged: an arrow over a small patterned square, with the
// letters CHG below it; its hot spot is the arrow's tip.
QCursor SwatchDragCursor();

}  // namespace quorlin::ui
