#include "ui/desktop_user_interface.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include "app/desktop_rules.h"
#include "app/session.h"
#include "app/setting_dialog_model.h"
#include "base/text_encoding.h"
#include "ui/file_dialog.h"
#include "ui/plugin_folder_dialog.h"
#include "ui/progress_dialog.h"
#include "ui/qt_text.h"
#include "ui/setting_dialog.h"

namespace quorlin::ui {

namespace {

// A message box whose labels are as wide as their longest line, up to the screen's width, with
// long lines broken at a '/' or a space rather than wherever the box's own narrow limit falls.
class WideMessageBox : public QMessageBox {
 public:
  WideMessageBox(Icon icon, const QString& title, QWidget* owner)
      : QMessageBox(icon, title, QString(), QMessageBox::Ok, owner) {}

  void SetTexts(const QString& text, const QString& informative) {
    // Room for the lines: the screen less the icon, the margins and the frame.
    const QScreen* shown =
        owner() != nullptr ? owner()->screen() : QGuiApplication::primaryScreen();
    const int room = (shown != nullptr ? shown->availableGeometry().width() : 1024) - 160;
    room_ = room;
    setText(Broken(text, room));
    if (!informative.isEmpty()) setInformativeText(Broken(informative, room));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Measured in the font the box was polished with, before the box sizes itself.
    HoldPathLines(room_);
    KeepRoomForTheCaption();
    QMessageBox::showEvent(event);
    // Sizing itself, the box may change how a label measures its text: measured again.
    HoldPathLines(room_);
    // The box fixes its own width below the labels' minimum on wide texts; widen it again.
    const int wanted = layout()->totalMinimumSize().width();
    if (wanted > width()) {
      const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                       : layout()->totalMinimumSize().height();
      setFixedSize(wanted, height);
    }
  }

 private:
  // Qt would wrap a label at every '/' to keep the box narrow: a label with a path in it is
  // held as wide as its longest line (at most `room`; BreakLines made the lines fit that). Any
  // other label keeps the minimum Qt gives it, so that its words wrap between words and the
  // box grows to hold them.
  void HoldPathLines(int room) {
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
      if (auto* label = findChild<QLabel*>(name)) {
        int widest = 0;
        int widestOfAll = 0;
        const QFontMetrics metrics = label->fontMetrics();
        for (const QString& line : label->text().split('\n')) {
          const int width = metrics.horizontalAdvance(line);
          widestOfAll = std::max(widestOfAll, width);
          if (line.contains('/')) widest = std::max(widest, width);
        }
        if (widest == 0) continue;
        // Beside its text the label takes what its unwrapped size hint adds to the widest line.
        const bool wrapped = label->wordWrap();
        label->setWordWrap(false);
        const int beside = std::max(0, label->sizeHint().width() - widestOfAll);
        label->setWordWrap(wrapped);
        // Every line of it, not only the paths: the label does not wrap then.
        label->setMinimumWidth(std::min(widestOfAll + beside, room));
      }
    }
  }

  // A short text still gets a box wide enough for the window manager to show its caption and
  // buttons: an empty item across the top row of the box's grid holds it that wide, whenever
  // the box sizes itself again.
  void KeepRoomForTheCaption() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr || widthHeld_ == grid) return;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(kMinimumWidth - margins.left() - margins.right(), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Minimum),
                  0, 0, 1, grid->columnCount());
    widthHeld_ = grid;
  }

  QWidget* owner() const { return parentWidget(); }
  QString Broken(const QString& text, int room) const {
    const QFontMetrics metrics = fontMetrics();
    return FromUtf8(BreakLines(text.toStdString(), room, [&metrics](std::string_view line) {
      return metrics.horizontalAdvance(FromUtf8(line));
    }));
  }

  static constexpr int kMinimumWidth = 260;
  int room_ = 1024;
  const QLayout* widthHeld_ = nullptr;  // the layout given the empty item
};

}  // namespace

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
  WideMessageBox box(boxIcon, FromUtf8(MessageCaption(kind)), owner_);
  box.SetTexts(body, FromUtf8(detail_));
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
  return AskFileNameOver(owner_, prompt);
}

bool DesktopUserInterface::EditSetting(ConvertSetting& setting, SettingPurpose purpose) {
  const bool reconvert = session_ != nullptr && session_->reconvertMode();
  ConvertSetting* defaultSetting = session_ != nullptr ? &session_->defaultSetting() : nullptr;
  SettingDialogModel model(setting, SettingDialogTitle(purpose), reconvert, defaultSetting);
  // Over the window that is running modally (the script window for SETTING), else the owner.
  QWidget* over = QApplication::activeModalWidget();
  // In its Default and Reconvert modes the dialog shows the picture on view, converted with
  // the working copy; a script's SETTING has no picture on view.
  const PackedBitmap* picture = nullptr;
  if (session_ != nullptr && ShowsPictureOnView(purpose)) picture = session_->ShownPicture();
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
