/*
 * Stateless helpers for the desktop front end. They give the picture path from the command line,
 * the user's folder and the manual's path, and the status line after a command. They also wrap
 * text to a width, work out a centred window position and build the eyedropper's reading.
 * HelpFilePath is the only one that checks which files exist.
 */
#include "app/desktop_rules.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/install_layout.h"

namespace quorlin {

std::string CommandLinePath(const std::vector<std::string>& arguments) {
  // Arguments are rejoined with single spaces, so {"My", "Pic.png"} gives "My Pic.png"; quotes are
  // then dropped wherever they stand.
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
  // Only an absolute value counts, so an empty or relative XDG_CONFIG_HOME falls through to HOME;
  // HOME "/home/u" gives "/home/u/.config/quorlin/".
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

std::string HelpNotShownText(const std::string& manualPath) {
  return "The manual cannot be shown: no program to open it was found.\nOpen it with a web "
         "browser: " +
         manualPath;
}

namespace {

// A path's folder (up to its last '/', without it) and its file name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A folder as an absolute, normal path, for comparing; "" stays "" (no folder at all).
std::string Comparable(const std::string& folder, bool relativeToo) {
  // With relativeToo, an empty folder means the working folder; otherwise it stays "", which
  // matches no real folder. A failing absolute() leaves the text as given.
  if (folder.empty() && !relativeToo) return {};
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(folder.empty() ? "." : folder, error);
  if (error) return folder;
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

std::string WrittenFilesText(const CommandResult& result, const std::string& sourcePath) {
  constexpr std::size_t kNamed = 4;  // more files than this are counted, not listed
  if (result.keptInput)
    return "Nothing written: " + SplitPath(result.keptInput->output).second + " would replace " +
           (result.keptInput->input == result.keptInput->output
                ? std::string("the picture itself")
                : SplitPath(result.keptInput->input).second);
  if (result.written.empty()) return {};
  // A picture given by a relative path lies in the working folder; the clipboard in none.
  const std::string sourceFolder = Comparable(SplitPath(sourcePath).first, !sourcePath.empty());
  std::string text = "Wrote ";
  std::string folder;  // the folder of the files listed since it was last named
  // Five files are all named, but six give four names and "and 2 more files", so the count is
  // never one.
  const std::size_t listed = result.written.size() > kNamed + 1 ? kNamed : result.written.size();
  for (std::size_t i = 0; i < listed; ++i) {
    auto [fileFolder, name] = SplitPath(result.written[i]);
    if (i > 0) {
      // A folder is named once, after the last file of a run in it, and only when it differs from
      // the picture's folder. For example, "/tmp/out/a.SC5" and "/tmp/out/a.bmp" for
      // "/home/u/a.png" read "Wrote a.SC5, a.bmp in /tmp/out". The folder is shown as written,
      // with "" shown as ".".
      if (fileFolder != folder && Comparable(folder, true) != sourceFolder)
        text += " in " + (folder.empty() ? "." : folder);
      text += ", ";
    }
    folder = fileFolder;
    text += name;
  }
  if (Comparable(folder, true) != sourceFolder) text += " in " + (folder.empty() ? "." : folder);
  if (listed < result.written.size())
    text += " and " + std::to_string(result.written.size() - listed) + " more files";
  return text;
}

std::string StatusLineText(const CommandResult& result, const std::string& sourcePath) {
  const std::string written = WrittenFilesText(result, sourcePath);
  if (result.remark.empty()) return written;
  return written.empty() ? result.remark : written + " - " + result.remark;
}

std::string BreakLines(std::string_view text, int maxWidth,
                       const std::function<int(std::string_view)>& width) {
  std::string out;
  std::size_t lineStart = 0;
  // Each existing line is wrapped on its own; a trailing '\n' keeps an empty last line, and an
  // empty text stays empty.
  while (lineStart <= text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view rest = text.substr(lineStart, lineEnd - lineStart);
    // Fill each output line with as much of the rest as fits, up to its last break.
    while (width(rest) > maxWidth) {
      std::size_t cut = std::string_view::npos;  // the line ends before this
      std::size_t next = 0;                      // the rest starts here
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != ' ' && rest[i] != '/') continue;
        // A break at a space cuts before the space and drops it, while a '/' stays at the end of
        // its line; a candidate at the very start is skipped, since it would leave an empty line.
        const std::size_t end = rest[i] == '/' ? i + 1 : i;
        if (end == 0) continue;
        // The first candidate is taken even if the piece before it is too wide, so an over-long
        // first word still breaks; later candidates count only while the piece fits. At width 10
        // with one unit per character, "abc def ghi" becomes "abc def" and "ghi".
        if (cut != std::string_view::npos && width(rest.substr(0, end)) > maxWidth) break;
        cut = end;
        next = i + 1;
      }
      // A break that would leave nothing after it, as at a trailing space, counts as no break.
      if (cut == std::string_view::npos || next >= rest.size()) break;  // nowhere to break
      out.append(rest.substr(0, cut));
      out += '\n';
      rest.remove_prefix(next);
    }
    out.append(rest);
    if (lineEnd == text.size()) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
  return out;
}

std::string FolderOfPluginFile(const std::string& pluginFilePath) {
  const std::size_t slash = pluginFilePath.rfind('/');
  return slash == std::string::npos ? pluginFilePath : pluginFilePath.substr(0, slash + 1);
}

ScreenPoint CentredPosition(const ScreenRect& w, const ScreenRect& d) {
  // Equal offsets from both desktop edges give (w.left + d.left + d.right - w.right) / 2: a
  // 300-pixel window at 0 on a desktop from 1920 to 3840 gets 2730, which is 810 past the
  // desktop's left edge.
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
