#include "ui/rom_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorlin::ui {

RomDialog::RomDialog(RomDialogModel model, QWidget* owner)
    : QDialog(owner), model_(std::move(model)) {
  setWindowTitle("Save MSX ROM");
  compression_ = new QComboBox(this);
  compression_->setObjectName("compression");
  const std::pair<const char*, Compression> compressions[] = {
      {"ZX0 (smallest)", Compression::kZx0},
      {"Pletter", Compression::kPletter},
      {"RLE (fastest to decode)", Compression::kRle},
      {"None", Compression::kNone}};
  for (const auto& [text, compression] : compressions) {
    compression_->addItem(text, static_cast<int>(compression));
    if (compression == model_.compression) compression_->setCurrentIndex(compression_->count() - 1);
  }
  compression_->setToolTip(
      "The picture is stored compressed only where that makes the ROM smaller; the "
      "ROM's loader decodes it into VRAM at power-on");
  size_ = new QLabel(this);
  size_->setObjectName("size");
  size_->setWordWrap(true);
  size_->setMinimumWidth(360);
  ok_ = new QPushButton("Save...", this);
  ok_->setObjectName("1");
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  cancel->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow("Compression", compression_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(size_);
  layout->addLayout(buttons);

  connect(compression_, &QComboBox::currentIndexChanged, this, &RomDialog::Changed);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Changed();
}

void RomDialog::Changed() {
  model_.compression = static_cast<Compression>(compression_->currentData().toInt());
  // Building a compressed ROM of a large picture takes up to a second.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const RomDialogModel::Outcome outcome = model_.Evaluate();
  QApplication::restoreOverrideCursor();
  size_->setText(QString::fromStdString(outcome.text));
  ok_->setEnabled(outcome.ok);
}

}  // namespace quorlin::ui
