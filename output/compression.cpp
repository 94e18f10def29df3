/*
 * Maps each Compression value to its option name and its Z80 decoder's file name and source, and
 * routes compress and decompress calls to the per-format functions. Empty input and kNone are
 * handled here rather than in those functions. CompressionFromName works by trying each value's
 * CompressionName, so a new value must be added to every switch and to that list.
 */
#include "output/compression.h"

#include "output/z80/decoder_sources.h"

namespace quorlin {

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kNone: return "none";
    case Compression::kRle: return "rle";
    case Compression::kPletter: return "pletter";
    case Compression::kZx0: return "zx0";
  }
  // Reached only for a value outside the named enumerators, which is then reported as "none".
  return "none";
}

std::optional<Compression> CompressionFromName(std::string_view name) {
  for (Compression c :
       {Compression::kNone, Compression::kRle, Compression::kPletter, Compression::kZx0})
    if (name == CompressionName(c)) return c;
  return std::nullopt;
}

const char* Z80DecoderFileName(Compression compression) {
  switch (compression) {
    case Compression::kNone: break;
    case Compression::kRle: return "unrle.asm";
    case Compression::kPletter: return "unpletter.asm";
    case Compression::kZx0: return "unzx0.asm";
  }
  return "";
}

std::string_view Z80DecoderSource(Compression compression) {
  switch (compression) {
    case Compression::kNone: break;
    case Compression::kRle: return kRleDecoderSource;
    case Compression::kPletter: return kPletterDecoderSource;
    case Compression::kZx0: return kZx0DecoderSource;
  }
  return {};
}

std::vector<std::uint8_t> Compress(Compression compression, std::span<const std::uint8_t> data) {
  // Empty input returns before dispatch, so every format gives zero bytes for zero bytes;
  // CompressRle would otherwise still write its 00h end mark.
  if (data.empty()) return {};
  switch (compression) {
    case Compression::kNone: break;
    case Compression::kRle: return CompressRle(data);
    case Compression::kPletter: return CompressPletter(data);
    case Compression::kZx0: return CompressZx0(data);
  }
  return {data.begin(), data.end()};
}

std::optional<std::vector<std::uint8_t>> Decompress(Compression compression,
                                                    std::span<const std::uint8_t> packed,
                                                    std::size_t maxSize) {
  // An empty stream decodes to zero bytes in every format, which matches Compress, and needs no
  // maxSize check.
  if (packed.empty()) return std::vector<std::uint8_t>{};
  switch (compression) {
    case Compression::kNone: break;
    case Compression::kRle: return DecompressRle(packed, maxSize);
    case Compression::kPletter: return DecompressPletter(packed, maxSize);
    case Compression::kZx0: return DecompressZx0(packed, maxSize);
  }
  // For kNone the stored bytes are the data, so the size limit is the only check.
  if (packed.size() > maxSize) return std::nullopt;
  return std::vector<std::uint8_t>(packed.begin(), packed.end());
}

}  // namespace quorlin
