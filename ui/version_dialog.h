#pragma once
#include <QDialog>

namespace quorlin::ui {

// "Version": the program's icon, "QUORLIN converter" and the version line (1046).
class VersionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit VersionDialog(QWidget* owner);
};

// "Version 0.1.0 (Qt 6.4.2)": QUORLIN's version and the Qt it runs on.
QString VersionLine();

}  // namespace quorlin::ui
