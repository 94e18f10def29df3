#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace quorlin {

// Writes a width x height picture of red, green, blue bytes (rows from the top down, no
// padding) to `path` as an 8-bit RGB PNG. The file is written whole or not at all: false when
// it cannot be created, encoded or finished, and then the earlier file of that name stays as
// it was and `failure` (when given) receives "path: reason".
// With intoEmptyFile, an empty regular file already at `path` (not a link) is written into
// itself instead: a program that made it and holds it open reads the picture through its own
// descriptor. It held nothing to lose.
[[nodiscard]] bool WritePng(const std::string& path, int width, int height,
                            std::span<const std::uint8_t> rgb, std::string* failure = nullptr,
                            bool intoEmptyFile = false);

}  // namespace quorlin
