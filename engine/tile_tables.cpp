#include "engine/quantize_palette.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorlin {
namespace {

// SCREEN2/4 and SCREEN3 tables are assembled in a 16 KB area and copied over the start
// of video memory; the SCREEN2/4 colour table sits 0x2000 after its pattern generator.
constexpr std::size_t kTileArea = 0x4000;
constexpr std::size_t kColorTableOffset = 0x2000;
constexpr int kScreen2Width = 256;
constexpr int kScreen2Lines = 192;
constexpr int kScreen2BytesPerLine = 128;
constexpr int kScreen3BytesPerLine = 32;
constexpr int kScreen3Rows = 48;

}  // namespace

void ReduceScreen2Blocks(VramImage& vram, const PaletteList& list) {
  // Squared distances between the sixteen palette colours, the only ones a block can hold.
  std::array<std::array<int, 16>, 16> apart{};
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const ColorValue a = list.colors[i];
      const ColorValue b = list.colors[j];
      const int dr = RedOf(a) - RedOf(b);
      const int dg = GreenOf(a) - GreenOf(b);
      const int db = BlueOf(a) - BlueOf(b);
      apart[i][j] = dr * dr + dg * dg + db * db;
    }
  }

  std::array<std::uint8_t, kTileArea> area{};
  for (int y = 0; y < kScreen2Lines; ++y) {
    for (int c = 0; c < kScreen2Width / 8; ++c) {
      const std::uint8_t* src = vram.bytes.data() + y * kScreen2BytesPerLine + c * 4;
      int index[8];
      for (int i = 0; i < 8; ++i) index[i] = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);

      // Distinct indices in order of first appearance. The main colour is the most
      // frequent; of equally frequent ones, the one that reached that count first.
      int listed[8];
      int count[8];
      int distinct = 0;
      int mainAt = 0;
      for (int i = 0; i < 8; ++i) {
        int j = 0;
        while (j < distinct && listed[j] != index[i]) ++j;
        if (j == distinct) {
          listed[distinct] = index[i];
          count[distinct] = 0;
          ++distinct;
        }
        ++count[j];
        if (count[j] > count[mainAt]) mainAt = j;
      }
      const int mainIndex = listed[mainAt];

      std::uint8_t pattern = 0;
      std::uint8_t colors = static_cast<std::uint8_t>(mainIndex);
      if (distinct > 1) {
        // The second colour is the one farthest from the main colour; a later one in the
        // listing wins a tie.
        int second = 0;
        int farthest = -1;
        for (int j = 0; j < distinct; ++j) {
          if (j == mainAt) continue;
          if (apart[listed[j]][mainIndex] >= farthest) {
            farthest = apart[listed[j]][mainIndex];
            second = listed[j];
          }
        }
        colors = static_cast<std::uint8_t>((mainIndex << 4) | second);
        for (int i = 0; i < 8; ++i) {
          if (apart[index[i]][mainIndex] < apart[index[i]][second]) {
            pattern = static_cast<std::uint8_t>(pattern | (0x80 >> i));
          }
        }
      }
      const std::size_t at = static_cast<std::size_t>((y / 8) * 256 + c * 8 + (y % 8));
      area[at] = pattern;
      area[kColorTableOffset + at] = colors;
    }
  }
  std::memcpy(vram.bytes.data(), area.data(), kTileArea);
}

void ArrangeScreen3Blocks(VramImage& vram) {
  std::array<std::uint8_t, kTileArea> area{};
  for (int r = 0; r < kScreen3Rows; ++r) {
    for (int k = 0; k < kScreen3BytesPerLine; ++k) {
      area[static_cast<std::size_t>((r / 8) * 256 + k * 8 + (r % 8))] =
          vram.bytes[static_cast<std::size_t>(r * kScreen3BytesPerLine + k)];
    }
  }
  std::memcpy(vram.bytes.data(), area.data(), kTileArea);
}

}  // namespace quorlin
