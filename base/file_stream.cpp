/*
 * Gives the program's files unbuffered access through POSIX descriptors that FileStream owns.
 * OpenFileStream makes the descriptor and the stream. ReadFileStream and WriteFileStream loop over
 * read and write until the count is met. The destructor or CloseFileStreamChecked closes the
 * descriptor. After an open has failed, ReadFailure and NotRegularFileReason look at the path
 * again and build a message from its type and access rights.
 */
#include "base/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text_encoding.h"

namespace quorlin {

FileStream::~FileStream() {
  // A released stream holds -1, so it closes nothing here.
  if (fd_ >= 0) ::close(fd_);
}

bool CloseFileStreamChecked(FileStreamPtr& stream) {
  if (!stream) return false;
  // The descriptor is taken out of the stream first, so that resetting the stream closes nothing
  // and the single close below can report its result.
  const int fd = stream->Release();
  stream.reset();
  // Linux closes the descriptor even when close is interrupted, so EINTR is no failure.
  return ::close(fd) == 0 || errno == EINTR;
}

FileStreamPtr OpenFileStream(const std::string& path, const char* mode) {
  if (mode == nullptr) mode = "rb";
  bool write = false;
  // Each R or W overrides the letters before it: "wr" reads, "rw+" writes, and a mode with neither
  // letter reads.
  for (const char* p = mode; *p; ++p) {
    if (*p == 'r' || *p == 'R') write = false;
    if (*p == 'w' || *p == 'W') write = true;
  }
  // Opened without blocking, so that a FIFO in place of a file cannot hang the program:
  // for reading it is refused below, for writing it fails at once without a reader.
  const int flags = (write ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    // An open interrupted by a signal is retried; the 0666 permissions matter only when O_CREAT
    // makes a new file.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!write) {
    struct stat st;
    // Only regular files are read: a FIFO or a device would block or never end.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return std::make_unique<FileStream>(fd);
}

std::size_t ReadFileStream(FileStream* stream, void* buffer, std::size_t count) {
  if (stream == nullptr) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(stream->fd(), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any failure other than EINTR returns 0, even after some bytes were already read.
      return 0;
    }
    // End of file stops the loop, and the bytes read so far are returned, fewer than count.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t WriteFileStream(FileStream* stream, const void* buffer, std::size_t count) {
  if (stream == nullptr) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(stream->fd(), in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) break;  // nothing taken: report the short write instead of spinning
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool SeekFileStream(FileStream* stream, long long offset) {
  if (stream == nullptr || offset < 0) return false;
  return ::lseek(stream->fd(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

long long FileStreamSize(FileStream* stream) {
  struct stat st;
  if (stream == nullptr || ::fstat(stream->fd(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string ReadFailure(const std::string& path) {
  struct stat st;
  const std::string shown = ShownFileName(path);
  // When stat itself fails, its own errno is reported, e.g. ENOENT for a missing path.
  if (::stat(path.c_str(), &st) != 0) return shown + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return shown + ": " + std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return NotRegularFileReason(path);
  // The path exists and is a regular file, so a missing read permission is the last cause checked.
  if (::access(path.c_str(), R_OK) != 0) return shown + ": " + std::strerror(errno);
  return shown + ": cannot be opened";
}

std::string NotRegularFileText(unsigned mode) {
  const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISDIR(mode)  ? "a folder"
                                      : "of another kind";
  return std::string("not a regular file (") + kind + ")";
}

std::string NotRegularFileReason(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::string();
  return ShownFileName(path) + ": " + NotRegularFileText(st.st_mode);
}

}  // namespace quorlin
