// quorlin_image.spi: PNG, JPEG, GIF (first frame) and WebP (first frame) pictures for
// QUORLIN, delivered as 24-bit bitmaps.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "base/picture_format.h"
#include "plugins/image/codec_reader.h"
#include "plugins/image/picture_output.h"
#include "plugins/image/readers.h"
#include "plugins/plugin_support.h"
#include "plugins/quorlin_plugin.h"

namespace quorlin_image {
namespace {

using quorlin_plugin::CopyText;
using quorlin_plugin::Format;

constexpr Format kFormats[] = {
    {"*.png", "PNG picture"},
    {"*.jpg;*.jpeg;*.jpe;*.jfif", "JPEG picture"},
    {"*.gif", "GIF picture (first frame)"},
    {"*.webp", "WebP picture (first frame)"},
};
constexpr const char* kName = "QUORLIN image plug-in (PNG, JPEG, GIF, WebP)";

// The bytes at the start of a file that tell its format.
constexpr std::size_t kHeadBytes = quorlin::kPictureFormatBytes;

// The kind of reader for a file's first bytes; the program's own formats (BMP) are not this
// plug-in's.
Kind KindOf(const std::uint8_t* head, std::size_t size) {
  switch (quorlin::SniffPictureFormat(head, size)) {
    case quorlin::PictureFormat::kPng: return Kind::Png;
    case quorlin::PictureFormat::kJpeg: return Kind::Jpeg;
    case quorlin::PictureFormat::kGif: return Kind::Gif;
    case quorlin::PictureFormat::kWebp: return Kind::Webp;
    case quorlin::PictureFormat::kBmp:
    case quorlin::PictureFormat::kUnknown: break;
  }
  return Kind::Unknown;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Why the last GetPicture on this thread failed, for GetPictureFailure. A plain array: a
// thread_local with a destructor would keep the library from being unloaded.
thread_local char lastFailure[256];

void NoteFailure(const char* text) {
  std::snprintf(lastFailure, sizeof lastFailure, "%s", text != nullptr ? text : "");
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Png: return "PNG";
    case Kind::Jpeg: return "JPEG";
    case Kind::Gif: return "GIF";
    case Kind::Webp: return "WebP";
    case Kind::Unknown: break;
  }
  return "picture";
}

// A stream over the program's descriptor, from the file's start. The descriptor is
// duplicated, so that closing the stream leaves the program's open.
File StreamOf(int descriptor) {
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return File();
  File file(::fdopen(copy, "rb"));
  if (!file) {
    ::close(copy);
    return File();
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return File();
  return file;
}

// The regular file at `name` as a stream, opened without waiting on a named pipe; nothing
// when it cannot be opened or is something else.
File OpenRegularFile(const char* name) {
  const int descriptor = quorlin_plugin::OpenRegularFile(name);
  if (descriptor < 0) return File();
  File file(::fdopen(descriptor, "rb"));
  if (!file) ::close(descriptor);
  return file;
}

int Decode(std::FILE* stream, void** info, std::int32_t* infoSize, void** pixels,
           std::int32_t* pixelSize, QuorlinProgressCallback callback, std::int32_t data) {
  const File file(stream);
  if (!file) return QUORLIN_PICTURE_READ_ERROR;
  std::uint8_t head[kHeadBytes] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  const Kind kind = KindOf(head, got);
  if (kind == Kind::Unknown) return QUORLIN_PICTURE_UNKNOWN;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return QUORLIN_PICTURE_READ_ERROR;

  // Only the codec of this kind is loaded, and only for this picture.
  const CodecReader reader(kind);
  if (!reader) {
    const std::string why = std::string("the ") + KindName(kind) + " reader cannot be loaded (" +
                            reader.Failure() + ")";
    NoteFailure(why.c_str());
    return QUORLIN_PICTURE_READ_ERROR;
  }
  OutputBitmap out;
  ProgressReporter progress(callback, data);
  const int result = reader.Read(file.get(), out, progress);
  if (result == QUORLIN_PICTURE_TOO_LARGE) out.DeliverRefusal(info, infoSize);
  if (result == QUORLIN_PICTURE_BROKEN || result == QUORLIN_PICTURE_READ_ERROR) {
    if (out.Failure()[0] != '\0') {
      NoteFailure(out.Failure());
    } else {
      const std::string why =
          std::string(result == QUORLIN_PICTURE_BROKEN ? "damaged " : "unreadable ") +
          KindName(kind) + " data";
      NoteFailure(why.c_str());
    }
  } else if (result == QUORLIN_PICTURE_NO_MEMORY) {
    NoteFailure("not enough memory to decode it");
  }
  if (result != QUORLIN_PICTURE_OK) return result;
  if (!progress.Report(1, 1)) return QUORLIN_PICTURE_CANCELLED;
  const int delivered = out.Deliver(info, infoSize, pixels, pixelSize);
  if (delivered == QUORLIN_PICTURE_OK && out.ProfileUnusable()) return QUORLIN_PICTURE_OK_UNMANAGED;
  return delivered;
}

}  // namespace
}  // namespace quorlin_image

extern "C" {

QUORLIN_PLUGIN_EXPORT int32_t GetPluginInfo(int32_t index, char* buffer, int32_t bufferLength) {
  using namespace quorlin_image;
  return quorlin_plugin::PluginInfo(kFormats, kName, index, buffer, bufferLength);
}

QUORLIN_PLUGIN_EXPORT int32_t IsSupported(const char* name, const void* head, int32_t headSize) {
  using namespace quorlin_image;
  if (head != nullptr && headSize > 0)
    return KindOf(static_cast<const std::uint8_t*>(head), static_cast<std::size_t>(headSize)) !=
           Kind::Unknown;
  if (name == nullptr) return 0;
  const File file(OpenRegularFile(name));
  if (!file) return 0;
  std::uint8_t bytes[kHeadBytes] = {};
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
  return KindOf(bytes, got) != Kind::Unknown;
}

QUORLIN_PLUGIN_EXPORT int32_t GetPicture(const char* name, int32_t offset, uint32_t flags,
                                         void** info, int32_t* infoSize, void** pixels,
                                         int32_t* pixelSize, QuorlinProgressCallback progress,
                                         int32_t data) {
  using namespace quorlin_image;
  NoteFailure("");
  if (name == nullptr || !quorlin_plugin::ClearResults(info, infoSize, pixels, pixelSize))
    return QUORLIN_PICTURE_UNKNOWN;
  // Only whole files are read.
  if (offset != 0 || flags != QUORLIN_PICTURE_FROM_FILE) return QUORLIN_PICTURE_UNKNOWN;
  try {
    File file = OpenRegularFile(name);
    if (!file) NoteFailure(errno == EINVAL ? "not a regular file" : std::strerror(errno));
    return Decode(file.release(), info, infoSize, pixels, pixelSize, progress, data);
  } catch (...) {
    // Nothing may leave the plug-in as an exception; the readers allocate with new only
    // where they catch failures themselves, so this is a last resort.
    return QUORLIN_PICTURE_NO_MEMORY;
  }
}

QUORLIN_PLUGIN_EXPORT int32_t GetPictureFromFile(int32_t file, const char* name, void** info,
                                                 int32_t* infoSize, void** pixels,
                                                 int32_t* pixelSize,
                                                 QuorlinProgressCallback progress, int32_t data) {
  using namespace quorlin_image;
  NoteFailure("");
  (void)name;  // the format is told by the file's first bytes
  if (file < 0 || !quorlin_plugin::ClearResults(info, infoSize, pixels, pixelSize))
    return QUORLIN_PICTURE_UNKNOWN;
  try {
    File stream = StreamOf(file);
    if (!stream) NoteFailure(std::strerror(errno));
    return Decode(stream.release(), info, infoSize, pixels, pixelSize, progress, data);
  } catch (...) {
    return QUORLIN_PICTURE_NO_MEMORY;
  }
}

QUORLIN_PLUGIN_EXPORT int32_t GetPictureFailure(char* buffer, int32_t bufferLength) {
  using namespace quorlin_image;
  return CopyText(lastFailure, buffer, bufferLength);
}

}  // extern "C"
