/*
 * Shows a dialog for choosing how the ROM stores the picture. After each choice it asks the model
 * to evaluate it, then shows the result's text and greys Save when the result is not ok. Each
 * combo item carries its Compression as item data, and Changed copies that back into model_ before
 * Evaluate, so model() always holds the last choice.
 */
#include "ui/rom_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/outcome_footer.h"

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
    // The item that matches the model's starting compression becomes current. The signal is not
    // yet connected here, so this does not call Changed.
    if (compression == model_.compression) compression_->setCurrentIndex(compression_->count() - 1);
  }
  compression_->setToolTip(
      "The picture is stored compressed only where that makes the ROM smaller; the "
      "ROM's loader decodes it into VRAM at power-on");
  auto* form = new QFormLayout;
  form->addRow("Compression", compression_);
  const OutcomeFooter footer = AddOutcomeFooter(this, form, "Save...");
  size_ = footer.size;
  ok_ = footer.ok;

  connect(compression_, &QComboBox::currentIndexChanged, this, &RomDialog::Changed);
  // Called once by hand, so that the size text and the OK state match the starting choice before
  // the dialog is shown.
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
