/*
 * Builds the plug-in folder dialog on a grid. The label, the edit and "..." each span two rows, so
 * OK and Cancel stack in the last column. Browse can replace the edited text, and folder() reads
 * back whatever text the edit holds at the time.
 */
#include "ui/plugin_folder_dialog.h"
#include "app/command_ids.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/desktop_rules.h"
#include "ui/file_dialog.h"

namespace quorlin::ui {

PluginFolderDialog::PluginFolderDialog(const QString& folder, QWidget* owner)
    : QDialog(owner), startFolder_(folder) {
  setWindowTitle("Plug In");
  auto* label = new QLabel("PlugIn folder", this);
  edit_ = new QLineEdit(folder, this);
  edit_->setObjectName(QString::number(control::kPluginFolderEdit));
  edit_->setMinimumWidth(260);
  auto* browse = new QPushButton("...", this);
  browse->setObjectName(QString::number(control::kPluginFolderBrowse));
  // Not an auto default, so Enter in the edit presses OK rather than opening the file dialog.
  browse->setAutoDefault(false);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName(QString::number(control::kCancel));
  cancel->setAutoDefault(false);
  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0, 2, 1);
  layout->addWidget(edit_, 0, 1, 2, 1);
  layout->addWidget(browse, 0, 2, 2, 1);
  layout->addWidget(ok, 0, 3);
  layout->addWidget(cancel, 1, 3);
  connect(browse, &QPushButton::clicked, this, &PluginFolderDialog::Browse);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PluginFolderDialog::folder() const { return edit_->text(); }

void PluginFolderDialog::Browse() {
  // The dialog starts in the folder the stored setting names, not in the edited text.
  FileNamePrompt prompt;
  prompt.save = false;
  prompt.title = "PlugIn Folder";
  // Only .SPI files are offered.
  prompt.filters = {{"PlugIn(*.SPI)", "*.SPI"}};
  prompt.mustExist = true;
  prompt.confirmOverwrite = false;
  prompt.initialFolder = FolderOfPluginFile(startFolder_.toStdString());
  // A cancelled file dialog leaves the text as it was. A picked file replaces the text with its
  // folder, not with the file name.
  if (const auto path = AskFileNameOver(this, prompt))
    edit_->setText(QString::fromStdString(FolderOfPluginFile(*path)));
}

}  // namespace quorlin::ui
