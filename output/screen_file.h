#pragma once
#include <string>

#include "engine/convert_setting.h"
#include "engine/user_interface.h"
#include "engine/vram_image.h"

namespace quorlin {

// Per-mode video-memory facts.
int BytesPerLine(int mode);          // of the mode's own width
int PaletteTableAddress(int mode);   // 0: the mode has no palette table
char ModeLetter(int mode);           // "235678AC5678AC"[mode]

// Writes the BSAVE file (two with interlace) and the separate palette file.
// 0: all written or the user cancelled; 1: a file cannot be created; 2: a write failed.
int SaveScreenFile(UserInterface& ui, const std::string& sourcePath, const VramImage& vram,
                   int bytesPerLine, int height, const ConvertSetting& setting);

}  // namespace quorlin
