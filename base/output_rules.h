#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/convert_setting.h"
#include "base/screen_mode.h"

namespace quorlin {

// What a setting makes of a picture: the frame's geometry and the names of the files written.
// The conversion, the file writers, the session and the front ends all ask here. The forms
// with a `mode` are for a conversion that has looked the setting's mode up once: `mode` is
// the entry of setting.screenMode, and they ask it rather than the table.

// Interlace applies to the bitmap modes only; the tile modes have fixed tables. False for a
// mode outside the table.
bool InterlaceApplies(const ConvertSetting& setting);
bool InterlaceApplies(const ScreenModeFacts& mode, const ConvertSetting& setting);

// The lines of the whole frame: the mode's height (192 for the tile modes and with line192),
// doubled when interlace applies; 0 for a mode outside the table.
int FrameLines(const ConvertSetting& setting);
int FrameLines(const ScreenModeFacts& mode, const ConvertSetting& setting);

// Per-mode video-memory facts; each returns 0 for a mode outside 0..13.
int BytesPerLine(int mode);         // of the mode's own width
int PaletteTableAddress(int mode);  // 0: the mode has no palette table
char ModeLetter(int mode);          // "235678AC5678AC"[mode]

// Which lines of the frame a picture file holds.
enum class ScreenField {
  Whole,      // no interlace
  EvenLines,  // first interlace file: lines 0, 2, 4, ...; extension digit 1
  OddLines,   // second interlace file: lines 1, 3, 5, ...; extension digit 0
};

// The fields a setting writes, in order: Whole, or EvenLines then OddLines.
std::vector<ScreenField> ScreenFields(const ConvertSetting& setting);
std::vector<ScreenField> ScreenFields(const ScreenModeFacts& mode, const ConvertSetting& setting);

// The name a picture file gets with autoFileName: sourcePath with everything from the last
// dot of its file name on replaced by ".S" and two characters (".SC5", ".SR8", ".S51");
// a file name without a dot gets the extension appended. A pure function of its arguments.
// paletteInside gives C only for the modes with a palette table.
std::string AutomaticScreenFileName(const std::string& sourcePath, int mode, bool paletteInside,
                                    ScreenField field);
std::string AutomaticScreenFileName(const std::string& sourcePath, const ScreenModeFacts& mode,
                                    bool paletteInside, ScreenField field);
// The same for a setting: its mode and its paletteOutput.
std::string AutomaticScreenFileName(const std::string& sourcePath, const ConvertSetting& setting,
                                    ScreenField field);

// The path output names are made from: the source path, or the same file name in `folder`.
std::string OutputBasePath(const std::string& sourcePath, const std::string& folder);

// The automatic screen-file name without its ".S??" extension, e.g. "out/cat" for "out/cat.png".
std::string OutputNameStem(const std::string& base, const ConvertSetting& setting);

// The separate palette file paletteOutput asks for beside the screen files of `base`
// ("cat.PL5" or "cat.CSV"); "" for none (the palette inside, none at all, or a mode without a
// palette table).
std::string AutomaticPaletteFileName(const std::string& base, const ConvertSetting& setting);
std::string AutomaticPaletteFileName(const std::string& base, const ScreenModeFacts& mode,
                                     const ConvertSetting& setting);

// The preview written beside the screen files: "cat.preview.bmp".
std::string PreviewFileName(const std::string& base, const ConvertSetting& setting);

// Whether the screen files carry the palette: paletteOutput puts it inside the picture and
// the mode's palette table lies in what a file holds, among the tile tables of SCREEN2/4 and
// SCREEN3 or behind the picture of the 212-line SCREEN5, 6 and 7. In their 256-line forms it
// would lie inside the picture, so those files carry none; SCREEN8 and the YJK modes have no
// palette table. The writers of screen files, loaders and ROMs all ask here.
bool FilesCarryPalette(const ConvertSetting& setting);
bool FilesCarryPalette(const ScreenModeFacts& mode, const ConvertSetting& setting);

// The cartridge ROM and the BASIC loader written beside the screen files: "cat.rom", "cat.BAS".
// The only ROM name: the save dialog suggests it too, by the file name of its stem.
std::string RomFileName(const std::string& base, const ConvertSetting& setting);
std::string BasicLoaderFileName(const std::string& base, const ConvertSetting& setting);

// Whether a bare file name is one that the files of a picture get: a screen file (".SC5",
// ".SR8", ".S71"), a palette file (".PL5", ".CSV"), a preview (".preview.bmp"), a cartridge
// ROM (".rom"), a BASIC loader (".BAS") or the picture's data for programs (".h", ".asm",
// ".bin", "-data.bas"), the letters in any case.
bool IsPictureOutputName(std::string_view name);

// The files beside the screen and palette files that a conversion is asked to write.
struct PlannedExtras {
  bool preview = false;  // the preview, written when the setting makes one
  bool rom = false;      // the cartridge ROM
  bool loader = false;   // the BASIC loader, written with the screen files
};

// The files one conversion of the picture at `base` writes with automatic names, in the order
// they are written: the screen file or the two of an interlaced pair, the separate palette
// file, the preview, the ROM, then the BASIC loader, each as the setting and `extras` ask.
// The one list the session checks against its inputs and the batch against earlier pictures.
// (The data for programs, named by app/, follow it.)
std::vector<std::string> PlannedOutputFiles(const std::string& base, const ConvertSetting& setting,
                                            const PlannedExtras& extras);

}  // namespace quorlin
