#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/user_interface.h"
#include "input/picture_limit.h"
#include "input/source_list.h"

namespace quorlin {

// At most this many formats are taken from all plug-ins together.
inline constexpr int kMaxPluginFormats = 64;
// The description and pattern texts of every format, each NUL-terminated.
inline constexpr std::size_t kFilterListBytes = 3120;

// The import plug-ins found in the plug-in folder: one row per declared format, the
// plug-in's path in the row of its first format only, and the formats' filter texts.
// Plug-in libraries are loaded only while the folder is read and while one picture is
// decoded, and unloaded right afterwards.
//
// LoadViaPlugins may run on several threads at once (it reads the table and keeps no
// state of its own); EnumeratePlugins must not run while any LoadViaPlugins does.
class PluginTable : public PluginPictureLoader {
 public:
  // Rebuilds the table from the "*.spi" files (name matched without regard to case) of
  // the folder that `pluginFolder` names up to its last '/' ("/opt/q/plugin/" reads
  // /opt/q/plugin, "/opt/q/plug" reads /opt/q). No '/' at all, an unreadable folder or
  // one without usable plug-ins leaves the table empty. Takes formats until there are
  // kMaxPluginFormats of them or the filter texts are full. Decodes nothing.
  void EnumeratePlugins(const std::string& pluginFolder);

  // Asks each plug-in in table order, once, to decode the picture in `file`, an open
  // descriptor of the regular file at `path`: through GetPictureFromFile when the plug-in
  // exports it, so that the file is not opened again, else through GetPicture with the path.
  // The first that succeeds gives the packed bitmap (info header, colour table, rows), held
  // in two blocks: the header and colour table copied, the rows in the plug-in's own pixel
  // block, taken over. Nothing when no plug-in decodes it or its result is refused (see
  // PackPluginPicture, and blocks whose stated sizes are negative or larger than what was
  // allocated). A plug-in that refuses the picture as too large may state its size in an
  // information block; that size, or the size of a result refused for having more than
  // kMaxPicturePixels pixels, goes to `tooLarge` when nothing else decodes the picture.
  // Moves ui's progress bar from the plug-in's progress callback; shows no message.
  [[nodiscard]] std::optional<PackedBitmap> LoadOpenPicture(
      const std::string& path, int file, UserInterface& ui,
      PictureSize* tooLarge = nullptr) override;
  // The same; when no plug-in decodes the picture and one that recognised it says why
  // (GetPictureFailure), `refusal` (when not null, and still empty) receives
  // "quorlin_msx.spi: REASON".
  [[nodiscard]] std::optional<PackedBitmap> LoadOpenPicture(const std::string& path, int file,
                                                            UserInterface& ui,
                                                            PictureSize* tooLarge,
                                                            std::string* refusal) const;
  // LoadOpenPicture over the file at `path`, opened here (once, without waiting on a named
  // pipe; anything but a regular file is refused, with its reason in `refusal`).
  [[nodiscard]] std::optional<PackedBitmap> LoadViaPlugins(const std::string& path,
                                                           UserInterface& ui,
                                                           PictureSize* tooLarge = nullptr,
                                                           std::string* refusal = nullptr) const;

  // The number of format rows in use, 0..kMaxPluginFormats.
  int FormatCount() const { return formatCount_; }
  // The plug-in path of a row: empty for the further formats of a plug-in, and for rows
  // beyond FormatCount().
  const std::string& FormatPath(int row) const;
  // The description and pattern pairs of the filter texts, in format order, for the Open
  // dialog. A description that had room but whose pattern did not is left out.
  std::vector<FileFilter> Filters() const;
  // The filter texts as stored: each string NUL-terminated, the whole ended by an empty
  // string while there is room for it.
  const std::array<char, kFilterListBytes>& FilterListBytes() const { return filterList_; }

 private:
  void Clear();
  // Appends `text` and its NUL when it fits the free space; false when it does not.
  [[nodiscard]] bool AppendFilterText(const std::string& text);

  std::array<std::string, kMaxPluginFormats> formatPaths_;
  std::array<char, kFilterListBytes> filterList_{};
  std::size_t filterUsed_ = 0;  // bytes of the strings appended so far, NULs included
  int formatCount_ = 0;
};

// Builds the packed bitmap from a plug-in's information block (header, colour table) and
// pixel block (rows bottom-up). The header size, width, height, bit count, compression
// and colours-used fields decide the colour-table entries N and the row length R; the
// result is the header, 4N bytes of table and R x height bytes of rows, copied. Nothing
// (reading no byte outside the blocks) when the header is under 40 bytes, the bit count is
// not 1, 4, 8, 16, 24 or 32, the width or height is below 1, the picture has more than
// kMaxPicturePixels pixels (its size then goes to `tooLarge` when that is not null), `info`
// is shorter than header and table or `pixels` shorter than the rows, or memory runs out.
[[nodiscard]] std::optional<PackedBitmap> PackPluginPicture(std::span<const std::uint8_t> info,
                                                            std::span<const std::uint8_t> pixels,
                                                            PictureSize* tooLarge = nullptr);

// The same picture with its rows left in the plug-in's pixel block instead of copied: the
// bitmap takes over `pixels`, a malloc block of at least `pixelSize` bytes, and frees it
// with free; only the header and colour table are copied. Refuses what PackPluginPicture
// refuses, freeing `pixels` then. Its bytes are those PackPluginPicture would give.
[[nodiscard]] std::optional<PackedBitmap> AdoptPluginPicture(std::span<const std::uint8_t> info,
                                                             PackedBitmap::MallocBlock pixels,
                                                             std::size_t pixelSize,
                                                             PictureSize* tooLarge = nullptr);

// The bar position that a plug-in's progress report (done, total) sets: done x 100 / total
// in 32-bit arithmetic (wrapping, truncating); nothing when total is 0.
std::optional<int> ProgressPercent(std::int32_t done, std::int32_t total);

}  // namespace quorlin
