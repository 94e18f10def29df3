#pragma once
#include <string>

#include "base/convert_setting.h"

namespace quorlin {

// The starting setting of a headless run: `settingFile` when given, else "QUORLIN.QLS" in the
// working directory when it is there, else the defaults. False when the file cannot be read
// (a QUORLIN.QLS that is a folder, a pipe or unreadable too). `used` (when given) receives
// the file read or that could not be, "" for the defaults.
[[nodiscard]] bool LoadStartingSetting(const std::string* settingFile, ConvertSetting& setting,
                                       std::string* used = nullptr);

// The warning for a setting file that is not 316 bytes long (it is read all the same: the
// defaults stand in for missing bytes, further bytes are ignored); "" for one that is.
std::string SettingFileSizeWarning(const std::string& path);

}  // namespace quorlin
