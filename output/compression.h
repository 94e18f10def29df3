#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorlin {

// The ways MSX programs keep pictures small, each with a tiny Z80 decoder:
// - kRle: our own run-length format, the fastest to decode (docs/compression.md);
// - kPletter: the Pletter 0.5 bit stream, without a length prefix;
// - kZx0: the ZX0 format version 2 (the current one; "classic" version 1 is not written).
enum class Compression { kNone, kRle, kPletter, kZx0 };

// The name of a compression in options and file notes: "none", "rle", "pletter", "zx0".
const char* CompressionName(Compression compression);
// The compression a name stands for; nullopt for any other name, "zx0v1" among them.
std::optional<Compression> CompressionFromName(std::string_view name);

// The compressed form of `data`. kNone returns the bytes unchanged; an empty input gives an
// empty output in every format (the LZ formats cannot hold zero bytes: nothing is written).
std::vector<std::uint8_t> Compress(Compression compression, std::span<const std::uint8_t> data);

// The bytes a compressed stream stands for, or nullopt when the stream is damaged, ends early
// or would produce more than `maxSize` bytes.
std::optional<std::vector<std::uint8_t>> Decompress(Compression compression,
                                                    std::span<const std::uint8_t> packed,
                                                    std::size_t maxSize = 1 << 20);

// The Z80 source of a format's decoders, to RAM and to video memory, as a program assembles
// it with pasmo ("unzx0.asm" ...), and that file's name; "" for kNone.
const char* Z80DecoderFileName(Compression compression);
std::string_view Z80DecoderSource(Compression compression);

// The formats one by one (compression_rle.cpp, compression_pletter.cpp, compression_zx0.cpp).
std::vector<std::uint8_t> CompressRle(std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> DecompressRle(std::span<const std::uint8_t> packed,
                                                       std::size_t maxSize);
std::vector<std::uint8_t> CompressPletter(std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> DecompressPletter(std::span<const std::uint8_t> packed,
                                                           std::size_t maxSize);
std::vector<std::uint8_t> CompressZx0(std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> DecompressZx0(std::span<const std::uint8_t> packed,
                                                       std::size_t maxSize);

}  // namespace quorlin
