#pragma once
#include <string>

#include "base/convert_setting.h"

namespace quorlin {

constexpr const char* kDefaultSettingFileName = "QUORLIN.QLS";
constexpr const char* kConfigFileName = "QUORLIN.CFG";

// The state kept between runs: the default setting, the plug-in folder and whether both
// fixed files are to be written at exit. One instance lives as long as the main window.
class AppSettings {
 public:
  ConvertSetting defaultSetting = DefaultSetting();
  std::string pluginFolder;
  bool saveOnExit = false;

  // Reads "QUORLIN.QLS" into defaultSetting and "QUORLIN.CFG" into pluginFolder, from
  // workingDirectory ("" means by bare name, in the process's current directory). The
  // default plug-in folder is "plugin/" inside programFolder. saveOnExit is raised when
  // either file could not be opened, so a first run creates both files at exit.
  void Startup(const std::string& workingDirectory, const std::string& programFolder);

  // When saveOnExit is set, writes "QUORLIN.QLS" and then "QUORLIN.CFG" into the directory
  // given to Startup; either write may fail without a message. Clears saveOnExit.
  void Shutdown();

  // The events that change the stored state and so raise saveOnExit. Copies into
  // defaultSetting made by a reconversion assign the field directly and raise nothing.
  void AcceptDefaultSetting(const ConvertSetting& setting);  // "&Setting..." ended with OK
  void ResetDefaultSetting();                                // "load &Default", not re-read
  void AcceptPluginFolder(const std::string& folder);        // plug-in folder dialog OK

  std::string DefaultSettingPath() const;
  std::string ConfigPath() const;

 private:
  std::string workingDirectory_;
};

}  // namespace quorlin
