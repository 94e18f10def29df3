#pragma once
#include <cstddef>

#include "base/color.h"
#include "base/picture_memory.h"

namespace quorlin {

// A picture of width x height colour words, rows from the top down, no padding.
struct WorkImage {
  int width = 0;
  int height = 0;
  PictureBuffer<ColorValue> pixels;

  WorkImage() = default;
  // Every pixel 0.
  WorkImage(int w, int h)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, ColorValue{0}) {}

  // A picture whose pixels are undefined until written: for the decoder and the screen
  // image, which write every pixel before anything reads one.
  static WorkImage Uncleared(int w, int h) {
    WorkImage image;
    image.pixels = PictureBuffer<ColorValue>(static_cast<std::size_t>(w) * h);
    image.width = w;
    image.height = h;
    return image;
  }

  ColorValue& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  ColorValue at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace quorlin
