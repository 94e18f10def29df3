// What QUORLIN's own plug-ins share: their texts, the clearing of GetPicture's results and
// the opening of a file that never waits. Header-only: each plug-in is a library of its own.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/quorlin_plugin.h"

namespace quorlin_plugin {

// One format a plug-in declares.
struct Format {
  const char* pattern;
  const char* description;
};

// Writes `text` into `buffer` as GetPluginInfo and GetPictureFailure do: cut to the buffer,
// NUL-terminated; returns the characters written.
inline std::int32_t CopyText(const char* text, char* buffer, std::int32_t bufferLength) {
  if (buffer == nullptr || bufferLength <= 0) return 0;
  std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(bufferLength) - 1)
    length = static_cast<std::size_t>(bufferLength) - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

// GetPluginInfo over a plug-in's name and formats.
template <std::size_t N>
std::int32_t PluginInfo(const Format (&formats)[N], const char* name, std::int32_t index,
                        char* buffer, std::int32_t bufferLength) {
  if (index == QUORLIN_INFO_VERSION) return CopyText(QUORLIN_PLUGIN_VERSION, buffer, bufferLength);
  if (index == QUORLIN_INFO_NAME) return CopyText(name, buffer, bufferLength);
  if (index < 2) return 0;
  const std::size_t format = static_cast<std::size_t>(index - 2) / 2;
  if (format >= N) return 0;
  return CopyText(index % 2 == 0 ? formats[format].pattern : formats[format].description, buffer,
                  bufferLength);
}

// Empties GetPicture's four results; false (touching nothing) when one of them is missing.
inline bool ClearResults(void** info, std::int32_t* infoSize, void** pixels,
                         std::int32_t* pixelSize) {
  if (info == nullptr || infoSize == nullptr || pixels == nullptr || pixelSize == nullptr)
    return false;
  *info = nullptr;
  *pixels = nullptr;
  *infoSize = 0;
  *pixelSize = 0;
  return true;
}

// The regular file at `path`, opened for reading without waiting: a named pipe or a device
// is refused before anything reads it (reading a pipe would wait for a writer). -1 on
// failure, with errno set (EINVAL for something other than a regular file).
inline int OpenRegularFile(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Blocking reads are only simpler; a descriptor that stays non-blocking still reads.
  if (flags >= 0) (void)::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return descriptor;
}

}  // namespace quorlin_plugin
