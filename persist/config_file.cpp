#include "persist/config_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "base/file_stream.h"
#include "base/install_layout.h"
#include "persist/file_kind.h"

namespace quorlin {

std::string DefaultPluginFolder(const std::string& programFolder) {
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string beside = folder + "plugin/";
  // An installed program keeps its plug-ins in libdir; one in the build tree beside it.
  if (!folder.empty() && !FolderExists(beside)) {
    const std::string installed = InstalledPluginFolder(folder);
    if (FolderExists(installed)) return installed;
  }
  return beside;
}

bool LoadConfigFile(std::string& pluginFolder, const std::string& path,
                    const std::string& defaultFolder) {
  if (!IsRegularFile(path)) {
    pluginFolder = defaultFolder;
    return false;
  }
  FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) {
    pluginFolder = defaultFolder;
    return false;
  }
  std::array<char, kConfigFileBytes> block{};
  const std::size_t got = ReadFileStream(file.get(), block.data(), block.size());
  CloseFileStream(file);
  if (got == 0) {
    // An empty file still counts as present: the default is used, nothing is rewritten.
    pluginFolder = defaultFolder;
    return true;
  }
  // The unread rest of the block stays zero and ends a short path. A block with no NUL at
  // all keeps its first 259 bytes, the longest path the file can hold.
  std::size_t length = 0;
  while (length < kConfigFileBytes - 1 && block[length] != '\0') ++length;
  pluginFolder.assign(block.data(), length);
  return true;
}

bool SaveConfigFile(const std::string& pluginFolder, const std::string& path) {
  // A folder too long for the block is not stored cut short: a cut path would name some
  // other folder on the next run, while a missing file brings back the default.
  if (pluginFolder.size() >= kConfigFileBytes) return false;
  if (!IsRegularFileOrAbsent(path)) return false;
  std::array<std::uint8_t, kConfigFileBytes> block{};
  pluginFolder.copy(reinterpret_cast<char*>(block.data()), pluginFolder.size());
  return WriteFileAtomically(path, block);
}

}  // namespace quorlin
