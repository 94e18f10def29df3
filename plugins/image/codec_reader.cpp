/*
 * Gives a CodecReader one read function for a picture's kind. With modules enabled, it opens that
 * kind's module from a folder beside this plug-in and looks up QuorlinImageRead in it. Otherwise
 * it points at a built-in reader through an adapter with the same signature. Read then calls
 * whichever function was found, or reports an unknown picture when there is none.
 */
#include "plugins/image/codec_reader.h"

#include <cstdio>

#include "plugins/quorlin_plugin.h"

#if defined(QUORLIN_IMAGE_CODEC_MODULES)
#include <dlfcn.h>

#include <string>
#endif

namespace quorlin_image {
namespace {

#if defined(QUORLIN_IMAGE_CODEC_MODULES)
// The module of a kind, in the folder "quorlin_image" beside this plug-in's file.
std::string ModulePath(Kind kind) {
  const char* name = nullptr;
  switch (kind) {
    case Kind::Png: name = "png.so"; break;
    case Kind::Jpeg: name = "jpeg.so"; break;
    case Kind::Gif: name = "gif.so"; break;
    case Kind::Webp: name = "webp.so"; break;
    case Kind::Unknown: return std::string();
  }
  Dl_info self{};
  // Calling dladdr on a function of this file finds the path of the shared object that holds it,
  // which is the plug-in itself.
  if (::dladdr(reinterpret_cast<void*>(&ModulePath), &self) == 0 || self.dli_fname == nullptr)
    return std::string();
  const std::string plugin = self.dli_fname;
  const std::size_t slash = plugin.rfind('/');
  // A bare file name with no slash means the current directory.
  const std::string folder =
      slash == std::string::npos ? std::string(".") : plugin.substr(0, slash);
  return folder + "/quorlin_image/" + name;
}
#else
// Turns a reader that takes references into a ReadFunction that takes pointers, the same signature
// the modules export.
template <int (*Reader)(std::FILE*, OutputBitmap&, ProgressReporter&)>
int Call(std::FILE* file, OutputBitmap* out, ProgressReporter* progress) {
  return Reader(file, *out, *progress);
}
#endif

}  // namespace

CodecReader::CodecReader(Kind kind) {
#if defined(QUORLIN_IMAGE_CODEC_MODULES)
  const std::string path = ModulePath(kind);
  if (path.empty()) {
    std::snprintf(failure_, sizeof failure_, "the plug-in's own file is not known");
    return;
  }
  // Loaded for this picture only, like the plug-in itself; no state is kept.
  module_ = quorlin::SharedLibrary(path.c_str());
  if (module_) read_ = module_.Function<ReadFunction>("QuorlinImageRead");
  if (read_ == nullptr) {
    // Uses the loader's reason when it gives one, and otherwise the module's path.
    const char* why = quorlin::SharedLibrary::LastError();
    std::snprintf(failure_, sizeof failure_, "%s", why != nullptr ? why : path.c_str());
  }
#else
  switch (kind) {
    case Kind::Png: read_ = &Call<ReadPng>; break;
    case Kind::Jpeg: read_ = &Call<ReadJpeg>; break;
    case Kind::Gif: read_ = &Call<ReadGif>; break;
    case Kind::Webp: read_ = &Call<ReadWebp>; break;
    case Kind::Unknown: break;
  }
#endif
}

CodecReader::~CodecReader() = default;

int CodecReader::Read(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) const {
  if (read_ == nullptr) return QUORLIN_PICTURE_UNKNOWN;
  return read_(file, &out, &progress);
}

}  // namespace quorlin_image
