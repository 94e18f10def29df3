#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/convert_setting.h"

// How the quantisers pass the colour error of a pixel on to its neighbours: the scale of
// the error, and the Floyd-Steinberg spread with its two rows of waiting errors.

// For what runs once per pixel, where a call would cost more than the work.
#define QUORLIN_HOT [[gnu::always_inline]] inline

namespace quorlin {

// errorMultiply x 1024 truncated, 0 when errorDiffusion is off (NaN gives 0, values past
// the int range are held at its ends). Errors are diffused exactly when it is not 0.
int ErrorFactor(const ConvertSetting& setting);

// The error passed on for a component difference: difference x errorFactor / 1024
// truncated toward zero (32-bit product), limited to -32768..32767, and 0 when its size
// is below errorIgnore.
QUORLIN_HOT int ScaleError(int difference, int errorFactor, int errorIgnore) {
  // A 32-bit product: only factors far beyond the 0..512 the settings allow can wrap it.
  const std::int32_t product = static_cast<std::int32_t>(static_cast<std::uint32_t>(difference) *
                                                         static_cast<std::uint32_t>(errorFactor));
  const int error = std::clamp(product / 1024, -32768, 32767);  // division truncates toward 0
  return (error < 0 ? -error : error) < errorIgnore ? 0 : error;
}

// The error the Floyd-Steinberg spread passes on for a component difference: all of it at
// errorMultiply 0.5 (difference x errorFactor / 512, truncated toward zero), held within
// -limit..limit, and 0 when its size is below errorIgnore.
QUORLIN_HOT int FloydSteinbergError(int difference, int errorFactor, int errorIgnore, int limit) {
  const int error = static_cast<int>(
      std::clamp<long long>(static_cast<long long>(difference) * errorFactor / 512, -limit, limit));
  return (error < 0 ? -error : error) < errorIgnore ? 0 : error;
}

// Two rows of errors waiting for their pixels, three components a pixel (x * 3 + red 0,
// green 1, blue 2), with a pixel of room at either end (x from -1 to the width).
class FloydSteinbergRows {
 public:
  // Throws std::bad_alloc when the rows cannot be had.
  explicit FloydSteinbergRows(int width)
      : stride_((static_cast<std::size_t>(width) + 2) * 3), errors_(2 * stride_, 0) {}

  struct Rows {
    int* current;  // what waits for picture row y
    int* below;    // for row y + 1: cleared when the row is begun
  };
  // Begins picture row y (0, 1, 2, ... in turn).
  Rows Begin(int y) {
    int* const first = errors_.data() + 3;
    int* const second = first + stride_;
    Rows rows = (y & 1) ? Rows{second, first} : Rows{first, second};
    std::fill(rows.below - 3, rows.below - 3 + stride_, 0);
    return rows;
  }

 private:
  std::size_t stride_;
  std::vector<int> errors_;
};

// Spreads the error of component c of the pixel at x: 3/16 below left, 5/16 below and 1/16
// below right are added to the row below; the 7/16 for the right neighbour is returned,
// for the caller to place. The four shares add up to the whole error.
QUORLIN_HOT int SpreadFloydSteinberg(int error, int* below, int x, int c) {
  const int right = error * 7 / 16, downLeft = error * 3 / 16, downRight = error / 16;
  below[(x - 1) * 3 + c] += downLeft;
  below[x * 3 + c] += error - right - downLeft - downRight;
  below[(x + 1) * 3 + c] += downRight;
  return right;
}

}  // namespace quorlin
