#pragma once
#include <cstddef>
#include <string>

#include "base/program_folder.h"

namespace quorlin {

// "QUORLIN.CFG" is the plug-in folder as a NUL-terminated byte string in a 260-byte block.
// In memory the folder is a std::string, never cut; it ends with '/' as a folder name.
constexpr std::size_t kConfigFileBytes = 260;

// The plug-in folder used when none is configured: "plugin/" beside the program, as in the
// build tree; for an installed program without one, the installed plug-in folder (libdir's
// quorlin/plugin/) when that exists.
std::string DefaultPluginFolder(const std::string& programFolder);

// Sets pluginFolder from the configuration file at the path. The folder is the block up to
// its first NUL; a block without one is cut at 259 bytes, as if its last byte were the NUL.
// An empty file, or one that cannot be opened, gives defaultFolder. Returns true when the
// file was opened (even when it was empty), false when it was not.
[[nodiscard]] bool LoadConfigFile(std::string& pluginFolder, const std::string& path,
                                  const std::string& defaultFolder);

// Writes the 260-byte block as the file, whole or not at all: the folder, a NUL, zeros.
// Returns false, and leaves any old file as it was, when the folder does not fit with its
// NUL (259 bytes at most) or the file cannot be created or finished.
[[nodiscard]] bool SaveConfigFile(const std::string& pluginFolder, const std::string& path);

}  // namespace quorlin
