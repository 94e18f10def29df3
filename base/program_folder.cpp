/*
 * Finds the folder of the running program by resolving the /proc/self/exe link with
 * std::filesystem::canonical, keeping a trailing slash.
 */
#include "base/program_folder.h"

#include <filesystem>
#include <system_error>

namespace quorlin {

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return {};
  std::string folder = program.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace quorlin
