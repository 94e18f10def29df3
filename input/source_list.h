#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/file_stream.h"
#include "base/user_interface.h"
#include "input/packed_bitmap.h"
#include "input/picture_limit.h"

namespace quorlin {

// One picture held in memory. The entry is free exactly when referenceCount is 0.
struct SourceEntry {
  PackedBitmap data;       // a BMP file minus its 14-byte file header, or a packed bitmap
  std::string path;        // the path as the caller passed it; empty for the clipboard
  int referenceCount = 0;  // number of holders
};

// The plug-in route of LoadSourceFile: decodes a picture that is not a BMP file.
class PluginPictureLoader {
 public:
  virtual ~PluginPictureLoader() = default;
  // The packed bitmap made from the first plug-in that decodes the picture in `file`, an
  // open descriptor of the regular file at `path` (the plug-ins read it from its start and
  // do not open the path again), or nothing when none does. When the picture is refused for
  // having more than kMaxPicturePixels pixels and its size is known, that size goes to
  // `tooLarge` (when not null). Moves the progress bar of `ui` while a plug-in works; shows
  // no message.
  [[nodiscard]] virtual std::optional<PackedBitmap> LoadOpenPicture(
      const std::string& path, int file, UserInterface& ui, PictureSize* tooLarge = nullptr) = 0;
};

// The 50 pictures that conversions and previews share by reference count.
class SourceList {
 public:
  static constexpr int kEntryCount = 50;

  // Called before an entry is looked for, so that the preview list can evict its oldest
  // preview when all its slots are in use (which may release a source entry here).
  void SetAllocPreviewSlot(std::function<void()> allocPreviewSlot) {
    allocPreviewSlot_ = std::move(allocPreviewSlot);
  }

  // A BMP file, else through `plugins` (none: no plug-in formats). Returns the entry's
  // index, whose single reference belongs to the caller, or -1. The only message is
  // LoadBmpFile's for a file that cannot be opened; the caller reports "Read error".
  // A BMP file refused as too large is not handed to the plug-ins. A path that names a
  // named pipe, a device or a folder is refused before anything opens it (opening a pipe
  // would wait for a writer), without a message: ReadFailureReason says why. The file is
  // opened once: the plug-ins read the descriptor the BMP reader found no BMP in.
  [[nodiscard]] int LoadSourceFile(const std::string& path, UserInterface& ui,
                                   PluginPictureLoader* plugins = nullptr);

  // A file beginning with "BM" and at least 54 bytes long, kept without its first 14
  // bytes. Returns the entry's index (one reference, the caller's) or -1: with the
  // message "<path> を開けません。" when the file cannot be opened, silently when it is no
  // BMP, no entry is free, memory runs out or the file cannot be read whole. A BMP whose
  // header states more than kMaxPicturePixels pixels is refused, silently too, after its
  // first 54 bytes, before the rest of the file is read.
  [[nodiscard]] int LoadBmpFile(const std::string& path, UserInterface& ui);

  // Makes `block` an entry with an empty path. Returns its index (one reference, the
  // caller's) or -1 without a message when no entry is free or the block's header states
  // more than kMaxPicturePixels pixels; the block is dropped then.
  [[nodiscard]] int AddClipboardSource(PackedBitmap block);

  // The size of the picture that the last LoadSourceFile, LoadBmpFile or AddClipboardSource
  // refused for having more than kMaxPicturePixels pixels; nothing when the last of them
  // succeeded or failed for another reason. What a front end may say after "Read error".
  const std::optional<PictureSize>& RefusedSize() const { return refusedSize_; }

  // Why the last LoadSourceFile or LoadBmpFile found no picture, when it knows and has not
  // said so itself: "f.png: not a regular file (a named pipe)", or why the file could not
  // be opened when that message is off. Empty otherwise. What a front end says after
  // "Read error".
  const std::string& ReadFailureReason() const { return readFailure_; }

  // On (the default): a file that cannot be opened gets LoadBmpFile's own message
  // "<path> を開けません。". Off: no message, and the reason goes to ReadFailureReason.
  void SetShowOpenFailure(bool show) { showOpenFailure_ = show; }

  // Drops one reference; at zero the entry's data is freed and the entry becomes free.
  // An index out of range or a free entry is ignored.
  void ReleaseSource(int index);

  // Adds one reference to an entry in use; false (nothing changed) for a free entry or
  // an index out of range.
  [[nodiscard]] bool AddReference(int index);

  // The entry at 0..kEntryCount-1.
  const SourceEntry& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  const PackedBitmap& Data(int index) const { return Entry(index).data; }

 private:
  // LoadBmpFile over `file`, opened already; -1 with `file` left open (and no message) when
  // it is no BMP.
  int LoadBmpFrom(FileStream& file, const std::string& path);
  // The path's file opened for reading, or nothing after the message (or reason) of a file
  // that cannot be opened.
  FileStreamPtr OpenPicture(const std::string& path, UserInterface& ui);
  // The first free entry, scanning from 0, or -1.
  int FindFreeEntry() const;
  void AllocPreviewSlot();
  int Store(int index, PackedBitmap block, const std::string& path);

  std::array<SourceEntry, kEntryCount> entries_{};
  std::function<void()> allocPreviewSlot_;
  std::optional<PictureSize> refusedSize_;
  std::string readFailure_;
  bool showOpenFailure_ = true;
};

}  // namespace quorlin
