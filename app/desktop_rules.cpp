#include "app/desktop_rules.h"

#include <cstdio>

#include "base/install_layout.h"

namespace quorlin {

std::string CommandLinePath(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  std::string path;
  for (char c : joined)
    if (c != '"') path += c;
  return path;
}

bool TakeUserFolderOption(std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front() != kUserFolderOption) return false;
  arguments.erase(arguments.begin());
  return true;
}

std::string UserFolder(const char* xdgConfigHome, const char* home) {
  std::string base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else if (home != nullptr && home[0] == '/') {
    base = home;
    if (base.back() != '/') base += '/';
    base += ".config";
  } else {
    return {};
  }
  if (base.back() != '/') base += '/';
  return base + "quorlin/";
}

std::string HelpFilePath(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return "quorlin.html";  // a program found without a folder
  const std::string folder = programPath.substr(0, slash + 1);
  const std::string beside = folder + "quorlin.html";
  // An installed program keeps its manual in docdir; one in the build tree beside it.
  if (!FileExists(beside)) {
    const std::string installed = InstalledManualPath(folder);
    if (FileExists(installed)) return installed;
  }
  return beside;
}

std::string FolderOfPluginFile(const std::string& pluginFilePath) {
  const std::size_t slash = pluginFilePath.rfind('/');
  return slash == std::string::npos ? pluginFilePath : pluginFilePath.substr(0, slash + 1);
}

ScreenPoint CentredPosition(const ScreenRect& w, const ScreenRect& d) {
  return {(w.left + d.right + d.left - w.right) / 2, (w.top + d.bottom + d.top - w.bottom) / 2};
}

EyedropperReading ReadEyedropper(int red, int green, int blue) {
  EyedropperReading r{};
  r.red = red;
  r.green = green;
  r.blue = blue;
  r.color = MakeColor(red, green, blue);
  r.msxRed = ByteToLevel(red);
  r.msxGreen = ByteToLevel(green);
  r.msxBlue = ByteToLevel(blue);
  r.msxColor = MakeColor(LevelToByte(r.msxRed), LevelToByte(r.msxGreen), LevelToByte(r.msxBlue));
  char code[16];
  std::snprintf(code, sizeof code, "%08XH", static_cast<unsigned>(r.color));
  r.colorCode = code;
  return r;
}

}  // namespace quorlin
