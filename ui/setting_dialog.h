#pragma once
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "app/live_preview.h"
#include "app/setting_dialog_model.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorlin {
class UserInterface;
}

namespace quorlin::ui {

class ColorPanel;

// The settings dialog: a view over the model that holds the working copy. The framed groups
// "Output mode", "Convert setting" and "Palette setting", the buttons at the top right and,
// given a picture, the group "Preview" at the right; Tab goes through the groups row by row
// and reaches the buttons last. Every control's objectName is its id ("1024"). The window title and
// the confirm button carry the model's title. OK applies the model's confirmation and accepts;
// Cancel and the close box reject. File names are asked and palette-file errors reported through
// `ui`.
//
// Given a picture, the dialog also shows it, beside the controls, converted with the working
// copy as it is at every moment ("livePreview": 512x424 as the main window shows it, or at
// half that size, each pixel the mean of four, on a screen without room for it), with its
// quality score ("liveScore"), and offers "Auto" ("auto"), which fills the working copy with
// the setting that scores best. The conversions run on a thread of their own; the newest
// change wins. Auto runs on another thread with its progress shown ("autoProgress"); Escape,
// Cancel and the close box cancel it (and only it) while it runs. Afterwards "autoChanges"
// lists the fields it changed, and "Undo Auto" ("undoAuto", Ctrl+Z) brings back the working
// copy as it was before. In Reconvert the swatches of the automatic palette entries follow
// the palette the live preview's conversion made.
class SettingDialog : public QDialog {
  Q_OBJECT
 public:
  SettingDialog(SettingDialogModel& model, UserInterface& ui, QWidget* owner,
                const PackedBitmap* picture = nullptr);
  ~SettingDialog() override;

  SettingDialogModel& model() { return model_; }
  // The widget of a control id, or null.
  QWidget* Control(int id) const;
  // The separate text beside a list or slider, or null.
  QLabel* LabelOf(int id) const;

  // The colour chooser shared by "color N is" and "Fill": 16 custom colours kept for the whole
  // run, black at first. Nothing when it is cancelled.
  std::optional<ColorValue> ChooseColor(ColorValue current);

  // The number of the newest request whose picture is shown; 0 before the first.
  std::uint64_t shownRequest() const { return shownRequest_; }
  // The number of the newest request made.
  std::uint64_t lastRequest() const { return lastRequest_; }
  // Whether Auto is running.
  bool autoRunning() const { return autoRunning_; }

 public Q_SLOTS:
  // While Auto runs: cancels it and keeps the dialog open. Otherwise closes it without OK.
  void reject() override;

 Q_SIGNALS:
  // The picture of request `request` has been painted.
  void LivePreviewPainted(std::uint64_t request);
  // Auto has ended: with a setting taken, with nothing better found, or cancelled.
  void AutoEnded();

 private:
  void Build();
  QWidget* MakeControl(const SettingControl& control);
  void LayOut();
  void Act(int id);
  // Shows the model: values, enabling, visibility and the changed swatches; `fill` also
  // rewrites the number fields (on opening, after "&Load..." and "MSX1").
  void Sync(bool fill = false);
  // Asks for the picture with the working copy, unless that was the last thing asked for.
  void RequestLivePreview();
  void ShowLivePreview(const LivePreview::Result& result);
  void RunAuto();
  void CancelAuto();
  void FinishAuto(std::uint64_t run, const std::optional<AutoResult>& found);
  void UndoAuto();
  // Greys what may not change while Auto runs, and shows its progress.
  void ShowAutoRunning(bool running);
  void JoinAuto();
  void SetTabOrder();

  SettingDialogModel& model_;
  UserInterface& ui_;
  std::map<int, QWidget*> controls_;
  std::map<int, QLabel*> labels_;
  ColorPanel* panel_ = nullptr;
  QLabel* livePicture_ = nullptr;
  QLabel* liveScore_ = nullptr;
  QPushButton* autoButton_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QProgressBar* autoProgress_ = nullptr;
  QLabel* autoChanges_ = nullptr;
  bool halfPreview_ = false;  // the live preview at half size
  bool autoRunning_ = false;
  std::uint64_t autoRun_ = 0;  // the number of the newest Auto; results of others are dropped
  std::shared_ptr<std::atomic<bool>> autoCancel_;
  std::thread autoThread_;
  std::optional<ConvertSetting> requested_;
  std::uint64_t lastRequest_ = 0;
  std::uint64_t shownRequest_ = 0;
  std::unique_ptr<LivePreview> live_;  // last member: its worker stops first
};

}  // namespace quorlin::ui
