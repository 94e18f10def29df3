#pragma once
#include <QDialog>

#include "app/desktop_rules.h"

namespace quorlin::ui {

// "Spoit mode": the picked colour and the MSX colour nearest to it, each with a swatch, the
// colour code, the three components, the click position and the three MSX levels.
class EyedropperDialog : public QDialog {
  Q_OBJECT
 public:
  EyedropperDialog(const QColor& picked, QPoint position, QWidget* owner);
  const EyedropperReading& reading() const { return reading_; }

 private:
  EyedropperReading reading_;
};

}  // namespace quorlin::ui
