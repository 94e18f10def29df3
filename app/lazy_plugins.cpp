#include "app/lazy_plugins.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/file_stream.h"
#include "base/text_encoding.h"
#include "input/plugin_loader.h"

namespace quorlin {

namespace {

// The plug-ins the table holds: each has its path on its first format row only.
int PluginCount(const PluginTable& table) {
  int plugins = 0;
  for (int row = 0; row < table.FormatCount(); ++row)
    plugins += table.FormatPath(row).empty() ? 0 : 1;
  return plugins;
}

}  // namespace

struct LazyPlugins::State {
  std::string folder;
  std::once_flag enumerated;
  PluginTable table;
};

LazyPlugins::LazyPlugins() : LazyPlugins(std::string()) {}
LazyPlugins::LazyPlugins(std::string folder) { Reset(std::move(folder)); }
LazyPlugins::~LazyPlugins() = default;

void LazyPlugins::Reset(std::string folder) {
  state_ = std::make_unique<State>();
  state_->folder = std::move(folder);
}

const PluginTable& LazyPlugins::Table() {
  State& s = *state_;
  std::call_once(s.enumerated, [&s] { s.table.EnumeratePlugins(s.folder); });
  return s.table;
}

std::optional<PackedBitmap> LazyPlugins::LoadViaPlugins(const std::string& path, UserInterface& ui,
                                                        PictureSize* tooLarge) {
  // A file that cannot be opened has had its say from the BMP reader.
  const FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) return std::nullopt;
  return LoadOpenPicture(path, file->fd(), ui, tooLarge);
}

std::optional<PackedBitmap> LazyPlugins::LoadOpenPicture(const std::string& path, int file,
                                                         UserInterface& ui, PictureSize* tooLarge) {
  const PluginTable& table = Table();
  PictureSize size;
  std::string refusal;
  std::optional<PackedBitmap> picture = table.LoadOpenPicture(path, file, ui, &size, &refusal);
  if (tooLarge != nullptr) *tooLarge = size;
  // A picture over the size limit has its own reason, which the caller tells.
  if (picture || size.width != 0 || size.height != 0) return picture;
  // With plug-ins at hand, a file none of them reads is damaged or of a kind they do not
  // know; without any, the user learns where plug-ins were looked for, which is what to fix.
  // A plug-in that knew the file and said why it refused it says what is wrong with it.
  struct stat info {};
  const bool known = ::fstat(file, &info) == 0;
  if (!refusal.empty())
    ui.NoteMessageDetail(refusal);
  else if (PluginCount(table) == 0)
    ui.NoteMessageDetail("no plug-in could read " + ShownFileName(path) + "; " +
                         DescribePluginFolder(state_->folder, table));
  else if (known && info.st_size == 0)
    ui.NoteMessageDetail(ShownFileName(path) + " is empty");
  else
    ui.NoteMessageDetail(ShownFileName(path) + " is damaged or is not a picture the plug-ins know");
  return picture;
}

std::string DescribePluginFolder(const std::string& pluginFolder, const PluginTable& table) {
  const std::size_t slash = pluginFolder.rfind('/');
  if (slash == std::string::npos) return "no plug-in folder is set";
  const std::string folder = pluginFolder.substr(0, slash + 1);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return "plug-in folder " + folder + " does not exist";
  const int plugins = PluginCount(table);
  return "plug-in folder " + folder + " holds " + std::to_string(plugins) +
         (plugins == 1 ? " plug-in" : " plug-ins");
}

}  // namespace quorlin
