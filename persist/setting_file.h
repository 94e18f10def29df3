#pragma once
#include <string>

#include "base/convert_setting.h"

namespace quorlin {

// Fills the record from a setting file: the built-in defaults first, then the first 316
// bytes of the file (a shorter file leaves the rest at the defaults, a longer one is read
// no further), then every enumerated field is brought into range. Returns false only when
// the file cannot be opened; the record then holds the built-in defaults. No message.
[[nodiscard]] bool LoadSettingFile(ConvertSetting& setting, const std::string& path);

// Writes the 316-byte record as the file, whole or not at all. Returns false when the file
// cannot be created or finished (or the path names something other than a regular file); the
// earlier file then stays as it was and `failure` (when given) receives "path: reason".
[[nodiscard]] bool SaveSettingFile(const ConvertSetting& setting, const std::string& path,
                                   std::string* failure = nullptr);

// The range rules applied to every record read from a file, in their fixed order.
void BringSettingIntoRange(ConvertSetting& setting);

}  // namespace quorlin
