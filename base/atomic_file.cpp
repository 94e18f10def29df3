#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

namespace quorlin {

namespace {

std::atomic<TemporaryFileKind> gTemporaryFileKind{TemporaryFileKind::kUnnamedWhereSupported};

// The random part of a temporary name: six letters or digits.
constexpr std::string_view kSuffixLetters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSuffixLength = 6;
// A temporary file of the older form, without a process id, is left alone this long.
constexpr std::time_t kOldFormLeftoverAge = 24 * 60 * 60;
// What a set's record begins and ends with; its fields are ended by NUL, which no file name
// holds.
constexpr std::string_view kRecordHeader = "QUORLIN FILE SET 1";
constexpr std::string_view kRecordEnd = "END";
constexpr std::size_t kRecordLimit = 1 << 20;

// The folder part of a path ("." for a bare name) and the name after it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return (folder == "/" ? std::string("/") : folder + "/") + name;
}

// A name in `folder` that no other file of this or another process is likely to take; the
// caller still creates or links it exclusively and tries again on a clash. It is hidden and
// tells what it is and who wrote it: ".cat.SC5.quorlin-1234-k3Xa9Q".
std::string TemporaryName(const std::string& folder, const std::string& name) {
  static std::atomic<std::uint64_t> counter{0};
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  const auto pid = static_cast<std::uint64_t>(::getpid());
  // splitmix64 of the time, the count of names made and the process id.
  std::uint64_t x = ticks ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ (pid << 40);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i, x /= kSuffixLetters.size())
    suffix += kSuffixLetters[x % kSuffixLetters.size()];
  return JoinPath(folder, "." + name + kTemporaryNameMark + std::to_string(pid) + "-" + suffix);
}

// What a hidden name in a folder says about itself.
struct LeftoverName {
  std::string target;  // the name of the file it was to become
  pid_t pid = 0;       // the process that wrote it; 0 for the older form
  bool record = false;
};

bool IsSuffixLetter(char c) { return kSuffixLetters.find(c) != std::string_view::npos; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// ".NAME.quorlin-PID-XXXXXX", ".NAME.quorlin-PID-XXXXXX.set" or the older
// ".NAME.quorlin-H-H-H"; nothing for every other name.
std::optional<LeftoverName> ParseLeftoverName(std::string_view entry) {
  if (entry.size() < 2 || entry[0] != '.') return std::nullopt;
  const std::string_view mark = kTemporaryNameMark;
  LeftoverName parsed;
  std::string_view rest = entry;
  if (rest.ends_with(kSetRecordSuffix)) {
    parsed.record = true;
    rest.remove_suffix(std::string_view(kSetRecordSuffix).size());
  }
  const std::size_t at = rest.rfind(mark);
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  parsed.target = std::string(rest.substr(1, at - 1));
  const std::string_view tail = rest.substr(at + mark.size());

  // PID-XXXXXX: a decimal process id and the random part.
  const std::size_t dash = tail.find('-');
  if (dash != std::string_view::npos && tail.size() - dash - 1 == kSuffixLength &&
      std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(dash) + 1, tail.end(), IsSuffixLetter)) {
    const std::string_view digits = tail.substr(0, dash);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const long long pid = std::stoll(std::string(digits));
    if (pid > INT_MAX) return std::nullopt;
    parsed.pid = static_cast<pid_t>(pid);
    return parsed;
  }
  // H-H-H: the older form, three hexadecimal numbers, of no record.
  if (parsed.record) return std::nullopt;
  int groups = 0;
  std::size_t length = 0;
  for (const char c : tail) {
    if (c == '-') {
      if (length == 0) return std::nullopt;
      ++groups;
      length = 0;
    } else if (IsHexDigit(c)) {
      ++length;
    } else {
      return std::nullopt;
    }
  }
  if (length == 0 || groups != 2) return std::nullopt;
  return parsed;
}

// Only a process that the system says does not exist is gone. One of another user
// (EPERM), or one that has ended but was not waited for yet, still counts as running.
bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH; }

// A regular file of this user, not what a link names.
bool IsOwnRegularFile(int folder, const char* name, struct stat& st) {
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// What a set's record keeps of a target, so that the set is completed only over a target
// nobody changed since: "-" for none, "?" when it could not be looked at.
std::string TargetState(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? "-" : "?";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec);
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

// Completes the set whose record `name` a dead process `pid` left in `folder`: each of its
// temporary files still there takes its target's name when the target is as the record
// saw it, and is removed otherwise. A record cut short says nothing; it goes, and its
// temporary files stay leftovers of a dead process.
void CompleteSet(int folder, const std::string& name, pid_t pid) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  struct stat st;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ReadAll(fd, text);
  ::close(fd);
  if (!read) return;

  std::vector<std::string_view> fields;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) {
      fields.clear();  // cut short
      break;
    }
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  const bool whole = fields.size() >= 2 && fields.front() == kRecordHeader && fields.back() == kRecordEnd &&
                     (fields.size() - 2) % 3 == 0;
  for (std::size_t i = 1; whole && i + 3 < fields.size(); i += 3) {
    const std::string temporary(fields[i]), target(fields[i + 1]), state(fields[i + 2]);
    const std::optional<LeftoverName> parsed = ParseLeftoverName(temporary);
    if (!parsed || parsed->record || parsed->pid != pid || parsed->target != target ||
        target.find('/') != std::string::npos)
      continue;
    struct stat file;
    if (!IsOwnRegularFile(folder, temporary.c_str(), file)) continue;
    if (state != "?" && TargetState(folder, target) == state)
      (void)::renameat(folder, temporary.c_str(), folder, target.c_str());
    else
      (void)::unlinkat(folder, temporary.c_str(), 0);
  }
  (void)::unlinkat(folder, name.c_str(), 0);
}

// Writes the record of a set whose files all lie in `folder`: for each its temporary name
// and its target's name there. The record's path, or "" when it could not be written (the
// set is then published without one).
std::string WriteSetRecord(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& files) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "";
  std::string text(kRecordHeader);
  text += '\0';
  for (const auto& [temporary, target] : files) {
    text += temporary + '\0' + target + '\0' + TargetState(dir, target) + '\0';
  }
  text += kRecordEnd;
  text += '\0';
  ::close(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = TemporaryName(folder, files.front().second) + kSetRecordSuffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return "";
    }
    const bool written = WriteAll(fd, text);
    if (::close(fd) != 0 || !written) {
      ::unlink(path.c_str());
      return "";
    }
    return path;
  }
  return "";
}

// An unnamed file gets its name through its /proc/self/fd entry; without /proc it could
// never get one, so it is not used then.
bool ProcFdUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the hidden file `name` of `folder` is what a writer that is gone left: a regular
// file of this user whose process no longer runs. One of the older form cannot tell whether
// its writer still runs, but no writer takes a day over one file.
bool IsLeftover(int folder, const char* name, const LeftoverName& parsed, std::time_t now) {
  struct stat st;
  if (!IsOwnRegularFile(folder, name, st)) return false;
  if (parsed.pid == 0) return now - st.st_mtim.tv_sec >= kOldFormLeftoverAge;
  return parsed.pid != ::getpid() && ProcessIsGone(parsed.pid);
}

// Reads the folder: completes the sets of processes that are gone, removes the leftovers
// for `names` and, when `others` is given, notes those for other names there (by name).
void LookInto(const std::string& folder, const std::vector<std::string>& names,
              std::multimap<std::string, std::string>* others) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  std::vector<std::pair<std::string, pid_t>> records;
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') continue;
    const std::optional<LeftoverName> parsed = ParseLeftoverName(entry->d_name);
    if (!parsed) continue;
    const bool named = Contains(names, parsed->target);
    if (!parsed->record && !named && others == nullptr) continue;
    if (!IsLeftover(fd, entry->d_name, *parsed, now)) continue;
    if (parsed->record)
      records.emplace_back(entry->d_name, parsed->pid);
    else if (named)
      leftovers.emplace_back(entry->d_name);
    else
      others->emplace(parsed->target, entry->d_name);
  }
  for (const auto& [name, pid] : records) CompleteSet(fd, name, pid);
  // A name renamed by a completed set is gone, and unlinking it again removes nothing.
  for (const std::string& name : leftovers) (void)::unlinkat(fd, name.c_str(), 0);
  ::closedir(dir);
}

}  // namespace

void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names) {
  LookInto(folder, names, nullptr);
}

void LeftoverIndex::Remove(const std::string& folder, const std::vector<std::string>& names) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto look = looks_.find(folder);
  if (look == looks_.end() || now - look->second.when >= kLookAge) {
    Look fresh{now, {}};
    LookInto(folder, names, &fresh.leftovers);
    looks_.insert_or_assign(folder, std::move(fresh));
    return;
  }
  // What the look found for these names is looked at once more: it may be gone already.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::time_t time = std::time(nullptr);
  for (const std::string& name : names) {
    const auto [first, last] = look->second.leftovers.equal_range(name);
    for (auto it = first; fd >= 0 && it != last; ++it) {
      const std::optional<LeftoverName> parsed = ParseLeftoverName(it->second);
      if (parsed && IsLeftover(fd, it->second.c_str(), *parsed, time)) (void)::unlinkat(fd, it->second.c_str(), 0);
    }
    look->second.leftovers.erase(first, last);
  }
  if (fd >= 0) ::close(fd);
}

void SetTemporaryFileKind(TemporaryFileKind kind) { gTemporaryFileKind.store(kind); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    final_ = std::move(other.final_);
    temporary_ = std::exchange(other.temporary_, std::string());
    stream_ = std::move(other.stream_);
    unnamed_ = std::exchange(other.unnamed_, false);
    direct_ = std::exchange(other.direct_, false);
    targetExisted_ = std::exchange(other.targetExisted_, false);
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
  final_ = path;
  targetExisted_ = false;
  direct_ = false;
  if (path.empty()) return Fail(ENOENT);

  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      stream_ = OpenFileStream(path, "wb");
      if (!stream_) return Fail(errno);
      direct_ = true;
      return true;
    }
    // Renaming would replace even a file the user may not write; it stays protected.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    targetExisted_ = true;
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        final_ = real;
        std::free(real);
      }
    }
  } else if (errno != ENOENT) {
    return Fail(errno);  // a folder of the path that is a file, a loop of links, ...
  }

  const auto [folder, name] = SplitPath(final_);
  if (name.empty()) return Fail(EISDIR);
  const bool made = (gTemporaryFileKind.load() == TemporaryFileKind::kUnnamedWhereSupported &&
                     ProcFdUsable() && CreateUnnamed(folder)) ||
                    CreateNamed(folder, name);
  if (!made) return Fail(errno);
  if (targetExisted_) {
    // The new file replaces the old one in every respect the user set: its owner (where the
    // process may give it away) first, since a change of owner clears set-id bits, then its
    // permission bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)::fchown(stream_->fd(), st.st_uid, st.st_gid);
    (void)::fchmod(stream_->fd(), st.st_mode & 07777);
  }
  return true;
}

bool AtomicFile::CreateUnnamed(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  stream_ = std::make_unique<FileStream>(fd);
  unnamed_ = true;
  return true;
}

bool AtomicFile::CreateNamed(const std::string& folder, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName(folder, name);
    // Created with 0666 like any other new file, so the process's umask applies.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      stream_ = std::make_unique<FileStream>(fd);
      temporary_ = candidate;
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST && errno != EINTR) return false;
  }
  errno = EEXIST;
  return false;
}

bool AtomicFile::Write(const void* data, std::size_t count) {
  if (!stream_) return false;
  if (count == 0) return true;
  errno = 0;
  const std::size_t written = WriteFileStream(stream_.get(), data, count);
  if (written == count) return true;
  if (errno != 0) return Fail(errno);
  return Fail("only " + std::to_string(written) + " of " + std::to_string(count) + " bytes written");
}

bool AtomicFile::LinkUnderTemporaryName() {
  const auto [folder, name] = SplitPath(final_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryName(folder, name);
    if (::linkat(AT_FDCWD, FdPath(stream_->fd()).c_str(), AT_FDCWD, candidate.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool AtomicFile::Finish() {
  if (!stream_) return false;
  if (direct_) {
    direct_ = false;
    if (!CloseFileStreamChecked(stream_)) return Fail(errno);
    return true;
  }
  if (unnamed_) {
    if (!LinkUnderTemporaryName()) return Fail(errno);
    unnamed_ = false;
  }
  if (!CloseFileStreamChecked(stream_)) return Fail(errno);
  return true;
}

bool AtomicFile::Commit(FileSet* set) {
  if (set != nullptr) return set->Add(*this);
  if (!stream_) return false;
  if (direct_) {
    direct_ = false;
    if (!CloseFileStreamChecked(stream_)) return Fail(errno);
    return true;
  }
  {
    const auto [folder, name] = SplitPath(final_);
    RemoveLeftovers(folder, {name});
  }
  if (unnamed_) {
    // A target that did not exist gets its name in one step; a link cannot replace a file,
    // so an existing target is replaced by renaming a temporary name over it.
    if (!targetExisted_) {
      if (::linkat(AT_FDCWD, FdPath(stream_->fd()).c_str(), AT_FDCWD, final_.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
        unnamed_ = false;
        if (!CloseFileStreamChecked(stream_)) {
          const int error = errno;
          ::unlink(final_.c_str());  // this process made the name a moment ago
          return Fail(error);
        }
        return true;
      }
      if (errno != EEXIST) return Fail(errno);
    }
    if (!LinkUnderTemporaryName()) return Fail(errno);
    unnamed_ = false;
  }
  if (!CloseFileStreamChecked(stream_)) return Fail(errno);
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) return Fail(errno);
  temporary_.clear();
  return true;
}

void AtomicFile::Discard() {
  stream_.reset();
  unnamed_ = false;
  direct_ = false;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool FileSet::Add(AtomicFile& file) {
  if (!file.Finish()) return false;
  if (file.temporary_.empty()) return true;  // a device or pipe, written in place
  std::erase_if(files_, [&](const AtomicFile& staged) { return staged.final_ == file.final_; });
  files_.push_back(std::move(file));
  return true;
}

std::vector<FileSet::Unpublished> FileSet::Publish() {
  std::vector<Unpublished> unpublished;
  if (files_.empty()) return unpublished;
  // The names of each folder, in the order of the files.
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  std::vector<std::pair<std::string, std::string>> renames;  // temporary name, target name
  for (const AtomicFile& file : files_) {
    const std::pair<std::string, std::string> place = SplitPath(file.final_);
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&](const auto& f) { return f.first == place.first; });
    if (it == folders.end()) {
      folders.emplace_back(place.first, std::vector<std::string>{});
      it = folders.end() - 1;
    }
    it->second.push_back(place.second);
    renames.emplace_back(SplitPath(file.temporary_).second, place.second);
  }
  for (const auto& [folder, names] : folders) {
    if (leftovers_ != nullptr)
      leftovers_->Remove(folder, names);
    else
      RemoveLeftovers(folder, names);
  }
  Reached(Step::kLeftoversRemoved);

  // Renaming a file over a target frees the target's blocks within the rename, unless the
  // target is still open somewhere. Held open here, the earlier files are freed only after
  // the last rename, which keeps the renames of a set close together.
  std::vector<int> earlier;
  for (const AtomicFile& file : files_) {
    const int fd = ::open(file.final_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) earlier.push_back(fd);
  }
  // One rename needs no record; nor can one record speak for files in several folders (their
  // renames still follow each other at once).
  const std::string record =
      renames.size() >= 2 && folders.size() == 1 ? WriteSetRecord(folders[0].first, renames) : "";
  Reached(Step::kRecorded);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    AtomicFile& file = files_[i];
    if (::rename(file.temporary_.c_str(), file.final_.c_str()) == 0) {
      file.temporary_.clear();
    } else {
      const int error = errno;
      unpublished.push_back({file.target_, file.target_ + ": " + std::strerror(error)});
      file.Discard();
    }
    if (i == 0) Reached(Step::kFirstRenamed);
  }
  Reached(Step::kAllRenamed);
  if (!record.empty()) ::unlink(record.c_str());
  for (const int fd : earlier) ::close(fd);
  files_.clear();
  return unpublished;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* failure, FileSet* set) {
  AtomicFile file;
  const bool written = file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit(set);
  if (!written && failure != nullptr) *failure = file.failure();
  return written;
}

}  // namespace quorlin
