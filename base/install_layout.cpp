/*
 * Turns a program's own folder into the paths of its installed plug-ins and manual, using relative
 * paths fixed at build time, and checks paths for existence without throwing.
 */
#include "base/install_layout.h"

#include <filesystem>
#include <system_error>

#ifndef QUORLIN_PLUGIN_FOLDER_FROM_BINDIR
#define QUORLIN_PLUGIN_FOLDER_FROM_BINDIR "../lib/quorlin/plugin"
#endif
#ifndef QUORLIN_DOC_FOLDER_FROM_BINDIR
#define QUORLIN_DOC_FOLDER_FROM_BINDIR "../share/doc/quorlin"
#endif

namespace quorlin {

namespace {

std::string Resolve(const std::string& programFolder, const char* relative) {
  std::string base = programFolder;
  if (!base.empty() && base.back() != '/') base += '/';
  // lexically_normal folds the '..' parts without touching the disk: "/usr/bin" with the default
  // plug-in path gives "/usr/lib/quorlin/plugin".
  return std::filesystem::path(base + relative).lexically_normal().string();
}

}  // namespace

std::string InstalledPluginFolder(const std::string& programFolder) {
  std::string folder = Resolve(programFolder, QUORLIN_PLUGIN_FOLDER_FROM_BINDIR);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string InstalledManualPath(const std::string& programFolder) {
  return Resolve(programFolder, QUORLIN_DOC_FOLDER_FROM_BINDIR "/quorlin.html");
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  // With an error_code, a failing check returns false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace quorlin
