#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_result.h"
#include "base/color.h"

namespace quorlin {

// The one picture path of the desktop program's command line: the arguments the window
// system left, joined with single spaces, every double quote removed. Never cut.
std::string CommandLinePath(const std::vector<std::string>& arguments);

// The option with which the desktop menu's launcher starts the program: "quorlin
// --user-folder FILE...". The program then works in the user's own folder (UserFolder), so
// that each user has QUORLIN.QLS and QUORLIN.CFG of their own; started without it (from a
// terminal), it keeps its working folder.
inline constexpr const char* kUserFolderOption = "--user-folder";

// Removes kUserFolderOption when it is the first argument; true when it was.
bool TakeUserFolderOption(std::vector<std::string>& arguments);

// The user's QUORLIN folder: $XDG_CONFIG_HOME/quorlin/ when that variable holds an absolute
// path, else $HOME/.config/quorlin/ when HOME does; "" when neither (the arguments are the
// variables' values, null when unset).
std::string UserFolder(const char* xdgConfigHome, const char* home);

// The help file the Help command opens: quorlin.html in the program's folder (the path up to
// and including its last '/'), as in the build tree; for an installed program without one there,
// the manual in docdir when that exists. For a path without a folder, quorlin.html in the
// working folder.
std::string HelpFilePath(const std::string& programPath);

// The message shown when the desktop has no program to open the manual with: where the
// manual lies, so that the user can open it another way.
std::string HelpNotShownText(const std::string& manualPath);

// The main window's status line after a command: the files it wrote, by their names, with
// their folder when that is not the folder of `sourcePath` (the picture the command worked
// on; "" for none): "Wrote photo.SC5, photo.preview.bmp" or "Wrote photo.SC5 in /tmp/out".
// Many files are counted after the first few. Empty when the command wrote nothing.
std::string WrittenFilesText(const CommandResult& result, const std::string& sourcePath);

// The whole status line after a command: WrittenFilesText, then the result's remark (a picture
// cut because Size Adjust is off), joined by " - ".
std::string StatusLineText(const CommandResult& result, const std::string& sourcePath);

// `text` broken into lines of at most `maxWidth` (as `width` measures a line) where a person
// would break it: at a space (which goes) or after a '/' (which stays at the line's end), as
// late as the width allows. Line breaks already in the text stay; a stretch without a place to
// break stays whole, however wide.
std::string BreakLines(std::string_view text, int maxWidth,
                       const std::function<int(std::string_view)>& width);

// The folder the plug-in folder dialog's "..." puts into the edit field for a chosen plug-in
// file: its path cut after the last '/' (the '/' stays); unchanged without a '/'.
std::string FolderOfPluginFile(const std::string& pluginFilePath);

// A rectangle in screen pixels; right and bottom lie just outside it.
struct ScreenRect {
  int left;
  int top;
  int right;
  int bottom;
};
struct ScreenPoint {
  int x;
  int y;
};
// Where a window goes to be centred on the desktop: its rectangle's offsets from the desktop's
// edges made equal, with truncating division (a 300-pixel window on 1920 pixels: left 810).
ScreenPoint CentredPosition(const ScreenRect& window, const ScreenRect& desktop);

// What the eyedropper shows for a picked colour.
struct EyedropperReading {
  ColorValue color;
  int red, green, blue;           // 0..255
  int msxRed, msxGreen, msxBlue;  // the nearest of the eight MSX levels, 0..7
  ColorValue msxColor;            // the MSX levels as the screen shows them
  std::string colorCode;          // "%08XH" of the colour word: "004080FFH"
};
EyedropperReading ReadEyedropper(int red, int green, int blue);

}  // namespace quorlin
