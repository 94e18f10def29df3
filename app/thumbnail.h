#pragma once
#include <cstdint>
#include <string>

#include "app/command_result.h"
#include "base/user_interface.h"
#include "input/source_list.h"

namespace quorlin {

// The sizes a thumbnail may be fitted in.
inline constexpr int kThumbnailMinSize = 1;
inline constexpr int kThumbnailMaxSize = 4096;
inline constexpr int kThumbnailDefaultSize = 256;
// The most pixels a picture may have to be made a thumbnail of (4096 x 4096): a file manager
// asks for a thumbnail of every file it shows, and a tiny file may claim a huge picture.
inline constexpr std::int64_t kThumbnailMaxPixels = std::int64_t{4096} * 4096;

// A picture's thumbnail: the picture is opened as the program opens any (a BMP file, else
// through `plugins`), drawn in the shape it is shown in (a bitmap whose header states
// different horizontal and vertical resolutions, as an MSX screen's does, is stretched to
// square pixels: a SCREEN7 picture of 512 x 212 is shown 512 x 424) and scaled, averaging
// the pixels each thumbnail pixel covers, to fit in size x size with its proportions kept.
// It is written to `pngPath` as an 8-bit RGB PNG, whole or not at all: a failure leaves no
// PNG file, and an earlier file of that name as it was; an empty file already there (a file
// manager makes it and reads it through its own descriptor) is written into. A field of an
// interlaced pair without its other field beside it is drawn line-doubled. Errors are shown
// through `ui`. The result is converted with the PNG file written, or failed: kRead when the
// picture could not be read ("Read error" was shown), kWrite when the PNG could not be
// written ("Write error" was shown); it keeps the messages shown.
CommandResult MakeThumbnail(const std::string& picturePath, const std::string& pngPath, int size,
                            PluginPictureLoader* plugins, UserInterface& ui);

// The thumbnail's size in pixels for a picture of width x height pixels whose header states
// xResolution and yResolution pixels per metre (0: unknown), fitted in size x size; each side
// at least 1.
struct ThumbnailSize {
  int width;
  int height;
};
ThumbnailSize FitThumbnail(int width, int height, int xResolution, int yResolution, int size);

}  // namespace quorlin
