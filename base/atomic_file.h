#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/file_stream.h"

namespace quorlin {

// What the hidden temporary names carry after the target's name: ".cat.SC5.quorlin-3".
inline constexpr const char* kTemporaryNameMark = ".quorlin-";
// What ends the name of a set's record (see FileSet): ".quorlin-0.set".
inline constexpr const char* kSetRecordSuffix = ".set";

class FileSet;

// Files that no file of a set may replace: the pictures a run converts and the files that
// belong to them. Known by path and as files (device and inode), so that another path to
// the same file is known too. Safe to share between threads once filled.
class ProtectedFiles {
 public:
  // Adds the file at `path` (as a path even when it does not exist).
  void Add(const std::string& path);
  // The protected file that `path` names, by its path or as the same file; null for none.
  const std::string* Find(const std::string& path) const;

 private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files_;  // by device and inode
  std::map<std::string, std::string> paths_;
};

// A file that takes the place of its target only once it is whole. Its bytes go into a file
// of the target's folder that has no name yet (or, on a file system without such files, a
// hidden temporary name); Commit gives it the target's name only after every byte was
// written and the file was closed without error. Until then, and after any failure, the
// target stays exactly as it was: a full disk, a failed write or a killed process never
// leaves a shortened screen file, palette file, preview or setting file behind.
//
// The hidden temporary name is ".NAME.quorlin-N", N one of 16 slots, so that what a writer
// left for a name is found by trying those few names, however many files the folder holds.
// A name too long to take the additions is shortened, with a hash of the whole name, so
// every name a file system takes can be written. The writer holds a lock on each of its
// temporary files (flock) for as long as it lives; a temporary file nobody holds a lock on
// is a leftover of a writer that is gone, whatever process id or machine it ran on.
// Replacing an existing file takes two steps (the finished file gets its hidden name, which
// is then renamed over the target), so a process killed between exactly those two steps
// leaves the complete new file under it beside the untouched target. Such leftovers are
// removed when the name is written next.
//
// What stands at the target's name is never written through: a symbolic link there is
// replaced by the new file (the file it names stays as it was), and a folder, a device, a
// named pipe or a socket is refused. A regular file that is replaced keeps its permission
// bits (and, where the process may set them, its owner); one the user may not write is
// refused.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the file that is to replace `path`. False when it cannot be created: the target
  // is a folder or no regular file, its folder is missing or not writable, the target may
  // not be written, ...
  [[nodiscard]] bool Create(const std::string& path);
  // Appends bytes; false (and every later call false) when not all of them were taken.
  [[nodiscard]] bool Write(const void* data, std::size_t count);
  // Closes the file and gives it the target's name. False, with the target unchanged and
  // nothing else left behind, when the file could not be finished. With a set, the file is
  // finished under its hidden temporary name and handed to the set (FileSet::Add), which
  // gives it the target's name when it publishes its files.
  [[nodiscard]] bool Commit(FileSet* set = nullptr);
  // Drops the file, unless it was committed; the target stays as it was.
  void Discard();

  // "path: reason" of the first failure, e.g. "out/x.SC5: No space left on device", with
  // the path as it was given; empty while nothing failed.
  const std::string& failure() const { return failure_; }

 private:
  friend class FileSet;

  bool Fail(int error);
  bool Fail(const std::string& reason);
  bool CreateUnnamed(const std::string& folder);
  bool CreateNamed(const std::string& folder, const std::string& name);
  bool LinkUnderTemporaryName();
  // Closes the finished file under its hidden temporary name. False, with the file dropped,
  // when it could not be finished.
  bool Finish();
  void Unlock();

  std::string target_;     // the path as the caller gave it (for messages)
  std::string temporary_;  // the hidden name the file has while it is not committed
  FileStreamPtr stream_;
  int lock_ = -1;         // holds the lock on the file that tells others it is being written
  bool unnamed_ = false;  // the file has no name yet (O_TMPFILE)
  std::string failure_;
};

// The files of one picture (an interlaced pair, a palette file, a preview, ...), which take
// their names together or not at all. Each file is finished whole under its hidden temporary
// name first; Publish then renames them over their targets one right after another, so that
// a process killed before Publish leaves every target as it was and one killed after it
// leaves every target new. A set whose writer met a failure is dropped instead (Abandon, or
// its end without Publish): every temporary file goes and every target stays as it was.
//
// Two writers into one folder take turns for publishing: each holds a lock on the folder
// (flock) from the first look at leftovers to the last rename, so a set ends all of one
// writer's files or all of the other's.
//
// No system call renames several files at once: a process killed between two of those
// renames leaves the first targets new and the others old. For that window Publish first
// writes a record of the set, ".quorlin-N.set" in the files' folder (N one of 16 slots),
// with each file's temporary name, its target and what the target was (inode, size, time),
// and removes it after the last rename. The next publishing into that folder finds the
// record of a writer that is gone (nobody holds its lock) and completes its set: every
// temporary file still there is renamed over its target, unless that target was changed
// since (then the temporary file is removed). Only what such a writer could have made is
// trusted: a record or temporary file that is a regular file of this user with one link,
// named as this program names them, and targets named as the files of a picture are named
// (screen files, palette files, preview, ROM, BASIC loader). A set of one file needs no
// record; one whose files lie in several folders (names chosen in save dialogs) gets none,
// and there a kill between two renames leaves the targets mixed.
class FileSet {
 public:
  // Where Publish has come to; tests stop a process at each of them.
  enum class Step {
    kLeftoversRemoved,  // the leftovers for the set's names are gone; nothing renamed yet
    kRecorded,          // the record is written (when the set needs one)
    kFirstRenamed,      // one file has its name, the others not yet
    kAllRenamed,        // every file has its name; the record is not yet removed
  };
  // A file that did not get its name: the path as its writer was given it, and "path: reason".
  struct Unpublished {
    std::string path;
    std::string failure;
  };

  FileSet() = default;
  ~FileSet() = default;  // files never published are dropped; their targets stay
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Files the set may never replace (the pictures being converted): a target that is one of
  // them is refused when it is added. The files must outlive the set.
  void Protect(const ProtectedFiles* files) {
    if (files != nullptr) protected_.push_back(files);
  }
  // Finishes a file whose bytes are all written and keeps it for Publish. False, with the
  // file dropped and its failure() set as Commit sets it, when it could not be finished or
  // its target is protected. A later file for the same target replaces the earlier one.
  [[nodiscard]] bool Add(AtomicFile& file);
  // Gives every file its target's name, in the order they were added, after removing what
  // writers that are gone left for those names. When any file cannot take its name (its
  // target became a folder since, say), none does: every target stays as it was and the
  // files are listed. Empty when all took their names. The set is empty afterwards.
  [[nodiscard]] std::vector<Unpublished> Publish();
  // Drops every file not yet published; their targets stay as they were.
  void Abandon() { files_.clear(); }
  bool empty() const { return files_.empty(); }

  // Called at each step of Publish.
  void SetStepHook(std::function<void(Step)> hook) { stepHook_ = std::move(hook); }

 private:
  void Reached(Step step) const {
    if (stepHook_) stepHook_(step);
  }
  std::vector<AtomicFile> files_;
  std::vector<const ProtectedFiles*> protected_;
  std::function<void(Step)> stepHook_;
};

// Removes what writers that are gone left in `folder` for the files `names` (bare names in
// that folder), and completes the sets whose records they left there (see FileSet). Only
// regular files of this user with one link that no writer holds are touched. Publishing
// calls it for the names it gives.
void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names);

// Writes the whole file in one go through an AtomicFile. False when it could not be
// written; `failure` (when given) then receives "path: reason". With a set, the file takes
// its name when the set publishes its files.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string* failure = nullptr, FileSet* set = nullptr);

// How the not yet committed file is held: without a name where the file system allows it,
// else under a hidden temporary name. Both ways are kept working, so both can be checked.
enum class TemporaryFileKind { kUnnamedWhereSupported, kNamed };
void SetTemporaryFileKind(TemporaryFileKind kind);

}  // namespace quorlin
