#pragma once
#include <cstdint>
#include <span>

#include "engine/work_image.h"

namespace quorlin {

// Decodes a packed bitmap (info header, colour table or masks, rows; no file header).
// Never reads outside `data`; false for anything it cannot or will not decode.
bool DecodeBmp(std::span<const std::uint8_t> data, WorkImage& out);

}  // namespace quorlin
