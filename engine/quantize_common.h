#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/setting_values.h"
#include "base/user_interface.h"
#include "base/work_image.h"
#include "engine/dither.h"
#include "engine/error_spread.h"

// What the palette-mode and SCREEN8 quantisers share: the error slots, the rules worked
// out once per picture and the walk over the pixels that calls a quantiser's choice and
// store for each one. Private to engine/. The walk is a template and the per-pixel pieces
// are forced inline, so that each quantiser's pixel loop is compiled as one piece.

namespace quorlin {

// The error that waits for the pixel below, one slot per pixel of a row. Errors are
// 16-bit: adding to a slot wraps like a store into an int16_t.
struct ErrorSlot {
  std::int16_t red;
  std::int16_t green;
  std::int16_t blue;
};

// Width + 5 slots, as many as the row-by-row scheme of a current and a next line needs
// for each of its lines. A single line is enough here: slot x still holds what the pixel
// above left when pixel x reads it, and is then overwritten for the row below; the error
// of the left neighbour travels along the row in a variable and is added with the same
// 16-bit wrap as an addition into the slot.
inline std::vector<ErrorSlot> MakeErrorLine(int width) {
  return std::vector<ErrorSlot>(static_cast<std::size_t>(width) + 5, ErrorSlot{0, 0, 0});
}

QUORLIN_HOT std::int16_t AddWrapped(std::int16_t slot, int error) {
  return static_cast<std::int16_t>(slot + error);
}

// Everything the row loops read besides the picture, worked out once per picture.
struct PixelRules {
  DitherOffsets dither;
  int errorFactor;
  int errorIgnore;
  bool hasKey;
  ColorValue key;
  bool floydSteinberg;  // ditherPattern asks for the Floyd-Steinberg spread
};

// The rules of `setting`: dither offsets, error factor and ignore level, colour-0 key.
PixelRules MakePixelRules(const ConvertSetting& setting);

// The colour drawn as index 0 whatever was chosen: colorZeroColor with the low sourceBits
// bits of each component cleared; nothing when colorZeroMode is 0.
std::optional<ColorValue> ColorZeroKey(const ConvertSetting& setting);

// How many rows of the picture to quantise: all of them, unless the picture is larger
// than video memory can hold at the mode's pixels per byte (never for a fitted screen).
int RowsToQuantize(const WorkImage& fitted, int pixelsPerByte);

// What the choice of one pixel gives: the colour its error is taken against and the
// value stored for it (palette index or SCREEN8 byte).
struct Choice {
  ColorValue color;
  int value;
};

// How errors are handled. With |errorFactor| up to 1015 a scaled difference (at most
// 33039 either way) cannot leave -32768..32767, and with errorIgnore 0 or less nothing is
// dropped: the usual settings need neither check.
enum class Errors { kNone, kScaleOnly, kFull };

inline Errors ErrorsFor(const PixelRules& rules) {
  if (rules.errorFactor == 0) return Errors::kNone;
  if (rules.errorFactor >= -1015 && rules.errorFactor <= 1015 && rules.errorIgnore <= 0) {
    return Errors::kScaleOnly;
  }
  return Errors::kFull;
}

template <Errors kErrors>
QUORLIN_HOT int PixelError(int difference, int errorFactor, int errorIgnore) {
  if constexpr (kErrors == Errors::kScaleOnly) {
    return difference * errorFactor / 1024;
  } else {
    return ScaleError(difference, errorFactor, errorIgnore);
  }
}

// Walks the picture row by row, left to right: dither, the errors of the left and upper
// neighbours, the choice, the error of the choice passed on, the colour-0 key, the store.
template <Errors kErrors, typename Choose, typename Store>
void WalkRows(const WorkImage& fitted, int lines, const PixelRules& rules,
              std::vector<ErrorSlot>& errors, UserInterface& ui, Choose choose, Store store) {
  // Everything read per pixel is held in locals: the stores are bytes, which may alias
  // anything, and would otherwise force every field to be reloaded after each pixel.
  const int width = fitted.width;
  const ColorValue* const pixels = fitted.pixels.data();
  const int factor = rules.errorFactor;
  const int ignore = rules.errorIgnore;
  const bool hasKey = rules.hasKey;
  const ColorValue key = rules.key;
  ErrorSlot* const slots = errors.data();
  for (int y = 0; y < lines; ++y) {
    ReportRowProgress(ui, y, lines);
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const ColorValue* const src = pixels + rowStart;
    const RgbValue* const cells = DitherCellRow(rules.dither, y);
    int leftRed = 0;
    int leftGreen = 0;
    int leftBlue = 0;
    for (int x = 0; x < width; ++x) {
      const ColorValue pixel = src[x];
      const RgbValue offset = cells[x & 7];
      int r = RedOf(pixel) + offset.red;
      int g = GreenOf(pixel) + offset.green;
      int b = BlueOf(pixel) + offset.blue;
      if constexpr (kErrors != Errors::kNone) {
        const ErrorSlot slot = slots[x];
        r += AddWrapped(slot.red, leftRed);
        g += AddWrapped(slot.green, leftGreen);
        b += AddWrapped(slot.blue, leftBlue);
      }
      const Choice choice = choose(x, y, r, g, b);
      if constexpr (kErrors != Errors::kNone) {
        leftRed = PixelError<kErrors>(r - RedOf(choice.color), factor, ignore);
        leftGreen = PixelError<kErrors>(g - GreenOf(choice.color), factor, ignore);
        leftBlue = PixelError<kErrors>(b - BlueOf(choice.color), factor, ignore);
        slots[x] =
            ErrorSlot{static_cast<std::int16_t>(leftRed), static_cast<std::int16_t>(leftGreen),
                      static_cast<std::int16_t>(leftBlue)};
      }
      store(rowStart + static_cast<std::size_t>(x), x,
            hasKey && choice.color == key ? 0 : choice.value);
    }
  }
}

// Walks the picture row by row, left to right, spreading the error of each choice over four
// neighbours: 7/16 to the right, 3/16, 5/16 and 1/16 to the row below; the whole error at
// errorMultiply 0.5 (errorFactor / 512 of it), an error below errorIgnore in size dropped.
// The colour chosen for is kept within 0..255, so that what no palette colour can reach is
// not carried on and on.
template <typename Choose, typename Store>
void WalkFloydSteinberg(const WorkImage& fitted, int lines, const PixelRules& rules,
                        UserInterface& ui, Choose choose, Store store) {
  const int width = fitted.width;
  const ColorValue* const pixels = fitted.pixels.data();
  const int factor = rules.errorFactor;
  const int ignore = rules.errorIgnore;
  const bool hasKey = rules.hasKey;
  const ColorValue key = rules.key;
  FloydSteinbergRows errorRows(width);
  for (int y = 0; y < lines; ++y) {
    ReportRowProgress(ui, y, lines);
    const FloydSteinbergRows::Rows rows = errorRows.Begin(y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const ColorValue* const src = pixels + rowStart;
    for (int x = 0; x < width; ++x) {
      const ColorValue pixel = src[x];
      int* here = rows.current + x * 3;
      const int value[3] = {std::clamp(RedOf(pixel) + here[0], 0, 255),
                            std::clamp(GreenOf(pixel) + here[1], 0, 255),
                            std::clamp(BlueOf(pixel) + here[2], 0, 255)};
      const Choice choice = choose(x, y, value[0], value[1], value[2]);
      const int chosen[3] = {RedOf(choice.color), GreenOf(choice.color), BlueOf(choice.color)};
      for (int c = 0; c < 3; ++c) {
        const int e = FloydSteinbergError(value[c] - chosen[c], factor, ignore, 510);
        here[3 + c] += SpreadFloydSteinberg(e, rows.below, x, c);
      }
      store(rowStart + static_cast<std::size_t>(x), x,
            hasKey && choice.color == key ? 0 : choice.value);
    }
  }
}

// Walks with the error handling the rules and the dither pattern ask for.
template <typename Choose, typename Store>
void Walk(const WorkImage& fitted, int lines, const PixelRules& rules,
          std::vector<ErrorSlot>& errors, UserInterface& ui, Choose choose, Store store) {
  if (rules.floydSteinberg && rules.errorFactor != 0) {
    WalkFloydSteinberg(fitted, lines, rules, ui, choose, store);
    return;
  }
  switch (ErrorsFor(rules)) {
    case Errors::kNone:
      WalkRows<Errors::kNone>(fitted, lines, rules, errors, ui, choose, store);
      break;
    case Errors::kScaleOnly:
      WalkRows<Errors::kScaleOnly>(fitted, lines, rules, errors, ui, choose, store);
      break;
    case Errors::kFull:
      WalkRows<Errors::kFull>(fitted, lines, rules, errors, ui, choose, store);
      break;
  }
}

}  // namespace quorlin
