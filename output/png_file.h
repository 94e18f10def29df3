#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace quorlin {

// Writes a width x height picture of red, green, blue bytes (rows from the top down, no
// padding) to `path` as an 8-bit RGB PNG. The file is written whole or not at all: false when
// it cannot be created, encoded or finished, and then the earlier file of that name stays as
// it was and `failure` (when given) receives "path: reason".
[[nodiscard]] bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                            std::string* failure = nullptr);

}  // namespace quorlin
