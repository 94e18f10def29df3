#pragma once
#include <cstdio>

#include "plugins/image/picture_output.h"

namespace quorlin_image {

// The kinds of picture the plug-in reads, told by their first bytes.
enum class Kind { Png, Jpeg, Gif, Webp, Unknown };

// Each reader decodes the picture in `file` (positioned at its start; the caller closes
// it) into `out` and returns QUORLIN_PICTURE_OK, or a failure code with nothing leaked.
// Only the first frame of an animation is read; transparency is laid on black.
int ReadPng(std::FILE* file, OutputBitmap& out, ProgressReporter& progress);
int ReadJpeg(std::FILE* file, OutputBitmap& out, ProgressReporter& progress);
int ReadGif(std::FILE* file, OutputBitmap& out, ProgressReporter& progress);
int ReadWebp(std::FILE* file, OutputBitmap& out, ProgressReporter& progress);

}  // namespace quorlin_image
