#pragma once
#include <string>

#include "base/convert_setting.h"

namespace quorlin {

// Fills the record from a setting file: the built-in defaults first, then the first 316
// bytes of the file (a shorter file leaves the rest at the defaults, a longer one is read
// no further), then every enumerated field is brought into range. Returns false only when
// the file cannot be opened; the record then holds the built-in defaults. No message.
bool LoadSettingFile(ConvertSetting& setting, const std::string& path);

// Creates or truncates the file and writes the 316-byte record in one write. Returns false
// when the file cannot be created (nothing is written) or the write comes up short.
bool SaveSettingFile(const ConvertSetting& setting, const std::string& path);

// The range rules applied to every record read from a file, in their fixed order.
void BringSettingIntoRange(ConvertSetting& setting);

}  // namespace quorlin
