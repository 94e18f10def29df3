#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/convert_setting.h"
#include "cli/batch.h"

namespace quorlin::cli {

// How pictures are converted and where the results go.
struct OutputOptions {
  std::string folder;    // empty: beside each picture
  bool preview = false;  // also write NAME.preview.bmp when a preview is kept
  bool rom = false;      // also write the cartridge ROM NAME.rom
  Compression romCompression = Compression::kZx0;  // how the ROM may store the picture
  bool loader = false;                             // also write the BASIC loader NAME.BAS
  std::optional<DataExportRequest> data;           // also write the picture's data for programs
  bool show = false;  // Show on MSX: keep the result for its ROM, write no file
  bool quiet = false;
  bool progress = false;                   // progress bar on stderr
  PluginPictureLoader* plugins = nullptr;  // shared; must be safe to call from several threads
  BatchRecord* batch = nullptr;            // shared by the jobs of one call; none: no checks
  const ProtectedFiles* inputs = nullptr;  // every picture of the call: none is written over
  bool score = false;                      // print each picture's quality score
  bool autoTune = false;  // convert each picture with the setting Auto finds best for it
  int autoThreads = 1;    // trials Auto runs at once for one picture
};

// Where a job stands in its call: its number in argument order and, for jobs that may write
// the same files as earlier ones, a wait until those earlier jobs are done.
struct JobPlace {
  std::size_t index = 0;
  std::function<void()> waitForEarlierJobs;
};

// Converts one picture as the desktop's Open command does: load, convert a private copy of
// `start`, release. Every file gets its automatic name, whatever the setting's autoFileName
// says. A picture whose files an earlier job of the call wrote is not converted (an error).
JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options, const JobPlace& place = {});

// Converts one picture with `start` for the screen only (no files) and shows its cartridge
// ROM in the emulator, which runs on its own.
JobResult ShowPicture(const std::string& picture, const ConvertSetting& start,
                      const OutputOptions& options);

// Runs a script once, with `picture` as the initial file name ("" for none). A run that ends
// silently before the end of the text (a command cannot begin with "," or "=") is no failure;
// the place is given as a warning.
JobResult RunScriptJob(const std::string& scriptPath, const std::string& script,
                       const std::string& picture, const ConvertSetting& start,
                       const OutputOptions& options, const JobPlace& place = {});

// The warnings for options that do nothing with this setting: a preview asked for but not
// made, a loader without screen files, nothing written at all (the ROM and the data files
// are written whatever the setting says), a palette "into the picture
// file" of a file that holds none.
std::vector<std::string> SettingWarnings(const ConvertSetting& setting,
                                         const OutputOptions& options);

}  // namespace quorlin::cli
