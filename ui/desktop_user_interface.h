#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

#include "base/user_interface.h"

namespace quorlin {
class Session;
}

namespace quorlin::ui {

class ProgressDialog;

// The desktop face of the interface to the user: message boxes, Yes/No questions with No
// preselected, file dialogs, the progress dialog and the settings dialog, all owned by the
// main window once it exists.
class DesktopUserInterface : public UserInterface {
 public:
  DesktopUserInterface();
  ~DesktopUserInterface() override;

  void SetOwner(QWidget* owner) { owner_ = owner; }
  // The session whose default setting and reconversion the settings dialog works with.
  void SetSession(Session* session) { session_ = session; }
  QWidget* owner() const { return owner_; }
  // The open progress dialog, or null.
  ProgressDialog* progressDialog() const { return progress_.get(); }

  void ShowMessage(MessageKind kind, std::string_view text) override;
  // Shown as the next message box's informative text, under the program's own text.
  void NoteMessageDetail(std::string_view detail) override { detail_ = std::string(detail); }
  bool AskYesNo(std::string_view caption, std::string_view text) override;
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override;
  bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) override;
  std::optional<std::string> AskPluginFolder(std::string_view current) override;
  void SetProgressText(std::string_view text) override;
  void SetProgressBar(int percent) override;

 protected:
  void OpenProgressWindow() override;
  void CloseProgressWindow() override;

 private:
  QPointer<QWidget> owner_;
  Session* session_ = nullptr;
  std::unique_ptr<ProgressDialog> progress_;
  std::string detail_;
};

}  // namespace quorlin::ui
