#pragma once
#include <QDialog>

#include "app/data_export_dialog_model.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorlin::ui {

// "Export Data": the format, the name, what is exported (whole screen, region, blocks, tiles),
// the palette and the compression, with the resulting size in bytes; "Export..." (OK) goes on
// to the save dialog, and is greyed while the choices make no export.
class DataExportDialog : public QDialog {
  Q_OBJECT
 public:
  DataExportDialog(DataExportDialogModel model, QWidget* owner);
  const DataExportDialogModel& model() const { return model_; }

 private:
  void Changed();

  DataExportDialogModel model_;
  QComboBox* format_;
  QLineEdit* name_;
  QButtonGroup* scope_;
  QLineEdit* region_;
  QLineEdit* blocks_;
  QCheckBox* palette_;
  QComboBox* compression_;
  QCheckBox* decoder_;
  QLabel* size_;
  QPushButton* ok_;
};

}  // namespace quorlin::ui
