#include "engine/quantize_palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/quantize_common.h"

namespace quorlin {
namespace {

// One byte a pixel: pixel number p of the picture is byte p.
struct StoreByte {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int, int value) const {
    vram[p] = static_cast<std::uint8_t>(value);
  }
};

// SCREEN8 byte: green level in bits 7-5, red in 4-2, the 2-bit blue in 1-0.
std::array<ColorValue, 256> MakeScreen8Colors() {
  std::array<ColorValue, 256> colors{};
  for (int byte = 0; byte < 256; ++byte) colors[byte] = Screen8ByteColor(byte);
  return colors;
}

// SCREEN8 levels by arithmetic (divisions truncate, results are clamped). With the net
// tile, levels are worked out on a doubled scale; an odd one lies halfway between two
// levels and is drawn as a checkerboard: the lower on even cells, the upper on odd ones.
// The error is taken against the colour actually placed.
template <bool kNetTile>
struct ChooseScreen8 {
  const ColorValue* colors;
  bool noColorZero;
  QUORLIN_HOT Choice operator()(int x, int y, int r, int g, int b) const {
    int red;
    int green;
    int blue;
    if constexpr (kNetTile) {
      const int red2 = std::clamp(14 * (r + 9) / 255, 0, 14);
      const int green2 = std::clamp(14 * (g + 9) / 255, 0, 14);
      const int blue2 = std::clamp(6 * (b + 18) / 255, 0, 6);
      const int odd = (x + y) & 1;
      red = (red2 >> 1) + (red2 & odd);
      green = (green2 >> 1) + (green2 & odd);
      blue = (blue2 >> 1) + (blue2 & odd);
    } else {
      red = std::clamp(7 * (r + 18) / 255, 0, 7);
      green = std::clamp(7 * (g + 18) / 255, 0, 7);
      blue = std::clamp(3 * (b + 36) / 255, 0, 3);
    }
    int byte = (green << 5) | (red << 2) | blue;
    if (byte == 0 && noColorZero) byte = 4;  // black without colour 0: red level 1
    return Choice{colors[byte], byte};
  }
};

}  // namespace

bool QuantizeScreen8(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                     UserInterface& ui) {
  const PixelRules rules = MakePixelRules(setting);
  const int lines = RowsToQuantize(fitted, 1);
  const std::array<ColorValue, 256> colors = MakeScreen8Colors();
  const bool noColorZero = setting.noColorZero != 0;
  const StoreByte store{vram.bytes.data()};
  // The Floyd-Steinberg walk takes its rows before the first pixel, so nothing is written
  // when they cannot be had either.
  try {
    std::vector<ErrorSlot> errors = MakeErrorLine(std::max(fitted.width, 0));
    if (setting.netTile) {
      Walk(fitted, lines, rules, errors, ui, ChooseScreen8<true>{colors.data(), noColorZero},
           store);
    } else {
      Walk(fitted, lines, rules, errors, ui, ChooseScreen8<false>{colors.data(), noColorZero},
           store);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace quorlin
