#include "output/png_file.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "base/atomic_file.h"

namespace quorlin {

namespace {

// libpng reports errors by longjmp; nothing with a destructor may live between setjmp and
// the calls that can jump, so the encoded bytes go into a vector owned by the caller.
struct Sink {
  std::vector<std::uint8_t>* bytes;
  bool outOfMemory = false;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
  }
  // Leaves by longjmp, outside the handler.
  if (sink->outOfMemory) png_error(png, "not enough memory");
}

void FlushSink(png_structp) {}

// Encodes into the sink; false on any libpng error. Plain C calls only between setjmp and the end.
bool Encode(int width, int height, const std::uint8_t* rgb, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToSink, FlushSink);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string* failure) {
  auto fail = [&](const std::string& reason) {
    if (failure != nullptr) *failure = path + ": " + reason;
    return false;
  };
  if (width < 1 || height < 1 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
    return fail("no picture to write");
  std::vector<std::uint8_t> bytes;
  Sink sink{&bytes};
  if (!Encode(width, height, rgb.data(), sink)) return fail(sink.outOfMemory ? "not enough memory" : "cannot encode PNG");
  AtomicFile file;
  if (file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
  if (failure != nullptr) *failure = file.failure();
  return false;
}

}  // namespace quorlin
