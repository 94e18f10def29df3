#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quorlin {

namespace {

std::atomic<TemporaryFileKind> gTemporaryFileKind{TemporaryFileKind::kUnnamedWhereSupported};

// The folder part of a path ("." for a bare name) and the name after it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A name in `folder` that no other file of this or another process is likely to take; the
// caller still creates or links it exclusively and tries again on a clash. It is hidden and
// tells what it is: ".cat.SC5.quorlin-1234-0-5f3a2c".
std::string TemporaryName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%s%x-%x-%llx", kTemporaryNameMark, static_cast<unsigned>(::getpid()),
                counter.fetch_add(1), ticks & 0xFFFFFFull);
  return (folder == "/" ? std::string("/") : folder + "/") + "." + name + suffix;
}

// An unnamed file gets its name through its /proc/self/fd entry; without /proc it could
// never get one, so it is not used then.
bool ProcFdUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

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

bool AtomicFile::Commit() {
  if (!stream_) return false;
  if (direct_) {
    direct_ = false;
    if (!CloseFileStreamChecked(stream_)) return Fail(errno);
    return true;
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

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* failure) {
  AtomicFile file;
  const bool written = file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
  if (!written && failure != nullptr) *failure = file.failure();
  return written;
}

}  // namespace quorlin
