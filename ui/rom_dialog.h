#pragma once
#include <QDialog>

#include "app/rom_dialog_model.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quorlin::ui {

// "Save MSX ROM": how the ROM may store the picture, with the ROM that gives; "Save..." (OK)
// goes on to the save dialog, and is greyed when the result makes no ROM.
class RomDialog : public QDialog {
  Q_OBJECT
 public:
  RomDialog(RomDialogModel model, QWidget* owner);
  const RomDialogModel& model() const { return model_; }

 private:
  void Changed();

  RomDialogModel model_;
  QComboBox* compression_;
  QLabel* size_;
  QPushButton* ok_;
};

}  // namespace quorlin::ui
