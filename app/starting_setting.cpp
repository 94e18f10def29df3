#include "app/starting_setting.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "persist/app_settings.h"
#include "persist/setting_file.h"

namespace quorlin {

bool LoadStartingSetting(const std::string* settingFile, ConvertSetting& setting,
                         std::string* used) {
  if (used != nullptr) used->clear();
  if (settingFile != nullptr) {
    if (!LoadSettingFile(setting, *settingFile)) return false;
    if (used != nullptr) *used = *settingFile;
    return true;
  }
  // Only a missing QUORLIN.QLS means the defaults: one that is there but cannot be read (a
  // folder, a pipe, no permission) is an error, not a silent change of setting.
  struct stat st;
  if (::lstat(kDefaultSettingFileName, &st) != 0 && errno == ENOENT) {
    ResetSetting(setting);
    return true;
  }
  if (used != nullptr) *used = kDefaultSettingFileName;
  return LoadSettingFile(setting, kDefaultSettingFileName);
}

std::string SettingFileSizeWarning(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == kSettingBytes) return "";
  return "setting file " + path + " is " + std::to_string(size) + " bytes long, not " +
         std::to_string(kSettingBytes) + "; read anyway";
}

}  // namespace quorlin
