// The entry point of a reader module (see codec_reader.h): built once per codec, with
// QUORLIN_IMAGE_CODEC naming its reader. Nothing when built otherwise.
#if defined(QUORLIN_IMAGE_CODEC)
#include <cstdio>

#include "plugins/image/picture_output.h"
#include "plugins/image/readers.h"
#include "plugins/quorlin_plugin.h"

extern "C" QUORLIN_PLUGIN_EXPORT int QuorlinImageRead(std::FILE* file,
                                                      quorlin_image::OutputBitmap* out,
                                                      quorlin_image::ProgressReporter* progress) {
  // No exception leaves a module: each carries its own copy of the C++ runtime.
  try {
    return quorlin_image::QUORLIN_IMAGE_CODEC(file, *out, *progress);
  } catch (...) {
    return QUORLIN_PICTURE_NO_MEMORY;
  }
}
#endif
