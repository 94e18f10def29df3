#pragma once
#include <QDialog>

class QLineEdit;

namespace quorlin::ui {

// "Plug In": the plug-in folder as text (1052), "..." (1053) to pick a plug-in file whose
// folder replaces the text, OK (1) and Cancel (2).
class PluginFolderDialog : public QDialog {
  Q_OBJECT
 public:
  PluginFolderDialog(const QString& folder, QWidget* owner);
  QString folder() const;

 private:
  void Browse();

  QString startFolder_;
  QLineEdit* edit_;
};

}  // namespace quorlin::ui
