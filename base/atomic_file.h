#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/file_stream.h"

namespace quorlin {

// What the hidden temporary names carry after the target's name: ".cat.SC5.quorlin-...".
inline constexpr const char* kTemporaryNameMark = ".quorlin-";

// A file that takes the place of its target only once it is whole. Its bytes go into a file
// of the target's folder that has no name yet (or, on a file system without such files, a
// hidden temporary name); Commit gives it the target's name only after every byte was
// written and the file was closed without error. Until then, and after any failure, the
// target stays exactly as it was: a full disk, a failed write or a killed process never
// leaves a shortened screen file, palette file, preview or setting file behind.
//
// Replacing an existing file takes two steps (the finished file gets a hidden temporary name,
// which is then renamed over the target), so a process killed between exactly those two steps
// leaves the complete new file under that hidden name, ".NAME" + kTemporaryNameMark + "...",
// beside the untouched target. On a file system without unnamed files the file has that
// name while it is written, so there a killed process may leave a part of one under it.
//
// A symbolic link is followed: the file it names is replaced and the link stays. A file that
// is replaced keeps its permission bits (and, where the process may set them, its owner).
// A target that exists but is no regular file (a device such as /dev/null, a named pipe)
// holds nothing to keep and must not be replaced by a file: it is written directly.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the file that is to replace `path`. False when it cannot be created: the target
  // is a folder, its folder is missing or not writable, the target may not be written, ...
  [[nodiscard]] bool Create(const std::string& path);
  // Appends bytes; false (and every later call false) when not all of them were taken.
  [[nodiscard]] bool Write(const void* data, std::size_t count);
  // Closes the file and gives it the target's name. False, with the target unchanged and
  // nothing else left behind, when the file could not be finished.
  [[nodiscard]] bool Commit();
  // Drops the file, unless it was committed; the target stays as it was.
  void Discard();

  // "path: reason" of the first failure, e.g. "out/x.SC5: No space left on device", with
  // the path as it was given; empty while nothing failed.
  const std::string& failure() const { return failure_; }

 private:
  bool Fail(int error);
  bool Fail(const std::string& reason);
  bool CreateUnnamed(const std::string& folder);
  bool CreateNamed(const std::string& folder, const std::string& name);
  bool LinkUnderTemporaryName();

  std::string target_;       // the path as the caller gave it (for messages)
  std::string final_;        // the file that is replaced: the target, its links followed
  std::string temporary_;    // the hidden name the file has while it is not committed
  FileStreamPtr stream_;
  bool unnamed_ = false;     // the file has no name yet (O_TMPFILE)
  bool direct_ = false;      // a device or pipe written in place
  bool targetExisted_ = false;
  std::string failure_;
};

// Writes the whole file in one go through an AtomicFile. False when it could not be
// written; `failure` (when given) then receives "path: reason".
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string* failure = nullptr);

// How the not yet committed file is held: without a name where the file system allows it,
// else under a hidden temporary name. Both ways are kept working, so both can be checked.
enum class TemporaryFileKind { kUnnamedWhereSupported, kNamed };
void SetTemporaryFileKind(TemporaryFileKind kind);

}  // namespace quorlin
