#pragma once
#include <string>

#include "base/atomic_file.h"

namespace quorlin {

// Adds the files a conversion of `picture` reads: the picture, and for an MSX screen file the
// files of the same name and mode that the MSX plug-in reads with it (the other field of an
// interlaced pair, the palette file), in either case of letters.
void AddPictureInputs(ProtectedFiles& files, const std::string& picture);

}  // namespace quorlin
