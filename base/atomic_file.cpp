#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/output_rules.h"

namespace quorlin {

namespace {

std::atomic<TemporaryFileKind> gTemporaryFileKind{TemporaryFileKind::kUnnamedWhereSupported};

// How many writers may write one name at once, and how many sets may be in publishing in one
// folder at once: each takes one of these slots of hidden names.
constexpr int kSlots = 16;
// What a set's record begins and ends with; its fields are ended by NUL, which no file name
// holds. Records hold a few names; a bigger one is none of ours.
constexpr std::string_view kRecordHeader = "QUORLIN FILE SET 2";
constexpr std::string_view kRecordEnd = "END";
constexpr std::size_t kRecordLimit = 16 * 1024;
// How long publishing waits for another writer's turn in a folder.
constexpr std::chrono::seconds kFolderWait{20};

// The folder part of a path ("." for a bare name) and the name after it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return (folder == "/" ? std::string("/") : folder + "/") + name;
}

// The hidden name of slot `slot` for the file `name`: ".cat.SC5.quorlin-3". A name too long
// for the additions keeps its beginning and a hash of the whole: every name that fits the
// file system has temporary names that fit it too.
std::string TemporaryName(const std::string& name, int slot) {
  constexpr std::size_t kMaxName = NAME_MAX;
  const std::string tail = std::string(kTemporaryNameMark) + std::to_string(slot);
  if (1 + name.size() + tail.size() <= kMaxName) return "." + name + tail;
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (const unsigned char c : name) hash = (hash ^ c) * 0x100000001B3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const std::size_t keep = kMaxName - 1 - tail.size() - 1 - 16;
  return "." + name.substr(0, keep) + "~" + hex + tail;
}

std::string RecordName(int slot) {
  return kTemporaryNameMark + std::to_string(slot) + kSetRecordSuffix;
}

// The slot whose temporary name for `target` is `temporary`; nothing when it is none of them.
std::optional<int> TemporarySlot(std::string_view temporary, const std::string& target) {
  for (int slot = 0; slot < kSlots; ++slot)
    if (temporary == TemporaryName(target, slot)) return slot;
  return std::nullopt;
}

// A file descriptor closed at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Takes the exclusive lock of an open file without waiting. True when this descriptor holds
// it now; false when somebody else holds it, or the file system keeps no such locks.
bool TryLock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// A file of `folder` that a writer that is gone left: a regular file of this user with one
// link, not what a link names, that nobody holds the lock of. The descriptor returned holds
// that lock while the caller renames or removes the file; -1 when it is not such a file (or
// it cannot be told).
int OpenGoneWritersFile(int folder, const char* name) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || st.st_nlink != 1)
    return -1;
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  // The file opened must be the one looked at, and still have its one link.
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
      opened.st_nlink != 1 || !TryLock(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes a file that a gone writer left (see OpenGoneWritersFile); true when one was there.
bool RemoveGoneWritersFile(int folder, const std::string& name) {
  const Descriptor file(OpenGoneWritersFile(folder, name.c_str()));
  if (file.get() < 0) return false;
  (void)::unlinkat(folder, name.c_str(), 0);  // gone already: the slot is free all the same
  return true;
}

// What a set's record keeps of a target, so that the set is completed only over a target
// nobody changed since: "-" for none, "?" when it could not be looked at.
std::string TargetState(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? "-" : "?";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + ":" +
         std::to_string(st.st_mtim.tv_nsec);
}

bool ReadAll(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kRecordLimit) return false;
  }
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The fields of a whole record: temporary name, target, state, for each file. Nothing for a
// record cut short or not of this form.
std::optional<std::vector<std::string_view>> RecordFields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (fields.size() < 2 || fields.front() != kRecordHeader || fields.back() != kRecordEnd ||
      (fields.size() - 2) % 3 != 0)
    return std::nullopt;
  return std::vector<std::string_view>(fields.begin() + 1, fields.end() - 1);
}

// Completes the set whose record `name` a writer that is gone left in `folder`: each of its
// temporary files still there takes its target's name when the target is as the record saw
// it, and is removed otherwise. A record that is not whole or names what its writer could
// not have written completes nothing; it goes, and its temporary files stay leftovers for
// their names. Called with the folder's lock held.
void CompleteSet(int folder, const char* name) {
  const Descriptor record(OpenGoneWritersFile(folder, name));
  if (record.get() < 0) return;
  std::string text;
  struct stat st;
  const bool read = ::fstat(record.get(), &st) == 0 &&
                    static_cast<std::size_t>(st.st_size) <= kRecordLimit &&
                    ReadAll(record.get(), text);
  const std::optional<std::vector<std::string_view>> fields =
      read ? RecordFields(text) : std::nullopt;
  bool trusted = fields.has_value();
  for (std::size_t i = 0; trusted && i < fields->size(); i += 3) {
    const std::string target((*fields)[i + 1]);
    trusted = IsPictureOutputName(target) && TemporarySlot((*fields)[i], target).has_value();
  }
  for (std::size_t i = 0; trusted && i < fields->size(); i += 3) {
    const std::string temporary((*fields)[i]), target((*fields)[i + 1]), state((*fields)[i + 2]);
    const Descriptor file(OpenGoneWritersFile(folder, temporary.c_str()));
    if (file.get() < 0) continue;
    // A name gone since, or a failed rename, leaves nothing to undo.
    if (state != "?" && TargetState(folder, target) == state)
      (void)::renameat(folder, temporary.c_str(), folder, target.c_str());
    else
      (void)::unlinkat(folder, temporary.c_str(), 0);  // gone already: nothing left to remove
  }
  (void)::unlinkat(folder, name, 0);  // a record that stays is read, and trusted, no further
}

// RemoveLeftovers over an open folder whose lock is held.
void RemoveLeftoversIn(int folder, const std::vector<std::string>& names) {
  for (int slot = 0; slot < kSlots; ++slot) CompleteSet(folder, RecordName(slot).c_str());
  for (const std::string& name : names)
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string temporary = TemporaryName(name, slot);
      const Descriptor file(OpenGoneWritersFile(folder, temporary.c_str()));
      if (file.get() >= 0)
        (void)::unlinkat(folder, temporary.c_str(), 0);  // already gone: nothing to do
    }
}

// Takes a folder's lock (flock on the folder itself), waiting for another writer's turn.
// Shared for making a temporary name, exclusive for publishing. On a file system that keeps
// no such locks the folder is used without; false only when another writer keeps it locked
// too long.
bool LockFolder(int folder, int how) {
  const auto until = std::chrono::steady_clock::now() + kFolderWait;
  for (;;) {
    if (::flock(folder, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int OpenFolder(const std::string& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Writes the record of a set whose files all lie in `folder`, in a free slot, and returns it
// locked; nothing when it could not be written (the set is then published without one).
// Called with the folder's lock held.
std::optional<std::pair<std::string, int>> WriteSetRecord(
    int folder, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text(kRecordHeader);
  text += '\0';
  for (const auto& [temporary, target] : files)
    text += temporary + '\0' + target + '\0' + TargetState(folder, target) + '\0';
  text += kRecordEnd;
  text += '\0';
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string name = RecordName(slot);
    const int fd =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    (void)TryLock(fd);  // a new file: nobody else holds it (where the file system keeps locks)
    if (!WriteAll(fd, text)) {
      ::unlinkat(folder, name.c_str(), 0);
      ::close(fd);
      return std::nullopt;
    }
    return std::make_pair(name, fd);
  }
  return std::nullopt;
}

// Gives the file `name` of `folder` a temporary name: `make` creates or links it at the
// candidate name of a slot (false, with errno, when it cannot; EEXIST when the name is
// taken). A slot held by a gone writer's file is freed and tried once more. While the folder
// is locked for sharing, nobody takes a new file for a leftover in the moment before its
// writer locks it.
bool TakeSlot(const std::string& folder, const std::string& name,
              const std::function<bool(int dir, const std::string& candidate)>& make) {
  const Descriptor dir(OpenFolder(folder));
  if (dir.get() < 0) return false;
  if (!LockFolder(dir.get(), LOCK_SH)) {
    errno = EBUSY;
    return false;
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string candidate = TemporaryName(name, slot);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (make(dir.get(), candidate)) return true;
      if (errno != EEXIST) return false;
      if (!RemoveGoneWritersFile(dir.get(), candidate)) break;  // a living writer's: the next slot
    }
  }
  errno = EBUSY;  // as many writers as there are slots write this name now
  return false;
}

// An unnamed file gets its name through its /proc/self/fd entry; without /proc it could
// never get one, so it is not used then.
bool ProcFdUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names) {
  const Descriptor dir(OpenFolder(folder));
  if (dir.get() < 0) return;
  if (!LockFolder(dir.get(), LOCK_EX)) return;
  RemoveLeftoversIn(dir.get(), names);
}

void SetTemporaryFileKind(TemporaryFileKind kind) { gTemporaryFileKind.store(kind); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, std::string());
    stream_ = std::move(other.stream_);
    lock_ = std::exchange(other.lock_, -1);
    unnamed_ = std::exchange(other.unnamed_, false);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

bool AtomicFile::Fail(int error) { return Fail(std::string(std::strerror(error))); }

bool AtomicFile::Fail(const std::string& reason) {
  if (failure_.empty()) failure_ = target_ + ": " + reason;
  Discard();
  return false;
}

bool AtomicFile::Create(const std::string& path) {
  Discard();
  failure_.clear();
  target_ = path;
  if (path.empty()) return Fail(ENOENT);

  struct stat st;
  bool replacesFile = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (S_ISLNK(st.st_mode)) {
      // The link itself is replaced; what it names is never written. A link to a folder
      // still names a folder.
      struct stat named;
      if (::stat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode)) return Fail(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
      return Fail(NotRegularFileText(st.st_mode));
    } else {
      // Renaming would replace even a file the user may not write; it stays protected.
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
      replacesFile = true;
    }
  } else if (errno != ENOENT) {
    return Fail(errno);  // a folder of the path that is a file, a loop of links, ...
  }

  const auto [folder, name] = SplitPath(path);
  if (name.empty() || name == "." || name == "..") return Fail(EISDIR);
  const bool made = (gTemporaryFileKind.load() == TemporaryFileKind::kUnnamedWhereSupported &&
                     ProcFdUsable() && CreateUnnamed(folder)) ||
                    CreateNamed(folder, name);
  if (!made) return Fail(errno);
  if (replacesFile) {
    // The new file replaces the old one in every respect the user set: its owner (where the
    // process may give it away) first, since a change of owner clears set-id bits, then its
    // permission bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)::fchown(stream_->fd(), st.st_uid, st.st_gid);  // refused: the new file stays ours
    (void)::fchmod(stream_->fd(), st.st_mode & 07777);      // refused: the umask's bits stay
  }
  return true;
}

bool AtomicFile::CreateUnnamed(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Locked before it has a name: nobody ever sees it unlocked while this process lives.
  (void)TryLock(fd);
  lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  stream_ = std::make_unique<FileStream>(fd);
  unnamed_ = true;
  return true;
}

bool AtomicFile::CreateNamed(const std::string& folder, const std::string& name) {
  return TakeSlot(folder, name, [&](int dir, const std::string& candidate) {
    // Created with 0666 like any other new file, so the process's umask applies.
    int fd;
    do {
      fd = ::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // The lock tells other writers the file is in use; a file system without locks still
    // gets the file, which its name (O_EXCL) keeps apart.
    (void)TryLock(fd);
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    stream_ = std::make_unique<FileStream>(fd);
    temporary_ = JoinPath(folder, candidate);
    unnamed_ = false;
    return true;
  });
}

bool AtomicFile::Write(const void* data, std::size_t count) {
  if (!stream_) return false;
  if (count == 0) return true;
  errno = 0;
  const std::size_t written = WriteFileStream(stream_.get(), data, count);
  if (written == count) return true;
  if (errno != 0) return Fail(errno);
  return Fail("only " + std::to_string(written) + " of " + std::to_string(count) +
              " bytes written");
}

bool AtomicFile::LinkUnderTemporaryName() {
  const auto [folder, name] = SplitPath(target_);
  const std::string path = FdPath(stream_->fd());
  const std::string& where = folder;
  return TakeSlot(folder, name, [&](int dir, const std::string& candidate) {
    if (::linkat(AT_FDCWD, path.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return false;
    temporary_ = JoinPath(where, candidate);
    return true;
  });
}

bool AtomicFile::Finish() {
  if (!stream_) return false;
  if (unnamed_) {
    if (!LinkUnderTemporaryName()) return Fail(errno);
    unnamed_ = false;
  }
  if (!CloseFileStreamChecked(stream_)) return Fail(errno);
  return true;
}

bool AtomicFile::Commit(FileSet* set) {
  if (set != nullptr) return set->Add(*this);
  FileSet one;
  if (!one.Add(*this)) return false;
  const std::vector<FileSet::Unpublished> lost = one.Publish();
  if (lost.empty()) return true;
  failure_ = lost.front().failure;
  return false;
}

void AtomicFile::Unlock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

void AtomicFile::Discard() {
  stream_.reset();
  unnamed_ = false;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  Unlock();
}

void ProtectedFiles::Add(const std::string& path) {
  if (path.empty()) return;
  paths_.emplace(path, path);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    files_.emplace(std::make_pair(static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino)),
                   path);
}

const std::string* ProtectedFiles::Find(const std::string& path) const {
  if (const auto it = paths_.find(path); it != paths_.end()) return &it->second;
  // A link at the name is replaced, not written through: only the file at the name itself.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return nullptr;
  const auto it = files_.find(
      std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)));
  return it == files_.end() ? nullptr : &it->second;
}

bool FileSet::Add(AtomicFile& file) {
  for (const ProtectedFiles* files : protected_)
    if (const std::string* input = files->Find(file.target_))
      return file.Fail("not written: it would replace " + *input + ", a picture being converted");
  if (!file.Finish()) return false;
  std::erase_if(files_, [&](const AtomicFile& staged) { return staged.target_ == file.target_; });
  files_.push_back(std::move(file));
  return true;
}

std::vector<FileSet::Unpublished> FileSet::Publish() {
  std::vector<Unpublished> unpublished;
  if (files_.empty()) return unpublished;
  std::vector<AtomicFile> files = std::move(files_);
  files_.clear();
  auto failAll = [&](const std::string& reasonFor, const std::string& reason) {
    for (AtomicFile& file : files) {
      unpublished.push_back(
          {file.target_, file.target_ == reasonFor
                             ? file.target_ + ": " + reason
                             : file.target_ + ": not written: " + reasonFor + " could not be"});
      file.Discard();
    }
    return unpublished;
  };

  // The folders of the files, each locked for this set's turn, in the order of their names so
  // that two writers never wait for each other.
  struct Folder {
    std::string path;
    Descriptor fd;
    std::vector<std::string> names;
  };
  std::vector<std::unique_ptr<Folder>> folders;
  std::vector<std::pair<Folder*, std::string>> places;  // per file: its folder and name there
  for (const AtomicFile& file : files) {
    const std::pair<std::string, std::string> place = SplitPath(file.target_);
    const std::string& path = place.first;
    const std::string& name = place.second;
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&path](const auto& f) { return f->path == path; });
    if (it == folders.end()) {
      folders.push_back(std::make_unique<Folder>());
      folders.back()->path = path;
      it = folders.end() - 1;
    }
    (*it)->names.push_back(name);
    places.emplace_back(it->get(), name);
  }
  std::vector<Folder*> order;
  for (const auto& folder : folders) order.push_back(folder.get());
  std::sort(order.begin(), order.end(),
            [](const Folder* a, const Folder* b) { return a->path < b->path; });
  for (Folder* folder : order) {
    folder->fd.Reset(OpenFolder(folder->path));
    if (folder->fd.get() < 0) return failAll(files.front().target_, std::strerror(errno));
    if (!LockFolder(folder->fd.get(), LOCK_EX))
      return failAll(files.front().target_,
                     "another program keeps the folder " + folder->path + " locked");
    RemoveLeftoversIn(folder->fd.get(), folder->names);
  }
  Reached(Step::kLeftoversRemoved);

  // What stands at each name now must still be something a file may replace.
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    if (::fstatat(places[i].first->fd.get(), places[i].second.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return failAll(files[i].target_,
                     S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NotRegularFileText(st.st_mode));
  }

  // Renaming a file over a target frees the target's blocks within the rename, unless the
  // target is still open somewhere. Held open here, the earlier files are freed only after
  // the last rename, which keeps the renames of a set close together.
  std::vector<Descriptor> earlier;
  for (std::size_t i = 0; i < files.size(); ++i)
    earlier.emplace_back(::openat(places[i].first->fd.get(), places[i].second.c_str(),
                                  O_PATH | O_NOFOLLOW | O_CLOEXEC));

  // One rename needs no record; nor can one record speak for files in several folders (their
  // renames still follow each other at once).
  std::optional<std::pair<std::string, int>> record;
  if (files.size() >= 2 && folders.size() == 1) {
    std::vector<std::pair<std::string, std::string>> renames;
    for (std::size_t i = 0; i < files.size(); ++i)
      renames.emplace_back(SplitPath(files[i].temporary_).second, places[i].second);
    record = WriteSetRecord(folders[0]->fd.get(), renames);
  }
  Reached(Step::kRecorded);
  for (std::size_t i = 0; i < files.size(); ++i) {
    AtomicFile& file = files[i];
    const int dir = places[i].first->fd.get();
    if (::renameat(dir, SplitPath(file.temporary_).second.c_str(), dir, places[i].second.c_str()) ==
        0) {
      file.temporary_.clear();
    } else {
      const int error = errno;
      unpublished.push_back({file.target_, file.target_ + ": " + std::strerror(error)});
      file.Discard();
    }
    file.Unlock();
    if (i == 0) Reached(Step::kFirstRenamed);
  }
  Reached(Step::kAllRenamed);
  if (record) {
    // Every file has its name: a record left behind lists only names already taken.
    (void)::unlinkat(folders[0]->fd.get(), record->first.c_str(), 0);
    ::close(record->second);
  }
  return unpublished;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* failure, FileSet* set) {
  AtomicFile file;
  const bool written =
      file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit(set);
  if (!written && failure != nullptr) *failure = file.failure();
  return written;
}

}  // namespace quorlin
