/*
 * Tests PackedBitmap, which holds a bitmap either as one block or as a head buffer followed by a
 * separately malloc'd block of rows. The tests also check that DecodeBmp reads both forms alike.
 * The helpers build a BMP info header with no file header before it, byte patterns that differ
 * from one byte to the next, and split copies in which Split hands the tail to PackedBitmap as a
 * MallocBlock with its length. The bitmap list covers 1, 4, 8, 16, 24 and 32 bits per pixel, with
 * colour tables, bit-field masks and a 124-byte header.
 */
#include "input/packed_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/bmp_decode.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, lowest byte first, as BMP fields are stored.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fills only the fields the tests vary: header size, width, height, planes = 1 at 12, bit count at
// 14, compression at 16 and colours used at 32. Every other byte stays zero. Compression 3 is
// BI_BITFIELDS.
Bytes Header(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression = 0,
             std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40) {
  Bytes b(headerSize);
  Put32(b, 0, headerSize);
  Put32(b, 4, static_cast<std::uint32_t>(w));
  Put32(b, 8, static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  Put32(b, 16, compression);
  Put32(b, 32, colorsUsed);
  return b;
}

// Bytes that differ from one to the next, so that a misplaced read shows.
Bytes Varied(std::size_t count, unsigned seed) {
  Bytes b(count);
  for (std::size_t i = 0; i < count; ++i)
    b[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) ^ (i >> 3));
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

PackedBitmap::MallocBlock MallocCopy(const Bytes& bytes) {
  // malloc(0) may return null, so an empty copy still asks for one byte and MallocBlock always
  // gets a real block.
  void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return PackedBitmap::MallocBlock(block);
}

// `bytes` as two blocks, split after the first `split` bytes.
PackedBitmap Split(const Bytes& bytes, std::size_t split) {
  // Copies the tail so that the rows live in a block of their own, apart from the head buffer.
  const Bytes rows(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end());
  return PackedBitmap(PictureBuffer<std::uint8_t>(
                          bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split)),
                      MallocCopy(rows), rows.size());
}

TEST(PackedBitmap, HoldsTheBytesOfTheOneBlockLayoutInEitherForm) {
  const Bytes bytes = Varied(100, 1);
  const PackedBitmap one(bytes);
  const PackedBitmap two = Split(bytes, 60);
  for (const PackedBitmap* b : {&one, &two}) {
    EXPECT_EQ(b->size(), 100u);
    EXPECT_FALSE(b->empty());
    EXPECT_EQ(b->Bytes(), bytes);
    EXPECT_EQ(*b, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ((*b)[i], bytes[i]) << i;
  }
  // Head and Rows expose the two blocks. A one-block bitmap keeps everything in Head and has no
  // rows.
  EXPECT_EQ(one.Head().size(), 100u);
  EXPECT_TRUE(one.Rows().empty());
  EXPECT_EQ(two.Head().size(), 60u);
  EXPECT_EQ(two.Rows().size(), 40u);
  EXPECT_EQ(one, two);

  Bytes other = bytes;
  other[70] ^= 1;
  EXPECT_FALSE(two == other);
  EXPECT_FALSE(two == Bytes(bytes.begin(), bytes.end() - 1));
  EXPECT_TRUE(PackedBitmap().empty());

  // Bytes of the rows' block beyond the rows are not part of the bitmap.
  const PackedBitmap longBlock(
      PictureBuffer<std::uint8_t>(bytes.begin(), bytes.begin() + 60),
      MallocCopy(Cat(Bytes(bytes.begin() + 60, bytes.end()), Bytes(7, 0xEE))), 40);
  // The length of 40 bounds the bitmap, so the 7 trailing 0xEE bytes are neither counted nor
  // compared.
  EXPECT_EQ(longBlock, bytes);
}

// Bitmaps of every bit count, with colour tables, masks and headers of 40 and more bytes.
std::vector<Bytes> Bitmaps() {
  // Rows are padded to 4 bytes. For example, 13 px at 1 bit gives 4 bytes per row, 9 px at 4 bits
  // gives 36 bits and so 8 bytes, and 5 px at 24 bits gives 15 bytes and so 16. The tables are 2,
  // 6 and 256 entries of 4 bytes each, and the 12-byte blocks are three bit-field masks.
  return {
      Cat(Cat(Header(13, 5, 1), Varied(8, 2)), Varied(4 * 5, 3)),
      Cat(Cat(Header(9, 4, 4, 0, 6), Varied(24, 4)), Varied(8 * 4, 5)),
      Cat(Cat(Header(7, 3, 8), Varied(1024, 6)), Varied(8 * 3, 7)),
      Cat(Cat(Header(5, 3, 16, 3), Varied(12, 8)), Varied(12 * 3, 9)),
      Cat(Header(5, 4, 24), Varied(16 * 4, 10)),
      Cat(Header(3, 2, 32, 3, 0, 124), Varied(12 * 2, 11)),
      Cat(Cat(Header(3, 2, 32, 3), Varied(12, 12)), Varied(12 * 2, 13)),
  };
}

TEST(DecodeBmp, ReadsTheRowsFromABlockOfTheirOwnAsFromOneBlock) {
  for (const Bytes& bytes : Bitmaps()) {
    SCOPED_TRACE(bytes[14]);
    WorkImage fromOne, fromTwo;
    ASSERT_TRUE(DecodeBmp(bytes, fromOne));
    // The row count multiplies each row's bits rounded up to 32-bit words. For example, (1 × 13 +
    // 31) / 32 × 4 = 4 bytes a row, times 5 rows gives 20. Single bytes at offsets 4 and 8 serve
    // as width and height because every test bitmap is under 256 pixels each way.
    const std::size_t rowBytes =
        static_cast<std::size_t>((bytes[14] * bytes[4] + 31) / 32 * 4) * bytes[8];
    const PackedBitmap two = Split(bytes, bytes.size() - rowBytes);
    ASSERT_FALSE(two.Rows().empty());
    ASSERT_TRUE(DecodeBmp(two, fromTwo));
    EXPECT_EQ(fromTwo.width, fromOne.width);
    EXPECT_EQ(fromTwo.height, fromOne.height);
    EXPECT_EQ(fromTwo.pixels, fromOne.pixels);
  }
}

TEST(DecodeBmp, ReadsABitmapSplitAnywhereElseAsItsBytesInOneBlock) {
  for (const Bytes& bytes : Bitmaps()) {
    SCOPED_TRACE(bytes[14]);
    WorkImage fromOne;
    ASSERT_TRUE(DecodeBmp(bytes, fromOne));
    // The splits fall inside the size field, inside the header, just past a 40-byte header, and
    // before the last byte.
    for (const std::size_t split :
         {std::size_t{1}, std::size_t{20}, std::size_t{41}, bytes.size() - 1}) {
      WorkImage fromTwo;
      ASSERT_TRUE(DecodeBmp(Split(bytes, split), fromTwo)) << split;
      EXPECT_EQ(fromTwo.pixels, fromOne.pixels) << split;
    }
  }
}

TEST(DecodeBmp, RefusesRowsShortInABlockOfTheirOwnAsInOneBlock) {
  // One byte short of 4 rows of 16 bytes, since 5 px × 3 bytes = 15, padded to 16.
  const Bytes bytes = Cat(Header(5, 4, 24), Varied(16 * 4 - 1, 1));
  // Starting from a 1×1 image lets the width check below show that a refused decode leaves the
  // image untouched.
  WorkImage image(1, 1);
  EXPECT_FALSE(DecodeBmp(bytes, image));
  EXPECT_FALSE(DecodeBmp(Split(bytes, 40), image));
  EXPECT_EQ(image.width, 1);
  // Rows to spare are not read.
  const Bytes spare = Cat(Header(5, 4, 24), Varied(16 * 4 + 3, 1));
  WorkImage fromOne, fromTwo;
  ASSERT_TRUE(DecodeBmp(spare, fromOne));
  ASSERT_TRUE(DecodeBmp(Split(spare, 40), fromTwo));
  EXPECT_EQ(fromTwo.pixels, fromOne.pixels);
}

}  // namespace
}  // namespace quorlin
