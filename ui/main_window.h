#pragma once
#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <map>
#include <string>

#include "app/session.h"

class QLabel;
class QMenu;
class QScrollArea;

namespace quorlin::ui {

class OriginalWindow;
class PreviewView;

// "QUORLIN": the main window. It shows the session's back buffer at its zoom, carries the
// menus and the keyboard shortcuts, takes dropped files and the clipboard, and hands every
// command to the session. Each menu action's objectName is its command number ("40001").
class MainWindow : public QMainWindow, public SessionView {
  Q_OBJECT
 public:
  // programPath: the running executable, beside which the manual lies.
  MainWindow(Session& session, std::string programPath);
  ~MainWindow() override;

  // Runs a command by its number, as the menu, a shortcut or a click does.
  void RunCommand(int command);
  // Enables and greys the items as when a menu is about to open.
  void UpdateMenuState();
  QAction* Action(int command) const;
  QMenu* previewMenu() const { return previewMenu_; }
  const QImage& backBuffer() const { return backBuffer_; }
  // The picture at its zoom (scrolled when the screen has no room for it).
  QSize clientSize() const;
  QScrollArea* scrollArea() const { return scroll_; }
  // The picture itself, which takes the clicks.
  QWidget* previewView() const;
  bool helpFailed() const { return helpFailed_; }
  // What Help hands the manual to (the desktop's handler unless replaced); false: not shown.
  void SetUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
  // The line under the picture naming the files the last command wrote.
  QLabel* statusLine() const { return statusLine_; }
  // Takes in what a command did: its files go to the status line.
  void NoteResult(const CommandResult& result);
  OriginalWindow* originalWindow() const { return original_; }
  // Whether the clipboard offers a picture, and that picture as a packed bitmap.
  static bool ClipboardHasPicture();
  static PackedBitmap ClipboardPicture();
  // A drop of these local files, in their order (what dropEvent hands on).
  void DropFiles(const QList<QUrl>& urls);

  // SessionView
  void RefreshMainWindow() override;
  void ZoomChanged(int zoomLevel) override;
  void ShowOriginalWindow(const WorkImage& picture) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class PreviewView;
  void BuildMenus();
  void BuildShortcuts();
  QAction* AddCommand(QMenu* menu, const QString& label, int command);
  void PopUpPreviewMenu(QPoint globalPosition);
  void ConvertClipboard();
  void ExportData();  // "Export Data...": its dialog, then the save dialog
  void SaveMsxRom();  // "Save MSX ROM...": its dialog, then the save dialog
  void OpenHelp();
  void FitToZoom();
  void ShowStatusLine();

  Session& session_;
  std::string programPath_;
  PreviewView* view_;
  QScrollArea* scroll_;
  QLabel* statusLine_;
  std::function<bool(const QUrl&)> openUrl_;
  OriginalWindow* original_;
  QMenu* previewMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  QImage startupPicture_;
  QFont summaryFont_;
  QImage backBuffer_;
  bool helpFailed_ = false;  // the manual could not be shown once: not tried again
  Compression romCompression_ = Compression::kZx0;  // the last choice of the ROM dialog
  bool shutDown_ = false;
};

}  // namespace quorlin::ui
