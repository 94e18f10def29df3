/*
 * Builds the Export Data dialog around a DataExportDialogModel that it owns. The widgets start
 * from the model's fields, and every edit leads to Changed. Changed copies all widget states back
 * into the model, enables the dependent controls, evaluates the model, and shows the outcome text
 * and OK state in the footer. The scope radio group uses the DataScope values as ids, plus
 * kShared, which Changed maps to the tile scope with sharedTiles set.
 */
#include "ui/data_export_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/outcome_footer.h"

namespace quorlin::ui {

namespace {

// The scope buttons' ids: the four scopes, and the tiles shared by the whole screen.
constexpr int kShared = 4;

}  // namespace

DataExportDialog::DataExportDialog(DataExportDialogModel model, QWidget* owner)
    : QDialog(owner), model_(std::move(model)) {
  setWindowTitle("Export Data");
  format_ = new QComboBox(this);
  format_->setObjectName("format");
  // The items are added in Choice order, so the combo's index is the Choice value that Changed
  // casts back.
  for (int i = 0; i < DataExportDialogModel::kChoiceCount; ++i)
    format_->addItem(
        DataExportDialogModel::ChoiceText(static_cast<DataExportDialogModel::Choice>(i)));
  name_ = new QLineEdit(QString::fromStdString(model_.name), this);
  name_->setObjectName("name");
  region_ = new QLineEdit(QString::fromStdString(model_.region), this);
  region_->setObjectName("region");
  region_->setToolTip("X,Y,W,H in pixels; blocks start at its corner and stay inside it");
  blocks_ = new QLineEdit(QString::fromStdString(model_.blocks), this);
  blocks_->setObjectName("blocks");
  blocks_->setToolTip("W,H or W,H,COLUMNS,ROWS or W,H,COLUMNS,ROWS,GAPX,GAPY in pixels");
  palette_ = new QCheckBox("Palette table", this);
  palette_->setObjectName("palette");
  // The palette box starts checked only when the model both wants a palette and has one, and it is
  // disabled when there is none.
  palette_->setChecked(model_.palette && model_.HasPalette());
  palette_->setEnabled(model_.HasPalette());

  compression_ = new QComboBox(this);
  compression_->setObjectName("compression");
  const std::pair<const char*, Compression> compressions[] = {
      {"None", Compression::kNone},
      {"RLE (fastest to decode)", Compression::kRle},
      {"Pletter", Compression::kPletter},
      {"ZX0 (smallest)", Compression::kZx0}};
  // Each item's data holds its Compression value, so Changed reads currentData rather than relying
  // on the index.
  for (const auto& [text, compression] : compressions)
    compression_->addItem(text, static_cast<int>(compression));
  compression_->setToolTip(
      "Each table compressed for the Z80 decoders of the format; BASIC DATA lines stay "
      "as they are");
  decoder_ = new QCheckBox("Z80 decoder source beside the data", this);
  decoder_->setObjectName("decoder");
  decoder_->setToolTip(
      "unrle.asm, unpletter.asm or unzx0.asm: decoders to RAM and to VRAM, for pasmo");

  scope_ = new QButtonGroup(this);
  auto* scopes = new QVBoxLayout;
  // Adds one radio button under the given id, enabled only when offered, and returns it so the
  // caller can check it.
  const auto addScope = [&](const char* text, int id, bool offered) {
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QString("scope%1").arg(id));
    button->setEnabled(offered);
    scope_->addButton(button, id);
    scopes->addWidget(button);
    return button;
  };
  // Whole screen is always offered and checked first, so the group already has a checked id when
  // Changed first runs.
  addScope("Whole screen", static_cast<int>(DataScope::kScreen), true)->setChecked(true);
  addScope("Region", static_cast<int>(DataScope::kRegion), model_.Offers(DataScope::kRegion));
  addScope("Blocks", static_cast<int>(DataScope::kBlocks), model_.Offers(DataScope::kBlocks));
  addScope("Tiles, a set per third", static_cast<int>(DataScope::kTiles),
           model_.Offers(DataScope::kTiles));
  // Shared tiles are offered under the same condition as tiles per third, since both export the
  // tile scope.
  addScope("Tiles, one set for the screen", kShared, model_.Offers(DataScope::kTiles));

  auto* form = new QFormLayout;
  form->addRow("Format", format_);
  form->addRow("Name", name_);
  form->addRow("Export", scopes);
  form->addRow("Region", region_);
  form->addRow("Blocks", blocks_);
  form->addRow("", palette_);
  form->addRow("Compression", compression_);
  form->addRow("", decoder_);
  // The footer's size label and OK button are both set by Changed from the model's outcome.
  const OutcomeFooter footer = AddOutcomeFooter(this, form, "Export...");
  size_ = footer.size;
  ok_ = footer.ok;

  connect(format_, &QComboBox::currentIndexChanged, this, &DataExportDialog::Changed);
  connect(name_, &QLineEdit::textChanged, this, &DataExportDialog::Changed);
  connect(region_, &QLineEdit::textChanged, this, &DataExportDialog::Changed);
  connect(blocks_, &QLineEdit::textChanged, this, &DataExportDialog::Changed);
  connect(palette_, &QCheckBox::toggled, this, &DataExportDialog::Changed);
  connect(compression_, &QComboBox::currentIndexChanged, this, &DataExportDialog::Changed);
  connect(decoder_, &QCheckBox::toggled, this, &DataExportDialog::Changed);
  // idToggled fires for the button that turns off as well as the one that turns on; acting only on
  // the latter gives one Changed per switch.
  connect(scope_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) Changed();
  });
  // Runs once so that the model, the enabled states and the footer match the initial widgets.
  Changed();
}

void DataExportDialog::Changed() {
  model_.choice = static_cast<DataExportDialogModel::Choice>(format_->currentIndex());
  model_.name = name_->text().toStdString();
  const int id = scope_->checkedId();
  // Example: id 4 (kShared) gives the tile scope with sharedTiles true; the Region button's id
  // gives DataScope::kRegion with sharedTiles false.
  model_.scope = id == kShared ? DataScope::kTiles : static_cast<DataScope>(id);
  model_.sharedTiles = id == kShared;
  model_.region = region_->text().toStdString();
  model_.blocks = blocks_->text().toStdString();
  model_.palette = palette_->isChecked();
  model_.compression = static_cast<Compression>(compression_->currentData().toInt());
  model_.withDecoder = decoder_->isChecked();
  // Blocks use the region too, as they start at its corner, so the region field stays enabled for
  // both scopes.
  region_->setEnabled(model_.scope == DataScope::kRegion || model_.scope == DataScope::kBlocks);
  blocks_->setEnabled(model_.scope == DataScope::kBlocks);
  compression_->setEnabled(model_.OffersCompression());
  // A decoder source is offered only when compression is offered and a format other than None is
  // chosen.
  decoder_->setEnabled(model_.OffersCompression() && model_.compression != Compression::kNone);
  // Compressing a whole screen takes up to a second.
  const bool slow = model_.OffersCompression() && model_.compression != Compression::kNone;
  // The wait cursor is set and restored around Evaluate alone.
  if (slow) QApplication::setOverrideCursor(Qt::WaitCursor);
  const DataExportDialogModel::Outcome outcome = model_.Evaluate();
  if (slow) QApplication::restoreOverrideCursor();
  size_->setText(QString::fromStdString(outcome.text));
  ok_->setEnabled(outcome.ok);
}

}  // namespace quorlin::ui
