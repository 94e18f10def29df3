#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/convert_setting.h"
#include "input/source_list.h"

namespace quorlin::cli {

// What the pictures of one call of quorlin-cli share: the files written so far, so that a
// later picture never overwrites what an earlier one wrote, and the warnings already given,
// so that a batch gives each only once. Safe to share between threads.
class BatchRecord {
 public:
  struct Writer {
    std::string path;     // the file as the earlier job named it
    std::string picture;  // the picture that earlier job converted
  };

  // Records that job number `job`, converting `picture`, wrote the file at `path`.
  void AddWritten(const std::string& path, std::size_t job, const std::string& picture);
  // The first of `paths` that a job numbered below `job` wrote; nothing when none did.
  std::optional<Writer> EarlierWriter(const std::vector<std::string>& paths, std::size_t job) const;
  // True the first time a warning text is given in this call.
  bool FirstTime(const std::string& warning);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::size_t, Writer>> written_;  // by the file's full path
  std::set<std::string> warnings_;
};

// How pictures are converted and where the results go.
struct OutputOptions {
  std::string folder;        // empty: beside each picture
  bool preview = false;      // also write NAME.preview.bmp when a preview is kept
  bool quiet = false;
  bool progress = false;     // progress bar on stderr
  PluginPictureLoader* plugins = nullptr;  // shared; must be safe to call from several threads
  BatchRecord* batch = nullptr;            // shared by the jobs of one call; none: no checks
  bool score = false;        // print each picture's quality score
  bool autoTune = false;     // convert each picture with the setting Auto finds best for it
  int autoThreads = 1;       // trials Auto runs at once for one picture
};

// Where a job stands in its call: its number in argument order and, for jobs that may write
// the same files as earlier ones, a wait until those earlier jobs are done.
struct JobPlace {
  std::size_t index = 0;
  std::function<void()> waitForEarlierJobs;
};

// What one picture (or one script run) produced.
struct JobResult {
  bool ok = true;
  bool converted = false;            // at least one conversion ran
  std::vector<std::string> written;  // every file written, in order
  std::string out;                   // for stdout
  std::string err;                   // for stderr
  ConvertSetting setting{};          // the setting as the conversion left it
};

// Converts one picture as the desktop's Open command does: load, convert a private copy of
// `start`, release. The save dialogs are answered with the automatic names, so the setting's
// own autoFileName stays as it was. A picture whose files an earlier job of the call wrote is
// not converted (an error).
JobResult ConvertPicture(const std::string& picture, const ConvertSetting& start,
                         const OutputOptions& options, const JobPlace& place = {});

// Runs a script once, with `picture` as the initial file name ("" for none). A run that ends
// silently before the end of the text (a command cannot begin with "," or "=") is no failure;
// the place is given as a warning.
JobResult RunScriptJob(const std::string& scriptPath, const std::string& script,
                       const std::string& picture, const ConvertSetting& start,
                       const OutputOptions& options, const JobPlace& place = {});

// The name without its ".S??" extension that the automatic screen-file name of `base`
// gets, e.g. "out/cat" for "out/cat.png".
std::string OutputNameStem(const std::string& base, const ConvertSetting& setting);

// The files one conversion of `picture` with `setting` writes, in the order it writes them:
// the screen file or the two of an interlaced pair, each followed by its separate palette
// file, then the preview when `preview` is asked for and the setting makes one.
std::vector<std::string> OutputFiles(const std::string& picture, const std::string& folder,
                                     const ConvertSetting& setting, bool preview);

// The warnings for options that do nothing with this setting: a preview asked for but not
// made, nothing written at all, a palette "into the picture file" of a file that holds none.
std::vector<std::string> SettingWarnings(const ConvertSetting& setting, bool preview);

// "NAME:LINE:COLUMN: CAPTION: MESSAGE (DETAIL)" for a message about a script at a byte
// position; for "Syntax error." the detail names the word that was not understood.
std::string ScriptMessageLine(const std::string& name, std::string_view script, std::string_view caption,
                              std::string_view message, std::size_t position, std::string detail = {});

// The warning for a setting file that is not 316 bytes long (it is read all the same: the
// defaults stand in for missing bytes, further bytes are ignored); "" for one that is.
std::string SettingFileSizeWarning(const std::string& path);

// The key under which a file is known: its full path with the links of its folders followed.
std::string FileKey(const std::string& path);

}  // namespace quorlin::cli
