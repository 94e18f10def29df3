#pragma once
#include <array>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/setting_values.h"

namespace quorlin {

// The fixed colours of the MSX1's video chip (TMS9918 family), as openMSX 18 renders its
// TMS9918 machines (C-BIOS_MSX1, default video settings, screenshot -raw): colour 0 is
// transparent and shows the backdrop, which the pictures keep at 0, so it reads as the
// black of colour 1. docs/msx1.md tells how the values were measured.
constexpr std::array<ColorValue, 16> kTms9918Colors = {
    MakeColor(0, 5, 0),       MakeColor(0, 5, 0),       MakeColor(60, 197, 72),
    MakeColor(115, 217, 124), MakeColor(91, 96, 223),   MakeColor(130, 130, 238),
    MakeColor(189, 105, 80),  MakeColor(98, 228, 235),  MakeColor(221, 112, 89),
    MakeColor(254, 146, 124), MakeColor(204, 204, 92),  MakeColor(221, 216, 134),
    MakeColor(55, 175, 64),   MakeColor(185, 112, 181), MakeColor(202, 211, 201),
    MakeColor(249, 255, 248)};

// The sixteen colours a picture of this setting shows: the TMS9918's for an MSX1, else the
// palette of the setting on the MSX2's 3-bit grid (each level taken AND 7).
inline std::array<ColorValue, 16> ShownPaletteColors(const ConvertSetting& s) {
  if (ForMsx1(s)) return kTms9918Colors;
  std::array<ColorValue, 16> colors{};
  for (int i = 0; i < 16; ++i)
    colors[i] = MakeColor(LevelToByte(s.palette[i].red & 7), LevelToByte(s.palette[i].green & 7),
                          LevelToByte(s.palette[i].blue & 7));
  return colors;
}

// Whether the machine of the setting can show its screen mode: an MSX1 has only SCREEN2/4
// and SCREEN3 (the tile modes). An MSX2 shows them all.
inline bool MachineShowsMode(const ConvertSetting& s) {
  const ScreenModeFacts* m = FindScreenMode(s.screenMode);
  return !ForMsx1(s) || (m != nullptr && m->tileMode);
}
// The same for the entry of the setting's mode, looked up already.
inline bool MachineShowsMode(const ScreenModeFacts& mode, const ConvertSetting& s) {
  return !ForMsx1(s) || mode.tileMode;
}

// What is said when an MSX1 is asked for a mode it does not have.
constexpr const char* kMsx1ModeRefusal =
    "An MSX1 shows only SCREEN2/4 and SCREEN3; choose one of them or machine MSX2.";

}  // namespace quorlin
