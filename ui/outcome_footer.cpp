/*
 * Lays out a whole choice dialog in one vertical layout: the caller's form, then the wrapped
 * result line, then a row with OK and Cancel pushed to the right by a stretch.
 */
#include "ui/outcome_footer.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorlin::ui {

OutcomeFooter AddOutcomeFooter(QDialog* dialog, QFormLayout* form, const char* okText) {
  auto* size = new QLabel(dialog);
  size->setObjectName("size");
  size->setWordWrap(true);
  size->setMinimumWidth(360);
  auto* ok = new QPushButton(okText, dialog);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", dialog);
  cancel->setObjectName("2");
  // Cancel is kept from becoming the auto default, so Enter goes to OK, the only default button.
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(size);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Only the result line and OK are handed back; Cancel and the layouts are owned by the dialog
  // through their parents.
  return {size, ok};
}

}  // namespace quorlin::ui
