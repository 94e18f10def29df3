#pragma once
#include <string>
#include <vector>

#include "base/convert_setting.h"
#include "input/source_list.h"

namespace quorlin::cli {

// How pictures are converted and where the results go.
struct OutputOptions {
  std::string folder;        // empty: beside each picture
  bool preview = false;      // also write NAME.preview.bmp when a preview is kept
  bool quiet = false;
  bool progress = false;     // progress bar on stderr
  PluginPictureLoader* plugins = nullptr;  // shared; must be safe to call from several threads
};

// What one picture (or one script run) produced.
struct JobResult {
  bool ok = true;
  std::string out;  // for stdout
  std::string err;  // for stderr
  ConvertSetting setting{};  // the setting as the conversion left it
};

// Converts one picture as the desktop's Open command does: load, convert a private copy of
// `start` (with automatic names), release. Independent of every other job.
JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options);

// Runs a script once, with `picture` as the initial file name ("" for none).
JobResult RunScriptJob(const std::string& scriptPath, const std::string& script,
                       const std::string& picture, const ConvertSetting& start,
                       const OutputOptions& options);

// The name without its ".S??" extension that the automatic screen-file name of `base`
// gets, e.g. "out/cat" for "out/cat.png".
std::string OutputNameStem(const std::string& base, const ConvertSetting& setting);

}  // namespace quorlin::cli
