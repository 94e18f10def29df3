#pragma once
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>

namespace quorlin::ui {

// QUORLIN's own pictures, drawn here rather than kept as files.

// The 256x212 picture the main window shows, doubled, while no preview exists: the name in
// a 5x7 pixel font over the sixteen colours of the MSX2 power-on palette.
QImage StartupPicture();
// The program's icon: a "Q" in the same pixel font on dark blue.
QIcon ProgramIcon();
// The eyedropper cursor of the original-file window: a pipette from the bottom-left corner up
// to the top right, its hot spot at the tip in the bottom-left corner.
QCursor PipetteCursor();

// The program's fixed-pitch font: "MS Gothic" when installed, else "IPAGothic", else the
// system's fixed font; `pixelSize` pixels high, normal weight.
QFont FixedFont(int pixelSize);

}  // namespace quorlin::ui
