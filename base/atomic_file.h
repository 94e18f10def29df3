#pragma once
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/file_stream.h"

namespace quorlin {

// What the hidden temporary names carry after the target's name: ".cat.SC5.quorlin-...".
inline constexpr const char* kTemporaryNameMark = ".quorlin-";
// What ends the name of a set's record (see FileSet): ".cat.SC70.quorlin-1234-k3Xa9Q.set".
inline constexpr const char* kSetRecordSuffix = ".set";

class FileSet;
class LeftoverIndex;

// A file that takes the place of its target only once it is whole. Its bytes go into a file
// of the target's folder that has no name yet (or, on a file system without such files, a
// hidden temporary name); Commit gives it the target's name only after every byte was
// written and the file was closed without error. Until then, and after any failure, the
// target stays exactly as it was: a full disk, a failed write or a killed process never
// leaves a shortened screen file, palette file, preview or setting file behind.
//
// The hidden temporary name is ".NAME.quorlin-PID-XXXXXX": the target's name, the id of the
// writing process and six random letters or digits. Replacing an existing file takes two
// steps (the finished file gets that name, which is then renamed over the target), so a
// process killed between exactly those two steps leaves the complete new file under it
// beside the untouched target. On a file system without unnamed files the file has that
// name while it is written, so there a killed process may leave a part of one under it.
// Such leftovers are removed when the name is written next (see RemoveLeftovers).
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
  // Closes the finished file under its hidden temporary name (a device or pipe written in
  // place is only closed). False, with the file dropped, when it could not be finished.
  bool Finish();

  std::string target_;       // the path as the caller gave it (for messages)
  std::string final_;        // the file that is replaced: the target, its links followed
  std::string temporary_;    // the hidden name the file has while it is not committed
  FileStreamPtr stream_;
  bool unnamed_ = false;     // the file has no name yet (O_TMPFILE)
  bool direct_ = false;      // a device or pipe written in place
  bool targetExisted_ = false;
  std::string failure_;
};

// The files of one picture (an interlaced pair, a palette file, a preview, ...), which take
// their names together. Each file is finished whole under its hidden temporary name first;
// Publish then renames them over their targets one right after another, so that a process
// killed before Publish leaves every target as it was and one killed after it leaves every
// target new.
//
// No system call renames several files at once: a process killed between two of those
// renames leaves the first targets new and the others old. For that window Publish first
// writes a record of the set, ".FIRST.quorlin-PID-XXXXXX.set" in the files' folder, with
// each file's temporary name, its target and what the target was (inode, size, time), and
// removes it after the last rename. The next write into that folder finds the record of the
// dead process and completes its set: every temporary file still there is renamed over its
// target, unless that target was changed since (then the temporary file is removed). A set
// of one file needs no record; one whose files lie in several folders (names chosen in save
// dialogs) gets none, and there a kill between two renames leaves the targets mixed.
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

  // With an index, Publish looks for leftovers through it (see LeftoverIndex).
  explicit FileSet(LeftoverIndex* leftovers = nullptr) : leftovers_(leftovers) {}
  ~FileSet() = default;  // files never published are dropped; their targets stay
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Finishes a file whose bytes are all written and keeps it for Publish. False, with the
  // file dropped and its failure() set as Commit sets it, when it could not be finished. A
  // later file for the same target replaces the earlier one.
  [[nodiscard]] bool Add(AtomicFile& file);
  // Gives every file its target's name, in the order they were added, after removing what
  // dead processes left for those names. The files that could not be renamed (their targets
  // stay as they were); empty when all were. The set is empty afterwards.
  [[nodiscard]] std::vector<Unpublished> Publish();
  bool empty() const { return files_.empty(); }

  // Called at each step of Publish.
  void SetStepHook(std::function<void(Step)> hook) { stepHook_ = std::move(hook); }

 private:
  void Reached(Step step) const {
    if (stepHook_) stepHook_(step);
  }
  LeftoverIndex* leftovers_;
  std::vector<AtomicFile> files_;
  std::function<void(Step)> stepHook_;
};

// Removes what writers that are gone left in `folder` for the files `names` (bare names in
// that folder): hidden temporary files ".NAME.quorlin-PID-XXXXXX" of this user whose process
// no longer runs, and those of the older form without a process id (".NAME.quorlin-H-H-H",
// hexadecimal) once they are a day old. Only regular files are touched, never what a link
// names. Records of sets of dead processes in the folder are completed first (see FileSet).
// Commit and FileSet::Publish call it before they give a file its name.
void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names);

// RemoveLeftovers for the writers of a batch, which may share one index from several
// threads: a folder is read again only once its last look is a second old, and until then
// the leftovers that look found for other names are removed when those names are written.
// A batch into a folder of many files thus does not read it for every picture. What a
// process that ended after the look left waits for the next one.
class LeftoverIndex {
 public:
  void Remove(const std::string& folder, const std::vector<std::string>& names);

 private:
  static constexpr std::chrono::seconds kLookAge{1};
  struct Look {
    std::chrono::steady_clock::time_point when;
    std::multimap<std::string, std::string> leftovers;  // hidden names by the name they were for
  };
  std::mutex mutex_;
  std::map<std::string, Look> looks_;  // by folder
};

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
