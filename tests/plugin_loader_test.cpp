/*
 * Tests turning an import plug-in's two malloc'd blocks, an information block and a block of pixel
 * rows, into one bottom-up bitmap, either by copying both or by taking over the pixel block. They
 * also cover ProgressPercent and a PluginTable that scans a folder for .spi plug-ins and records
 * one row and one filter text pair per declared format. Last come LoadViaPlugins and
 * SourceList::LoadSourceFile, which drive the scripted plug-ins built from test_plugin.c.
 * EnumeratePlugins must run before LoadViaPlugins can ask any plug-in. Each plug-in appends its
 * name to "<picture>.log" when asked to decode, and Calls reads that log to check which plug-ins
 * ran and in what order.
 */
#include "input/plugin_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/bmp_decode.h"
#include "input/source_list.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// ---- blocks as plug-ins hand them over ----

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  // Writes v little-endian at offset `at`, so 0x01020304 becomes the bytes 04 03 02 01. operator[]
  // does no bounds check, so the caller must have at + 4 <= b.size().
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Grows the block by four bytes and writes into them. A negative value such as -1 goes through the
// unsigned cast as FF FF FF FF, which the scripted plug-in reads back as -1.
void Append32(Bytes& b, std::int32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, static_cast<std::uint32_t>(v));
}

// An information header of `headerSize` bytes.
Bytes InfoHeader(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression = 0,
                 std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40) {
  // The block is never shorter than 40 bytes, so the fixed fields up to offset 35 always fit. A
  // case can therefore state a size of 12 inside a 40-byte block, and a 108-byte header keeps its
  // extra bytes zero.
  Bytes b(headerSize < 40 ? 40 : headerSize);
  Put32(b, 0, headerSize);
  Put32(b, 4, static_cast<std::uint32_t>(w));
  Put32(b, 8, static_cast<std::uint32_t>(h));
  // Offsets follow the BMP information header: planes = 1 at 12, the 16-bit bit count at 14,
  // compression at 16 and colours used at 32. All other fields stay zero.
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  b[15] = static_cast<std::uint8_t>(bits >> 8);
  Put32(b, 16, compression);
  Put32(b, 32, colorsUsed);
  return b;
}

// `count` bytes counting up from `first`, so that copies can be checked byte for byte.
Bytes Counting(std::size_t count, std::uint8_t first = 1) {
  Bytes b(count);
  // Byte i is first + i modulo 256, so Counting(3, 100) gives 100, 101, 102, and longer runs wrap
  // after 255.
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

Bytes Cat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// `bytes` in a malloc block of exactly their size, as a plug-in hands its pixels over.
PackedBitmap::MallocBlock MallocCopy(const Bytes& bytes) {
  // Asks for at least one byte, since malloc(0) may return null. An empty picture therefore still
  // hands over a real block, and only the test that passes a default-constructed block exercises
  // the missing-block case.
  void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return PackedBitmap::MallocBlock(block);
}

// ---- packing the plug-in's blocks ----

struct PackCase {
  const char* name;
  Bytes header;
  std::size_t tableEntries;  // expected colour-table entries
  std::size_t rowBytes;      // expected row length
  std::int32_t height;
};

TEST(PackPluginPicture, SizesTheColourTableAndRowsByBitCount) {
  // Rows are width × bits rounded up to a multiple of 4 bytes: 3 × 24 = 72 bits = 9 bytes → 12, 33
  // × 1 = 33 bits → 8, 9 × 4 = 36 bits → 8. Bit counts up to 8 take colours-used entries, or
  // 2^bits when that is 0. Bit fields (compression 3) with a 40-byte header add three 4-byte
  // masks, counted as 3 entries; a 108-byte header already holds its masks. A count of 24 ignores
  // colours used.
  const PackCase cases[] = {
      {"24 bits, 3 wide: rows of 12, no table", InfoHeader(3, 2, 24), 0, 12, 2},
      {"24 bits, 4 wide", InfoHeader(4, 1, 24), 0, 12, 1},
      {"8 bits, 16 colours used", InfoHeader(5, 2, 8, 0, 16), 16, 8, 2},
      {"8 bits, colours used 0", InfoHeader(5, 2, 8, 0, 0), 256, 8, 2},
      {"4 bits, 9 wide", InfoHeader(9, 3, 4), 16, 8, 3},
      {"4 bits, 3 colours used", InfoHeader(8, 1, 4, 0, 3), 3, 4, 1},
      {"1 bit, 33 wide", InfoHeader(33, 2, 1), 2, 8, 2},
      {"1 bit, 32 wide", InfoHeader(32, 1, 1), 2, 4, 1},
      {"16 bits plain", InfoHeader(3, 2, 16), 0, 8, 2},
      {"16 bits, bit fields, 40-byte header", InfoHeader(3, 2, 16, 3), 3, 8, 2},
      {"32 bits plain", InfoHeader(3, 2, 32), 0, 12, 2},
      {"32 bits, bit fields, 40-byte header", InfoHeader(3, 2, 32, 3), 3, 12, 2},
      {"32 bits, bit fields, 108-byte header", InfoHeader(3, 2, 32, 3, 0, 108), 0, 12, 2},
      {"24 bits, colours used ignored", InfoHeader(1, 1, 24, 0, 7), 0, 4, 1},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table counts up from 100 and the rows from 7, so header, table and rows differ and any
    // misplaced copy shows in the comparison.
    const Bytes table = Counting(4 * c.tableEntries, 100);
    const Bytes rows = Counting(c.rowBytes * static_cast<std::size_t>(c.height), 7);
    // Spare bytes behind both blocks are not taken.
    const auto packed =
        PackPluginPicture(Cat(Cat(c.header, table), Bytes(9, 0xEE)), Cat(rows, Bytes(5, 0xEE)));
    ASSERT_TRUE(packed);
    // The result is header, table and exactly height × rowBytes of rows; both 0xEE tails are
    // dropped.
    EXPECT_EQ(*packed, Cat(Cat(c.header, table), rows));

    // Taken over instead of copied: the header and table in one block, the rows where the
    // plug-in put them.
    PackedBitmap::MallocBlock block = MallocCopy(Cat(rows, Bytes(5, 0xEE)));
    // The address is taken before the move so the adopted rows can be shown to be this very memory
    // and not a copy.
    const void* where = block.get();
    // The stated size includes the 5 spare bytes, so adoption has to trim the rows to height ×
    // rowBytes itself.
    const auto adopted = AdoptPluginPicture(Cat(Cat(c.header, table), Bytes(9, 0xEE)),
                                            std::move(block), rows.size() + 5);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(*adopted, *packed);
    // Head holds the header and table only; the 9 spare bytes behind them are not carried along.
    EXPECT_EQ(Bytes(adopted->Head().begin(), adopted->Head().end()), Cat(c.header, table));
    EXPECT_EQ(static_cast<const void*>(adopted->Rows().data()), where);
    EXPECT_EQ(adopted->Rows().size(), rows.size());
  }
}

TEST(PackPluginPicture, RefusesWhatCannotBeABitmap) {
  const Bytes rows(1024, 0);
  struct Refused {
    const char* name;
    Bytes info;
    std::size_t pixelBytes;
  };
  // A 39-byte block whose size field still says 40.
  Bytes shortInfo = InfoHeader(2, 2, 24);
  shortInfo.resize(39);
  // A 40-byte block whose size field claims 41 bytes.
  Bytes longHeader = InfoHeader(2, 2, 24);
  Put32(longHeader, 0, 41);
  // Worked limits: 16385 × 16384 = 268,451,840 pixels against 2^28 = 268,435,456. Four colours
  // need 16 table bytes and get 15. A 2-wide 24-bit picture has 8-byte rows, so two rows need 16
  // bytes and get 15. Bit fields with a 40-byte header need 12 mask bytes that are not there.
  const Refused cases[] = {
      {"information block under 40 bytes", shortInfo, 16},
      {"header size below 40", InfoHeader(2, 2, 24, 0, 0, 12), 16},
      {"header size beyond the block", longHeader, 16},
      {"bit count 2", InfoHeader(2, 2, 2), 16},
      {"bit count 0", InfoHeader(2, 2, 0), 16},
      {"bit count 64", InfoHeader(2, 2, 64), 64},
      {"negative height (rows top-down)", InfoHeader(2, -2, 24), 16},
      {"negative width", InfoHeader(-2, 2, 24), 16},
      {"zero width", InfoHeader(0, 2, 24), 16},
      {"zero height", InfoHeader(2, 0, 24), 16},
      {"most negative height", InfoHeader(2, INT32_MIN, 24), 16},
      {"more than 2^28 pixels", InfoHeader(16385, 16384, 1), 1024},
      {"huge dimensions", InfoHeader(INT32_MAX, INT32_MAX, 32), 1024},
      {"colour table missing", InfoHeader(2, 2, 8), 16},
      {"colour table one byte short", Cat(InfoHeader(2, 2, 8, 0, 4), Bytes(15, 0)), 16},
      {"colours used 2^32 - 1", Cat(InfoHeader(2, 2, 8, 0, 0xFFFFFFFF), Bytes(64, 0)), 16},
      {"bit-field masks missing", InfoHeader(2, 2, 32, 3), 16},
      {"pixel rows one byte short", InfoHeader(2, 2, 24), 15},
      {"no pixel rows", InfoHeader(2, 2, 24), 0},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly sized copies, so that the sanitizer sees any read past them.
    const Bytes info = c.info;
    // The first pixelBytes of the zero buffer; 0 gives an empty block.
    const Bytes pixels(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.pixelBytes));
    EXPECT_FALSE(PackPluginPicture(info, pixels));
    // The block is freed when it is refused (the sanitizer reports a leak otherwise).
    EXPECT_FALSE(AdoptPluginPicture(info, MallocCopy(pixels), pixels.size()));
  }
  // A default-constructed block with a stated size of 4 is refused too.
  EXPECT_FALSE(AdoptPluginPicture(InfoHeader(1, 1, 24), PackedBitmap::MallocBlock(), 4));
}

// The size is reported only when the pixel count is over the limit. 2^31 - 1 pixels in one row is
// over it. Two hundred rows of 8 bytes need 1600 bytes and get 64, a refusal within the limit, so
// nothing is told. The top-down and 2-bit cases are also 400,000,000 pixels, yet nothing is told,
// so those checks come before the size check.
TEST(PackPluginPicture, TellsTheSizeOfAPictureOverTheLimitOnly) {
  const Bytes rows(64, 0);
  struct Case {
    const char* name;
    Bytes info;
    std::int64_t width, height;  // the size told; 0: none
  };
  const Case cases[] = {
      {"one pixel more than 2^28", InfoHeader(16385, 16384, 1), 16385, 16384},
      {"a row of 2^31 - 1", InfoHeader(INT32_MAX, 1, 24), INT32_MAX, 1},
      {"rows missing", InfoHeader(2, 200, 24), 0, 0},
      {"top-down", InfoHeader(20000, -20000, 24), 0, 0},
      {"bit count 2", InfoHeader(20000, 20000, 2), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that a field left untouched is visible.
    PictureSize told{-1, -1};
    EXPECT_FALSE(PackPluginPicture(c.info, rows, &told));
    EXPECT_EQ(told.width, c.width == 0 ? -1 : c.width);
    EXPECT_EQ(told.height, c.height == 0 ? -1 : c.height);
  }
}

// The first stored row is the bottom one. at(0, 0) comes from the first pixel of the second stored
// row (10, 20, 30), and at(1, 1) from the second pixel of the first stored row (4, 5, 6). Each
// colour lists the stored bytes in reverse order; the two zero bytes pad each 6-byte row to 8.
TEST(PackPluginPicture, GivesABitmapTheDecoderReads) {
  // 2 x 2, bottom-up: the first stored row is the bottom one.
  Bytes rows = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
  for (const bool adopt : {false, true}) {
    SCOPED_TRACE(adopt ? "rows taken over" : "copied");
    const auto packed =
        adopt ? AdoptPluginPicture(InfoHeader(2, 2, 24), MallocCopy(rows), rows.size())
              : PackPluginPicture(InfoHeader(2, 2, 24), rows);
    ASSERT_TRUE(packed);
    WorkImage image;
    ASSERT_TRUE(DecodeBmp(*packed, image));
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.at(0, 0), MakeColor(30, 20, 10));
    EXPECT_EQ(image.at(1, 1), MakeColor(6, 5, 4));
  }
}

// Computes done × 100 in 32-bit int, divides by total truncating toward zero, and gives nullopt
// only for a total of 0. So 1 × 100 / 3 = 33, 3 × 100 / -1 = -300, and a negative done passes
// straight through as -1.
TEST(ProgressPercent, IsDoneTimes100OverTotalIn32Bits) {
  EXPECT_EQ(ProgressPercent(50, 100), 50);
  EXPECT_EQ(ProgressPercent(1, 3), 33);
  EXPECT_EQ(ProgressPercent(2, 3), 66);
  EXPECT_EQ(ProgressPercent(3, 4), 75);
  EXPECT_EQ(ProgressPercent(7, 7), 100);
  EXPECT_EQ(ProgressPercent(0, 0), std::nullopt);
  EXPECT_EQ(ProgressPercent(5, 0), std::nullopt);
  EXPECT_EQ(ProgressPercent(-1, 100), -1);
  // 30,000,000 x 100 wraps to -1,294,967,296 in 32 bits.
  EXPECT_EQ(ProgressPercent(30000000, 60000000), -21);
  EXPECT_EQ(ProgressPercent(3, -1), -300);
}

// ---- plug-in folders ----

std::string BuiltPlugin(const std::string& name) {
  // QUORLIN_BINARY_DIR comes from the build; each test plug-in is built there as <name>.spi.
  return std::string(QUORLIN_BINARY_DIR) + "/tests/plugins/" + name + ".spi";
}

// A scratch plug-in folder filled with copies of the test plug-ins.
class PluginFolder {
 public:
  // Copies the test plug-in `name` in as `as` (its own name when empty); returns the path.
  std::string Add(const std::string& name, const std::string& as = "") {
    // An empty `as` keeps the built name with ".spi". overwrite_existing lets a name be written
    // again without failing.
    const std::string path = scratch_.File(as.empty() ? name + ".spi" : as);
    fs::copy_file(BuiltPlugin(name), path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::string AddFile(const std::string& as, const Bytes& bytes) {
    WriteWholeFile(scratch_.File(as), bytes);
    return scratch_.File(as);
  }
  // The folder as the configuration names it, with its final '/'.
  std::string Folder() const { return scratch_.Path() + "/"; }
  // Unlike Folder, this has no final '/', which the folder-reading test relies on.
  const std::string& Path() const { return scratch_.Path(); }

 private:
  ScratchFolder scratch_;
};

bool IsLoaded(const std::string& path) {
  // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded. That handle
  // raises the library's reference count, so dlclose balances it.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// One plug-in declaring three formats fills three rows. Only the first row carries its path; the
// other rows, and rows past the end such as 3, read as "".
TEST(EnumeratePlugins, APluginWithThreeFormatsTakesThreeRowsAndItsPathOnlyInTheFirst) {
  PluginFolder folder;
  const std::string path = folder.Add("three_formats");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), 3);
  EXPECT_EQ(table.FormatPath(0), path);
  EXPECT_EQ(table.FormatPath(1), "");
  EXPECT_EQ(table.FormatPath(2), "");
  EXPECT_EQ(table.FormatPath(3), "");
  const std::vector<FileFilter> filters = table.Filters();
  ASSERT_EQ(filters.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(filters[k].description, "Test format " + std::to_string(k));
    EXPECT_EQ(filters[k].patterns, "*.t" + std::to_string(k));
  }
  // Each format adds description, NUL, pattern, NUL: 13 + 1 + 4 + 1 = 19 bytes, and 3 × 19 + a
  // closing NUL = 58.
  const std::string expected("Test format 0\0*.t0\0Test format 1\0*.t1\0Test format 2\0*.t2\0\0",
                             58);
  const auto& bytes = table.FilterListBytes();
  EXPECT_EQ(std::string(bytes.data(), expected.size()), expected);
  // Enumeration leaves no plug-in loaded.
  EXPECT_FALSE(IsLoaded(path));
}

// Refused here are plug-ins without IsSupported, with a wrong or short version, or with no
// formats. So are names not ending in .spi, a non-ELF file, an empty file and a directory named
// like a plug-in.
TEST(EnumeratePlugins, TakesOnlyFilesNamedSpiThatQualify) {
  PluginFolder folder;
  folder.Add("no_is_supported");
  folder.Add("wrong_version");
  folder.Add("short_version");
  folder.Add("no_formats");
  folder.Add("one_format", "other-name.so");
  folder.Add("one_format", "one-format.spi.bak");
  folder.AddFile("text.spi", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
  folder.AddFile("empty.spi", Bytes{});
  fs::create_directory(folder.Path() + "/folder.spi");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  EXPECT_EQ(table.FormatCount(), 0);
  EXPECT_TRUE(table.Filters().empty());
  // With no formats the list is a single empty string.
  EXPECT_EQ(table.FilterListBytes()[0], '\0');

  // The same table enumerated again picks up an upper-case extension, so the .spi test ignores
  // case.
  const std::string upper = folder.Add("one_format", "UPPER.SPI");
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), 1);
  EXPECT_EQ(table.FormatPath(0), upper);
}

TEST(EnumeratePlugins, ReadsTheFolderUpToTheLastSlash) {
  PluginFolder folder;
  const std::string path = folder.Add("one_format");
  PluginTable table;
  // Without its final '/', the last component is taken for a file name and dropped.
  table.EnumeratePlugins(folder.Path());
  EXPECT_EQ(table.FormatCount(), 0);
  // "/anything" is dropped as a file name, leaving the folder itself.
  table.EnumeratePlugins(folder.Path() + "/anything");
  ASSERT_EQ(table.FormatCount(), 1);
  EXPECT_EQ(table.FormatPath(0), path);
  // Neither "plugin" nor "" has a slash, so no folder is read. A folder that does not exist gives
  // an empty table, not an error.
  table.EnumeratePlugins("plugin");
  EXPECT_EQ(table.FormatCount(), 0);
  table.EnumeratePlugins("");
  EXPECT_EQ(table.FormatCount(), 0);
  table.EnumeratePlugins(folder.Path() + "/missing/");
  EXPECT_EQ(table.FormatCount(), 0);
}

// Enumerating again clears the old rows, filter texts and list bytes before reading the new
// folder.
TEST(EnumeratePlugins, AgainAfterAFolderChangeStartsAfresh) {
  PluginFolder full, empty;
  full.Add("three_formats");
  PluginTable table;
  table.EnumeratePlugins(full.Folder());
  ASSERT_EQ(table.FormatCount(), 3);
  table.EnumeratePlugins(empty.Folder());
  EXPECT_EQ(table.FormatCount(), 0);
  EXPECT_EQ(table.FormatPath(0), "");
  EXPECT_TRUE(table.Filters().empty());
  EXPECT_EQ(table.FilterListBytes()[0], '\0');
}

// The plug-in declares 70 formats; rows stop at kMaxPluginFormats (64), so formats 64 to 69 are
// never read.
TEST(EnumeratePlugins, StopsAtTheSixtyFourthFormat) {
  PluginFolder folder;
  const std::string path = folder.Add("seventy_formats");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), kMaxPluginFormats);
  EXPECT_EQ(table.FormatPath(0), path);
  for (int row = 1; row < kMaxPluginFormats; ++row) EXPECT_EQ(table.FormatPath(row), "") << row;
  const std::vector<FileFilter> filters = table.Filters();
  ASSERT_EQ(filters.size(), 64u);
  EXPECT_EQ(filters[63].description, "Test format 63");
  EXPECT_EQ(filters[63].patterns, "*.t63");
}

TEST(EnumeratePlugins, StopsReadingAPluginWhoseTextsNoLongerFit) {
  // Formats of 10 + 120 characters take 132 bytes each: after 23 of them 83 of the 3119
  // bytes are free, so the 24th description goes in and its pattern does not.
  PluginFolder folder;
  folder.Add("wide_formats");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), 23);
  const std::vector<FileFilter> filters = table.Filters();
  ASSERT_EQ(filters.size(), 23u);
  EXPECT_EQ(filters[22].description, "d22ddddddd");
  EXPECT_EQ(filters[22].patterns, "p22" + std::string(117, 'p'));
  const auto& bytes = table.FilterListBytes();
  // The 24th description was written at 23 × 132 with its NUL, but without its pattern it is no
  // format: the count stays 23.
  EXPECT_EQ(std::string(bytes.data() + 23 * 132, 11), std::string("d23ddddddd\0", 11));
  // The closing empty string sits right after that orphan description.
  EXPECT_EQ(bytes[23 * 132 + 11], '\0');  // the empty string that ends the list
}

TEST(EnumeratePlugins, FillsTheFilterTextsToTheLastByte) {
  // 13 formats of 119 + 119 characters take exactly 3120 bytes; the 14th does not fit at
  // all, and the list has no room left for its closing empty string.
  PluginFolder folder;
  // 119 + 1 + 119 + 1 = 240 bytes per format, and 13 × 240 = 3120 fill the list exactly.
  folder.Add("exact_fill");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), 13);
  const std::vector<FileFilter> filters = table.Filters();
  ASSERT_EQ(filters.size(), 13u);
  EXPECT_EQ(filters[12].patterns, "p12" + std::string(116, 'p'));
  const auto& bytes = table.FilterListBytes();
  // The last byte is the NUL ending the 13th pattern, not an extra closing NUL.
  EXPECT_EQ(bytes[kFilterListBytes - 2], 'p');
  EXPECT_EQ(bytes[kFilterListBytes - 1], '\0');
}

TEST(EnumeratePlugins, KeepsTextsOf127CharactersAtMost) {
  PluginFolder folder;
  folder.Add("long_texts");
  PluginTable table;
  table.EnumeratePlugins(folder.Folder());
  ASSERT_EQ(table.FormatCount(), 2);
  const std::vector<FileFilter> filters = table.Filters();
  ASSERT_EQ(filters.size(), 2u);
  // Longer texts from the plug-in are cut to 127 characters: "d01" plus 124 fill characters.
  EXPECT_EQ(filters[1].description, "d01" + std::string(124, 'd'));
  EXPECT_EQ(filters[1].patterns, "p01" + std::string(124, 'p'));
}

// ---- loading through the plug-ins ----

// A picture file that the scripted test plug-ins decode as it says (see test_plugin.c).
struct Script {
  // These fields mirror the seven numbers the scripted plug-in reads after "QTESTPIC". For an
  // allocated size, -1 tells the plug-in to hand over no block at all.
  std::int32_t result = 0;
  Bytes info;
  std::int32_t infoAllocated = -2;  // -2: info.size()
  std::int32_t infoStated = -2;     // -2: info.size()
  Bytes pixels;
  std::int32_t pixelAllocated = -2;
  std::int32_t pixelStated = -2;
  std::int32_t progressDone = 0;
  // -1 makes the plug-in skip its 50 progress calls.
  std::int32_t progressTotal = -1;

  // Layout: 8 magic bytes, seven little-endian numbers, then the information bytes, then the pixel
  // bytes. The stated sizes may differ from the allocated ones, which lets cases misstate a block.
  Bytes File() const {
    Bytes b = {'Q', 'T', 'E', 'S', 'T', 'P', 'I', 'C'};
    const auto size = [](const Bytes& block, std::int32_t v) {
      return v == -2 ? static_cast<std::int32_t>(block.size()) : v;
    };
    Append32(b, result);
    Append32(b, size(info, infoAllocated));
    Append32(b, size(info, infoStated));
    Append32(b, size(pixels, pixelAllocated));
    Append32(b, size(pixels, pixelStated));
    Append32(b, progressDone);
    Append32(b, progressTotal);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

Script Picture24(std::int32_t w, std::int32_t h) {
  Script s;
  s.info = InfoHeader(w, h, 24);
  // (3w + 3) / 4 × 4 rounds 3w up to a multiple of 4: w = 3 gives 12 bytes a row, w = 1 gives 4.
  s.pixels = Counting(static_cast<std::size_t>((3 * w + 3) / 4 * 4 * h), 1);
  return s;
}

class LoadViaPluginsTest : public ::testing::Test {
 protected:
  // Pictures go to their own scratch folder, so their logs never land among the plug-ins.
  std::string WritePicture(const std::string& name, const Script& script) {
    const std::string path = pictures_.File(name);
    WriteWholeFile(path, script.File());
    return path;
  }
  // The plug-ins that were asked to decode `picture`, one name a line, in order.
  static std::string Calls(const std::string& picture) {
    // Each plug-in appends its name to this log when its GetPicture runs.
    const Bytes log = ReadWholeFile(picture + ".log");
    return std::string(log.begin(), log.end());
  }
  // The table holds only what the folder contained at this call, so plug-ins must be added first.
  void Enumerate() { table_.EnumeratePlugins(plugins_.Folder()); }

  PluginFolder plugins_;
  ScratchFolder pictures_;
  PluginTable table_;
  RecordingUserInterface ui_;
};

TEST_F(LoadViaPluginsTest, PacksThePluginsBlocksAndUnloadsThePlugin) {
  const std::string plugin = plugins_.Add("three_formats");
  Enumerate();
  const Script script = Picture24(3, 2);
  const std::string picture = WritePicture("a.qtest", script);
  const auto packed = table_.LoadViaPlugins(picture, ui_);
  ASSERT_TRUE(packed);
  // The result equals the script's info block followed by its pixel block, byte for byte.
  EXPECT_EQ(*packed, Cat(script.info, script.pixels));
  // The rows are kept in the plug-in's own block, not copied behind the header.
  EXPECT_EQ(Bytes(packed->Head().begin(), packed->Head().end()), script.info);
  EXPECT_EQ(Bytes(packed->Rows().begin(), packed->Rows().end()), script.pixels);
  // Three formats, but asked once.
  EXPECT_EQ(Calls(picture), "three_formats\n");
  EXPECT_FALSE(IsLoaded(plugin));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(LoadViaPluginsTest, BuildsTheColourTableFromTheInformationBlock) {
  plugins_.Add("one_format");
  Enumerate();
  Script script;
  script.info = Cat(InfoHeader(5, 2, 8, 0, 16), Counting(64, 50));
  script.pixels = Counting(16, 1);
  const auto packed = table_.LoadViaPlugins(WritePicture("p8.qtest", script), ui_);
  ASSERT_TRUE(packed);
  // The 5-wide 8-bit picture has 8-byte rows, so 40 header + 64 table + 2 × 8 row bytes = 120. The
  // table comes from inside the plug-in's information block.
  EXPECT_EQ(packed->size(), 40u + 64u + 16u);
  EXPECT_EQ(*packed, Cat(script.info, script.pixels));
}

TEST_F(LoadViaPluginsTest, RefusesBlocksThatAreMissingOrMisstated) {
  plugins_.Add("one_format");
  Enumerate();
  struct Case {
    const char* name;
    Script script;
  };
  std::vector<Case> cases;
  // Each case starts from a valid 3 × 2 picture and changes one thing. `change` is generic so that
  // each lambda can be passed as it stands.
  const auto add = [&](const char* name, auto change) {
    Script s = Picture24(3, 2);
    change(s);
    cases.push_back({name, s});
  };
  add("no information block", [](Script& s) { s.infoAllocated = -1; });
  add("no pixel block", [](Script& s) { s.pixelAllocated = -1; });
  add("no blocks at all", [](Script& s) { s.infoAllocated = s.pixelAllocated = -1; });
  add("negative information size", [](Script& s) { s.infoStated = -40; });
  add("negative pixel size", [](Script& s) { s.pixelStated = -1; });
  add("information size beyond the block", [](Script& s) { s.infoStated = 100000; });
  add("pixel size beyond the block", [](Script& s) { s.pixelStated = INT32_MAX; });
  add("information size under 40", [](Script& s) { s.infoStated = 39; });
  // Two 12-byte rows need 24 bytes, and only 12 are stated.
  add("pixel size one row short", [](Script& s) { s.pixelStated = 12; });
  add("rows shorter than stated", [](Script& s) {
    s.info = InfoHeader(3, 1000, 24);  // 12000 bytes of rows needed, 24 there
  });
  add("top-down rows", [](Script& s) { s.info = InfoHeader(3, -2, 24); });
  add("bit count 12", [](Script& s) { s.info = InfoHeader(3, 2, 12); });
  add("failure code", [](Script& s) { s.result = 3; });
  add("failure code -1", [](Script& s) { s.result = -1; });
  // Every case asks the plug-in exactly once and is refused without a user message. The log is
  // removed so the next case's calls are counted afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = WritePicture("refused.qtest", c.script);
    EXPECT_FALSE(table_.LoadViaPlugins(picture, ui_));
    EXPECT_EQ(Calls(picture), "one_format\n");
    fs::remove(picture + ".log");
  }
  EXPECT_TRUE(ui_.messages.empty());
}

// A size is reported for a QUORLIN_PICTURE_TOO_LARGE result whose block holds at least a 40-byte
// header over the limit, or for a delivered picture over the limit. 20000 × 20000 and 30000 ×
// 10000 both exceed 2^28; 100 × 100 does not.
TEST_F(LoadViaPluginsTest, TellsTheSizeOfAPictureRefusedAsTooLarge) {
  plugins_.Add("one_format");
  Enumerate();
  struct Case {
    const char* name;
    Script script;
    std::int64_t width, height;  // the size told; 0: none
  };
  const auto refusal = [](Bytes info) {
    Script s;
    s.result = QUORLIN_PICTURE_TOO_LARGE;
    s.info = std::move(info);
    s.pixelAllocated = -1;
    return s;
  };
  Script delivered = Picture24(1, 1);
  delivered.info = InfoHeader(30000, 10000, 24);  // a plug-in that decoded it anyway
  Script otherFailure = refusal(InfoHeader(20000, 20000, 24));
  otherFailure.result = QUORLIN_PICTURE_BROKEN;
  // An empty information block, as against noBlock, where the plug-in hands over none.
  Script noBlock = refusal({});
  noBlock.infoAllocated = -1;
  const Case cases[] = {
      {"a refusal stating its size", refusal(InfoHeader(20000, 20000, 24)), 20000, 20000},
      {"a delivered picture over the limit", delivered, 30000, 10000},
      {"a refusal stating a size within the limit", refusal(InfoHeader(100, 100, 24)), 0, 0},
      {"a refusal with a header too short", refusal(Bytes(39, 0)), 0, 0},
      {"a refusal with an empty block", refusal({}), 0, 0},
      {"a refusal without a block", noBlock, 0, 0},
      {"another failure with the same block", otherFailure, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSize told;
    EXPECT_FALSE(table_.LoadViaPlugins(WritePicture("huge.qtest", c.script), ui_, &told));
    EXPECT_EQ(told.width, c.width);
    EXPECT_EQ(told.height, c.height);
  }
  // Through the source list, as the program loads a picture.
  SourceList sources;
  // LoadSourceFile returns -1 and keeps the refused size for its caller instead of showing a
  // message.
  EXPECT_EQ(sources.LoadSourceFile(WritePicture("huge.qtest", cases[0].script), ui_, &table_), -1);
  ASSERT_TRUE(sources.RefusedSize());
  EXPECT_EQ(sources.RefusedSize()->width, 20000);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(LoadViaPluginsTest, RefusesATopDownPictureFromAPlugin) {
  plugins_.Add("negative_height");
  Enumerate();
  const std::string picture = WritePicture("any.qtest", Picture24(2, 2));
  // The plug-in returns OK with a -2 height, and the picture is still refused.
  EXPECT_FALSE(table_.LoadViaPlugins(picture, ui_));
  EXPECT_EQ(Calls(picture), "negative_height\n");
}

TEST_F(LoadViaPluginsTest, GoesOnAfterAFailingPluginAndTriesEachOnceInTableOrder) {
  plugins_.Add("always_fails");
  plugins_.Add("three_formats");
  plugins_.Add("no_formats");
  plugins_.Add("no_is_supported");
  plugins_.Add("wrong_version");
  Enumerate();
  // Three plug-ins have no usable row, leaving always_fails' one row and three_formats' three. Row
  // order follows the folder listing, so the expected calls are built from the table.
  ASSERT_EQ(table_.FormatCount(), 4);
  const std::string picture = WritePicture("b.qtest", Picture24(1, 1));
  ASSERT_TRUE(table_.LoadViaPlugins(picture, ui_));
  // Every plug-in in a row before three_formats was asked first, once.
  std::string expected;
  for (int row = 0; row < table_.FormatCount(); ++row) {
    const std::string& path = table_.FormatPath(row);
    if (path.empty()) continue;
    expected += fs::path(path).stem().string() + "\n";
    // three_formats decodes the picture, so no plug-in after it is asked.
    if (expected.ends_with("three_formats\n")) break;
  }
  EXPECT_EQ(Calls(picture), expected);
}

TEST_F(LoadViaPluginsTest, NeverAsksPluginsThatHaveNoUsableRow) {
  plugins_.Add("no_formats");
  plugins_.Add("no_is_supported");
  plugins_.Add("wrong_version");
  Enumerate();
  ASSERT_EQ(table_.FormatCount(), 0);
  const std::string picture = WritePicture("c.qtest", Picture24(1, 1));
  EXPECT_FALSE(table_.LoadViaPlugins(picture, ui_));
  // No log file at all shows that no plug-in's GetPicture ran.
  EXPECT_FALSE(fs::exists(picture + ".log"));
}

TEST_F(LoadViaPluginsTest, FailsWhenEveryPluginFails) {
  plugins_.Add("always_fails");
  plugins_.Add("one_format");
  Enumerate();
  ASSERT_EQ(table_.FormatCount(), 2);
  const std::string notScripted = pictures_.File("photo.png");
  WriteWholeFile(notScripted, Bytes{0x89, 'P', 'N', 'G'});
  EXPECT_FALSE(table_.LoadViaPlugins(notScripted, ui_));
  const std::string calls = Calls(notScripted);
  // The PNG file has no scripted magic, so one_format refuses it; always_fails fails on any file.
  // Both are asked in table order, which either order fits.
  EXPECT_TRUE(calls == "always_fails\none_format\n" || calls == "one_format\nalways_fails\n")
      << calls;
  EXPECT_FALSE(table_.LoadViaPlugins(pictures_.File("missing.qtest"), ui_));
}

TEST_F(LoadViaPluginsTest, MovesTheProgressBarFromThePluginsReports) {
  plugins_.Add("one_format");
  Enumerate();
  Script script = Picture24(1, 1);
  script.progressDone = 3;
  script.progressTotal = 4;
  ASSERT_TRUE(table_.LoadViaPlugins(WritePicture("d.qtest", script), ui_));
  // Fifty reports of 3 of 4 become fifty bar values of 75.
  EXPECT_EQ(ui_.progressBars, std::vector<int>(50, 75));

  RecordingUserInterface quiet;
  script.progressDone = 5;
  script.progressTotal = 0;  // no bar change for a total of 0
  ASSERT_TRUE(table_.LoadViaPlugins(WritePicture("e.qtest", script), quiet));
  EXPECT_TRUE(quiet.progressBars.empty());
}

TEST_F(LoadViaPluginsTest, ServesSeveralThreadsAtOnceEachWithItsOwnProgress) {
  plugins_.Add("three_formats");
  plugins_.Add("always_fails");
  Enumerate();
  constexpr int kThreads = 6;
  constexpr int kRounds = 15;
  std::vector<std::string> pictures;
  for (int t = 0; t < kThreads; ++t) {
    Script script = Picture24(t + 1, 3);
    script.progressDone = t + 1;
    script.progressTotal = 100;
    pictures.push_back(WritePicture("t" + std::to_string(t) + ".qtest", script));
  }
  std::vector<RecordingUserInterface> uis(kThreads);
  std::vector<int> decoded(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, and each thread writes only its own decoded[t] and uis[t].
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const auto packed = table_.LoadViaPlugins(pictures[t], uis[t]);
        WorkImage image;
        if (packed && DecodeBmp(*packed, image) && image.width == t + 1) ++decoded[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(decoded[t], kRounds) << t;
    // Each thread's 15 × 50 reports of (t + 1) of 100 arrive in its own interface, so progress is
    // routed per call and never crosses threads.
    EXPECT_EQ(uis[t].progressBars, std::vector<int>(50 * kRounds, t + 1)) << t;
  }
}

TEST_F(LoadViaPluginsTest, AnEmptyTableDecodesNothing) {
  Enumerate();
  EXPECT_FALSE(table_.LoadViaPlugins(WritePicture("f.qtest", Picture24(1, 1)), ui_));
  // With no rows, no plug-in is asked and the bar never moves.
  EXPECT_TRUE(ui_.progressBars.empty());
}

TEST_F(LoadViaPluginsTest, MakesSourceEntriesOfPicturesThatAreNoBmp) {
  plugins_.Add("three_formats");
  Enumerate();
  const Script script = Picture24(4, 3);
  const std::string picture = WritePicture("g.qtest", script);
  SourceList sources;
  // A picture no BMP reader takes goes through the table. The entry stores the packed info and
  // pixel blocks, and the interface records one window opened and one closed.
  const int index = sources.LoadSourceFile(picture, ui_, &table_);
  ASSERT_GE(index, 0);
  EXPECT_EQ(sources.Entry(index).path, picture);
  EXPECT_EQ(sources.Entry(index).referenceCount, 1);
  EXPECT_EQ(sources.Entry(index).data, Cat(script.info, script.pixels));
  EXPECT_EQ(ui_.windowsOpened, 1);
  EXPECT_EQ(ui_.windowsClosed, 1);
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace quorlin
