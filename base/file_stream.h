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

 private:
  int fd_;
};

using FileStreamPtr = std::unique_ptr<FileStream>;

// Mode letters, upper or lower case: R opens an existing file for reading, W creates or
// replaces one for writing, the later of the two wins; other letters change nothing.
// A null mode means "rb". Returns nothing when the file cannot be opened.
FileStreamPtr OpenFileStream(const std::string& path, const char* mode = "rb");
// Bytes moved; 0 on failure or for a missing stream.
std::size_t ReadFileStream(FileStream* stream, void* buffer, std::size_t count);
std::size_t WriteFileStream(FileStream* stream, const void* buffer, std::size_t count);
inline void CloseFileStream(FileStreamPtr& stream) { stream.reset(); }

// Moves to a byte offset from the start of the file (which may lie past its end, where
// reads then move nothing); false on failure, for a missing stream or a negative offset.
[[nodiscard]] bool SeekFileStream(FileStream* stream, long long offset);

// Size of an open file, -1 when unknown.
long long FileStreamSize(FileStream* stream);

}  // namespace quorlin
