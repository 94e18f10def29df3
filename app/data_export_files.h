#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/command_result.h"
#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "output/data_export.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// What is wrong with a request by itself, whatever the picture: "" when nothing.
std::string DataRequestRefusal(const DataExportRequest& request);

// The files an export of a picture converted with `setting` writes beside its screen files
// (`base` as for the screen files: the picture's path or its name in the output folder):
// "cat.h", "cat.asm", "cat-data.bas", or "cat.bin" and "cat.palette.bin" ... Empty when the
// export cannot be made with this setting.
std::vector<std::string> DataExportFileNames(const std::string& base, const ConvertSetting& setting,
                                             const DataExportRequest& request);

// The symbol the tables are named after: the request's, or the one made of the picture's name.
std::string DataSymbolFor(const std::string& base, const DataExportRequest& request);

// Writes the export of a kept result beside its screen files, each file whole or not at all,
// and appends the paths to `written`. kNone, or after the message: kNoData ("Cannot export
// the data." with the reason; nothing is written) or kWrite ("Write error" with the file and
// the reason). With `files`, the files take their names when that set publishes its files.
FailureKind SaveDataExport(UserInterface& ui, const std::string& base, const VramImage& vram,
                           const ConvertSetting& setting, const DataExportRequest& request,
                           std::vector<std::string>& written, FileSet* files = nullptr);

// The same under a name the user chose: the main file at `path`; with bin the further tables
// beside it as NAME.KEY.bin, NAME being `path` without ".bin". The symbol comes from
// `picturePath` unless the request names one.
FailureKind SaveDataExportAt(UserInterface& ui, const std::string& path,
                             const std::string& picturePath, const VramImage& vram,
                             const ConvertSetting& setting, const DataExportRequest& request,
                             std::vector<std::string>& written, FileSet* files = nullptr);

// The save dialog of a format: its title, filter and extension, suggesting the name of the
// file beside the picture at `picturePath` ("cat.h", "cat-data.bas").
FileNamePrompt DataExportPrompt(DataFormat format, const std::string& picturePath);

// The parts of the command line's data options: "c", "asm", "basic", "bin"; "pasmo", "sdas";
// "X,Y,W,H"; "W,H[,COLUMNS,ROWS[,GAPX,GAPY]]". Nothing for a text that is none of them.
std::optional<DataFormat> ParseDataFormat(const std::string& text);
std::optional<AsmSyntax> ParseAsmSyntax(const std::string& text);
std::optional<PixelRect> ParsePixelRect(const std::string& text);
std::optional<BlockGrid> ParseBlockGrid(const std::string& text);

}  // namespace quorlin
