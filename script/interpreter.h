#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/convert_setting.h"
#include "base/user_interface.h"

namespace quorlin {

// What script commands need from the rest of the program.
class ScriptActions {
 public:
  virtual ~ScriptActions() = default;
  // LOADSETTING: reads a setting file into `setting` (defaults first); false when it cannot.
  [[nodiscard]] virtual bool LoadSetting(const std::string& path, ConvertSetting& setting) = 0;
  // CONVERT: a new source entry for the file, or -1 after the loader's own message.
  [[nodiscard]] virtual int LoadSource(const std::string& path) = 0;
  // CONVERT: one conversion with the script setting itself; true when a preview kept it.
  [[nodiscard]] virtual bool Convert(ConvertSetting& setting, int sourceIndex) = 0;
  virtual void ReleaseSource(int sourceIndex) = 0;
  // False where a run may only change the setting (CONVERT is then refused).
  virtual bool ConvertAllowed() const { return true; }
};

// Runs scripts: each run starts a fresh script setting from the given default setting
// and the initial file name; both live until the next run starts.
class ScriptInterpreter {
 public:
  ScriptInterpreter(UserInterface& ui, ScriptActions& actions) : ui_(ui), actions_(actions) {}

  // Runs `text` (Shift-JIS bytes; a NUL byte or the end of the view ends it) once and
  // returns the byte position where the run stopped.
  std::size_t RunScript(std::string_view text, const std::string& initialFileName,
                        const ConvertSetting& defaultSetting);

  // Errors go to the message box unless a reporter is set; it also learns the byte
  // position where the run stops (the command-line tool prints it as line and column).
  using ErrorReporter = std::function<void(std::string_view message, std::size_t position)>;
  void SetErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

  // True when the last run ended on an error (its message has been shown).
  bool failed() const { return failed_; }
  ConvertSetting& setting() { return setting_; }
  const std::string& fileName() const { return fileName_; }

 private:
  class Run;

  UserInterface& ui_;
  ScriptActions& actions_;
  ConvertSetting setting_{};
  std::string fileName_;
  bool failed_ = false;
  ErrorReporter reporter_;
};

// Where a script's messages place a byte position: 1-based line and column, the column
// counted in characters (a Shift-JIS double-byte character is one). CR LF, CR and LF end lines.
struct ScriptPlace {
  int line;
  int column;
};
ScriptPlace PlaceOfPosition(std::string_view text, std::size_t position);

}  // namespace quorlin
