#include "ui/desktop_user_interface.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "app/session.h"
#include "app/setting_dialog_model.h"
#include "base/text_encoding.h"
#include "ui/plugin_folder_dialog.h"
#include "ui/progress_dialog.h"
#include "ui/setting_dialog.h"

namespace quorlin::ui {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString CaseFreeNameFilter(const FileFilter& filter) {
  QStringList patterns;
  for (const QString& pattern : FromUtf8(filter.patterns).split(';', Qt::SkipEmptyParts)) {
    QString free;
    for (const QChar c : pattern) {
      if (c.isLetter() && c.toLower() != c.toUpper())
        free += QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower());
      else
        free += c;
    }
    patterns << free;
  }
  return FromUtf8(filter.description) + " (" + patterns.join(' ') + ")";
}

DesktopUserInterface::DesktopUserInterface() = default;
DesktopUserInterface::~DesktopUserInterface() = default;

void DesktopUserInterface::ShowMessage(MessageKind kind, std::string_view text) {
  // The script's MSG texts are Shift-JIS bytes; every other message is the program's own.
  const QString body =
      kind == MessageKind::kScriptOutput ? FromUtf8(Cp932ToUtf8(text)) : FromUtf8(text);
  const MessageIcon icon = MessageIconOf(kind);
  QMessageBox::Icon boxIcon = QMessageBox::Warning;
  if (icon == MessageIcon::Information) boxIcon = QMessageBox::Information;
  if (icon == MessageIcon::None) boxIcon = QMessageBox::NoIcon;
  QMessageBox box(boxIcon, FromUtf8(MessageCaption(kind)), body, QMessageBox::Ok, owner_);
  if (!detail_.empty()) box.setInformativeText(FromUtf8(detail_));
  detail_.clear();
  box.exec();
}

bool DesktopUserInterface::AskYesNo(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Warning, FromUtf8(caption), FromUtf8(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> DesktopUserInterface::AskFileName(const FileNamePrompt& prompt) {
  QFileDialog dialog(owner_, FromUtf8(prompt.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(prompt.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(prompt.save ? QFileDialog::AnyFile
                                 : (prompt.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  if (!prompt.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters;
  for (const FileFilter& f : prompt.filters) filters << CaseFreeNameFilter(f);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!prompt.defaultExtension.empty()) dialog.setDefaultSuffix(FromUtf8(prompt.defaultExtension));
  if (!prompt.initialFolder.empty()) dialog.setDirectory(FromUtf8(prompt.initialFolder));
  if (!prompt.suggestedName.empty()) dialog.selectFile(FromUtf8(prompt.suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

bool DesktopUserInterface::EditSetting(ConvertSetting& setting, std::string_view title) {
  const bool reconvert = session_ != nullptr && session_->reconvertMode();
  ConvertSetting* defaultSetting = session_ != nullptr ? &session_->defaultSetting() : nullptr;
  SettingDialogModel model(setting, std::string(title), reconvert, defaultSetting);
  // Over the window that is running modally (the script window for SETTING), else the owner.
  QWidget* over = QApplication::activeModalWidget();
  // In its Default and Reconvert modes the dialog shows the picture on view, converted with
  // the working copy; a script's SETTING has no picture on view.
  const PackedBitmap* picture = nullptr;
  if (session_ != nullptr && (title == "Default" || title == "Reconvert") && session_->currentSlot() >= 0)
    picture = &session_->sources().Data(session_->slots().slot(session_->currentSlot()).source);
  SettingDialog dialog(model, *this, over != nullptr ? over : owner_.data(), picture);
  // The file dialogs and messages of its buttons belong to the settings dialog.
  const QPointer<QWidget> previousOwner = owner_;
  owner_ = &dialog;
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  owner_ = previousOwner;
  if (confirmed) setting = model.working();
  return confirmed;
}

std::optional<std::string> DesktopUserInterface::AskPluginFolder(std::string_view current) {
  PluginFolderDialog dialog(FromUtf8(current), owner_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.folder().toStdString();
}

void DesktopUserInterface::OpenProgressWindow() {
  // Shown by the dialog itself once the work has lasted a moment.
  progress_ = std::make_unique<ProgressDialog>(owner_);
}

void DesktopUserInterface::CloseProgressWindow() { progress_.reset(); }

void DesktopUserInterface::SetProgressText(std::string_view text) {
  if (progress_) progress_->SetText(FromUtf8(text));
}

void DesktopUserInterface::SetProgressBar(int percent) {
  if (progress_) progress_->SetBar(percent);
}

}  // namespace quorlin::ui
