#include "output/render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/atomic_file.h"
#include "base/color.h"
#include "base/little_endian.h"
#include "base/tms9918_colors.h"

namespace quorlin {

namespace {

constexpr int kOutWidth = RgbPicture::kWidth;
constexpr int kOutHeight = RgbPicture::kHeight;
constexpr std::size_t kRowBytes = RgbPicture::kRowBytes;

// 192-line pictures (SCREEN2/4, SCREEN3 and anything with line192) are drawn 384 rows
// high between black bands of this many rows.
constexpr int kBandRows = 20;

struct Rgb {
  std::uint8_t r, g, b;
};

inline std::uint8_t* PutPixel(std::uint8_t* out, Rgb c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  return out + 3;
}

inline std::uint8_t* PutPixel2(std::uint8_t* out, Rgb c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.r;
  out[4] = c.g;
  out[5] = c.b;
  return out + 6;
}

// The 16 colours the setting's machine shows: the palette of the setting (components above 7
// can come from a setting file; only their low three bits count), or an MSX1's fixed colours.
std::array<Rgb, 16> PaletteColors(const ConvertSetting& setting) {
  const std::array<ColorValue, 16> shown = ShownPaletteColors(setting);
  std::array<Rgb, 16> colors{};
  for (int i = 0; i < 16; ++i)
    colors[i] = {static_cast<std::uint8_t>(RedOf(shown[i])),
                 static_cast<std::uint8_t>(GreenOf(shown[i])),
                 static_cast<std::uint8_t>(BlueOf(shown[i]))};
  return colors;
}

constexpr std::array<Rgb, 256> MakeScreen8Colors() {
  std::array<Rgb, 256> colors{};
  for (int v = 0; v < 256; ++v) {
    const ColorValue c = Screen8ByteColor(v);
    colors[v] = {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                 static_cast<std::uint8_t>(BlueOf(c))};
  }
  return colors;
}
constexpr std::array<Rgb, 256> kScreen8Colors = MakeScreen8Colors();

// E[clamp(v, 0, 31)] with E[i] = 255 * i / 31, for v from -32 to 63. Every YJK sum stays in
// that range: Y + J and Y + K lie in -32..62, 5Y/4 - K/4 - J/2 in -22..62.
constexpr int kYjkLow = -32;
constexpr std::array<std::uint8_t, 96> MakeYjkLevels() {
  std::array<std::uint8_t, 96> levels{};
  for (int i = 0; i < 96; ++i) {
    int v = i + kYjkLow;
    v = v < 0 ? 0 : (v > 31 ? 31 : v);
    levels[i] = static_cast<std::uint8_t>(255 * v / 31);
  }
  return levels;
}
constexpr std::array<std::uint8_t, 96> kYjkLevels = MakeYjkLevels();

inline std::uint8_t YjkLevel(int v) { return kYjkLevels[v - kYjkLow]; }

// A 6-bit two's-complement chroma value.
inline int Chroma6(int high3, int low3) {
  const int v = (high3 & 7) << 3 | (low3 & 7);
  return v > 31 ? v - 64 : v;
}

// --- one output row from one stored line ---------------------------------------------

struct Screen5Line {
  const std::array<Rgb, 16>& colors;
  void operator()(const std::uint8_t* line, std::uint8_t* out) const {
    for (int i = 0; i < 128; ++i) {
      out = PutPixel2(out, colors[line[i] >> 4]);
      out = PutPixel2(out, colors[line[i] & 15]);
    }
  }
};

struct Screen6Line {
  const std::array<Rgb, 16>& colors;
  void operator()(const std::uint8_t* line, std::uint8_t* out) const {
    for (int i = 0; i < 128; ++i) {
      const int b = line[i];
      out = PutPixel(out, colors[(b >> 6) & 3]);
      out = PutPixel(out, colors[(b >> 4) & 3]);
      out = PutPixel(out, colors[(b >> 2) & 3]);
      out = PutPixel(out, colors[b & 3]);
    }
  }
};

struct Screen7Line {
  const std::array<Rgb, 16>& colors;
  void operator()(const std::uint8_t* line, std::uint8_t* out) const {
    for (int i = 0; i < 256; ++i) {
      out = PutPixel(out, colors[line[i] >> 4]);
      out = PutPixel(out, colors[line[i] & 15]);
    }
  }
};

struct Screen8Line {
  void operator()(const std::uint8_t* line, std::uint8_t* out) const {
    for (int i = 0; i < 256; ++i) out = PutPixel2(out, kScreen8Colors[line[i]]);
  }
};

// Groups of four bytes share J and K; each byte's upper five bits are its Y (in SCREEN10/11
// the lowest of them is the attribute bit, which the converter leaves 0).
struct YjkLine {
  void operator()(const std::uint8_t* line, std::uint8_t* out) const {
    for (int g = 0; g < 256; g += 4) {
      const std::uint8_t* b = line + g;
      const int k = Chroma6(b[1], b[0]);
      const int j = Chroma6(b[3], b[2]);
      // Divisions truncate toward zero, also for negative K and J.
      const int blueChroma = -(k / 4) - (j / 2);
      for (int p = 0; p < 4; ++p) {
        const int y = b[p] >> 3;
        const Rgb c{YjkLevel(y + j), YjkLevel(y + k), YjkLevel(5 * y / 4 + blueChroma)};
        out = PutPixel2(out, c);
      }
    }
  }
};

// Bitmap and YJK modes: 424 output rows, or 384 from row 20 with line192. Output row r
// shows stored line r of an interlaced frame, else line r / 2, drawn twice.
template <typename DecodeLine>
void DrawBitmapRows(const VramImage& vram, RgbPicture& target, const ConvertSetting& setting,
                    std::size_t bytesPerLine, const DecodeLine& decode) {
  const bool interlace = setting.interlace != 0;
  const int rows = setting.line192 ? 384 : 424;
  const int top = setting.line192 ? kBandRows : 0;
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* out = target.rgb.data() + static_cast<std::size_t>(top + r) * kRowBytes;
    if (!interlace && (r & 1) != 0) {
      std::memcpy(out, out - kRowBytes, kRowBytes);
      continue;
    }
    const std::size_t line = static_cast<std::size_t>(interlace ? r : r / 2);
    decode(vram.bytes.data() + line * bytesPerLine, out);
  }
}

// SCREEN2/4: 32 x 24 cells of 8 x 8 pixels; each pixel two columns wide and two rows high.
void DrawScreen2(const VramImage& vram, RgbPicture& target, const std::array<Rgb, 16>& colors) {
  for (int l = 0; l < 192; ++l) {
    const std::size_t base = static_cast<std::size_t>((l / 8) * 256 + (l % 8));
    std::uint8_t* out = target.rgb.data() + static_cast<std::size_t>(kBandRows + 2 * l) * kRowBytes;
    std::uint8_t* p = out;
    for (int c = 0; c < 32; ++c) {
      const std::size_t at = base + static_cast<std::size_t>(c) * 8;
      const int pattern = vram.bytes[at];
      const int color = vram.bytes[0x2000 + at];
      const Rgb one = colors[color >> 4];
      const Rgb zero = colors[color & 15];
      for (int bit = 7; bit >= 0; --bit) p = PutPixel2(p, ((pattern >> bit) & 1) ? one : zero);
    }
    std::memcpy(out + kRowBytes, out, kRowBytes);
  }
}

// SCREEN3: 64 x 48 blocks, each one nibble, drawn 8 x 8.
void DrawScreen3(const VramImage& vram, RgbPicture& target, const std::array<Rgb, 16>& colors) {
  for (int by = 0; by < 48; ++by) {
    std::uint8_t* out =
        target.rgb.data() + static_cast<std::size_t>(kBandRows + 8 * by) * kRowBytes;
    std::uint8_t* p = out;
    const std::size_t base = static_cast<std::size_t>((by / 8) * 256 + (by % 8));
    for (int bx = 0; bx < 64; ++bx) {
      const int b = vram.bytes[base + static_cast<std::size_t>(bx / 2) * 8];
      const Rgb c = colors[(bx & 1) ? (b & 15) : (b >> 4)];
      for (int i = 0; i < 8; ++i) p = PutPixel(p, c);
    }
    for (int i = 1; i < 8; ++i) std::memcpy(out + i * kRowBytes, out, kRowBytes);
  }
}

}  // namespace

void RenderScreen(const VramImage& vram, RgbPicture& target, const ConvertSetting& setting) {
  target.rgb.assign(RgbPicture::kBytes, 0);
  const std::array<Rgb, 16> colors = PaletteColors(setting);
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  if (mode == nullptr) return;  // unknown mode: black only
  switch (mode->quantizer) {
    case Quantizer::kTiles:
      if (mode->mode == ScreenMode::kScreen2)
        DrawScreen2(vram, target, colors);
      else
        DrawScreen3(vram, target, colors);
      break;
    case Quantizer::kPalette:
      if (mode->colors == 4)
        DrawBitmapRows(vram, target, setting, mode->bytesPerLine, Screen6Line{colors});
      else if (mode->wide512)
        DrawBitmapRows(vram, target, setting, mode->bytesPerLine, Screen7Line{colors});
      else
        DrawBitmapRows(vram, target, setting, mode->bytesPerLine, Screen5Line{colors});
      break;
    case Quantizer::kScreen8:
      DrawBitmapRows(vram, target, setting, mode->bytesPerLine, Screen8Line{});
      break;
    case Quantizer::kYjk:
      DrawBitmapRows(vram, target, setting, mode->bytesPerLine, YjkLine{});
      break;
  }
}

namespace {

// Where screen line y of a `height`-line screen is drawn in the preview (row top + y x step),
// and how many of its lines the preview has room for. Step 0: nothing is shown.
struct ShownLines {
  int top;
  int step;
  int count;
};

ShownLines ShownLinesOf(const ConvertSetting& setting, int height) {
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  if (mode == nullptr || height <= 0) return {0, 0, 0};
  if (mode->tileMode) {
    const int step = 384 / height;
    return {kBandRows, step, step > 0 ? height : 0};
  }
  const int rows = setting.line192 ? 384 : kOutHeight;
  const int step = setting.interlace ? 1 : 2;
  return {setting.line192 ? kBandRows : 0, step, std::min(rows / step, height)};
}

}  // namespace

int ShownScreenRows(const ConvertSetting& setting, int height) {
  return ShownLinesOf(setting, height).count;
}

WorkImage ShownScreen(const RgbPicture& preview, const ConvertSetting& setting, int width,
                      int height) {
  const ShownLines lines = ShownLinesOf(setting, height);
  if (width <= 0 || width > kOutWidth) return WorkImage();
  WorkImage screen = WorkImage::Uncleared(width, lines.count);
  for (int y = 0; y < lines.count; ++y) {
    const std::uint8_t* row = preview.Pixel(0, lines.top + y * lines.step);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + (x * kOutWidth / width) * 3;
      screen.at(x, y) = MakeColor(p[0], p[1], p[2]);
    }
  }
  return screen;
}

bool SavePreviewBmp(const std::string& path, const VramImage& vram, const ConvertSetting& setting,
                    std::string* failure, FileSet* files) {
  std::vector<std::uint8_t> pixels;
  RgbPicture picture;
  try {
    pixels.resize(RgbPicture::kBytes);
    RenderScreen(vram, picture, setting);
  } catch (const std::bad_alloc&) {
    if (failure != nullptr) *failure = path + ": not enough memory";
    return false;
  }
  // Rows bottom row first, each pixel blue, green, red.
  for (int y = 0; y < kOutHeight; ++y) {
    const std::uint8_t* in = picture.Pixel(0, kOutHeight - 1 - y);
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * kRowBytes;
    for (int x = 0; x < kOutWidth; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }

  std::uint8_t fileHeader[14] = {'B', 'M'};
  WriteLe32(fileHeader + 2, static_cast<std::uint32_t>(kPreviewBmpFileSize));
  WriteLe32(fileHeader + 10, 54);
  std::uint8_t infoHeader[40] = {};
  WriteLe32(infoHeader + 0, 40);
  WriteLe32(infoHeader + 4, kOutWidth);
  WriteLe32(infoHeader + 8, kOutHeight);  // positive: bottom-up
  WriteLe16(infoHeader + 12, 1);
  WriteLe16(infoHeader + 14, 24);
  WriteLe32(infoHeader + 20, static_cast<std::uint32_t>(RgbPicture::kBytes));
  WriteLe32(infoHeader + 24, 1000);  // pixels per metre
  WriteLe32(infoHeader + 28, 1000);

  AtomicFile file;
  const bool written = file.Create(path) && file.Write(fileHeader, sizeof fileHeader) &&
                       file.Write(infoHeader, sizeof infoHeader) &&
                       file.Write(pixels.data(), pixels.size()) && file.Commit(files);
  if (!written && failure != nullptr) *failure = file.failure();
  return written;
}

}  // namespace quorlin
