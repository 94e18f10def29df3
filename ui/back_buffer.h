#pragma once
#include <QFont>
#include <QImage>

namespace quorlin {
class Session;
struct RgbPicture;
}  // namespace quorlin

namespace quorlin::ui {

// Where the setting summary may be drawn over the picture.
inline constexpr QRect kSummaryClip(QPoint(20, 240), QPoint(493, 403));

// The font of the summary: "MS Gothic" when installed, else "IPAGothic", else the system's
// fixed font; 12 pixels high.
QFont SummaryFont();

// A 512x424 preview picture as a QImage.
QImage ToImage(const RgbPicture& picture);

// The 512x424 picture the main window shows before zooming: the start-up picture doubled
// while nothing is shown, else the shown preview's result or original picture; with the
// setting summary over it when the session shows the setting, white on dark blue (dark red
// over an original), every character cell filled, clipped to kSummaryClip.
QImage DrawBackBuffer(const Session& session, const QImage& startupPicture, const QFont& font);

}  // namespace quorlin::ui
