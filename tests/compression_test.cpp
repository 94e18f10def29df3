/*
 * Exercises Compress, Decompress, CompressionName and CompressionFromName for each format in
 * kFormats. Every format must read back a set of hand-built fixtures unchanged. The packed formats
 * must also shrink long runs to tight sizes and refuse truncated or oversized streams. The RLE
 * output is fixed byte for byte, names must round-trip exactly, and when reference files made by
 * other compressors are present, they must decode and our output must be about as small.
 */
#include "output/compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The round-trip and name tests iterate over exactly these four formats.
constexpr Compression kFormats[] = {Compression::kNone, Compression::kRle, Compression::kPletter,
                                    Compression::kZx0};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixed seed gives the same bytes on every run, so failures reproduce; only the low byte of each
// draw is kept.
Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Inputs that stress the formats: runs of every length around the block limits, far and
// near repeats, random bytes, a lone byte, 64 KB of one byte.
std::vector<std::pair<std::string, Bytes>> Fixtures() {
  std::vector<std::pair<std::string, Bytes>> f;
  f.push_back({"one byte", Bytes{0x42}});
  f.push_back({"two bytes", Bytes{7, 7}});
  f.push_back({"zeros 1 KB", Bytes(1024, 0)});
  f.push_back({"random 4 KB", Random(4096, 1)});
  f.push_back({"64 KB of one byte", Bytes(65536, 0xFF)});
  Bytes runs;
  // The runs have lengths 1, 8, 15 and so on up to 295, each filled with the low byte of its
  // length (295 gives 39), so they cross every block limit near 128 and 129.
  for (int length = 1; length < 300; length += 7) runs.insert(runs.end(), length, length & 0xFF);
  f.push_back({"runs", runs});
  Bytes far = Random(20000, 2);
  const Bytes again(far.begin(), far.begin() + 3000);
  far.insert(far.end(), again.begin(), again.end());        // a copy 20000 bytes back
  far.insert(far.end(), far.end() - 129, far.end() - 100);  // offset 129, length 29
  f.push_back({"far and near copies", far});
  Bytes text;
  for (int i = 0; i < 200; ++i) {
    // Every 7 bytes the text repeats with a changing seventh byte, which gives many short, close
    // matches.
    for (char c : std::string("MSX2+ ")) text.push_back(static_cast<std::uint8_t>(c));
    text.push_back(static_cast<std::uint8_t>(i));
  }
  f.push_back({"text and ramp", text});
  return f;
}

TEST(CompressionTest, EveryFormatReadsBackEveryFixture) {
  for (const auto& [name, data] : Fixtures())
    for (Compression c : kFormats) {
      // Names the fixture and the format in any failure reported inside this scope.
      SCOPED_TRACE(name + " in " + CompressionName(c));
      const Bytes packed = Compress(c, data);
      const auto back = Decompress(c, packed);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, data);
    }
}

TEST(CompressionTest, RepeatedBytesShrink) {
  const Bytes zeros(65536, 0);
  EXPECT_LE(Compress(Compression::kZx0, zeros).size(), 8u);
  EXPECT_LE(Compress(Compression::kPletter, zeros).size(), 11u);
  // 65536 / 129 gives 508 full runs at 2 bytes each; the remaining 4 bytes take 2 more and the
  // terminator 1, for 1019 bytes in all.
  EXPECT_EQ(Compress(Compression::kRle, zeros).size(), 65536u / 129 * 2 + 2 + 1);
}

TEST(CompressionTest, RleIsByteForByteAsDocumented) {
  const Bytes data{1, 2, 3, 9, 9, 9, 9, 4};
  // From these bytes: 0x03 starts 3 literal bytes, 0x82 has its top bit set and means a run of
  // 0x02 + 2 = 4 copies of the next byte, and 0x00 ends the stream. The second check shows the
  // longest run, 0x7F + 2 = 129.
  EXPECT_EQ(Compress(Compression::kRle, data), (Bytes{0x03, 1, 2, 3, 0x82, 9, 0x01, 4, 0x00}));
  EXPECT_EQ(*Decompress(Compression::kRle, Bytes{0xFF, 5, 0x00}), Bytes(129, 5));
}

TEST(CompressionTest, DamagedStreamsAreRefused) {
  const Bytes data = Random(3000, 3);
  for (Compression c : {Compression::kRle, Compression::kPletter, Compression::kZx0}) {
    SCOPED_TRACE(CompressionName(c));
    Bytes packed = Compress(c, data);
    // Cut to half its length, each stream must be refused rather than partly decoded.
    packed.resize(packed.size() / 2);
    EXPECT_FALSE(Decompress(c, packed).has_value());
    // The third argument caps the decoded size, and the 3000 decoded bytes exceed the cap of 100.
    EXPECT_FALSE(Decompress(c, Compress(c, data), 100).has_value());  // larger than allowed
  }
  // A copy from before the start.
  EXPECT_FALSE(Decompress(Compression::kZx0, Bytes{0x80, 0x41, 0x00, 0x00}).has_value());
}

TEST(CompressionTest, NamesRoundTripAndTheClassicZx0IsNotOne) {
  for (Compression c : kFormats) EXPECT_EQ(CompressionFromName(CompressionName(c)), c);
  // The lookup is exact: neither "zx0v1" nor the upper-case "ZX0" names a format.
  EXPECT_FALSE(CompressionFromName("zx0v1").has_value());
  EXPECT_FALSE(CompressionFromName("ZX0").has_value());
}

// Files made by the formats' usual compressors: ours read them back, and ours are about as
// small (ZX0 within 0.5% of the optimum, Pletter no larger).
TEST(CompressionTest, ReferenceFilesReadBackAndOursAreAsSmall) {
  const std::filesystem::path folder = QUORLIN_COMPRESSION_VECTORS;
  // Without the vectors folder the test is skipped rather than failed.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no reference files at " << folder;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".raw") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const Bytes raw = ReadFile(entry.path());
    const Bytes zx0 = ReadFile(folder / "zx0" / (name + ".zx0"));
    const Bytes plet = ReadFile(folder / "pletter" / (name + ".plet"));
    ASSERT_EQ(Decompress(Compression::kZx0, zx0), raw);
    ASSERT_EQ(Decompress(Compression::kPletter, plet), raw);
    const std::size_t ourZx0 = Compress(Compression::kZx0, raw).size();
    const std::size_t ourPletter = Compress(Compression::kPletter, raw).size();
    std::printf("%-16s raw %6zu  zx0 %6zu (reference %6zu)  pletter %6zu (reference %6zu)\n",
                name.c_str(), raw.size(), ourZx0, zx0.size(), ourPletter, plet.size());
    // The tolerance is 0.5% plus one byte, so a 1000-byte reference allows up to 1006.
    EXPECT_LE(ourZx0, zx0.size() + zx0.size() / 200 + 1);
    EXPECT_LE(ourPletter, plet.size());
    ++files;
  }
  // At least nine .raw files must be found, so that a nearly empty folder does not pass.
  EXPECT_GE(files, 9);
}

}  // namespace
}  // namespace quorlin
