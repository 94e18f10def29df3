#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "input/source_list.h"

namespace quorlin {

// What a front end without windows needs besides the session.

// The default setting file's name, "QUORLIN.QLS", read from the working directory.
const char* DefaultSettingFileName();

// The plug-ins of the configured folder: the folder "QUORLIN.CFG" in the working directory
// names, else plugin/ beside the program. Enumerated when a picture first needs them; safe to
// share between threads.
std::unique_ptr<PluginPictureLoader> OpenConfiguredPlugins();

// Writes the setting as a setting file, whole or not at all; false with "path: reason".
[[nodiscard]] bool SaveSettingTo(const std::string& path, const ConvertSetting& setting,
                                 std::string* failure);

// Reads a script file (Shift-JIS bytes); false after its message.
[[nodiscard]] bool LoadScriptText(const std::string& path, std::string& text, UserInterface& ui);

// "NAME:LINE:COLUMN: CAPTION: MESSAGE (DETAIL)\n" for a message about a script at a byte
// position; for "Syntax error." the detail names the word that was not understood.
std::string ScriptMessageLine(const std::string& name, std::string_view script, MessageKind kind,
                              std::string_view message, std::size_t position,
                              std::string detail = {});

// A run that ends silently before the end of its text met a command that cannot begin with
// the character there (a stray "," or "="); the place of that character and the warning that
// says so, or nothing when the run reached the end.
struct ScriptEnd {
  std::size_t position;
  std::string warning;
};
std::optional<ScriptEnd> ScriptEndWarning(std::string_view script, std::size_t position);

}  // namespace quorlin
