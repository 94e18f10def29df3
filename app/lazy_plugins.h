#pragma once
#include <memory>
#include <optional>
#include <string>

#include "base/user_interface.h"
#include "input/source_list.h"

namespace quorlin {

class PluginTable;

// Plug-ins enumerated from a folder the first time a picture that is not a BMP file needs
// them, so that a run on BMP files never loads a plug-in library. Safe to share between
// threads: the first caller enumerates, the others wait for it.
class LazyPlugins : public PluginPictureLoader {
 public:
  LazyPlugins();
  ~LazyPlugins() override;
  explicit LazyPlugins(std::string folder);
  // Forgets the table; the next picture enumerates `folder` (not while a picture loads).
  void Reset(std::string folder);
  // The enumerated table (enumerating it now when it was not yet).
  const PluginTable& Table();
  // Notes, as the detail of the "Read error" that follows, why no plug-in read a file that is
  // there to be read: the reason the plug-in that knew it gave, that it is empty or damaged,
  // or, with no plug-in at all, the plug-in folder searched.
  [[nodiscard]] std::optional<PackedBitmap> LoadOpenPicture(
      const std::string& path, int file, UserInterface& ui,
      PictureSize* tooLarge = nullptr) override;
  // The same over the file at `path`, opened here.
  [[nodiscard]] std::optional<PackedBitmap> LoadViaPlugins(const std::string& path,
                                                           UserInterface& ui,
                                                           PictureSize* tooLarge = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the plug-in table of a folder held, for messages: "plug-in folder /opt/q/plugin/ holds
// 2 plug-ins", "plug-in folder /opt/q/plugin/ does not exist" or "no plug-in folder is set".
// The folder is the one searched: pluginFolder up to its last '/'.
std::string DescribePluginFolder(const std::string& pluginFolder, const PluginTable& table);

}  // namespace quorlin
