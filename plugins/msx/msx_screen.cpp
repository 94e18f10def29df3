#include "plugins/msx/msx_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorlin_msx {
namespace {

constexpr std::size_t kHeaderBytes = 7;
constexpr std::size_t kVideoMemory = 0x10000;  // what one BSAVE header can address

struct Rgb {
  std::uint8_t r, g, b;
};
using Palette = std::array<Rgb, 16>;

constexpr std::uint8_t kLevel3[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr std::uint8_t kLevel2[4] = {0, 73, 146, 255};

// The MSX2's palette at power-on, as red, green, blue levels 0..7.
constexpr std::uint8_t kPowerOnPalette[16][3] = {
    {0, 0, 0}, {0, 0, 0}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7}, {5, 1, 1}, {2, 6, 7},
    {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4}, {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7}};

struct LayoutFacts {
  int width;               // pixels of a line
  int bytesPerLine;        // 0 for the tile modes
  int paletteAddress;      // 0: no palette table
  std::size_t minimumEnd;  // the tile modes: the last address their tables need
};

LayoutFacts FactsOf(Layout layout) {
  switch (layout) {
    case Layout::kScreen2: return {256, 0, 0x1B80, 0x37FF};
    case Layout::kScreen3: return {256, 0, 0x2020, 0x0AFF};
    case Layout::kScreen5: return {256, 128, 0x7680, 0};
    case Layout::kScreen6: return {512, 128, 0x7680, 0};
    case Layout::kScreen7: return {512, 256, 0xFA80, 0};
    case Layout::kScreen8: return {256, 256, 0, 0};
    case Layout::kScreen10: return {256, 256, 0, 0};
    case Layout::kScreen12: return {256, 256, 0, 0};
  }
  return {};
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::optional<Layout> LayoutOfLetter(char letter) {
  switch (letter) {
    case '2':
    case '4': return Layout::kScreen2;
    case '3': return Layout::kScreen3;
    case '5': return Layout::kScreen5;
    case '6': return Layout::kScreen6;
    case '7': return Layout::kScreen7;
    case '8': return Layout::kScreen8;
    case 'A':
    case 'B': return Layout::kScreen10;
    case 'C': return Layout::kScreen12;
  }
  return std::nullopt;
}

// The position of the extension's first letter ('S' of ".SC5"), or npos.
std::size_t ExtensionStart(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  if (fileName.size() - dot != 4) return std::string::npos;
  return dot + 1;
}

Palette DecodePaletteBlock(Bytes block) {
  // Missing bytes count as 0, as the program's own palette reader takes them.
  std::uint8_t bytes[32] = {};
  std::memcpy(bytes, block.data(), std::min<std::size_t>(block.size(), sizeof bytes));
  Palette palette{};
  for (int i = 0; i < 16; ++i)
    palette[i] = {kLevel3[(bytes[2 * i] >> 4) & 7], kLevel3[bytes[2 * i + 1] & 7],
                  kLevel3[bytes[2 * i] & 7]};
  return palette;
}

// A palette table with every entry black is no palette: MSX1 programs leave the table at 0
// (an MSX1 has none), and an MSX2 that loads such a file keeps the palette it has.
bool HoldsPalette(Bytes block) {
  for (std::size_t i = 0; i < block.size() && i < 32; ++i)
    if ((block[i] & (i % 2 == 0 ? 0x77 : 0x07)) != 0) return true;
  return false;
}

Palette PowerOnPalette() {
  Palette palette{};
  for (int i = 0; i < 16; ++i)
    palette[i] = {kLevel3[kPowerOnPalette[i][0]], kLevel3[kPowerOnPalette[i][1]],
                  kLevel3[kPowerOnPalette[i][2]]};
  return palette;
}

// E[clamp(v, 0, 31)] with E[i] = 255 i / 31.
std::uint8_t YjkLevel(int v) {
  v = v < 0 ? 0 : (v > 31 ? 31 : v);
  return static_cast<std::uint8_t>(255 * v / 31);
}

int Chroma6(int high3, int low3) {
  const int v = (high3 & 7) << 3 | (low3 & 7);
  return v > 31 ? v - 64 : v;
}

// One BSAVE file: its video memory (zero beyond what it holds) and its end address.
struct Bsave {
  std::vector<std::uint8_t> memory;
  std::size_t end = 0;
};

DecodeResult Refuse(Refusal refusal, std::string reason) { return {refusal, std::move(reason)}; }

DecodeResult ReadBsave(Bytes file, Bsave& out) {
  if (file.size() < kHeaderBytes || file[0] != 0xFE)
    return Refuse(Refusal::kNotScreenFile, "no BSAVE header (0xFE, start, end, execution address)");
  const std::size_t start = file[1] | (file[2] << 8);
  const std::size_t end = file[3] | (file[4] << 8);
  if (start != 0)
    return Refuse(Refusal::kBroken, "the header's start address is " + std::to_string(start) +
                                        ", not 0: not a screen file");
  const std::size_t stated = end + 1;
  const std::size_t held = file.size() - kHeaderBytes;
  if (held < stated)
    return Refuse(Refusal::kBroken, "truncated: the header announces " + std::to_string(stated) +
                                        " bytes, the file holds " + std::to_string(held));
  out.memory.assign(kVideoMemory, 0);
  std::memcpy(out.memory.data(), file.data() + kHeaderBytes, stated);
  out.end = end;
  return {};
}

// The lines a bitmap file holds, and whether it holds the palette table behind them.
struct BitmapGeometry {
  int lines = 0;
  bool paletteInside = false;
};

BitmapGeometry GeometryOf(const LayoutFacts& facts, std::size_t end) {
  const std::size_t bytes = end + 1;
  // A file that ends exactly with the palette table behind a 212-line picture holds both.
  if (facts.paletteAddress != 0 && bytes == static_cast<std::size_t>(facts.paletteAddress) + 32)
    return {212, true};
  const std::size_t lines = bytes / static_cast<std::size_t>(facts.bytesPerLine);
  return {static_cast<int>(std::min<std::size_t>(lines, 256)), false};
}

void PutPixel(Picture& picture, int x, int y, Rgb c) {
  std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Draws one stored line of a bitmap mode into picture row y.
void DrawLine(Layout layout, const std::uint8_t* line, const Palette& palette, Picture& picture,
              int y) {
  switch (layout) {
    case Layout::kScreen5:
      for (int x = 0; x < 256; ++x)
        PutPixel(picture, x, y, palette[(x & 1) ? (line[x / 2] & 15) : (line[x / 2] >> 4)]);
      break;
    case Layout::kScreen7:
      for (int x = 0; x < 512; ++x)
        PutPixel(picture, x, y, palette[(x & 1) ? (line[x / 2] & 15) : (line[x / 2] >> 4)]);
      break;
    case Layout::kScreen6:
      for (int x = 0; x < 512; ++x)
        PutPixel(picture, x, y, palette[(line[x / 4] >> (6 - 2 * (x & 3))) & 3]);
      break;
    case Layout::kScreen8:
      for (int x = 0; x < 256; ++x) {
        const int b = line[x];
        PutPixel(picture, x, y, {kLevel3[(b >> 2) & 7], kLevel3[(b >> 5) & 7], kLevel2[b & 3]});
      }
      break;
    case Layout::kScreen10:
    case Layout::kScreen12:
      for (int g = 0; g < 256; g += 4) {
        const std::uint8_t* b = line + g;
        const int k = Chroma6(b[1], b[0]);
        const int j = Chroma6(b[3], b[2]);
        for (int p = 0; p < 4; ++p) {
          // In SCREEN10/11 a pixel whose attribute bit (bit 3) is set shows the palette colour
          // of its upper four bits; the converter never sets it.
          if (layout == Layout::kScreen10 && (b[p] & 8) != 0) {
            PutPixel(picture, g + p, y, palette[b[p] >> 4]);
            continue;
          }
          const int yl = b[p] >> 3;
          PutPixel(picture, g + p, y,
                   {YjkLevel(yl + j), YjkLevel(yl + k), YjkLevel(5 * yl / 4 - k / 4 - j / 2)});
        }
      }
      break;
    case Layout::kScreen2:
    case Layout::kScreen3: break;
  }
}

// SCREEN2/4 through its name table: the screen's three thirds each have their own patterns
// and colours.
void DrawScreen2(const std::vector<std::uint8_t>& vram, const Palette& palette, Picture& picture) {
  for (int y = 0; y < 192; ++y) {
    const int row = y / 8;
    for (int column = 0; column < 32; ++column) {
      const std::size_t name = vram[0x1800 + static_cast<std::size_t>(row) * 32 + column];
      const std::size_t at = static_cast<std::size_t>(row / 8) * 0x800 + name * 8 + y % 8;
      const int pattern = vram[at];
      const int color = vram[0x2000 + at];
      for (int bit = 0; bit < 8; ++bit)
        PutPixel(picture, column * 8 + bit, y,
                 palette[((pattern >> (7 - bit)) & 1) ? (color >> 4) : (color & 15)]);
    }
  }
}

// SCREEN3: a name's 8 pattern bytes hold two for each of the four character rows (row mod 4)
// it may stand in; each byte is a row of two 4x4 blocks, the high nibble the left one.
void DrawScreen3(const std::vector<std::uint8_t>& vram, const Palette& palette, Picture& picture) {
  for (int y = 0; y < 192; ++y) {
    const int row = y / 8;
    for (int column = 0; column < 32; ++column) {
      const std::size_t name = vram[0x0800 + static_cast<std::size_t>(row) * 32 + column];
      const int b = vram[name * 8 + static_cast<std::size_t>(row % 4) * 2 + (y % 8) / 4];
      for (int x = 0; x < 8; ++x)
        PutPixel(picture, column * 8 + x, y, palette[x < 4 ? (b >> 4) : (b & 15)]);
    }
  }
}

}  // namespace

std::optional<ScreenName> ParseScreenName(const std::string& fileName) {
  const std::size_t at = ExtensionStart(fileName);
  if (at == std::string::npos || Upper(fileName[at]) != 'S') return std::nullopt;
  const char second = Upper(fileName[at + 1]);
  const char third = Upper(fileName[at + 2]);
  // ".SC1" and ".SC0" are the fields of an interlaced SCREEN12 pair.
  if (third == '0' || third == '1') {
    const std::optional<Layout> layout = LayoutOfLetter(second);
    // The tile modes have no interlace.
    if (!layout || *layout == Layout::kScreen2 || *layout == Layout::kScreen3) return std::nullopt;
    return ScreenName{*layout, second, true, third - '0'};
  }
  if (second == 'C' || second == 'R') {
    const std::optional<Layout> layout = LayoutOfLetter(third);
    if (!layout) return std::nullopt;
    return ScreenName{*layout, third, second == 'C', -1};
  }
  return std::nullopt;
}

std::optional<ScreenName> GuessScreenName(const std::uint8_t* head, std::size_t size) {
  if (head == nullptr || size < 7 || head[0] != 0xFE) return std::nullopt;
  const unsigned start = head[1] | head[2] << 8, end = head[3] | head[4] << 8,
                 run = head[5] | head[6] << 8;
  if (start != 0 || run != 0) return std::nullopt;
  switch (end) {
    case 0x37FF: return ScreenName{Layout::kScreen2, '2', true, -1};  // the tables, palette inside
    case 0x769F: return ScreenName{Layout::kScreen5, '5', true, -1};  // 212 lines and the palette
    case 0x69FF:
    case 0x5FFF: return ScreenName{Layout::kScreen5, '5', false, -1};  // 212 or 192 lines
    case 0xFA9F: return ScreenName{Layout::kScreen7, '7', true, -1};   // 212 lines and the palette
    case 0xD3FF:
    case 0xBFFF: return ScreenName{Layout::kScreen8, '8', false, -1};  // 212 or 192 lines
    default: return std::nullopt;
  }
}

std::string PartnerFieldName(const std::string& fileName) {
  const std::optional<ScreenName> name = ParseScreenName(fileName);
  if (!name || name->field < 0) return {};
  std::string partner = fileName;
  partner.back() = name->field == 1 ? '0' : '1';
  return partner;
}

std::string PaletteFileName(const std::string& fileName) {
  const std::optional<ScreenName> name = ParseScreenName(fileName);
  if (!name) return {};
  const std::size_t at = ExtensionStart(fileName);
  const bool lower = fileName[at] == 's';
  std::string palette = fileName.substr(0, at);
  palette += lower ? "pl" : "PL";
  palette += lower ? static_cast<char>(name->modeLetter >= 'A' ? name->modeLetter - 'A' + 'a'
                                                               : name->modeLetter)
                   : name->modeLetter;
  return palette;
}

DecodeResult DecodeScreen(const ScreenName& name, const ScreenFiles& files, Picture& picture) {
  const LayoutFacts facts = FactsOf(name.layout);
  Bsave first;
  if (DecodeResult r = ReadBsave(files.file, first); r.refusal != Refusal::kNone) return r;

  // The palette: the file's own, else the .PL? file's, else the MSX2's power-on one (what an
  // MSX2 shows after BLOAD ,S of a file without one). An all-black table counts as none.
  Palette palette = PowerOnPalette();
  bool paletteFound = false;
  auto takeBlock = [&](Bytes block) {
    if (!paletteFound && HoldsPalette(block)) {
      palette = DecodePaletteBlock(block);
      paletteFound = true;
    }
  };
  auto takeFilePalette = [&](const Bsave& file, bool holds) {
    if (holds) takeBlock(Bytes(file.memory).subspan(facts.paletteAddress, 32));
  };

  const bool tiles = name.layout == Layout::kScreen2 || name.layout == Layout::kScreen3;
  if (tiles) {
    if (first.end < facts.minimumEnd)
      return Refuse(Refusal::kBroken, "the header's end address " + std::to_string(first.end) +
                                          " leaves out the screen's tables (they end at " +
                                          std::to_string(facts.minimumEnd) + ")");
    // SCREEN2/4 files always reach past the palette table; only a ".SC?" name says it is there.
    takeFilePalette(first, name.paletteLetter &&
                               first.end >= static_cast<std::size_t>(facts.paletteAddress) + 31);
    if (files.palette) takeBlock(*files.palette);
    picture.width = 256;
    picture.height = 192;
    picture.rgb.assign(static_cast<std::size_t>(256) * 192 * 3, 0);
    if (name.layout == Layout::kScreen2)
      DrawScreen2(first.memory, palette, picture);
    else
      DrawScreen3(first.memory, palette, picture);
    return {};
  }

  const BitmapGeometry geometry = GeometryOf(facts, first.end);
  if (geometry.lines < 1)
    return Refuse(Refusal::kBroken, "the header's end address " + std::to_string(first.end) +
                                        " holds not one whole line of " +
                                        std::to_string(facts.width) + " pixels");

  Bsave second;
  BitmapGeometry secondGeometry;
  if (name.field >= 0) {
    if (!files.partner)
      return Refuse(Refusal::kPartner, std::string("the other field of the interlaced pair (.S") +
                                           name.modeLetter + (name.field == 1 ? '0' : '1') +
                                           ") is missing");
    if (DecodeResult r = ReadBsave(*files.partner, second); r.refusal != Refusal::kNone) {
      r.refusal = Refusal::kPartner;
      r.reason = "the other field of the interlaced pair: " + r.reason;
      return r;
    }
    secondGeometry = GeometryOf(facts, second.end);
    if (secondGeometry.lines != geometry.lines)
      return Refuse(Refusal::kPartner, "the two fields of the interlaced pair differ: " +
                                           std::to_string(geometry.lines) + " and " +
                                           std::to_string(secondGeometry.lines) + " lines");
  }
  // The palette of the even lines' file (.S?1) before the other's: the program writes it into both.
  if (name.field == 0) takeFilePalette(second, secondGeometry.paletteInside);
  takeFilePalette(first, geometry.paletteInside);
  if (name.field == 1) takeFilePalette(second, secondGeometry.paletteInside);
  if (files.palette) takeBlock(*files.palette);

  const int fields = name.field >= 0 ? 2 : 1;
  picture.width = facts.width;
  picture.height = geometry.lines * fields;
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
  // Frame line 2i comes from the .S?1 file, 2i + 1 from the .S?0 file.
  const Bsave& even = (name.field == 0) ? second : first;
  const Bsave& odd = (name.field == 0) ? first : second;
  for (int y = 0; y < picture.height; ++y) {
    const Bsave& source = (fields == 2 && (y & 1) != 0) ? odd : even;
    const std::size_t line = static_cast<std::size_t>(fields == 2 ? y / 2 : y);
    DrawLine(name.layout,
             source.memory.data() + line * static_cast<std::size_t>(facts.bytesPerLine), palette,
             picture, y);
  }
  return {};
}

}  // namespace quorlin_msx
