/*
 * Checks the file stream wrapper: OpenFileStream picks read or write mode from its mode letters,
 * ReadFileStream and WriteFileStream return how many bytes moved, and SeekFileStream and
 * FileStreamSize report failure. Null streams are handled by every call. Each test writes a
 * scratch file, opens and uses it, closes it, then reads the file back to see what reached disk.
 */
#include "base/file_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

TEST(FileStream, ModeLettersChooseReadOrWrite) {
  const struct {
    const char* mode;
    bool writes;
  } cases[] = {{"wb", true}, {"W", true},   {"rw", true}, {"bTw", true},    {"rb", false},
               {"R", false}, {"wr", false}, {"", false},  {nullptr, false}, {"xyz", false}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    const std::string path = folder.File("f");
    WriteWholeFile(path, {1, 2, 3});
    // The file exists, so every mode must give a stream here.
    FileStreamPtr stream = OpenFileStream(path, c.mode);
    ASSERT_TRUE(stream) << (c.mode ? c.mode : "null");
    std::uint8_t buffer[3] = {};
    if (c.writes) {
      // Opening for writing replaces the file, and reading from it moves nothing.
      EXPECT_EQ(ReadFileStream(stream.get(), buffer, 3), 0u);
      EXPECT_EQ(WriteFileStream(stream.get(), "ab", 2), 2u);
      CloseFileStream(stream);
      EXPECT_EQ(ReadWholeFile(path), (std::vector<std::uint8_t>{'a', 'b'})) << c.mode;
    } else {
      // In read mode a write moves nothing and the three bytes stay as they were.
      EXPECT_EQ(WriteFileStream(stream.get(), "ab", 2), 0u);
      EXPECT_EQ(ReadFileStream(stream.get(), buffer, 3), 3u);
      EXPECT_EQ(buffer[2], 3);
      CloseFileStream(stream);
      EXPECT_EQ(ReadWholeFile(path).size(), 3u) << (c.mode ? c.mode : "null");
    }
  }
}

TEST(FileStream, MissingFilesAndStreams) {
  ScratchFolder folder;
  // A missing file, a missing parent folder and a folder opened as a file all give a null stream.
  EXPECT_FALSE(OpenFileStream(folder.File("none"), "rb"));
  EXPECT_FALSE(OpenFileStream(folder.File("no/such/folder"), "wb"));
  EXPECT_FALSE(OpenFileStream(folder.Path(), "rb"));  // a folder is not a file
  std::uint8_t buffer[4];
  // A null stream gives 0 bytes, false and -1 rather than a crash.
  EXPECT_EQ(ReadFileStream(nullptr, buffer, 4), 0u);
  EXPECT_EQ(WriteFileStream(nullptr, buffer, 4), 0u);
  EXPECT_FALSE(SeekFileStream(nullptr, 0));
  EXPECT_EQ(FileStreamSize(nullptr), -1);
}

TEST(FileStream, ShortReadsAndSeeking) {
  ScratchFolder folder;
  const std::string path = folder.File("f");
  WriteWholeFile(path, {10, 11, 12, 13, 14});
  FileStreamPtr stream = OpenFileStream(path);
  ASSERT_TRUE(stream);
  EXPECT_EQ(FileStreamSize(stream.get()), 5);
  ASSERT_TRUE(SeekFileStream(stream.get(), 3));
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(ReadFileStream(stream.get(), buffer, 8), 2u);
  EXPECT_EQ(buffer[0], 13);
  EXPECT_EQ(buffer[1], 14);
  ASSERT_TRUE(SeekFileStream(stream.get(), 100));  // past the end: reads move nothing
  EXPECT_EQ(ReadFileStream(stream.get(), buffer, 8), 0u);
  // A negative offset is refused, unlike one past the end.
  EXPECT_FALSE(SeekFileStream(stream.get(), -1));
}

TEST(FileStream, FullDeviceGivesAShortWrite) {
  // Writes to /dev/full fail for lack of space, so the returned count must be 0, not the 100
  // requested.
  FileStreamPtr stream = OpenFileStream("/dev/full", "wb");
  if (!stream) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::uint8_t> bytes(100, 1);
  EXPECT_EQ(WriteFileStream(stream.get(), bytes.data(), bytes.size()), 0u);
}

}  // namespace
}  // namespace quorlin

#include <sys/stat.h>

namespace quorlin {
namespace {

TEST(FileStreamFifo, AFifoNeverBlocks) {
  testing::ScratchFolder dir;
  const std::string fifo = dir.File("fifo");
  // A FIFO with no other end open would make a plain open wait; both modes must instead return
  // null at once, so the test finishes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenFileStream(fifo, "rb"), nullptr);
  EXPECT_EQ(OpenFileStream(fifo, "wb"), nullptr);  // no reader: fails at once
}

}  // namespace
}  // namespace quorlin
