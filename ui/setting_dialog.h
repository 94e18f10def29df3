#pragma once
#include <QDialog>

#include "base/convert_setting.h"

namespace quorlin::ui {

// The settings dialog on a working copy of a setting, titled with its mode ("Default",
// "Reconvert", "Setting(Script mode)"), whose confirm button carries the same text. It shows
// the setting's summary; OK confirms the working copy.
class SettingDialog : public QDialog {
  Q_OBJECT
 public:
  SettingDialog(const ConvertSetting& setting, const QString& title, QWidget* owner);
  const ConvertSetting& setting() const { return setting_; }

 private:
  ConvertSetting setting_;
};

}  // namespace quorlin::ui
