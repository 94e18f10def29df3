#include "ui/setting_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorlin::ui {

SettingDialog::SettingDialog(const ConvertSetting& setting, const QString& title, QWidget* owner)
    : QDialog(owner), setting_(setting) {
  setWindowTitle(title);
  auto* summary = new QLabel(QString::fromStdString(FormatSettingSummary("Setting", setting)), this);
  summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  summary->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* confirm = buttons->addButton(title, QDialogButtonBox::AcceptRole);
  confirm->setObjectName("1");
  confirm->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addWidget(buttons);
}

}  // namespace quorlin::ui
