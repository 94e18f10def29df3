/*
 * Builds the modal "Spoit mode" dialog from one picked colour. The constructor reads the colour
 * once through ReadEyedropper and keeps that reading. Its left column holds two swatches, the
 * picked colour above and the MSX colour below. Beside them are label and value rows filled from
 * the reading, and OK sits in a fourth column and accepts the dialog.
 */
#include "ui/eyedropper_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quorlin::ui {

namespace {

// A swatch filled with one colour on every paint.
class Swatch : public QWidget {
 public:
  Swatch(ColorValue color, QWidget* parent) : QWidget(parent), color_(color) {
    // Fixed at 48 by 40 pixels, so the grid never stretches a swatch.
    setFixedSize(48, 40);
  }
  // The stored ColorValue is split into its components through RedOf, GreenOf and BlueOf on each
  // call.
  QColor color() const { return QColor(RedOf(color_), GreenOf(color_), BlueOf(color_)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color());
    painter.setPen(palette().color(QPalette::WindowText));
    // The outline is pulled in one pixel at the right and bottom so it is drawn inside the
    // widget's rect.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  ColorValue color_;
};

}  // namespace

EyedropperDialog::EyedropperDialog(const QColor& picked, QPoint position, QWidget* owner)
    : QDialog(owner), reading_(ReadEyedropper(picked.red(), picked.green(), picked.blue())) {
  setWindowTitle("Spoit mode");
  setModal(true);
  auto* layout = new QGridLayout(this);
  auto* upper = new Swatch(reading_.color, this);
  upper->setObjectName("pickedSwatch");
  auto* lower = new Swatch(reading_.msxColor, this);
  lower->setObjectName("msxSwatch");
  // The picked swatch spans rows 0 to 4 (colour code, the three components, matrix) and the MSX
  // swatch rows 5 to 8 (the heading and the three MSX levels), matching the rows the add calls
  // below fill.
  layout->addWidget(upper, 0, 0, 5, 1, Qt::AlignTop);
  layout->addWidget(lower, 5, 0, 4, 1, Qt::AlignTop);
  int row = 0;
  // Each call takes the next grid row; a null name gives a heading with no value label but still
  // uses up a row.
  auto add = [&](const char* label, const QString& value, const char* name) {
    auto* l = new QLabel(label, this);
    l->setTextFormat(Qt::PlainText);
    layout->addWidget(l, row, 1);
    if (name != nullptr) {
      auto* v = new QLabel(value, this);
      v->setObjectName(name);
      layout->addWidget(v, row, 2);
    }
    ++row;
  };
  const EyedropperReading& r = reading_;
  add("Color code", QString::fromStdString(r.colorCode), "colorCode");
  add("  Red  ", QString::number(r.red), "red");
  add("  Green", QString::number(r.green), "green");
  add("  Blue ", QString::number(r.blue), "blue");
  add("Matrix ", QStringLiteral("(%1,%2)").arg(position.x()).arg(position.y()), "matrix");
  add("MSX side reference value", QString(), nullptr);
  add("  Red  ", QString::number(r.msxRed), "msxRed");
  add("  Green", QString::number(r.msxGreen), "msxGreen");
  add("  Blue ", QString::number(r.msxBlue), "msxBlue");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  layout->addWidget(ok, 0, 3, Qt::AlignTop);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quorlin::ui
