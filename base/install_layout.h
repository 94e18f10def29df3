#pragma once
#include <string>

namespace quorlin {

// Where an installed program keeps what the build tree keeps beside it. The build places the
// plug-in folder "plugin/" and the manual "quorlin.html" beside the executables; an
// installation puts the programs in bindir, the plug-ins in libdir/quorlin/plugin/ and the
// manual in docdir, and each program finds them from its own folder by the relative paths
// the build was configured with (/usr/bin/ -> /usr/lib/x86_64-linux-gnu/quorlin/plugin/ and
// /usr/share/doc/quorlin/quorlin.html), so the installation can be moved as a whole.

// The installed plug-in folder seen from `programFolder` (ending in '/'), with a final '/'.
std::string InstalledPluginFolder(const std::string& programFolder);

// The installed manual seen from `programFolder` (ending in '/').
std::string InstalledManualPath(const std::string& programFolder);

// True when `path` names an existing folder / an existing file of any kind.
bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace quorlin
