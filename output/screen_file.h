#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/vram_image.h"

namespace quorlin {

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

// The name a picture file gets with autoFileName: sourcePath with everything from the last
// dot of its file name on replaced by ".S" and two characters (".SC5", ".SR8", ".S51");
// a file name without a dot gets the extension appended. A pure function of its arguments.
// paletteInside is paletteOutput == 1; it gives C only for the modes with a palette table.
std::string AutomaticScreenFileName(const std::string& sourcePath, int mode, bool paletteInside,
                                    ScreenField field);

// The BSAVE file images SaveScreenFile writes for these arguments, header included, in the
// order it writes them: one, or the even and then the odd field of an interlaced pair. Empty
// when the mode or the line geometry does not fit the video memory or a BSAVE file.
struct ScreenFileImage {
  ScreenField field;
  std::vector<std::uint8_t> bytes;
};
std::vector<ScreenFileImage> BuildScreenFileImages(const VramImage& vram, int bytesPerLine,
                                                   int lineCount, const ConvertSetting& setting);

constexpr int kSaveScreenDone = 0;          // all files written, or the user cancelled a dialog
constexpr int kSaveScreenCannotCreate = 1;  // a picture file cannot be created
constexpr int kSaveScreenWriteFailed = 2;   // writing a picture file failed

// Writes the BSAVE picture file (two with interlace, except for SCREEN2/4 and SCREEN3, which
// have no interlace) and after each one the separate palette file paletteOutput asks for.
// lineCount is the whole frame: the mode's height (192 with line192), doubled with interlace.
// Names come from AutomaticScreenFileName or from save dialogs. Every picture file is written
// whole or not at all: a file that fails leaves the earlier file of that name as it was, and
// the two files of an interlaced pair come in place together. Shows no message of its own for
// 1 and 2 (the caller shows "Write error"), but notes the file and the reason as the message's
// detail. 1 also when the mode or the line geometry does not fit the video memory or a BSAVE
// file (no file is created then).
[[nodiscard]] int SaveScreenFile(UserInterface& ui, const std::string& sourcePath,
                                 const VramImage& vram, int bytesPerLine, int lineCount,
                                 const ConvertSetting& setting);

}  // namespace quorlin
