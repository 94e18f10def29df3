#pragma once
#include <functional>

namespace quorlin::ui {

// The two pixel fonts of QUORLIN's own pictures: capitals and a few signs of 5 x 7 pixels (the
// start-up picture and the icon), and capitals of 3 x 5 (the HOLD mark and the drag cursor).
enum class PixelFont { kLarge, kSmall };

// Calls set(x, y) for the top-left corner of each lit pixel of `text`, each font pixel a
// scale x scale block, letters one blank column apart. Characters the font lacks leave
// their place empty.
void ForEachTextPixel(PixelFont font, const char* text, int scale,
                      const std::function<void(int, int)>& set);

}  // namespace quorlin::ui
