#pragma once
#include <cstdio>

#include "base/shared_library.h"
#include "plugins/image/picture_output.h"
#include "plugins/image/readers.h"

namespace quorlin_image {

// The reader of one kind of picture, for one picture.
//
// Built as the plug-in, each codec library (libpng, libjpeg, giflib, libwebp) is linked
// into a reader module of its own in the folder "quorlin_image" beside the plug-in file,
// and only the module of the picture's kind is loaded, while the picture is decoded: a PNG
// does not pay for loading and relocating the JPEG, GIF and WebP libraries, and the plug-in
// itself, loaded at every start of the program to read its formats, links none of them.
// Built into another program (the fuzz targets), the readers are called directly.
class CodecReader {
 public:
  explicit CodecReader(Kind kind);
  ~CodecReader();
  CodecReader(const CodecReader&) = delete;
  CodecReader& operator=(const CodecReader&) = delete;

  // False when there is no reader for the kind (or its module cannot be loaded).
  explicit operator bool() const { return read_ != nullptr; }
  // Why there is no reader: the system's reason the module could not be loaded.
  const char* Failure() const { return failure_; }
  // The reader's result (see readers.h).
  int Read(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) const;

 private:
  using ReadFunction = int (*)(std::FILE*, OutputBitmap*, ProgressReporter*);
  quorlin::SharedLibrary module_;  // not loaded when the readers are built in
  ReadFunction read_ = nullptr;
  char failure_[160] = {};
};

}  // namespace quorlin_image
