#pragma once
#include <QImage>
#include <QMainWindow>
#include <QScrollArea>
#include <cstdint>
#include <span>

#include "base/work_image.h"

namespace quorlin::ui {

class OriginalView;

// "Original File": the source picture of the shown preview at its own size ("x1 view") or
// doubled ("x2 view"), stretched by whole pixels to whatever size the user gives the window.
// The window never grows beyond the screen's available area: a picture too big for it is
// shown at its size in a scrolled view. A left click opens the eyedropper on the pixel as
// displayed. Closing only hides it.
class OriginalWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit OriginalWindow(QWidget* owner);

  // Shows a decoded picture at its own size.
  void ShowPicture(const WorkImage& picture);
  const QImage& picture() const;
  // The picture's size times 1 or 2 as the client area, or as much of it as the screen
  // holds, scrolled.
  void SetView(int factor);
  // The area under the menu bar, scroll bars included.
  QSize clientSize() const;
  // The picture's widget: its size is the picture's as shown (beyond the client area when
  // scrolled).
  QWidget* pictureView() const;
  // The eyedropper for the client pixel (x, y); returns when it is closed.
  void OpenEyedropper(QPoint position);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QScrollArea* scroll_;
  OriginalView* view_;
};

}  // namespace quorlin::ui
