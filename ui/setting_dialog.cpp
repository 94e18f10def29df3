/*
 * Builds the conversion-settings dialog from the SettingControls() table. Each entry becomes a
 * widget keyed by its id in controls_, and lists and sliders may get a separate label in labels_.
 * Each user change goes to SettingDialogModel and then to Sync, which writes the model's state
 * back into every control with its signals blocked. When a picture is given, LivePreview converts
 * on another thread and posts results back with queued calls. Auto runs a search on its own
 * std::thread, numbered by autoRun_ so that reports from a cancelled run are dropped. The
 * destructor cancels and joins that thread before LivePreview is destroyed.
 */
#include "ui/setting_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "app/tuning.h"
#include "base/user_interface.h"
#include "ui/color_panel.h"

namespace quorlin::ui {

namespace {

namespace id = setting_id;
using K = SettingControlKind;

// Controls 1041 and 1059: the whole area in one colour.
class ColorSwatch : public QWidget {
 public:
  explicit ColorSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(28, 22); }
  void SetColor(QColor color) {
    // Repaints only on a real change, since Sync sets every swatch on every change.
    if (color == color_) return;
    color_ = color;
    update();
  }
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
  }

 private:
  QColor color_ = Qt::black;
};

// Only red, green and blue carry over; the QColor stays fully opaque.
QColor ToQColor(ColorValue c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// The chooser's custom colours start black once per run; after that they are whatever the
// user left in them.
void StartCustomColorsBlack() {
  static bool started = false;
  if (started) return;
  started = true;
  for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::black);
}

}  // namespace

SettingDialog::SettingDialog(SettingDialogModel& model, UserInterface& ui, QWidget* owner,
                             const PackedBitmap* picture)
    : QDialog(owner), model_(model), ui_(ui) {
  setWindowTitle(QString::fromStdString(model_.title()));
  // Build must run before LayOut and SetTabOrder, which look ids up with controls_.at() and would
  // throw std::out_of_range for a missing one.
  Build();
  // Without a picture, the preview, Auto and Undo widgets are not created. LayOut and SetTabOrder
  // check livePicture_ and autoButton_ against null before using them.
  if (picture != nullptr) {
    livePicture_ = new QLabel(this);
    livePicture_->setObjectName("livePreview");
    livePicture_->setFrameStyle(QFrame::NoFrame);
    livePicture_->setStyleSheet("background: black");
    liveScore_ = new QLabel(this);
    liveScore_->setObjectName("liveScore");
    liveScore_->setTextFormat(Qt::PlainText);
    liveScore_->setWordWrap(true);
    autoButton_ = new QPushButton("&Auto", this);
    autoButton_->setObjectName("auto");
    // Not auto-default, so Enter keeps going to OK, the default button set in MakeControl.
    autoButton_->setAutoDefault(false);
    autoButton_->setToolTip(
        "Try the settings that matter for this screen mode and keep the one "
        "that scores best for this picture");
    connect(autoButton_, &QPushButton::clicked, this, [this] { RunAuto(); });
    undoButton_ = new QPushButton("&Undo Auto", this);
    undoButton_->setObjectName("undoAuto");
    undoButton_->setAutoDefault(false);
    undoButton_->setEnabled(false);
    undoButton_->setToolTip("Bring back the setting as it was before Auto (Ctrl+Z)");
    connect(undoButton_, &QPushButton::clicked, this, [this] { UndoAuto(); });
    // The platform's Undo keys also undo Auto. UndoAuto ignores them while Auto runs or when there
    // is nothing to undo.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, [this] { UndoAuto(); });
    autoProgress_ = new QProgressBar(this);
    autoProgress_->setObjectName("autoProgress");
    autoProgress_->setRange(0, 100);
    autoProgress_->setMaximumWidth(256);
    autoProgress_->hide();
    autoChanges_ = new QLabel(this);
    autoChanges_->setObjectName("autoChanges");
    autoChanges_->setTextFormat(Qt::PlainText);
    autoChanges_->setWordWrap(true);
    autoChanges_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Full size as the main window shows it, unless that would take the dialog off the screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    // A screen with less than 1440 pixels of available width gets the half-size preview. With no
    // screen at all, the preview is full size.
    halfPreview_ = screen != nullptr && screen->availableGeometry().width() < 1440;
    const QSize shown = halfPreview_ ? QSize(HalfPicture::kWidth, HalfPicture::kHeight)
                                     : QSize(RgbPicture::kWidth, RgbPicture::kHeight);
    livePicture_->setFixedSize(shown);
    liveScore_->setMaximumWidth(shown.width());
    autoChanges_->setMaximumWidth(shown.width());
    // The result is captured by value, so the queued call owns its own copy once the worker moves
    // on.
    live_ = std::make_unique<LivePreview>(*picture, [this](const LivePreview::Result& result) {
      // From the worker thread to this one; dropped when the dialog is gone.
      QMetaObject::invokeMethod(
          this, [this, result] { ShowLivePreview(result); }, Qt::QueuedConnection);
    });
  }
  LayOut();
  SetTabOrder();
  // Without its panel picture the dialog still opens, unfilled and without tooltips.
  if (panel_->picture().isNull()) return;
  // fill=true also writes the number fields, which later plain Sync calls leave alone.
  Sync(true);
  for (const SettingControl& c : SettingControls())
    if (c.tooltip != nullptr) controls_.at(c.id)->setToolTip(QString::fromUtf8(c.tooltip));
}

SettingDialog::~SettingDialog() {
  // Set the flag first so Auto can stop early, then join its thread. Only after that is
  // LivePreview destroyed, since that thread calls into it through live_.
  if (autoCancel_) *autoCancel_ = true;
  JoinAuto();
  live_.reset();
}

void SettingDialog::RequestLivePreview() {
  if (!live_) return;
  const ConvertSetting& working = model_.working();
  // If the working copy is byte-for-byte the same as the last request, no new conversion is asked
  // for.
  if (requested_ && std::memcmp(&*requested_, &working, sizeof working) == 0) return;
  requested_ = working;
  // lastRequest_ keeps the newest request's number, so ShowLivePreview can tell its result from
  // older ones.
  lastRequest_ = live_->Request(working);
}

void SettingDialog::ShowLivePreview(const LivePreview::Result& result) {
  // Results may arrive out of order. Any with a number lower than the one already shown is
  // ignored. An equal number passes, so one request can be shown twice: first without a score
  // ("Quality = ..."), then with one.
  if (result.request < shownRequest_) return;  // overtaken
  shownRequest_ = result.request;
  // No picture means the conversion gave only a message. The message takes the score's place and
  // the old image is cleared.
  if (!result.picture) {
    livePicture_->clear();
    liveScore_->setText(QString::fromStdString(result.message));
  } else {
    // The palette is followed only for the newest request, only from its scoreless result, and
    // never while Auto works from a fixed copy. requested_ is updated before Sync, so that
    // RequestLivePreview sees no change and does not convert again.
    if (result.request == lastRequest_ && !result.score && !autoRunning_ &&
        model_.FollowConvertedPalette(result.converted)) {
      // The swatches show the palette of the picture beside them; the conversion of the
      // working copy so changed is the one just shown.
      requested_ = model_.working();
      Sync();
    }
    const RgbPicture& p = *result.picture;
    if (halfPreview_) {
      // The halved picture's rows are read as tightly packed at 3 bytes per pixel. QImage wraps
      // the buffer without copying, and fromImage copies it into the pixmap before half goes out
      // of scope.
      const HalfPicture half = HalveRgbPicture(p);
      const QImage image(half.rgb.data(), HalfPicture::kWidth, HalfPicture::kHeight,
                         static_cast<qsizetype>(HalfPicture::kWidth) * 3, QImage::Format_RGB888);
      livePicture_->setPixmap(QPixmap::fromImage(image));
    } else {
      const QImage image(p.rgb.data(), RgbPicture::kWidth, RgbPicture::kHeight,
                         static_cast<qsizetype>(RgbPicture::kRowBytes), QImage::Format_RGB888);
      livePicture_->setPixmap(QPixmap::fromImage(image));
    }
    liveScore_->setText(
        result.score
            ? QString::fromStdString("Quality = " + ScoreText(*result.score) + " (lower is better)")
            : QString("Quality = ..."));
  }
  // repaint() paints at once rather than waiting for the event loop, which the conversions may
  // keep busy. The signal then reports which request is on screen.
  livePicture_->repaint();
  liveScore_->repaint();
  Q_EMIT LivePreviewPainted(result.request);
}

void SettingDialog::RunAuto() {
  if (!live_ || autoRunning_) return;
  JoinAuto();  // a cancelled run may still be ending its last trials
  const ConvertSetting start = model_.working();
  // hardware_concurrency() may return 0 when it cannot tell; at least 1 is passed.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // A fresh flag for each run. The thread holds its own shared_ptr copy of it.
  autoCancel_ = std::make_shared<std::atomic<bool>>(false);
  // Runs are numbered. Progress and the final result carry their run number and are dropped once
  // it no longer matches. For example, cancelling run 3 makes autoRun_ 4, so FinishAuto(3, ...)
  // returns at once.
  const std::uint64_t run = ++autoRun_;
  ShowAutoRunning(true);
  autoChanges_->setText("Auto: trying settings... (Esc cancels)");
  autoThread_ = std::thread([this, start, cores, run, cancel = autoCancel_] {
    AutoControl control;
    control.cancel = cancel.get();
    control.progress = [this, run](int percent) {
      QMetaObject::invokeMethod(
          this,
          [this, run, percent] {
            // Progress from a cancelled or older run does not move the bar.
            if (run == autoRun_ && autoRunning_) autoProgress_->setValue(percent);
          },
          Qt::QueuedConnection);
    };
    // Blocks this worker until the search returns; nullopt means no setting could convert the
    // picture.
    const std::optional<AutoResult> found = live_->Auto(start, cores, control);
    QMetaObject::invokeMethod(
        this, [this, run, found] { FinishAuto(run, found); }, Qt::QueuedConnection);
  });
}

void SettingDialog::CancelAuto() {
  // Only the flag is set here; the thread is left running, and RunAuto or the destructor joins it
  // later.
  if (!autoRunning_) return;
  *autoCancel_ = true;
  ++autoRun_;  // what the run still reports is dropped
  ShowAutoRunning(false);
  autoChanges_->setText("Auto cancelled: the setting is as it was.");
  Q_EMIT AutoEnded();
}

void SettingDialog::FinishAuto(std::uint64_t run, const std::optional<AutoResult>& found) {
  if (run != autoRun_ || !autoRunning_) return;  // cancelled
  ShowAutoRunning(false);
  if (!found) {
    autoChanges_->setText("Auto: this setting cannot convert the picture");
  } else {
    // TakeAutoSetting puts the found setting into the working copy. Sync(true) then refreshes
    // every control, number fields included, and asks for its preview.
    model_.TakeAutoSetting(found->setting);
    autoChanges_->setText(
        QString::fromStdString("Auto: " + AutoReportText(*found, model_.autoChanges())));
    Sync(true);
  }
  // Undo is offered only when the model says this Auto can be undone.
  undoButton_->setEnabled(model_.CanUndoAuto());
  Q_EMIT AutoEnded();
}

void SettingDialog::UndoAuto() {
  if (autoRunning_ || !model_.CanUndoAuto()) return;
  model_.UndoAuto();
  undoButton_->setEnabled(false);
  autoChanges_->setText("Auto undone: the setting is as it was before.");
  Sync(true);
}

void SettingDialog::ShowAutoRunning(bool running) {
  autoRunning_ = running;
  // The bar is reset to 0 both when a run starts and when it ends.
  autoProgress_->setValue(0);
  autoProgress_->setVisible(running);
  autoButton_->setEnabled(!running);
  undoButton_->setEnabled(!running && model_.CanUndoAuto());
  // Nothing changes the working copy while Auto works from it; Cancel stays to cancel it.
  for (QWidget* w : findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->objectName() != "previewGroup") w->setEnabled(!running);
  // These buttons sit outside the group boxes, so they are switched one by one. When Auto is not
  // running they go back to what the model allows, not simply to enabled.
  for (int button :
       {id::kOk, id::kSaveAs, id::kLoad, id::kToDefault, id::kAlwaysDefault, id::kSettingToUse}) {
    controls_.at(button)->setEnabled(!running && model_.IsEnabled(button));
    if (QLabel* label = LabelOf(button)) label->setEnabled(!running && model_.IsEnabled(button));
  }
}

void SettingDialog::JoinAuto() {
  // joinable() is false when no thread was started or it was already joined, so this does nothing
  // then.
  if (autoThread_.joinable()) autoThread_.join();
}

void SettingDialog::reject() {
  // Esc and the Cancel button both come through here. While Auto runs they cancel it instead of
  // closing the dialog.
  if (autoRunning_) {
    CancelAuto();
    return;
  }
  QDialog::reject();
}

// An unknown id gives null rather than throwing as controls_.at() would.
QWidget* SettingDialog::Control(int controlId) const {
  const auto it = controls_.find(controlId);
  return it == controls_.end() ? nullptr : it->second;
}

QLabel* SettingDialog::LabelOf(int controlId) const {
  const auto it = labels_.find(controlId);
  return it == labels_.end() ? nullptr : it->second;
}

void SettingDialog::Build() {
  for (const SettingControl& c : SettingControls()) {
    QWidget* w = MakeControl(c);
    w->setObjectName(QString::number(c.id));
    controls_[c.id] = w;
    const bool separateLabel = c.kind == K::kList || c.kind == K::kSlider;
    // Only lists and sliders get a separate label, and only when the table's label text is not
    // empty. Other kinds carry their text themselves or have none.
    if (separateLabel && c.label[0] != '\0') {
      auto* label = new QLabel(QString::fromUtf8(c.label), this);
      label->setBuddy(w);
      // labelId 0 means the label has no id of its own; Sync then shows or hides it with its
      // control.
      if (c.labelId != 0) label->setObjectName(QString::number(c.labelId));
      labels_[c.id] = label;
    }
  }
  // The controls that come and go with the dialog's mode and screen mode keep their place.
  for (int hiding : {id::kToDefault, id::kAlwaysDefault, id::kSettingToUse, id::kPanel}) {
    QSizePolicy policy = controls_.at(hiding)->sizePolicy();
    // Keeps the layout from closing up when Sync hides these.
    policy.setRetainSizeWhenHidden(true);
    controls_.at(hiding)->setSizePolicy(policy);
    if (QLabel* label = LabelOf(hiding)) {
      QSizePolicy lp = label->sizePolicy();
      lp.setRetainSizeWhenHidden(true);
      label->setSizePolicy(lp);
    }
  }
}

QWidget* SettingDialog::MakeControl(const SettingControl& c) {
  const int controlId = c.id;
  const QString label = QString::fromUtf8(c.label);
  switch (c.kind) {
    case K::kButton: {
      // OK is captioned with the window title, which the constructor set from the model before
      // calling Build.
      auto* button = new QPushButton(controlId == id::kOk ? windowTitle() : label, this);
      button->setAutoDefault(false);
      if (controlId == id::kOk) button->setDefault(true);
      connect(button, &QPushButton::clicked, this, [this, controlId] { Act(controlId); });
      return button;
    }
    case K::kCheckBox: {
      auto* box = new QCheckBox(label, this);
      // clicked comes only from the user, not from setChecked, so Sync's writes do not reach the
      // model through this.
      connect(box, &QCheckBox::clicked, this, [this, controlId](bool on) {
        model_.SetChecked(controlId, on);
        Sync();
      });
      return box;
    }
    case K::kList: {
      auto* list = new QComboBox(this);
      for (const char* item : model_.ListItems(controlId)) list->addItem(QString::fromUtf8(item));
      list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      // currentIndexChanged also fires when the index is set in code, so Sync blocks signals while
      // setting it.
      connect(list, &QComboBox::currentIndexChanged, this, [this, controlId](int index) {
        model_.SelectListItem(controlId, index);
        Sync();
      });
      return list;
    }
    case K::kSlider: {
      auto* slider = new QSlider(Qt::Horizontal, this);
      const SettingDialogModel::Range r = model_.SliderRange(controlId);
      slider->setRange(r.min, r.max);
      // A range ending at 7 gets ticks and a page step of 1. Other sliders only get a wider
      // minimum width.
      if (r.max == 7) {
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setPageStep(1);
        slider->setMinimumWidth(120);
      } else {
        slider->setMinimumWidth(160);
      }
      connect(slider, &QSlider::valueChanged, this, [this, controlId](int position) {
        model_.MoveSlider(controlId, position);
        Sync();
      });
      return slider;
    }
    case K::kText: {
      auto* text = new QLabel(this);
      // Wide enough for the longest text it shows, so that the row does not move.
      const char* widest = controlId == id::kEntryText ? "COLOR=15" : "0.000";
      text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QString::fromUtf8(widest)) + 4);
      return text;
    }
    case K::kColorSwatch: return new ColorSwatch(this);
    case K::kColorPanel: {
      panel_ = new ColorPanel(model_, this);
      connect(panel_, &ColorPanel::Changed, this, [this] { Sync(); });
      return panel_;
    }
    case K::kNumberField: {
      auto* field = new QLineEdit(this);
      // Only digits, up to 10 of them, and an empty field is allowed. The width fits a ten-digit
      // number plus a margin.
      field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
      field->setMaxLength(10);
      field->setFixedWidth(field->fontMetrics().horizontalAdvance("4294967295") + 12);
      // Fires on each keystroke. Sync without fill then leaves the field as typed.
      connect(field, &QLineEdit::textChanged, this, [this, controlId](const QString& text) {
        model_.EditNumber(controlId, text.toStdString());
        Sync();
      });
      return field;
    }
  }
  // Reached only for a kind the switch does not handle. A blank widget keeps controls_ complete so
  // that later at() calls find it.
  return new QWidget(this);
}

void SettingDialog::LayOut() {
  // Both throw for an id missing from the map, such as the label of a control whose table entry
  // has an empty label.
  auto at = [this](int controlId) { return controls_.at(controlId); };
  auto label = [this](int controlId) { return labels_.at(controlId); };
  auto row = [](std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* box = new QHBoxLayout;
    for (QWidget* w : widgets) box->addWidget(w);
    if (stretch) box->addStretch(1);
    return box;
  };
  // A slider with its value beside it.
  auto sliderRow = [&](int slider, int text) { return row({at(slider), at(text)}, false); };

  auto* output = new QGroupBox("Output mode", this);
  auto* outputGrid = new QGridLayout(output);
  outputGrid->addWidget(label(id::kScreenMode), 0, 0);
  outputGrid->addWidget(at(id::kScreenMode), 0, 1);
  outputGrid->addWidget(label(id::kOutputTarget), 0, 2);
  outputGrid->addWidget(at(id::kOutputTarget), 0, 3);
  outputGrid->addWidget(label(id::kMachine), 0, 4);
  outputGrid->addWidget(at(id::kMachine), 0, 5);
  outputGrid->addLayout(row({at(id::kLine192), at(id::kInterlace), at(id::kAutoFileName)}), 1, 0, 1,
                        6);
  // An empty stretching column after the last control keeps the grid packed to the left.
  outputGrid->setColumnStretch(6, 1);

  auto* convert = new QGroupBox("Convert setting", this);
  auto* convertGrid = new QGridLayout(convert);
  convertGrid->addWidget(label(id::kDitherPattern), 0, 0);
  convertGrid->addWidget(at(id::kDitherPattern), 0, 1);
  convertGrid->addWidget(label(id::kDitherSynthesis), 0, 2);
  convertGrid->addWidget(at(id::kDitherSynthesis), 0, 3);
  convertGrid->addWidget(at(id::kErrorDiffusion), 1, 0, 1, 2);
  convertGrid->addWidget(label(id::kMultiply), 1, 2);
  convertGrid->addLayout(sliderRow(id::kMultiply, id::kMultiplyText), 1, 3);
  convertGrid->addWidget(at(id::kNetTile), 2, 0, 1, 2);
  convertGrid->addWidget(label(id::kErrorIgnore), 2, 2);
  convertGrid->addLayout(sliderRow(id::kErrorIgnore, id::kErrorIgnoreText), 2, 3);
  convertGrid->addWidget(label(id::kSourceBits), 3, 0);
  convertGrid->addWidget(at(id::kSourceBits), 3, 1);
  convertGrid->addWidget(label(id::kYjkAlgorithm), 3, 2);
  convertGrid->addWidget(at(id::kYjkAlgorithm), 3, 3);
  convertGrid->addWidget(at(id::kResize), 4, 0);
  convertGrid->addLayout(row({at(id::kFill), at(id::kFillSwatch)}), 4, 1);
  convertGrid->addWidget(at(id::kRecalcJK), 4, 2, 1, 2);
  convertGrid->addWidget(label(id::kResampleMode), 5, 0);
  convertGrid->addWidget(at(id::kResampleMode), 5, 1);
  convertGrid->addWidget(label(id::kAspectMode), 5, 2);
  convertGrid->addWidget(at(id::kAspectMode), 5, 3);
  convertGrid->setColumnStretch(4, 1);

  auto* paletteGroup = new QGroupBox("Palette setting", this);
  auto* paletteBox = new QVBoxLayout(paletteGroup);
  auto* components = new QGridLayout;
  components->addWidget(at(id::kRed), 0, 0);
  components->addWidget(at(id::kRedText), 0, 1);
  components->addWidget(at(id::kGreen), 1, 0);
  components->addWidget(at(id::kGreenText), 1, 1);
  components->addWidget(at(id::kBlue), 2, 0);
  components->addWidget(at(id::kBlueText), 2, 1);
  auto* entry = new QVBoxLayout;
  entry->addLayout(row({at(id::kEntryText), at(id::kEntryMode), at(id::kSetAllPal)}));
  entry->addLayout(components);
  auto* top = new QHBoxLayout;
  top->addWidget(at(id::kPanel), 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(entry);
  top->addStretch(1);
  paletteBox->addLayout(top);
  paletteBox->addLayout(row({at(id::kMsx1), at(id::kLoadPalette), at(id::kSavePalette),
                             label(id::kPaletteSort), at(id::kPaletteSort)}));
  paletteBox->addLayout(row({label(id::kPaletteOutput), at(id::kPaletteOutput)}));
  auto* comma = new QLabel(",", this);
  paletteBox->addLayout(
      row({label(id::kColorZeroMode), at(id::kColorZeroMode), at(id::kColorZeroButton),
           at(id::kColorZeroSwatch), at(id::kX), comma, at(id::kY)}));
  paletteBox->addLayout(row({label(id::kPaletteSelect), at(id::kPaletteSelect),
                             at(id::kFixedPalette), at(id::kNoColorZero)}));

  auto* buttons = new QVBoxLayout;
  for (int button : {id::kOk, id::kCancel, id::kSaveAs, id::kLoad, id::kToDefault})
    buttons->addWidget(at(button));
  buttons->addSpacing(8);
  buttons->addWidget(at(id::kAlwaysDefault));
  buttons->addWidget(label(id::kSettingToUse));
  buttons->addWidget(at(id::kSettingToUse));
  buttons->addStretch(1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(output, 0, 0);
  grid->addWidget(convert, 1, 0);
  // The buttons span the output and convert rows, and the palette group spans both columns below
  // them. The preview, when present, takes column 2 across all three rows.
  grid->addLayout(buttons, 0, 1, 2, 1);
  grid->addWidget(paletteGroup, 2, 0, 1, 2);
  if (livePicture_ != nullptr) {
    auto* live = new QGroupBox("Preview", this);
    live->setObjectName("previewGroup");
    auto* liveBox = new QVBoxLayout(live);
    liveBox->addWidget(livePicture_);
    liveBox->addWidget(liveScore_);
    auto* autoRow = new QHBoxLayout;
    autoRow->addWidget(autoButton_);
    autoRow->addWidget(undoButton_);
    autoRow->addWidget(autoProgress_, 1);
    liveBox->addLayout(autoRow);
    liveBox->addWidget(autoChanges_);
    liveBox->addStretch(1);
    grid->addWidget(live, 0, 2, 3, 1);
  }
  // The dialog takes its layout's size hint as a fixed size, so the user cannot resize it.
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

void SettingDialog::SetTabOrder() {
  // As the controls are read: the groups top to bottom, each row left to right, then the
  // preview's buttons, and the buttons at the right last.
  const int order[] = {
      id::kScreenMode,
      id::kOutputTarget,
      id::kMachine,
      id::kLine192,
      id::kInterlace,
      id::kAutoFileName,
      id::kDitherPattern,
      id::kDitherSynthesis,
      id::kErrorDiffusion,
      id::kMultiply,
      id::kNetTile,
      id::kErrorIgnore,
      id::kSourceBits,
      id::kYjkAlgorithm,
      id::kResize,
      id::kFill,
      id::kRecalcJK,
      id::kResampleMode,
      id::kAspectMode,
      id::kPanel,
      id::kEntryMode,
      id::kSetAllPal,
      id::kRed,
      id::kGreen,
      id::kBlue,
      id::kMsx1,
      id::kLoadPalette,
      id::kSavePalette,
      id::kPaletteSort,
      id::kPaletteOutput,
      id::kColorZeroMode,
      id::kColorZeroButton,
      id::kX,
      id::kY,
      id::kPaletteSelect,
      id::kFixedPalette,
      id::kNoColorZero,
  };
  std::vector<QWidget*> chain;
  for (int control : order) chain.push_back(controls_.at(control));
  if (autoButton_ != nullptr) {
    chain.push_back(autoButton_);
    chain.push_back(undoButton_);
  }
  for (int control : {id::kOk, id::kCancel, id::kSaveAs, id::kLoad, id::kToDefault,
                      id::kAlwaysDefault, id::kSettingToUse})
    chain.push_back(controls_.at(control));
  // Links each pair in turn, so Tab follows this list exactly. Widgets not in the list are not
  // ordered here.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

std::optional<ColorValue> SettingDialog::ChooseColor(ColorValue current) {
  StartCustomColorsBlack();
  QColorDialog chooser(ToQColor(current), this);
  // Always Qt's own chooser, not the platform's.
  chooser.setOption(QColorDialog::DontUseNativeDialog);
  // Closing without OK gives nullopt, and Act then leaves the model unchanged.
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  const QColor c = chooser.selectedColor();
  return MakeColor(c.red(), c.green(), c.blue());
}

void SettingDialog::Act(int controlId) {
  switch (controlId) {
    case id::kOk:
      // Confirm settles the working copy, which the caller takes from the model.
      (void)model_.Confirm();
      accept();
      return;
    // Going through reject() means that during Auto this cancels the run instead of closing the
    // dialog.
    case id::kCancel: reject(); return;
    case id::kSaveAs: model_.SaveSettingAs(ui_); break;
    // Loading a setting and Msx1 resync with fill, which rewrites the number fields. Cases that
    // break resync without it.
    case id::kLoad:
      model_.LoadSetting(ui_);
      Sync(true);
      return;
    case id::kToDefault: model_.ToDefault(); break;
    case id::kMsx1:
      model_.Msx1();
      Sync(true);
      return;
    case id::kSetAllPal: model_.SetAllPal(); break;
    case id::kLoadPalette: model_.LoadPalette(ui_); break;
    case id::kSavePalette: model_.SavePalette(ui_); break;
    case id::kColorZeroButton:
    case id::kFill: {
      // Each of the two buttons edits its own swatch, and the chooser starts at that swatch's
      // current colour.
      const int swatch = controlId == id::kFill ? id::kFillSwatch : id::kColorZeroSwatch;
      if (const std::optional<ColorValue> c = ChooseColor(model_.SwatchColor(swatch)))
        model_.ChooseColor(controlId, *c);
      break;
    }
    // Other ids do nothing and skip Sync.
    default: return;
  }
  Sync();
}

void SettingDialog::Sync(bool fill) {
  for (const SettingControl& c : SettingControls()) {
    QWidget* w = controls_.at(c.id);
    // Blocks the control's signals while it is written, so its own handler does not call the model
    // and Sync again.
    const QSignalBlocker quiet(w);
    switch (c.kind) {
      case K::kCheckBox: static_cast<QCheckBox*>(w)->setChecked(model_.Checked(c.id)); break;
      case K::kList: {
        auto* list = static_cast<QComboBox*>(w);
        // Set only on a difference, so an unchanged list is not touched.
        if (list->currentIndex() != model_.ListIndex(c.id))
          list->setCurrentIndex(model_.ListIndex(c.id));
        break;
      }
      case K::kSlider: {
        auto* slider = static_cast<QSlider*>(w);
        if (slider->value() != model_.SliderPosition(c.id))
          slider->setValue(model_.SliderPosition(c.id));
        break;
      }
      case K::kText:
        static_cast<QLabel*>(w)->setText(QString::fromStdString(model_.Text(c.id)));
        break;
      case K::kColorSwatch:
        static_cast<ColorSwatch*>(w)->SetColor(ToQColor(model_.SwatchColor(c.id)));
        break;
      case K::kNumberField:
        // Written only when the controls are filled, so that typing is left alone.
        if (fill)
          static_cast<QLineEdit*>(w)->setText(QString::fromStdString(model_.NumberText(c.id)));
        break;
      case K::kButton:
      case K::kColorPanel: break;
    }
    // Enabled and shown states are read from the model for every control on every Sync.
    const bool enabled = model_.IsEnabled(c.id);
    const bool shown = model_.IsShown(c.id);
    w->setEnabled(enabled);
    w->setVisible(shown);
    if (QLabel* label = LabelOf(c.id)) {
      label->setEnabled(enabled);
      // A label with its own id follows that id's visibility; one without follows its control.
      label->setVisible(c.labelId != 0 ? model_.IsShown(c.labelId) : shown);
    }
  }
  panel_->Redraw(model_.TakeChangedSwatches());
  // Runs after all controls are updated. A Sync that left the working copy unchanged sends no new
  // request, since RequestLivePreview compares it with the last one.
  RequestLivePreview();
}

}  // namespace quorlin::ui
