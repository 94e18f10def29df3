#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlin {

// The fourteen target modes, numbered as ConvertSetting::screenMode stores them.
enum class ScreenMode : std::int32_t {
  kScreen2 = 0,  // "SCREEN2/4"
  kScreen3 = 1,
  kScreen5 = 2,
  kScreen6 = 3,
  kScreen7 = 4,
  kScreen8 = 5,
  kScreen10 = 6,  // "SCREEN10/11"
  kScreen12 = 7,
  kScreen5Lines256 = 8,
  kScreen6Lines256 = 9,
  kScreen7Lines256 = 10,
  kScreen8Lines256 = 11,
  kScreen10Lines256 = 12,
  kScreen12Lines256 = 13,
};
constexpr int kScreenModeCount = 14;

// How a mode's pixels are chosen and laid out in video memory.
enum class Quantizer {
  kTiles,    // SCREEN2/4 and SCREEN3: 16-colour pixels reduced to the mode's tile tables
  kPalette,  // SCREEN5, 6, 7: 16 or 4 palette entries, packed pixels
  kScreen8,  // one byte per pixel: 3-bit green and red, 2-bit blue
  kYjk,      // SCREEN10/11 and SCREEN12: YJK groups of four pixels
};

constexpr int kColorsYjk = 0;  // the YJK modes generate no palette

// The VDP registers that select a mode and place its tables, as they are for the mode's own
// frame without interlace (R#9 says 212 lines); the ones not listed are 0. A cartridge ROM
// writes them to show a picture.
struct VdpModeRegisters {
  std::uint8_t r0, r1, r2, r3, r4, r5, r6, r8, r9, r11, r25;
};

// Everything the program knows about one mode.
struct ScreenModeFacts {
  ScreenMode mode;
  int screenNumber;         // the BASIC SCREEN number (2 for "SCREEN2/4", 10 for "SCREEN10/11")
  const char* name;         // "SCREEN5(256lines)"
  int width;                // pixels of a line
  int height;               // lines of a frame without interlace
  int colors;               // palette entries: 16, 4, 256, or kColorsYjk
  char fileLetter;          // the mode letter of the screen file's extension (".SC5", ".SRA")
  int paletteTableAddress;  // the palette table in video memory; 0: none
  int bytesPerLine;         // of the mode's own width
  Quantizer quantizer;
  bool wide512;   // 512 pixels per line
  bool tileMode;  // fixed tile tables: 192 lines, no interlace
  bool yjk12;     // SCREEN12's YJK (8-bit luminance steps without the attribute bit)
  VdpModeRegisters registers;
};

// The whole table, indexed by the mode number.
std::span<const ScreenModeFacts> ScreenModes();
// The facts of a mode number; null outside 0..13.
const ScreenModeFacts* FindScreenMode(std::int32_t mode);
// The facts of a mode number that must be valid (0..13).
const ScreenModeFacts& ScreenModeOf(std::int32_t mode);
constexpr int ModeIndex(ScreenMode mode) { return static_cast<int>(mode); }

// The mode a BASIC SCREEN number selects: its 212-line form (SCREEN2/4 for 2 and 4,
// SCREEN10/11 for 10 and 11); -1 for a number without a mode.
int ModeOfScreenNumber(int screenNumber);
// The mode a name selects, letter case ignored: the mode's own name ("SCREEN10/11(256lines)")
// or that name with one number of its slash form ("SCREEN10(256lines)", "SCREEN4"); -1 for
// any other text.
int ModeOfName(std::string_view name);
// The SCREEN numbers ModeOfScreenNumber knows, for messages: "2 or 4, 3, 5, 6, 7, 8, 10 or 11, 12".
std::string ScreenNumberList();

// What a mode is. A conversion looks its mode up once and hands the entry to its stages,
// which ask it; the forms with a mode number look it up first and are false (16 entries)
// for a number outside 0..13.
constexpr bool IsPaletteMode(const ScreenModeFacts& m) {  // 16- or 4-colour, tile modes included
  return m.quantizer == Quantizer::kTiles || m.quantizer == Quantizer::kPalette;
}
constexpr bool IsScreen8Mode(const ScreenModeFacts& m) {  // SCREEN8 in both forms
  return m.quantizer == Quantizer::kScreen8;
}
constexpr bool IsYjkMode(const ScreenModeFacts& m) {  // SCREEN10/11 and SCREEN12 in both forms
  return m.quantizer == Quantizer::kYjk;
}
constexpr bool IsScreen12Mode(const ScreenModeFacts& m) { return m.yjk12; }  // both forms
// Palette entries a 16- or 4-colour mode uses: 4 for SCREEN6, else 16.
constexpr int PaletteEntryCount(const ScreenModeFacts& m) { return m.colors == 4 ? 4 : 16; }

bool IsPaletteMode(std::int32_t mode);
bool IsScreen8Mode(std::int32_t mode);
bool IsYjkMode(std::int32_t mode);
bool IsScreen12Mode(std::int32_t mode);
int PaletteEntryCount(std::int32_t mode);

// The mode's name ("SCREEN2/4" ...), "" outside 0..13; and all fourteen in mode order.
const char* ScreenModeName(int mode);
std::span<const char* const> ScreenModeNames();

// BSAVE files: a 7-byte header (0xFE, start, end and execution addresses) before the data.
constexpr std::uint8_t kBsaveMagic = 0xFE;
constexpr std::size_t kBsaveHeaderSize = 7;

}  // namespace quorlin
