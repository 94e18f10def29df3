#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/convert_setting.h"

namespace quorlin {

// The files a BASIC loader loads, by the names they have on the MSX's disk.
struct BasicLoaderFiles {
  std::vector<std::string> screenFiles;  // one, or the even and then the odd field's file
  std::string paletteFile;               // the separate .PL? or .CSV file; "" for none
};

// An ASCII MSX-BASIC program (lines ending in CR LF, then the end-of-file byte 1Ah) that shows
// the picture as its files hold it: COLOR 15,0,0 and the mode's SCREEN statement (an
// interlaced pair as interlace mode 3, with its even lines' file on page 0 and its odd lines'
// on page 1, page 1 shown), 192 lines through VDP(10) where the setting asks for them, BLOAD
// ,S of each screen file, the palette (COLOR=RESTORE from the file's palette table, read
// from the palette file, or COLOR=NEW for the power-on palette when the files carry none),
// then it waits for a key. File names are put in upper case.
std::string BasicLoaderText(const ConvertSetting& setting, const BasicLoaderFiles& files);

// Whether a file name (without its folder) is a valid MSX-DOS name once put in upper case:
// 1 to 8 characters, optionally a dot and 1 to 3 more, of letters, digits and
// $ % ' - _ @ ~ ` ! ( ) { } ^ # &.
bool IsMsxFileName(std::string_view name);

}  // namespace quorlin
