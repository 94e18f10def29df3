/*
 * What a windowless front end calls in place of the window-bound pieces. It passes setting and
 * script file access straight on, and opens the plug-ins of the configured folder lazily. It also
 * words script messages as "NAME:LINE:COLUMN" lines, naming the unknown word for a syntax error,
 * and builds the warning for a run that stops before the end of its text.
 */
#include "app/headless.h"

#include "app/lazy_plugins.h"
#include "app/session.h"
#include "base/program_folder.h"
#include "base/text_encoding.h"
#include "persist/app_settings.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "script/interpreter.h"
#include "script/script_file.h"

namespace quorlin {

namespace {

// The command word that ends at `position`, as the interpreter read it.
std::string_view WordBefore(std::string_view script, std::size_t position) {
  // The word is found by walking back from `position`, clamped to the text's end, until a
  // separator is met or 31 characters are taken: "SCRENE 5" with position 6 gives "SCRENE".
  const std::size_t end = position < script.size() ? position : script.size();
  std::size_t start = end;
  while (start > 0 && end - start < 31) {
    const char c = script[start - 1];
    if (c == '\0' || c == ',' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    --start;
  }
  return script.substr(start, end - start);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const char* DefaultSettingFileName() { return kDefaultSettingFileName; }

std::unique_ptr<PluginPictureLoader> OpenConfiguredPlugins() {
  std::string folder;
  // A configuration file that cannot be read leaves the default folder.
  (void)LoadConfigFile(folder, kConfigFileName, DefaultPluginFolder(ProgramFolder()));
  return std::make_unique<LazyPlugins>(folder);
}

bool SaveSettingTo(const std::string& path, const ConvertSetting& setting, std::string* failure) {
  return SaveSettingFile(setting, path, failure);
}

bool LoadScriptText(const std::string& path, std::string& text, UserInterface& ui) {
  return LoadScriptFile(path, text, ui);
}

std::string ScriptMessageLine(const std::string& name, std::string_view script, MessageKind kind,
                              std::string_view message, std::size_t position, std::string detail) {
  if (message == "Syntax error.") {
    const std::string_view word = WordBefore(script, position);
    // The word is Shift-JIS text and is converted for the message; any detail the caller gave
    // follows it after "; ".
    if (!word.empty())
      detail =
          "unknown command '" + Cp932ToUtf8(word) + "'" + (detail.empty() ? "" : "; " + detail);
  }
  const ScriptPlace place = PlaceOfPosition(script, position);
  std::string line = name + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                     ": " + MessageCaption(kind) + ": " + std::string(message);
  if (!detail.empty()) line += " (" + detail + ")";
  return line + "\n";
}

std::optional<ScriptEnd> ScriptEndWarning(std::string_view script, std::size_t position) {
  while (position < script.size() && IsBlank(script[position])) ++position;
  // Trailing blanks and a NUL that ends the text count as a proper end; any other character left
  // over gets its own warning.
  if (position >= script.size() || script[position] == '\0') return std::nullopt;
  return ScriptEnd{position, "the script ends here: a command cannot begin with '" +
                                 std::string(1, script[position]) + "'."};
}

}  // namespace quorlin
