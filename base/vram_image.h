#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorlin {

// 128 KB of MSX video memory as the mode's video processor expects it.
// Without interlace an offset is the video-memory address; with interlace the
// buffer holds the whole frame line after line and the fields are split on write.
struct VramImage {
  static constexpr std::size_t kSize = 131072;
  std::array<std::uint8_t, kSize> bytes{};
};

inline std::unique_ptr<VramImage> MakeVramImage() { return std::make_unique<VramImage>(); }

}  // namespace quorlin
