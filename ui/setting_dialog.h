#pragma once
#include <QDialog>
#include <map>
#include <optional>

#include "app/setting_dialog_model.h"

class QLabel;

namespace quorlin {
class UserInterface;
}

namespace quorlin::ui {

class ColorPanel;

// The settings dialog: a view over the model that holds the working copy. Three framed groups
// "Output mode", "Convert setting" and "Palette setting" and the buttons at the top right; every
// control's objectName is its id ("1024"). The window title and the confirm button carry the
// model's title. OK applies the model's confirmation and accepts; Cancel and the close box
// reject. File names are asked and palette-file errors reported through `ui`.
class SettingDialog : public QDialog {
  Q_OBJECT
 public:
  SettingDialog(SettingDialogModel& model, UserInterface& ui, QWidget* owner);

  SettingDialogModel& model() { return model_; }
  // The widget of a control id, or null.
  QWidget* Control(int id) const;
  // The separate text beside a list or slider, or null.
  QLabel* LabelOf(int id) const;

  // The colour chooser shared by "color N is" and "Fill": 16 custom colours kept for the whole
  // run, black at first. Nothing when it is cancelled.
  std::optional<ColorValue> ChooseColor(ColorValue current);

 private:
  void Build();
  QWidget* MakeControl(const SettingControl& control);
  void LayOut();
  void Act(int id);
  // Shows the model: values, enabling, visibility and the changed swatches; `fill` also
  // rewrites the number fields (on opening, after "&Load..." and "MSX1").
  void Sync(bool fill = false);

  SettingDialogModel& model_;
  UserInterface& ui_;
  std::map<int, QWidget*> controls_;
  std::map<int, QLabel*> labels_;
  ColorPanel* panel_ = nullptr;
};

}  // namespace quorlin::ui
