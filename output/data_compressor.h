#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/compression.h"

namespace quorlin {

// Transforms each exported table's bytes before they are formatted. The exporter calls it once
// per table; without one the bytes are written as they are.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // The format's name for the files' comments ("none", ...).
  virtual std::string Name() const = 0;
  virtual std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) const = 0;
};

// The bytes as they are.
class IdentityCompressor final : public Compressor {
 public:
  std::string Name() const override { return "none"; }
  std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) const override {
    return {bytes.begin(), bytes.end()};
  }
};

// The bytes in one of the formats MSX programs decode (output/compression.h).
class FormatCompressor final : public Compressor {
 public:
  explicit FormatCompressor(Compression compression) : compression_(compression) {}
  std::string Name() const override { return CompressionName(compression_); }
  std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) const override {
    return quorlin::Compress(compression_, bytes);
  }

 private:
  Compression compression_;
};

}  // namespace quorlin
