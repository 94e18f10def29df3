/*
 * Builds the Version dialog: the program icon, its name and the version line on a grid, with a
 * default OK button that accepts.
 */
#include "ui/version_dialog.h"
#include "app/command_ids.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/artwork.h"

namespace quorlin::ui {

// Joins the build's QUORLIN_VERSION with qVersion(), the version of the Qt library loaded at run
// time.
QString VersionLine() {
  return QStringLiteral("Version %1 (Qt %2)").arg(QUORLIN_VERSION, qVersion());
}

VersionDialog::VersionDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Version");
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  auto* name = new QLabel("QUORLIN converter", this);
  auto* version = new QLabel(VersionLine(), this);
  // The object name is the control id, so the version text can be looked up by id.
  version->setObjectName(QString::number(control::kVersionText));
  version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* layout = new QGridLayout(this);
  // The icon spans both rows of the first column, the two texts stack in the second, and OK sits
  // top right.
  layout->addWidget(icon, 0, 0, 2, 1);
  layout->addWidget(name, 0, 1);
  layout->addWidget(version, 1, 1);
  layout->addWidget(ok, 0, 2);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quorlin::ui
