#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "base/write_result.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// The BSAVE file images SaveScreenFile writes for these arguments, header included, in the
// order it writes them: one, or the even and then the odd field of an interlaced pair. Empty
// when the mode or the line geometry does not fit the video memory or a BSAVE file.
struct ScreenFileImage {
  ScreenField field;
  std::vector<std::uint8_t> bytes;
};
std::vector<ScreenFileImage> BuildScreenFileImages(const VramImage& vram, int bytesPerLine,
                                                   int lineCount, const ConvertSetting& setting);
// The same for a conversion that has looked its mode up: `mode` is the entry of
// setting.screenMode.
std::vector<ScreenFileImage> BuildScreenFileImages(const VramImage& vram,
                                                   const ScreenModeFacts& mode, int bytesPerLine,
                                                   int lineCount, const ConvertSetting& setting);

// Writes the BSAVE picture file (two with interlace, except for SCREEN2/4 and SCREEN3, which
// have no interlace) and after each one the separate palette file paletteOutput asks for.
// lineCount is the whole frame (FrameLines). Names come from AutomaticScreenFileName of
// `basePath` or from save dialogs, as `naming` says. Every picture file is written whole or not
// at all: a file that fails leaves the earlier file of that name as it was, and the two files
// of an interlaced pair come in place together. Shows no message of its own for a failed
// picture file (the caller shows "Write error"), but notes the file and the reason as the
// message's detail; a palette file that fails is reported by its writer and does not change
// the result. kCannotCreate also when the mode or the line geometry does not fit the video
// memory or a BSAVE file (no file is created then). The result lists the files written.
// With `files`, the finished files (palette files too) take their names when that set
// publishes its files, together with the picture's other files.
[[nodiscard]] WriteResult SaveScreenFile(UserInterface& ui, const std::string& basePath,
                                         const VramImage& vram, int bytesPerLine, int lineCount,
                                         const ConvertSetting& setting, NamingPolicy naming,
                                         FileSet* files = nullptr);
// The same for a conversion that has looked its mode up: `mode` is the entry of
// setting.screenMode.
[[nodiscard]] WriteResult SaveScreenFile(UserInterface& ui, const std::string& basePath,
                                         const VramImage& vram, const ScreenModeFacts& mode,
                                         int bytesPerLine, int lineCount,
                                         const ConvertSetting& setting, NamingPolicy naming,
                                         FileSet* files = nullptr);

// The policy the design gives a setting: automatic screen-file names with autoFileName, else
// save dialogs; palette files always through a dialog.
NamingPolicy DesignNaming(const ConvertSetting& setting);

}  // namespace quorlin
