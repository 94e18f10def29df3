/*
 * Keeps one fact table for the fourteen target modes and answers lookups by mode number, by BASIC
 * SCREEN number and by name. kModes is indexed by mode number, and a compile-time check holds that
 * order and each row's line width. The 256-line forms follow the 212-line forms, so searches by
 * SCREEN number meet the 212-line form first. The by-number predicates wrap the header's constexpr
 * ones behind the range check of FindScreenMode.
 */
#include "base/screen_mode.h"

#include <array>
#include <cctype>

namespace quorlin {

namespace {

using enum ScreenMode;
// `using enum ScreenMode` brings in only ScreenMode's enumerators; these aliases shorten
// Quantizer's, all but kScreen8, which would clash with ScreenMode::kScreen8 and is written out in
// full in the table.
constexpr Quantizer kTiles = Quantizer::kTiles;
constexpr Quantizer kPalette = Quantizer::kPalette;
constexpr Quantizer kYjk = Quantizer::kYjk;

// The registers of each mode, in VdpModeRegisters' order: the mode bits and table bases, 212
// lines (R#9 bit 7) in the bitmap modes, and for the YJK modes R#25's YJK bit, with YAE for
// SCREEN10/11.
constexpr VdpModeRegisters kScreen2Registers{0x02, 0x60, 0x06, 0xFF, 0x03, 0x36,
                                             0x07, 0x0A, 0x00, 0x00, 0x00};
// SCREEN10 and SCREEN12 differ only in their last value, r25, and each 256-line row of kModes
// reuses the register set of its 212-line form.
constexpr VdpModeRegisters kScreen3Registers{0x00, 0x68, 0x02, 0x00, 0x00, 0x36,
                                             0x07, 0x0A, 0x00, 0x00, 0x00};
constexpr VdpModeRegisters kScreen5Registers{0x06, 0x60, 0x1F, 0x00, 0x00, 0xEF,
                                             0x0F, 0x0A, 0x80, 0x00, 0x00};
constexpr VdpModeRegisters kScreen6Registers{0x08, 0x60, 0x1F, 0x00, 0x00, 0xEF,
                                             0x0F, 0x0A, 0x80, 0x00, 0x00};
constexpr VdpModeRegisters kScreen7Registers{0x0A, 0x60, 0x1F, 0x00, 0x00, 0xF7,
                                             0x1E, 0x0A, 0x80, 0x01, 0x00};
constexpr VdpModeRegisters kScreen8Registers{0x0E, 0x60, 0x1F, 0x00, 0x00, 0xF7,
                                             0x1E, 0x0A, 0x80, 0x01, 0x00};
constexpr VdpModeRegisters kScreen10Registers{0x0E, 0x60, 0x1F, 0x00, 0x00, 0xF7,
                                              0x1E, 0x0A, 0x80, 0x01, 0x18};
constexpr VdpModeRegisters kScreen12Registers{0x0E, 0x60, 0x1F, 0x00, 0x00, 0xF7,
                                              0x1E, 0x0A, 0x80, 0x01, 0x08};

// Row i must describe mode i, because FindScreenMode and ScreenModeOf index this array by mode
// number; TableIsConsistent enforces that.
constexpr ScreenModeFacts kModes[kScreenModeCount] = {
    {kScreen2, 2, "SCREEN2/4", 256, 192, 16, '2', 0x1B80, 128, kTiles, false, true, false,
     kScreen2Registers},
    {kScreen3, 3, "SCREEN3", 64, 48, 16, '3', 0x2020, 32, kTiles, false, true, false,
     kScreen3Registers},
    {kScreen5, 5, "SCREEN5", 256, 212, 16, '5', 0x7680, 128, kPalette, false, false, false,
     kScreen5Registers},
    {kScreen6, 6, "SCREEN6", 512, 212, 4, '6', 0x7680, 128, kPalette, true, false, false,
     kScreen6Registers},
    {kScreen7, 7, "SCREEN7", 512, 212, 16, '7', 0xFA80, 256, kPalette, true, false, false,
     kScreen7Registers},
    {kScreen8, 8, "SCREEN8", 256, 212, 256, '8', 0, 256, Quantizer::kScreen8, false, false, false,
     kScreen8Registers},
    {kScreen10, 10, "SCREEN10/11", 256, 212, kColorsYjk, 'A', 0, 256, kYjk, false, false, false,
     kScreen10Registers},
    {kScreen12, 12, "SCREEN12", 256, 212, kColorsYjk, 'C', 0, 256, kYjk, false, false, true,
     kScreen12Registers},
    {kScreen5Lines256, 5, "SCREEN5(256lines)", 256, 256, 16, '5', 0x7680, 128, kPalette, false,
     false, false, kScreen5Registers},
    {kScreen6Lines256, 6, "SCREEN6(256lines)", 512, 256, 4, '6', 0x7680, 128, kPalette, true, false,
     false, kScreen6Registers},
    {kScreen7Lines256, 7, "SCREEN7(256lines)", 512, 256, 16, '7', 0xFA80, 256, kPalette, true,
     false, false, kScreen7Registers},
    {kScreen8Lines256, 8, "SCREEN8(256lines)", 256, 256, 256, '8', 0, 256, Quantizer::kScreen8,
     false, false, false, kScreen8Registers},
    {kScreen10Lines256, 10, "SCREEN10/11(256lines)", 256, 256, kColorsYjk, 'A', 0, 256, kYjk, false,
     false, false, kScreen10Registers},
    {kScreen12Lines256, 12, "SCREEN12(256lines)", 256, 256, kColorsYjk, 'C', 0, 256, kYjk, false,
     false, true, kScreen12Registers},
};

// Fails the build when a row is out of place, or its bytesPerLine or wide512 disagrees with its
// width and colours: SCREEN7, 512 pixels at 16 colours, needs 512 / 2 = 256 bytes, and a YJK row
// (colors 0) counts one byte per pixel.
constexpr bool TableIsConsistent() {
  for (int i = 0; i < kScreenModeCount; ++i) {
    const ScreenModeFacts& m = kModes[i];
    if (static_cast<int>(m.mode) != i) return false;
    // A 16-colour line packs two pixels a byte, a 4-colour line four, the rest one.
    const int perByte = m.colors == 16 ? 2 : m.colors == 4 ? 4 : 1;
    if (m.bytesPerLine != m.width / perByte) return false;
    if (m.wide512 != (m.width == 512)) return false;
  }
  return true;
}
static_assert(TableIsConsistent());

// Built at compile time from kModes, so ScreenModeNames returns a span over a fixed array.
constexpr std::array<const char*, kScreenModeCount> MakeNames() {
  std::array<const char*, kScreenModeCount> names{};
  for (int i = 0; i < kScreenModeCount; ++i) names[i] = kModes[i].name;
  return names;
}
constexpr std::array<const char*, kScreenModeCount> kNames = MakeNames();

}  // namespace

// A mode outside 0..13 gives "" rather than null.
const char* ScreenModeName(int mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr ? m->name : "";
}
std::span<const char* const> ScreenModeNames() { return kNames; }

std::span<const ScreenModeFacts> ScreenModes() { return kModes; }

// Any value outside 0..13, negatives included, gives null.
const ScreenModeFacts* FindScreenMode(std::int32_t mode) {
  return (mode >= 0 && mode < kScreenModeCount) ? &kModes[mode] : nullptr;
}

const ScreenModeFacts& ScreenModeOf(std::int32_t mode) { return kModes[mode]; }

int ModeOfScreenNumber(int screenNumber) {
  // SCREEN4 and SCREEN11 share their mode with SCREEN2 and SCREEN10.
  if (screenNumber == 4) screenNumber = 2;
  if (screenNumber == 11) screenNumber = 10;
  // The first matching row wins, and the 212-line forms come first, so 5 gives kScreen5 (2), not
  // kScreen5Lines256 (8); numbers such as 1 or 9 match no row and give -1.
  for (const ScreenModeFacts& m : kModes)
    if (m.screenNumber == screenNumber) return static_cast<int>(m.mode);
  return -1;
}

namespace {

// Each char goes through unsigned char, so bytes above 127 are valid arguments to std::tolower.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

int ModeOfName(std::string_view name) {
  for (const ScreenModeFacts& m : kModes) {
    const std::string_view full = m.name;
    if (SameLetters(name, full)) return static_cast<int>(m.mode);
    // "SCREEN2/4" and "SCREEN10/11(256lines)" also go by either of their numbers.
    const std::size_t slash = full.find('/');
    if (slash == std::string_view::npos) continue;
    // For "SCREEN10/11(256lines)" the slash is at 8; the scans stop at end 11 after "11" and at
    // start 6 before "10", so the names tried are "SCREEN10(256lines)" and "SCREEN11(256lines)".
    std::size_t end = slash + 1;
    while (end < full.size() && std::isdigit(static_cast<unsigned char>(full[end]))) ++end;
    std::size_t start = slash;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(full[start - 1]))) --start;
    const std::string_view head = full.substr(0, start), tail = full.substr(end);
    for (const std::string_view number :
         {full.substr(start, slash - start), full.substr(slash + 1, end - slash - 1)})
      if (SameLetters(name, std::string(head) + std::string(number) + std::string(tail)))
        return static_cast<int>(m.mode);
  }
  return -1;
}

std::string ScreenNumberList() {
  std::string list;
  for (const ScreenModeFacts& m : kModes) {
    // A row is listed only when its own number leads back to it, which drops every 256-line row.
    if (ModeOfScreenNumber(m.screenNumber) != static_cast<int>(m.mode)) continue;  // 256-line forms
    if (!list.empty()) list += ", ";
    // Every name starts with the six letters "SCREEN", so this keeps "2/4" or "3", and the slash
    // becomes " or " to give "2 or 4".
    std::string numbers = m.name + 6;  // after "SCREEN"
    const std::size_t slash = numbers.find('/');
    if (slash != std::string::npos) numbers.replace(slash, 1, " or ");
    list += numbers;
  }
  return list;
}

// Each by-number form is false for a mode outside 0..13, while PaletteEntryCount falls back to 16
// there.
bool IsPaletteMode(std::int32_t mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr && IsPaletteMode(*m);
}
bool IsScreen8Mode(std::int32_t mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr && IsScreen8Mode(*m);
}
bool IsYjkMode(std::int32_t mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr && IsYjkMode(*m);
}
bool IsScreen12Mode(std::int32_t mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr && IsScreen12Mode(*m);
}
int PaletteEntryCount(std::int32_t mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr ? PaletteEntryCount(*m) : 16;
}

}  // namespace quorlin
