#include "ui/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "base/save_name.h"
#include "ui/qt_text.h"

namespace quorlin::ui {

namespace {

// A save dialog that gives a name typed without an extension the one its chosen filter
// names, before it looks for a file to replace.
class SaveFileDialog : public QFileDialog {
 public:
  SaveFileDialog(QWidget* owner, const QString& title, const FileNamePrompt& prompt)
      : QFileDialog(owner, title), prompt_(prompt) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && !files.isEmpty() && !QFileInfo(files.first()).isDir()) {
      const int filter = ChosenFilter();
      const QString typed = files.first();
      const QString named = FromUtf8(SaveDialogName(typed.toStdString(), prompt_, filter));
      // Only a name was added to: the extension goes after what the user typed, where the
      // dialog reads it (selectFile leaves a line being typed in alone).
      if (named != typed && named.startsWith(typed)) {
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
          edit->setText(edit->text() + named.mid(typed.size()));
        else
          selectFile(named);
      }
    }
    QFileDialog::accept();
  }

 private:
  // The number of the chosen filter; with the details hidden, the dialog names it without
  // its patterns.
  int ChosenFilter() const {
    const QString chosen = selectedNameFilter();
    const QStringList filters = nameFilters();
    for (qsizetype i = 0; i < filters.size(); ++i)
      if (filters[i] == chosen) return static_cast<int>(i);
    for (qsizetype i = 0; i < filters.size(); ++i)
      if (filters[i].startsWith(chosen)) return static_cast<int>(i);
    return -1;
  }

  const FileNamePrompt& prompt_;
};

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

std::optional<std::string> AskFileNameOver(QWidget* owner, const FileNamePrompt& prompt) {
  SaveFileDialog dialog(owner, FromUtf8(prompt.title), prompt);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(prompt.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(prompt.save
                         ? QFileDialog::AnyFile
                         : (prompt.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  if (!prompt.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters;
  for (const FileFilter& f : prompt.filters) filters << CaseFreeNameFilter(f);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // A save dialog adds the chosen filter's extension itself (SaveFileDialog::accept).
  if (!prompt.save && !prompt.defaultExtension.empty())
    dialog.setDefaultSuffix(FromUtf8(prompt.defaultExtension));
  if (!prompt.initialFolder.empty()) dialog.setDirectory(FromUtf8(prompt.initialFolder));
  if (!prompt.suggestedName.empty()) dialog.selectFile(FromUtf8(prompt.suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace quorlin::ui
