#include "output/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "base/atomic_file.h"
#include "base/shared_library.h"

namespace quorlin {

namespace {

// libpng, loaded only while a PNG is written: the programs link no codec, so that a conversion
// of BMP files loads none (the image plug-in loads its own while it decodes).
constexpr const char* kLibpng = "libpng16.so.16";

class Libpng {
 public:
  Libpng() : library_(kLibpng) {
    if (!library_) return;
    ok_ = library_.Bind(createWriteStruct, "png_create_write_struct") &&
          library_.Bind(createInfoStruct, "png_create_info_struct") &&
          library_.Bind(destroyWriteStruct, "png_destroy_write_struct") &&
          library_.Bind(setLongjmpFn, "png_set_longjmp_fn") &&
          library_.Bind(setWriteFn, "png_set_write_fn") && library_.Bind(error, "png_error") &&
          library_.Bind(setIhdr, "png_set_IHDR") && library_.Bind(writeInfo, "png_write_info") &&
          library_.Bind(writeRow, "png_write_row") && library_.Bind(writeEnd, "png_write_end");
  }
  Libpng(const Libpng&) = delete;
  Libpng& operator=(const Libpng&) = delete;
  explicit operator bool() const { return ok_; }

  decltype(&png_create_write_struct) createWriteStruct = nullptr;
  decltype(&png_create_info_struct) createInfoStruct = nullptr;
  decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
  decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
  decltype(&png_set_write_fn) setWriteFn = nullptr;
  decltype(&png_error) error = nullptr;
  decltype(&png_set_IHDR) setIhdr = nullptr;
  decltype(&png_write_info) writeInfo = nullptr;
  decltype(&png_write_row) writeRow = nullptr;
  decltype(&png_write_end) writeEnd = nullptr;

 private:
  SharedLibrary library_;
  bool ok_ = false;
};

// libpng reports errors by longjmp; nothing with a destructor may live between setjmp and
// the calls that can jump, so the encoded bytes go into a vector owned by the caller.
struct Sink {
  const Libpng* png;
  std::vector<std::uint8_t>* bytes;
  bool outOfMemory = false;
};

// The sink of the write struct Encode works on (one at a time per thread).
thread_local Sink* currentSink = nullptr;

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = currentSink;
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
  }
  // Leaves by longjmp, outside the handler.
  if (sink->outOfMemory) sink->png->error(png, "not enough memory");
}

void FlushSink(png_structp) {}

// Encodes into the sink; false on any libpng error. Plain C calls only between setjmp and the end.
bool Encode(int width, int height, const std::uint8_t* rgb, Sink& sink) {
  const Libpng& lib = *sink.png;
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = lib.createInfoStruct(png);
  if (info == nullptr) {
    lib.destroyWriteStruct(&png, nullptr);
    return false;
  }
  currentSink = &sink;
  // What png_jmpbuf(png) expands to, through the loaded library.
  if (setjmp(*lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)))) {
    lib.destroyWriteStruct(&png, &info);
    currentSink = nullptr;
    return false;
  }
  lib.setWriteFn(png, &sink, WriteToSink, FlushSink);
  lib.setIhdr(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
              PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
              PNG_FILTER_TYPE_DEFAULT);
  lib.writeInfo(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    lib.writeRow(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * rowBytes));
  lib.writeEnd(png, nullptr);
  lib.destroyWriteStruct(&png, &info);
  currentSink = nullptr;
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string* failure, bool intoEmptyFile) {
  auto fail = [&](const std::string& reason) {
    if (failure != nullptr) *failure = path + ": " + reason;
    return false;
  };
  if (width < 1 || height < 1 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
    return fail("no picture to write");
  const Libpng lib;
  if (!lib) return fail(std::string("cannot load ") + kLibpng);
  std::vector<std::uint8_t> bytes;
  Sink sink{&lib, &bytes};
  if (!Encode(width, height, rgb.data(), sink))
    return fail(sink.outOfMemory ? "not enough memory" : "cannot encode PNG");
  if (intoEmptyFile) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      int error = done == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
      // A part of a picture is no picture: the file is left empty, as it was.
      if (error != 0 && ::ftruncate(fd, 0) != 0) error = errno;
      if (::close(fd) != 0 && error == 0) error = errno;
      if (error != 0) return fail(std::strerror(error));
      return true;
    }
    if (fd >= 0) ::close(fd);
  }
  AtomicFile file;
  if (file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
  if (failure != nullptr) *failure = file.failure();
  return false;
}

}  // namespace quorlin
