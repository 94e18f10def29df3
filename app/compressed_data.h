#pragma once
#include <cstddef>
#include <string>

#include "base/user_interface.h"
#include "output/compression.h"

namespace quorlin {

// The largest compressed file read back, and the most bytes it may stand for: far more than
// any picture's video memory.
constexpr std::size_t kPackedFileLimit = 1 << 20;

// Reads the file at `packedPath`, one stream in `compression` as --data bin --compress writes
// it, and writes the bytes it stands for at `outPath`, whole or not at all (a file that is
// not ours at that name is replaced only by a whole file, and never the packed file itself).
// False after an error message: "Read error", "Cannot decompress the data." with the reason,
// or "Write error".
bool DecompressDataFile(UserInterface& ui, const std::string& packedPath,
                        const std::string& outPath, Compression compression);

}  // namespace quorlin
