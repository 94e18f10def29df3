#include "persist/app_settings.h"

#include <filesystem>

#include "persist/config_file.h"
#include "persist/setting_file.h"

namespace quorlin {

namespace {

std::string InDirectory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return (std::filesystem::path(directory) / name).string();
}

}  // namespace

std::string AppSettings::DefaultSettingPath() const {
  return InDirectory(workingDirectory_, kDefaultSettingFileName);
}

std::string AppSettings::ConfigPath() const {
  return InDirectory(workingDirectory_, kConfigFileName);
}

void AppSettings::Startup(const std::string& workingDirectory, const std::string& programFolder) {
  workingDirectory_ = workingDirectory;
  const bool settingRead = LoadSettingFile(defaultSetting, DefaultSettingPath());
  const bool configRead =
      LoadConfigFile(pluginFolder, ConfigPath(), DefaultPluginFolder(programFolder));
  saveOnExit = !settingRead || !configRead;
}

void AppSettings::Shutdown() {
  if (saveOnExit) {
    // Both files are written even when only one of them changed. The window is gone by
    // now: a file that cannot be written keeps its earlier contents, and nobody is told.
    (void)SaveSettingFile(defaultSetting, DefaultSettingPath());
    (void)SaveConfigFile(pluginFolder, ConfigPath());  // as the setting file above
  }
  saveOnExit = false;
}

void AppSettings::AcceptDefaultSetting(const ConvertSetting& setting) {
  defaultSetting = setting;
  saveOnExit = true;
}

void AppSettings::ResetDefaultSetting() {
  ResetSetting(defaultSetting);
  saveOnExit = true;
}

void AppSettings::AcceptPluginFolder(const std::string& folder) {
  pluginFolder = folder;
  saveOnExit = true;
}

}  // namespace quorlin
