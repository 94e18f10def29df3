/*
 * Checks the picture allocator. AllocatePictureMemory is expected to give small blocks from the
 * heap and large ones as whole mappings aligned to kHugePageBytes, advised for huge pages over
 * their whole huge pages only; FreePictureMemory takes them back with the same size. MappingAt
 * reads /proc/self/smaps to find the mapping holding an address and its VmFlags, where the kernel
 * shows "hg" for a range advised for huge pages. Further tests check that WorkImage and
 * PictureBuffer fill new pixels even when freed memory is reused, and that WorkImage::Uncleared
 * keeps its size and what is written.
 */
#include "base/picture_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/work_image.h"

namespace quorlin {
namespace {

// One mapping of the process as /proc/self/smaps describes it.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::string flags;  // the VmFlags line: "rd wr mr mw me ac hg" and the like
};

// The mapping that holds `address`, if any.
std::optional<Mapping> MappingAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  std::optional<Mapping> found;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;
    // A mapping header begins with its range as two hex numbers joined by a dash. Field lines such
    // as "Size:" fail to yield two numbers, and the dash must also fall within the first 16
    // characters.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find('-') < 16) {
      if (found) return found;  // the next mapping begins: the one found had no flags line
      if (at >= start && at < end) found = Mapping{start, end, ""};
      continue;
    }
    if (found && line.rfind("VmFlags:", 0) == 0) {
      // Dropping the 8 characters of "VmFlags:" leaves the flags with a leading space. The
      // appended space lets AdvisedForHugePages find " hg " even when it is the last flag.
      found->flags = line.substr(8) + " ";
      return found;
    }
  }
  return found;
}

bool AdvisedForHugePages(const Mapping& m) { return m.flags.find(" hg ") != std::string::npos; }

TEST(PictureMemory, MapsALargeBlockOnA2MbBoundaryAdvisedForHugePagesUpToItsLastWhole2Mb) {
  if (!PictureMemoryMapsLargeBlocks()) GTEST_SKIP() << "large blocks come from the heap here";
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  // Two whole huge pages plus 12345 bytes, so the block ends part-way through a third.
  const std::size_t bytes = 2 * kHugePageBytes + 12345;
  auto* block = static_cast<std::uint8_t*>(AllocatePictureMemory(bytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u);
  // Writing every byte shows that the whole requested size is usable, the partial page included.
  std::fill(block, block + bytes, std::uint8_t{0x5A});
  EXPECT_EQ(block[bytes - 1], 0x5A);

  // The two whole huge pages are advised, the 12345 bytes behind them are not: no memory is
  // taken for a huge page the block only begins.
  const std::optional<Mapping> head = MappingAt(block);
  ASSERT_TRUE(head);
  EXPECT_TRUE(AdvisedForHugePages(*head)) << head->flags;
  // The advised range stops exactly at two huge pages, so it is a mapping of its own, separate
  // from the tail.
  EXPECT_EQ(head->start, reinterpret_cast<std::uintptr_t>(block));
  EXPECT_EQ(head->end, reinterpret_cast<std::uintptr_t>(block + 2 * kHugePageBytes));
  const std::optional<Mapping> tail = MappingAt(block + bytes - 1);
  ASSERT_TRUE(tail);
  EXPECT_FALSE(AdvisedForHugePages(*tail)) << tail->flags;

  FreePictureMemory(block, bytes);
  // Freeing with the same size must remove the mapping entirely.
  EXPECT_FALSE(MappingAt(block).has_value());
}

TEST(PictureMemory, GivesSmallBlocksFromTheHeapAndLargeOnesWhole) {
  // The sizes cover zero, sizes around one huge page, and one past three. Even zero bytes must
  // give a non-null pointer aligned for any standard type.
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                                  kHugePageBytes - 1, kHugePageBytes, 3 * kHugePageBytes + 1}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<std::uint8_t*>(AllocatePictureMemory(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::fill(block, block + bytes, std::uint8_t{0xA5});
    EXPECT_EQ(std::count(block, block + bytes, std::uint8_t{0xA5}),
              static_cast<std::ptrdiff_t>(bytes));
    FreePictureMemory(block, bytes);
  }
  // FreePictureMemory must accept a null pointer.
  FreePictureMemory(nullptr, 5);
}

TEST(PictureMemory, AZeroFilledPictureIsZeroEvenWhereDirtyMemoryIsReused) {
  for (const int side : {64, 1024}) {  // from the heap, and mapped
    SCOPED_TRACE(side);
    {
      WorkImage dirty = WorkImage::Uncleared(side, side);
      ASSERT_EQ(dirty.pixels.size(), static_cast<std::size_t>(side) * side);
      // The dirty image is filled with all bits set and freed at the end of this scope, so the
      // next picture of the same size may be given that memory.
      std::fill(dirty.pixels.begin(), dirty.pixels.end(), 0xFFFFFFFFu);
    }
    const WorkImage clean(side, side);
    ASSERT_EQ(clean.pixels.size(), static_cast<std::size_t>(side) * side);
    EXPECT_EQ(std::count(clean.pixels.begin(), clean.pixels.end(), ColorValue{0}),
              static_cast<std::ptrdiff_t>(clean.pixels.size()));
  }
  // PictureBuffer's second argument is the value every element starts with.
  const PictureBuffer<std::uint16_t> filled(5000, 0x1234);
  EXPECT_EQ(std::count(filled.begin(), filled.end(), 0x1234), 5000);
}

TEST(PictureMemory, AnUnclearedPictureHasItsSizeAndKeepsWhatIsWritten) {
  WorkImage image = WorkImage::Uncleared(3, 2);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  ASSERT_EQ(image.pixels.size(), 6u);
  for (int i = 0; i < 6; ++i)
    image.pixels[static_cast<std::size_t>(i)] = MakeColor(i, 2 * i, 3 * i);
  // Pixel (2, 1) is index 1 x 3 + 2 = 5, which was written as MakeColor(5, 10, 15).
  EXPECT_EQ(image.at(2, 1), MakeColor(5, 10, 15));
  const WorkImage copy = image;
  EXPECT_EQ(copy.pixels, image.pixels);
}

}  // namespace
}  // namespace quorlin
