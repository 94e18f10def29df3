#pragma once
#include <string>

namespace quorlin {

// The design's command numbers; each menu action's objectName is its number ("40001").
namespace command {
enum : int {
  kOpen = 40001,  // also the script window's "&Open"
  kExit = 40002,
  kSetting = 40003,
  kVersion = 40004,
  kLoadDefault = 40005,
  kNext = 40006,
  kPrev = 40007,
  kClearNow = 40008,
  kSave = 40009,  // also the script window's "&Save as"
  kReconvert = 40010,
  kClearAll = 40011,
  kClipboard = 40013,
  kSaveAs = 40015,
  kOriginalResult = 40016,
  kShowSetting = 40017,
  kShowOriginal = 40018,
  kOneTimesView = 40019,
  kScriptMode = 40020,
  kScriptRun = 40023,
  kTwoTimesView = 40024,
  kScriptNew = 40025,
  kZoomUp = 40026,
  kZoomDown = 40027,
  kSaveBmp = 40028,
  kPluginSetting = 40029,
  kHelp = 40030,
  kSaveMsxRom = 40031,
  kShowOnMsx = 40032,
  kExportData = 40033,
};
}  // namespace command

// The design's control ids of the small dialogs; the settings dialog's are in
// setting_dialog_model.h.
namespace control {
enum : int {
  kCancel = 2,
  kProgressText = 1020,
  kProgressBar = 1021,
  kVersionText = 1046,
  kPluginFolderEdit = 1052,
  kPluginFolderBrowse = 1053,
};
}  // namespace control

// The objectName a command or control carries: its number.
inline std::string ObjectName(int id) { return std::to_string(id); }

}  // namespace quorlin
