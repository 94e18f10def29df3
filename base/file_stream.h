#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace quorlin {

// One open file, unbuffered raw bytes. Every file of the program goes through it.
class FileStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  int fd() const { return fd_; }
  // Gives up the descriptor without closing it; the stream then closes nothing.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

using FileStreamPtr = std::unique_ptr<FileStream>;

// Mode letters, upper or lower case: R opens an existing file for reading, W creates or
// replaces one for writing, the later of the two wins; other letters change nothing.
// A null mode means "rb". Returns nothing when the file cannot be opened.
FileStreamPtr OpenFileStream(const std::string& path, const char* mode = "rb");
// Bytes moved; 0 on failure or for a missing stream.
[[nodiscard]] std::size_t ReadFileStream(FileStream* stream, void* buffer, std::size_t count);
[[nodiscard]] std::size_t WriteFileStream(FileStream* stream, const void* buffer,
                                          std::size_t count);
inline void CloseFileStream(FileStreamPtr& stream) { stream.reset(); }
// Closes the file and frees the stream like CloseFileStream, and tells whether the close
// succeeded: a write the system held back can fail only now. errno says why on false.
[[nodiscard]] bool CloseFileStreamChecked(FileStreamPtr& stream);

// Moves to a byte offset from the start of the file (which may lie past its end, where
// reads then move nothing); false on failure, for a missing stream or a negative offset.
[[nodiscard]] bool SeekFileStream(FileStream* stream, long long offset);

// Size of an open file, -1 when unknown.
long long FileStreamSize(FileStream* stream);

// Why a file could not be opened for reading, told after the fact for a message:
// "path: No such file or directory", "path: Is a directory",
// "path: not a regular file (a named pipe)".
std::string ReadFailure(const std::string& path);

// For a path that names something other than a regular file (a named pipe, a device, a
// socket, a folder), the reason it is no picture to read: "f.png: not a regular file (a
// named pipe)". Empty for a regular file and for a path that names nothing. Looks only at
// the path's type, without opening it, so that nothing blocks.
std::string NotRegularFileReason(const std::string& path);
// "not a regular file (a named pipe)" for a file of that type (st_mode).
std::string NotRegularFileText(unsigned mode);

}  // namespace quorlin
