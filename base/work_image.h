#pragma once
#include <cstddef>
#include <vector>

#include "base/color.h"

namespace quorlin {

// A picture of width x height colour words, rows from the top down, no padding.
struct WorkImage {
  int width = 0;
  int height = 0;
  std::vector<ColorValue> pixels;

  WorkImage() = default;
  WorkImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}

  ColorValue& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  ColorValue at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace quorlin
