/*
 * Main window of the desktop program: it draws the session's back buffer into a scrollable client
 * area and turns menu items, shortcuts, mouse clicks and dropped files into Session calls. Each
 * command's outcome is shown on a status line under the picture. Every menu item and shortcut goes
 * through RunCommand by its command number, and AddCommand records each action in actions_ so that
 * UpdateMenuState can grey the preview items whenever a menu opens. RefreshMainWindow and
 * ZoomChanged redraw backBuffer_ or refit the window through FitToZoom, and the destructor
 * detaches the window from the session.
 */
#include "ui/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/clipboard_picture.h"
#include "app/command_ids.h"
#include "app/desktop_rules.h"
#include "ui/artwork.h"
#include "ui/back_buffer.h"
#include "ui/data_export_dialog.h"
#include "ui/original_window.h"
#include "ui/rom_dialog.h"
#include "ui/script_window.h"
#include "ui/version_dialog.h"

namespace quorlin::ui {

namespace {

using namespace command;  // NOLINT: the command numbers read as they are named

// The items greyed while no preview is shown.
constexpr int kPreviewCommands[] = {
    kNext,   kPrev,      kOriginalResult, kShowOriginal, kClearNow,   kClearAll, kSave,
    kSaveAs, kReconvert, kSaveBmp,        kSaveMsxRom,   kExportData, kShowOnMsx};

}  // namespace

// The client area: the back buffer scaled by whole pixels to the zoom.
class PreviewView : public QWidget {
 public:
  // Opaque painting is promised because paintEvent covers the whole rect with the back buffer on
  // every paint.
  explicit PreviewView(MainWindow* window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // With smoothing off, each back-buffer pixel stays a sharp block when the view is larger than
    // the buffer.
    painter.drawImage(rect(), window_->backBuffer_);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      // A left click goes to the session and its result to the status line; a right click pops up
      // the Preview menu at the pointer.
      window_->NoteResult(window_->session_.ClickMainWindow());
    } else if (event->button() == Qt::RightButton) {
      window_->PopUpPreviewMenu(event->globalPosition().toPoint());
    }
  }

 private:
  MainWindow* window_;
};

// The window flags leave out the maximise button; the window's size comes from the layout's
// fixed-size constraint instead.
MainWindow::MainWindow(Session& session, std::string programPath)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      session_(session),
      programPath_(std::move(programPath)),
      startupPicture_(StartupPicture()),
      summaryFont_(SummaryFont()) {
  setWindowTitle("QUORLIN");
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);
  // At the larger zooms the picture can outgrow the screen: it is then scrolled.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("previewScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PreviewView(this);
  scroll_->setWidget(view_);
  setCentralWidget(scroll_);
  // Under the picture, shown with the summary: the files the last command wrote. Its text
  // never widens the window; what does not fit is elided and shown whole as the tool tip.
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("statusLine");
  statusLine_->setContentsMargins(4, 2, 4, 2);
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Held to one text line plus 4 pixels, so the status bar keeps the same height whatever text it
  // shows.
  statusLine_->setFixedHeight(statusLine_->fontMetrics().height() + 4);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(statusLine_, 1);
  // OpenHelp calls openUrl_ rather than QDesktopServices directly, so the way the manual is opened
  // lives in this one member.
  openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // The window takes exactly its layout's size, so the fixed size FitToZoom gives the scroll area
  // decides the window's size.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  BuildMenus();
  BuildShortcuts();
  original_ = new OriginalWindow(this);
  // The back buffer is drawn before the first fit, so the view has a picture before the window
  // first shows.
  backBuffer_ = DrawBackBuffer(session_, startupPicture_, summaryFont_);
  FitToZoom();
}

// Clears the session's view so that the session is left holding no pointer to this window once it
// is destroyed.
MainWindow::~MainWindow() { session_.SetView(nullptr); }

QAction* MainWindow::AddCommand(QMenu* menu, const QString& label, int command) {
  // The action's object name is its command number as text, and actions_ maps the number back to
  // the action; a second item with the same number replaces the entry.
  QAction* action = menu->addAction(label);
  action->setObjectName(QString::number(command));
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  actions_[command] = action;
  return action;
}

QAction* MainWindow::Action(int command) const {
  // Null for a command number no menu item was built for.
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::BuildMenus() {
  // The shortcut texts are part of the labels, after a tab, as the menus show them.
  QMenu* file = menuBar()->addMenu("&File");
  AddCommand(file, "&Open file", kOpen);
  file->addSeparator();
  AddCommand(file, "script mode(&A)", kScriptMode);
  file->addSeparator();
  AddCommand(file, "e&Xit", kExit);

  QMenu* edit = menuBar()->addMenu("&Edit");
  AddCommand(edit, "convert from cli&Pboard\tCtrl+V", kClipboard);

  previewMenu_ = menuBar()->addMenu("&Preview");
  QMenu* view = previewMenu_->addMenu("&View");
  AddCommand(view, "&Next\tright allow", kNext);
  AddCommand(view, "&Prev\tleft allow", kPrev);
  view->addSeparator();
  AddCommand(view, "change original / result\tSpace", kOriginalResult);
  AddCommand(view, "show original\tCtrl+O", kShowOriginal);
  view->addSeparator();
  AddCommand(view, "zoom up\tF7", kZoomUp);
  AddCommand(view, "zoom down\tF8", kZoomDown);
  previewMenu_->addSeparator();
  AddCommand(previewMenu_, "&Clear now preview\tDel", kClearNow);
  AddCommand(previewMenu_, "clear &All preview\tCtrl+A", kClearAll);
  previewMenu_->addSeparator();
  AddCommand(previewMenu_, "save", kSave);
  AddCommand(previewMenu_, "&Save as\tCtrl+S", kSaveAs);
  AddCommand(previewMenu_, "Save BMP", kSaveBmp);
  AddCommand(previewMenu_, "Save MSX ROM...", kSaveMsxRom);
  AddCommand(previewMenu_, "Export Data...", kExportData);
  AddCommand(previewMenu_, "Show on MSX\tCtrl+M", kShowOnMsx);
  previewMenu_->addSeparator();
  AddCommand(previewMenu_, "&Reconvert\tCtrl+R", kReconvert);

  QMenu* setting = menuBar()->addMenu("&Setting");
  AddCommand(setting, "&Setting...\tCtrl+E", kSetting);
  AddCommand(setting, "show setting(&V)\tTab", kShowSetting);
  setting->addSeparator();
  AddCommand(setting, "load &Default", kLoadDefault);
  setting->addSeparator();
  AddCommand(setting, "PlugIn setting", kPluginSetting);

  QMenu* help = menuBar()->addMenu("&Help");
  AddCommand(help, "&Help...", kHelp);
  AddCommand(help, "&Version...", kVersion);

  // Every menu, the View submenu included, refreshes the enabled states just before it opens.
  for (QMenu* menu : {file, edit, previewMenu_, view, setting, help})
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenuState);
}

void MainWindow::BuildShortcuts() {
  // Several keys share one command: Right and Down both go to kNext, Up and Left to kPrev, and
  // Ctrl+F and F7 to kZoomUp.
  const std::pair<QKeySequence, int> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_A), kClearAll},
      {QKeySequence(Qt::CTRL | Qt::Key_E), kSetting},
      {QKeySequence(Qt::CTRL | Qt::Key_F), kZoomUp},
      {QKeySequence(Qt::CTRL | Qt::Key_O), kShowOriginal},
      {QKeySequence(Qt::CTRL | Qt::Key_R), kReconvert},
      {QKeySequence(Qt::CTRL | Qt::Key_S), kSaveAs},
      {QKeySequence(Qt::CTRL | Qt::Key_V), kClipboard},
      {QKeySequence(Qt::Key_Delete), kClearNow},
      {QKeySequence(Qt::Key_Right), kNext},
      {QKeySequence(Qt::Key_Down), kNext},
      {QKeySequence(Qt::Key_Left), kPrev},
      {QKeySequence(Qt::Key_Up), kPrev},
      {QKeySequence(Qt::Key_Space), kOriginalResult},
      {QKeySequence(Qt::Key_Tab), kShowSetting},
      {QKeySequence(Qt::Key_F1), kHelp},
      {QKeySequence(Qt::Key_F7), kZoomUp},
      {QKeySequence(Qt::Key_F8), kZoomDown},
      {QKeySequence(Qt::CTRL | Qt::Key_M), kShowOnMsx},
  };
  for (const auto& [key, command] : keys) {
    auto* shortcut = new QShortcut(key, this);
    // The keys act while this window is active; auto-repeat lets a held arrow key step through the
    // previews.
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    // Copied into a plain int for the lambda, since a structured binding cannot be captured before
    // C++20.
    const int c = command;
    connect(shortcut, &QShortcut::activated, this, [this, c] { RunCommand(c); });
  }
}

void MainWindow::UpdateMenuState() {
  // A slot number of 0 or more means a preview is shown; a negative one greys every preview
  // command. The clipboard item follows what the clipboard holds at this moment.
  const bool shown = session_.currentSlot() >= 0;
  for (int command : kPreviewCommands)
    if (QAction* a = Action(command)) a->setEnabled(shown);
  if (QAction* a = Action(kClipboard)) a->setEnabled(ClipboardHasPicture());
}

void MainWindow::RunCommand(int command) {
  // Only the commands that return a CommandResult go through NoteResult; the others leave the
  // status line as it is. A number with no case does nothing.
  switch (command) {
    case kOpen: NoteResult(session_.OpenFile()); break;
    case kExit: close(); break;
    case kSetting: session_.EditDefaultSetting(); break;
    case kVersion: VersionDialog(this).exec(); break;
    case kLoadDefault: session_.LoadDefault(); break;
    case kNext: session_.Next(); break;
    case kPrev: session_.Prev(); break;
    case kClearNow: session_.ClearNowPreview(); break;
    case kSave: NoteResult(session_.Save()); break;
    case kReconvert: NoteResult(session_.Reconvert()); break;
    case kClearAll: session_.ClearAllPreviews(); break;
    case kClipboard: ConvertClipboard(); break;
    case kSaveAs: NoteResult(session_.SaveAs()); break;
    case kOriginalResult: session_.ToggleOriginal(); break;
    case kShowSetting: session_.ToggleSetting(); break;
    case kShowOriginal: session_.ShowOriginal(); break;
    case kZoomUp: session_.ZoomUp(); break;
    case kZoomDown: session_.ZoomDown(); break;
    case kSaveBmp: NoteResult(session_.SaveBmp()); break;
    case kSaveMsxRom: SaveMsxRom(); break;
    case kExportData: ExportData(); break;
    // Its failure was a message already; the status line tells of files written, and it writes
    // none that stays.
    case kShowOnMsx: (void)session_.ShowOnMsx(); break;
    case kPluginSetting: session_.PluginSetting(); break;
    case kHelp: OpenHelp(); break;
    // The script window runs modally; while it is open, DesktopUserInterface::EditSetting places
    // the settings dialog over it as the active modal widget.
    case kScriptMode: ScriptWindow(session_, this).exec(); break;
    default: break;
  }
}

void MainWindow::PopUpPreviewMenu(QPoint globalPosition) {
  UpdateMenuState();
  const QSize size = previewMenu_->sizeHint();
  // The menu is centred on the click point by taking half its hinted size off the position: a 200
  // by 300 menu clicked at (500,400) opens at (400,250).
  previewMenu_->popup(globalPosition - QPoint(size.width() / 2, size.height() / 2));
}

bool MainWindow::ClipboardHasPicture() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Any image the clipboard offers counts, as do raw image/bmp bytes.
  return data != nullptr && (data->hasImage() || data->hasFormat("image/bmp"));
}

PackedBitmap MainWindow::ClipboardPicture() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return {};
  // The BMP bytes are tried first; when ClipboardBlockOfBmp gives an empty block, the decoded
  // image is used instead.
  if (data->hasFormat("image/bmp")) {
    const QByteArray bytes = data->data("image/bmp");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    PackedBitmap block = ClipboardBlockOfBmp({p, static_cast<std::size_t>(bytes.size())});
    if (!block.empty()) return block;
  }
  if (!data->hasImage()) return {};
  QImage image = qvariant_cast<QImage>(data->imageData());
  // A picture over the limit is not packed at all; the source list would refuse it anyway.
  if (image.isNull() || ClipboardPictureTooLarge(image.width(), image.height())) return {};
  // In RGB32 each scan line holds one QRgb per pixel, so the rows are copied in order into a
  // width-by-height buffer. A 3 by 2 image fills pixels 0 to 2 from row 0 and pixels 3 to 5 from
  // row 1.
  image = image.convertToFormat(QImage::Format_RGB32);
  // The width is widened to size_t before the multiplication, so the product is not taken in int.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::copy(row, row + image.width(),
              pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width());
  }
  return ClipboardBlockOfPixels(image.width(), image.height(), pixels);
}

void MainWindow::ExportData() {
  std::optional<DataExportDialogModel> model = session_.DataExportModel();
  // No model from the session means nothing can be exported, and no dialog opens.
  if (!model) return;
  DataExportDialog dialog(std::move(*model), this);
  if (dialog.exec() != QDialog::Accepted) return;
  std::string problem;
  // When Request forms no request, nothing is exported and the status line stays as it was.
  if (const auto request = dialog.model().Request(problem))
    NoteResult(session_.ExportData(*request));
}

void MainWindow::SaveMsxRom() {
  std::optional<RomDialogModel> model = session_.SaveMsxRomModel();
  if (!model) return;
  // The compression chosen last time is offered again, and is replaced only when the dialog is
  // accepted. It is held by the window, so it lasts for as long as the window does.
  model->compression = romCompression_;
  RomDialog dialog(std::move(*model), this);
  if (dialog.exec() != QDialog::Accepted) return;
  romCompression_ = dialog.model().compression;
  NoteResult(session_.SaveMsxRom(romCompression_));
}

void MainWindow::ConvertClipboard() {
  if (!ClipboardHasPicture()) return;  // nothing on the clipboard: nothing happens
  PackedBitmap block = ClipboardPicture();
  if (block.empty()) {
    // A picture is offered but cannot be taken (over the size limit, or a broken block).
    NoteResult(session_.RefuseClipboard());
    return;
  }
  NoteResult(session_.ConvertClipboard(std::move(block)));
}

void MainWindow::OpenHelp() {
  // A missing manual does nothing; one that no program opens is not tried again, and the
  // user is told where it lies.
  const std::string path = HelpFilePath(programPath_);
  // Once set, helpFailed_ stays set: even a manual that appears later is not opened, and its path
  // is reported instead.
  if (!QFileInfo::exists(QString::fromStdString(path))) {
    helpFailed_ = true;
    return;
  }
  if (helpFailed_ || !openUrl_(QUrl::fromLocalFile(QString::fromStdString(path)))) {
    helpFailed_ = true;
    session_.ui().ShowMessage(MessageKind::kInformation, HelpNotShownText(path));
  }
}

void MainWindow::NoteResult(const CommandResult& result) {
  // A cancelled command, or one with nothing to do, wrote nothing new: the line stays.
  if (result.status() == CommandStatus::kCancelled || result.status() == CommandStatus::kNothing)
    return;
  // The full text is kept as the tool tip, and ShowStatusLine reads it back from there to elide it
  // to the room available.
  statusLine_->setToolTip(
      QString::fromStdString(StatusLineText(result, session_.ShownPicturePath())));
  ShowStatusLine();
}

void MainWindow::ShowStatusLine() {
  const QString text = statusLine_->toolTip();
  // The room is the scroll area's width less 8, for the label's 4-pixel margin on each side; the
  // middle of a long text is what is elided.
  const int room = scroll_->width() - 8;
  statusLine_->setText(statusLine_->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
  // The status bar shows only while the setting summary is shown, whatever its text.
  statusBar()->setVisible(session_.showSetting());
}

QSize MainWindow::clientSize() const { return view_->size(); }

QWidget* MainWindow::previewView() const { return view_; }

void MainWindow::FitToZoom() {
  // Zoom level 0 gives 512 by 424, level 1 gives 1024 by 848, and so on.
  const int z = session_.zoomLevel() + 1;
  const QSize wanted(512 * z, 424 * z);
  view_->setFixedSize(wanted);
  // The room for the picture: the screen's available area less the window's frame, its menu
  // bar and, while it is shown, the status line.
  const QScreen* shown = screen();
  const QRect available =
      shown != nullptr ? shown->availableGeometry() : QRect(QPoint(), wanted * 2);
  // Before the window is first shown, the frame is unknown and counted as nothing.
  const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize();
  const int bars = menuBar()->sizeHint().height() +
                   (session_.showSetting() ? statusBar()->sizeHint().height() : 0);
  const QSize room = available.size() - frame - QSize(0, bars);
  QSize client = wanted;
  // Example: wanted is 1536 by 1272, room is 1900 by 1000 and the bar is 15. Then down is true
  // while across and acrossToo are false, and client becomes min(1551,1900) by min(1272,1000),
  // which is 1551 by 1000.
  if (wanted.width() > room.width() || wanted.height() > room.height()) {
    // Scrolled, in a window as big as the screen allows.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const bool across = wanted.width() > room.width();
    // A vertical bar is needed when the height overflows, or when a horizontal bar's extent pushes
    // it over; in the same way, a vertical bar can force the horizontal one.
    const bool down =
        wanted.height() > room.height() || (across && wanted.height() + bar > room.height());
    const bool acrossToo = across || (down && wanted.width() + bar > room.width());
    client = QSize(std::min(wanted.width() + (down ? bar : 0), room.width()),
                   std::min(wanted.height() + (acrossToo ? bar : 0), room.height()));
  }
  scroll_->setFixedSize(client);
  ShowStatusLine();
  adjustSize();
  if (isVisible()) {
    // Kept where it is, unless that puts part of it off the screen.
    QRect outer = frameGeometry();
    outer.setSize(size() + frame);
    // Each coordinate is clamped between the area's start and its far edge less the window's size.
    // A window wider than the area therefore sticks to the left edge, and one taller than it to
    // the top.
    outer.moveLeft(
        std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(
        std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    if (outer.topLeft() != frameGeometry().topLeft()) move(outer.topLeft());
  }
}

void MainWindow::RefreshMainWindow() {
  backBuffer_ = DrawBackBuffer(session_, startupPicture_, summaryFont_);
  // Showing or hiding the summary changes the status bar's height, so the window is refit before
  // the view repaints.
  if (statusBar()->isVisibleTo(this) != session_.showSetting()) {
    statusBar()->setVisible(session_.showSetting());
    FitToZoom();
  }
  // repaint paints at once, so the picture is on screen before the deferred score work below runs.
  view_->repaint();
  // The picture first; the summary's quality score once the events waiting have been seen to.
  if (session_.showSetting() && session_.ShownScoreMissing()) {
    QTimer::singleShot(0, this, [this] {
      // Checked again because the score may no longer be missing when the zero-delay timer fires;
      // the redraw then goes through update and the event loop.
      if (!session_.ShownScoreMissing()) return;
      session_.WorkOutShownScore();
      backBuffer_ = DrawBackBuffer(session_, startupPicture_, summaryFont_);
      view_->update();
    });
  }
}

// The argument goes unused: FitToZoom reads the zoom level from the session.
void MainWindow::ZoomChanged(int) {
  FitToZoom();
  view_->update();
  // A picture scrolled up and down shows its lower part, where the summary is written.
  QTimer::singleShot(0, this, [this] {
    // Run after the pending events, so the scroll bar's maximum already reflects the new size when
    // the value is set.
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(session_.showSetting() ? bar->maximum() : 0);
  });
}

void MainWindow::ShowOriginalWindow(const WorkImage& picture) { original_->ShowPicture(picture); }

void MainWindow::DropFiles(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  // Only local files are passed on; a drop with none of them leaves the session and the status
  // line untouched.
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  if (!paths.empty()) NoteResult(session_.DropFiles(paths));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted, remote ones too; DropFiles keeps only the local ones on
  // the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  DropFiles(urls);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // shutDown_ makes the session's Shutdown run only once, even if a close event arrives again; the
  // original window is hidden first.
  if (!shutDown_) {
    shutDown_ = true;
    original_->hide();
    session_.Shutdown();
  }
  event->accept();
}

}  // namespace quorlin::ui
