/*
 * Checks the 316-byte setting file. SaveSettingFile writes the record image that SettingToBytes
 * gives. LoadSettingFile resets the record to the defaults, lays over them whatever bytes the file
 * holds up to 316, then brings the checked fields into range while every other byte, pad bytes
 * included, stays as stored. The fixture gives each test a fresh temporary folder, and LoadBytes
 * writes a file there and loads it into a record prefilled with 0xCD. The failure cases cover a
 * missing folder, a folder or FIFO in place of the file, and a write cut short by a file-size
 * limit, while ExpectLoadedFrom rebuilds the raw overlay to tell bytes changed by a rule from
 * bytes left alone.
 */
#include "persist/setting_file.h"

#include "base/setting_fields.h"
#include "base/setting_values.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class SettingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer; it
    // creates the folder with a name that is unique for this run.
    std::string pattern = (fs::temp_directory_path() / "quorlin-qls-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps TearDown from throwing when the removal fails.
    fs::remove_all(dir_, ec);
  }

  std::string PathOf(const char* name) const { return (dir_ / name).string(); }

  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    // trunc makes each test file hold exactly the bytes given, even where a longer file stood
    // before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Loads a file holding exactly these bytes.
  ConvertSetting LoadBytes(const Bytes& bytes) {
    const std::string path = PathOf("t.QLS");
    WriteBytes(path, bytes);
    ConvertSetting s;
    // A 0xCD in every byte stands apart from the defaults, so any byte the load failed to set
    // would show up in the comparisons.
    std::memset(&s, 0xCD, sizeof s);
    EXPECT_TRUE(LoadSettingFile(s, path));
    return s;
  }

  fs::path dir_;
};

Bytes DefaultBytes() {
  // SettingToBytes returns a fixed array. Copying it into a vector lets it be compared with file
  // contents and patched at any offset.
  const auto a = SettingToBytes(DefaultSetting());
  return Bytes(a.begin(), a.end());
}

Bytes BytesOf(const ConvertSetting& s) {
  const auto a = SettingToBytes(s);
  return Bytes(a.begin(), a.end());
}

void PutU32(Bytes& b, std::size_t offset, std::uint32_t v) {
  // Little-endian: PutU32(b, 4, 0x10) writes 10 00 00 00 into bytes 4 to 7, the way the record's
  // four-byte fields lie in the file.
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t FloatBits(float f) {
  // memcpy reads the float's bits without breaking aliasing rules, so -0.0 and each NaN can be
  // compared exactly, which float == cannot do.
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A record far from the defaults, with every field in range and non-zero pad bytes.
ConvertSetting UnusualSetting() {
  // Each value lies inside its field's load rule, so a round trip must keep all of them.
  // screenMode 13 is the highest mode that loads unchanged, and colorZeroY 70000 needs more than
  // 16 bits.
  ConvertSetting s = DefaultSetting();
  s.screenMode = 13;
  s.errorIgnore = 200;
  s.errorDiffusion = 0;
  s.interlace = 1;
  s.pad10[0] = 0x5A;
  s.pad10[1] = 0xA5;
  s.paletteSelectMode = 1;
  s.errorMultiply = 0.123f;
  s.fixedPalette = 7;
  s.resize = 1;
  s.pad22[1] = 0x11;
  // Masking with 7 keeps every component in 0 to 7 while making the entries differ from one
  // another.
  for (int i = 0; i < 16; ++i) s.palette[i] = {i & 7, (i * 3) & 7, (7 - i) & 7};
  s.paletteOutput = 3;
  s.pad221[2] = 0x22;
  s.yjkAlgorithm = 4;
  s.ditherPattern = 8;
  s.outputTarget = 2;
  for (int i = 0; i < 16; ++i) s.colorMode[i] = static_cast<std::uint8_t>(i % 3);
  s.sourceBits = 4;
  s.ditherSynthesis = 3;
  s.colorZeroMode = 2;
  s.colorZeroColor = 0x00123456;
  s.colorZeroX = -9;
  s.colorZeroY = 70000;
  s.netTile = 1;
  s.paletteSort = 4;
  s.alwaysDefault = 1;
  s.settingToUse = 2;
  s.line192 = 1;
  s.pad301[0] = 0x33;
  s.resampleMode = 1;
  s.aspectMode = 1;
  s.fillColor = 0xFFFFFFFF;
  return s;
}

TEST_F(SettingFileTest, SaveWritesTheRecordImageAndLoadGivesItBack) {
  const ConvertSetting original = UnusualSetting();
  const std::string first = PathOf("a.QLS");
  ASSERT_TRUE(SaveSettingFile(original, first));
  const Bytes written = ReadBytes(first);
  // 316 bytes is the whole record image, with nothing before it or after it.
  ASSERT_EQ(written.size(), 316u);
  EXPECT_EQ(written, BytesOf(original));

  ConvertSetting loaded = DefaultSetting();
  ASSERT_TRUE(LoadSettingFile(loaded, first));
  EXPECT_EQ(BytesOf(loaded), written);

  // Saving the loaded record again must give the same bytes, so nothing is lost or changed on the
  // way in.
  const std::string second = PathOf("b.QLS");
  ASSERT_TRUE(SaveSettingFile(loaded, second));
  EXPECT_EQ(ReadBytes(second), written);
}

// A setting file written by another program may use the pad bytes; loading and saving it
// again, through a conversion's copy of the record, gives them back unchanged.
TEST_F(SettingFileTest, PadBytesSurviveLoadAndSave) {
  Bytes bytes = BytesOf(DefaultSetting());
  // These are the offsets of the pad bytes and of byte 293. Each gets its own value, 0xA0 plus its
  // index, so a swapped or zeroed byte would show.
  const std::size_t pads[] = {10,  11,  22,  23,  221, 222, 223, 229, 230, 231, 265,
                              266, 267, 285, 286, 287, 293, 294, 295, 301, 302, 303};
  for (std::size_t i = 0; i < std::size(pads); ++i)
    bytes[pads[i]] = static_cast<std::uint8_t>(0xA0 + i);
  const ConvertSetting loaded = LoadBytes(bytes);
  // The record's copy must carry the pad bytes too, since the save works from the copy.
  ConvertSetting forConversion = loaded;
  const std::string path = PathOf("again.QLS");
  ASSERT_TRUE(SaveSettingFile(forConversion, path));
  EXPECT_EQ(ReadBytes(path), bytes);
}

// The target machine lives in byte 293, padding before: a file that holds 0 there (every
// file written before it, and the defaults) is for an MSX2, 1 for an MSX1, and nothing else
// of the record moves.
TEST_F(SettingFileTest, MachineRoundTripsInByte293AndOlderFilesLoadAsMsx2) {
  ConvertSetting msx1 = DefaultSetting();
  EXPECT_EQ(TargetMachineOf(msx1), TargetMachine::kMsx2);
  std::string error;
  ASSERT_TRUE(ApplySettingAssignment(msx1, "machine=msx1", error)) << error;
  EXPECT_TRUE(ForMsx1(msx1));
  const std::string path = PathOf("msx1.QLS");
  ASSERT_TRUE(SaveSettingFile(msx1, path));
  const Bytes written = ReadBytes(path);
  ASSERT_EQ(written.size(), 316u);
  Bytes expected = DefaultBytes();
  // Choosing MSX1 changes byte 293 and nothing else of the default image.
  expected[293] = 1;
  EXPECT_EQ(written, expected);
  ConvertSetting loaded = DefaultSetting();
  ASSERT_TRUE(LoadSettingFile(loaded, path));
  EXPECT_TRUE(ForMsx1(loaded));
  EXPECT_EQ(BytesOf(loaded), written);

  // Only 1 reads as MSX1, while 0, 2 and 0xA5 all read as MSX2, yet the byte itself is not brought
  // into range.
  const struct {
    std::uint8_t byte;
    TargetMachine machine;
  } cases[] = {{0, TargetMachine::kMsx2},
               {1, TargetMachine::kMsx1},
               {2, TargetMachine::kMsx2},
               {0xA5, TargetMachine::kMsx2}};
  for (const auto& c : cases) {
    Bytes bytes = BytesOf(UnusualSetting());
    bytes[293] = c.byte;
    const ConvertSetting s = LoadBytes(bytes);
    EXPECT_EQ(TargetMachineOf(s), c.machine) << int{c.byte};
    EXPECT_EQ(BytesOf(s)[293], c.byte);  // kept as stored, like the pad bytes around it
  }
}

TEST_F(SettingFileTest, SaveReplacesALongerFileWithExactly316Bytes) {
  const std::string path = PathOf("long.QLS");
  // The 1000-byte file must be cut down to 316 bytes, not just overwritten at the front.
  WriteBytes(path, Bytes(1000, 0x77));
  ASSERT_TRUE(SaveSettingFile(DefaultSetting(), path));
  EXPECT_EQ(ReadBytes(path), DefaultBytes());
}

TEST_F(SettingFileTest, SaveFailsWithoutWritingWhereNoFileCanBeCreated) {
  // A missing parent folder makes the save fail, and the save must not create that folder.
  EXPECT_FALSE(SaveSettingFile(DefaultSetting(), PathOf("missing/x.QLS")));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  fs::create_directory(dir_ / "dir.QLS");
  // A folder standing where the file should be makes the save fail, and the folder is left as it
  // was.
  EXPECT_FALSE(SaveSettingFile(DefaultSetting(), PathOf("dir.QLS")));
  EXPECT_TRUE(fs::is_directory(dir_ / "dir.QLS"));

  // Opening a FIFO without a reader would wait for ever.
  ASSERT_EQ(::mkfifo(PathOf("fifo.QLS").c_str(), 0600), 0);
  // The save must return false here rather than block.
  EXPECT_FALSE(SaveSettingFile(DefaultSetting(), PathOf("fifo.QLS")));
}

// Runs in a child process: exits with 0 when the save reported failure.
[[noreturn]] void SaveUnderFileSizeLimit(const std::string& path, rlim_t bytes) {
  // Without ignoring SIGXFSZ, going past the limit would kill the child by a signal before the
  // save could report the failure.
  std::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limits are both set, so the child cannot raise the limit again.
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // _Exit leaves at once and skips the test framework's exit handlers in the child. Exit code 0
  // stands for a reported failure, which the parent expects.
  std::_Exit(SaveSettingFile(DefaultSetting(), path) ? 1 : 0);
}

TEST_F(SettingFileTest, ASaveThatFailsKeepsTheEarlierFileAndLeavesNothingElse) {
  fs::create_directory(dir_ / "only");
  // The file sits alone in its own folder, so counting the folder's entries shows any temporary
  // file left behind.
  const std::string path = (dir_ / "only" / "short.QLS").string();
  const Bytes earlier(316, 0x5A);
  WriteBytes(path, earlier);
  // The file-size limit stops the write after 100 bytes, as a full disk would; the child
  // process keeps the limit away from the test's own output.
  EXPECT_EXIT(SaveUnderFileSizeLimit(path, 100), ::testing::ExitedWithCode(0), "");
  // The 316 marker bytes are still there, so the failed save neither cut the earlier file nor
  // partly overwrote it.
  EXPECT_EQ(ReadBytes(path), earlier);
  // Exactly one entry remains, so no half-written file is left beside the earlier one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "only"), fs::directory_iterator()), 1);
  std::string failure;
  EXPECT_FALSE(SaveSettingFile(DefaultSetting(), PathOf("missing/x.QLS"), &failure));
  // The optional failure text is the path, a colon and the system's error message.
  EXPECT_EQ(failure, PathOf("missing/x.QLS") + ": No such file or directory");
}

TEST_F(SettingFileTest, MissingFileLeavesTheDefaultsAndFails) {
  // Starting far from the defaults shows that a failed load still resets the record to the
  // defaults.
  ConvertSetting s = UnusualSetting();
  EXPECT_FALSE(LoadSettingFile(s, PathOf("none.QLS")));
  EXPECT_EQ(BytesOf(s), DefaultBytes());
}

TEST_F(SettingFileTest, DirectoryOrFifoInPlaceOfTheFileCountsAsMissing) {
  fs::create_directory(dir_ / "dir.QLS");
  ASSERT_EQ(::mkfifo(PathOf("fifo.QLS").c_str(), 0600), 0);
  // Both are treated like a missing file: the load fails and the record is reset to the defaults.
  for (const char* name : {"dir.QLS", "fifo.QLS"}) {
    SCOPED_TRACE(name);
    ConvertSetting s = UnusualSetting();
    EXPECT_FALSE(LoadSettingFile(s, PathOf(name)));
    EXPECT_EQ(BytesOf(s), DefaultBytes());
  }
}

TEST_F(SettingFileTest, EmptyFileLoadsTheDefaults) {
  // An empty file loads successfully and leaves every byte at its default, since nothing is laid
  // over them.
  EXPECT_EQ(BytesOf(LoadBytes({})), DefaultBytes());
}

TEST_F(SettingFileTest, ShortFileKeepsTheDefaultsAfterItsLastByte) {
  // screenMode 5 whole, then the two low bytes of errorIgnore.
  const ConvertSetting s = LoadBytes({5, 0, 0, 0, 0x10, 0x00});
  // Worked case: the six bytes give screenMode 5. errorIgnore's low two bytes 0x10 0x00, with its
  // high two bytes still the default zero, give 16. Every other byte keeps its default.
  Bytes expected = DefaultBytes();
  PutU32(expected, offsetof(ConvertSetting, screenMode), 5);
  PutU32(expected, offsetof(ConvertSetting, errorIgnore), 0x10);
  EXPECT_EQ(BytesOf(s), expected);
}

TEST_F(SettingFileTest, ShortFileBytesCombineWithTheDefaultsBeforeTheRules) {
  // Three bytes over the default screenMode 2, whose high byte 0 stays: 0x00FFFFFF is
  // 16777215, which loads as 16777215 mod 14 = 7.
  const ConvertSetting s = LoadBytes({0xFF, 0xFF, 0xFF});
  EXPECT_EQ(s.screenMode, 7);
}

TEST_F(SettingFileTest, LongFileIsReadOnlyUpTo316Bytes) {
  // The 84 bytes of 0xEE past the record must be ignored, so the result is the same as loading the
  // 316 bytes alone.
  Bytes file = BytesOf(UnusualSetting());
  file.resize(400, 0xEE);
  EXPECT_EQ(BytesOf(LoadBytes(file)), BytesOf(UnusualSetting()));
}

// One case: a field's four bytes at offset, the raw value written there, and the value the load
// must give.
struct RangeCase {
  const char* field;
  std::size_t offset;
  std::uint32_t stored;
  std::uint32_t loaded;
};

TEST_F(SettingFileTest, EnumeratedFieldsAreBroughtIntoRangeAsUnsignedValues) {
  // The cases read as rules on the unsigned value, with some values kept. screenMode 20 mod 14 is
  // 6, and 0xFFFFFFFF mod 14 is 3, where a signed -1 would be negative. For outputTarget, 4 mod 4
  // is 0, which becomes 1. errorIgnore is clamped to 255 instead, 0x80000000 included.
  const RangeCase cases[] = {
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 0, 1},
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 2, 2},
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 4, 1},
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 7, 3},
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 0x80000000u, 1},
      {"outputTarget", offsetof(ConvertSetting, outputTarget), 0xFFFFFFFFu, 3},
      {"ditherPattern", offsetof(ConvertSetting, ditherPattern), 8, 8},
      // 9 (Floyd-Steinberg), yjkAlgorithm 5 (the J, K, Y search) and paletteSelectMode 2
      // (CLUSTER) were added later and are kept; values beyond them wrap as before.
      {"ditherPattern", offsetof(ConvertSetting, ditherPattern), 9, 9},
      {"ditherPattern", offsetof(ConvertSetting, ditherPattern), 10, 1},
      {"ditherPattern", offsetof(ConvertSetting, ditherPattern), 0xFFFFFFFFu, 3},
      {"paletteSelectMode", offsetof(ConvertSetting, paletteSelectMode), 1, 1},
      {"paletteSelectMode", offsetof(ConvertSetting, paletteSelectMode), 2, 2},
      {"paletteSelectMode", offsetof(ConvertSetting, paletteSelectMode), 3, 1},
      {"paletteSelectMode", offsetof(ConvertSetting, paletteSelectMode), 0xFFFFFFFFu, 1},
      {"yjkAlgorithm", offsetof(ConvertSetting, yjkAlgorithm), 4, 4},
      {"yjkAlgorithm", offsetof(ConvertSetting, yjkAlgorithm), 5, 5},
      {"yjkAlgorithm", offsetof(ConvertSetting, yjkAlgorithm), 6, 1},
      {"yjkAlgorithm", offsetof(ConvertSetting, yjkAlgorithm), 0xFFFFFFFFu, 0},
      {"ditherSynthesis", offsetof(ConvertSetting, ditherSynthesis), 6, 2},
      {"ditherSynthesis", offsetof(ConvertSetting, ditherSynthesis), 0xFFFFFFFFu, 3},
      {"screenMode", offsetof(ConvertSetting, screenMode), 13, 13},
      {"screenMode", offsetof(ConvertSetting, screenMode), 14, 0},
      {"screenMode", offsetof(ConvertSetting, screenMode), 20, 6},
      {"screenMode", offsetof(ConvertSetting, screenMode), 0xFFFFFFFFu, 3},
      {"screenMode", offsetof(ConvertSetting, screenMode), 0x80000000u, 2},
      // The modulo is 5 although only 0..3 have a meaning: 4 is kept.
      {"paletteOutput", offsetof(ConvertSetting, paletteOutput), 4, 4},
      {"paletteOutput", offsetof(ConvertSetting, paletteOutput), 5, 0},
      {"paletteOutput", offsetof(ConvertSetting, paletteOutput), 0xFFFFFFFFu, 0},
      {"sourceBits", offsetof(ConvertSetting, sourceBits), 4, 4},
      {"sourceBits", offsetof(ConvertSetting, sourceBits), 7, 2},
      {"sourceBits", offsetof(ConvertSetting, sourceBits), 0xFFFFFFFFu, 0},
      {"colorZeroMode", offsetof(ConvertSetting, colorZeroMode), 2, 2},
      {"colorZeroMode", offsetof(ConvertSetting, colorZeroMode), 4, 1},
      {"colorZeroMode", offsetof(ConvertSetting, colorZeroMode), 0xFFFFFFFFu, 0},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 0, 0},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 255, 255},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 256, 255},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 300, 255},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 0xFFFFFFFFu, 255},
      {"errorIgnore", offsetof(ConvertSetting, errorIgnore), 0x80000000u, 255},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " stored " + std::to_string(c.stored));
    Bytes file = DefaultBytes();
    // Only this field's four bytes differ between the file and the expected image, so any other
    // changed byte fails the comparison.
    PutU32(file, c.offset, c.stored);
    Bytes expected = DefaultBytes();
    PutU32(expected, c.offset, c.loaded);
    EXPECT_EQ(BytesOf(LoadBytes(file)), expected);
  }
}

TEST_F(SettingFileTest, ErrorMultiplyIsClampedToZeroToOneHalf) {
  struct Case {
    std::uint32_t stored;
    float loaded;
  };
  // Values below 0 and minus infinity become 0.0, values above 0.5 and plus infinity become 0.5,
  // and every NaN, whatever its sign, becomes 0.0. Values inside the range are kept bit for bit.
  const Case cases[] = {
      {FloatBits(-0.25f), 0.0f},   {FloatBits(0.75f), 0.5f},    {FloatBits(0.5f), 0.5f},
      {FloatBits(0.0f), 0.0f},     {FloatBits(0.001f), 0.001f}, {FloatBits(-INFINITY), 0.0f},
      {FloatBits(INFINITY), 0.5f}, {0x7FC00000u, 0.0f},  // quiet NaN
      {0xFFFFFFFFu, 0.0f},                               // negative NaN, every bit set
      {0x7F800001u, 0.0f},                               // signalling NaN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stored bits 0x" << std::hex << c.stored);
    Bytes file = DefaultBytes();
    PutU32(file, offsetof(ConvertSetting, errorMultiply), c.stored);
    const ConvertSetting s = LoadBytes(file);
    // Comparing bits keeps 0.0 apart from -0.0 and a NaN apart from any number.
    EXPECT_EQ(FloatBits(s.errorMultiply), FloatBits(c.loaded));
  }
}

TEST_F(SettingFileTest, NegativeZeroMultiplyIsKeptAsStored) {
  Bytes file = DefaultBytes();
  // -0.0 compares equal to 0.0, so it counts as in range and its sign bit is kept.
  PutU32(file, offsetof(ConvertSetting, errorMultiply), 0x80000000u);
  EXPECT_EQ(BytesOf(LoadBytes(file)), file);
}

// Modes 0 and 1 clear any non-zero interlace byte, even 5. Modes 2 and 3 keep theirs, even 7, so
// the rule only clears and never narrows to a range.
TEST_F(SettingFileTest, InterlaceIsClearedForTheModesWithoutIt) {
  struct Case {
    std::uint32_t storedMode;
    std::uint8_t storedInterlace;
    int mode;
    std::uint8_t interlace;
  };
  // The check looks at the mode after its modulo: 14 and 15 become 0 and 1.
  const Case cases[] = {{15, 1, 1, 0}, {14, 1, 0, 0}, {0, 1, 0, 0},  {1, 5, 1, 0},
                        {2, 1, 2, 1},  {3, 7, 3, 7},  {16, 1, 2, 1}, {0xFFFFFFFFu, 1, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stored mode " << c.storedMode);
    Bytes file = DefaultBytes();
    PutU32(file, offsetof(ConvertSetting, screenMode), c.storedMode);
    file[offsetof(ConvertSetting, interlace)] = c.storedInterlace;
    const ConvertSetting s = LoadBytes(file);
    EXPECT_EQ(s.screenMode, c.mode);
    EXPECT_EQ(s.interlace, c.interlace);
  }
}

TEST_F(SettingFileTest, UncheckedFieldsAreTakenAsStored) {
  // Fields with no load rule keep out-of-range values, negative numbers and high colour bytes
  // exactly as written.
  ConvertSetting odd = DefaultSetting();
  odd.settingToUse = 7;
  odd.resampleMode = 9;
  odd.aspectMode = -4;
  odd.paletteSort = 99;
  odd.colorZeroX = -1;
  odd.colorZeroY = 123456;
  odd.errorDiffusion = 200;
  odd.palette[3] = {-1, 8, 1000};
  odd.colorMode[15] = 9;
  odd.fillColor = 0xFF000000u;
  odd.colorZeroColor = 0xAB000000u;
  const Bytes file = BytesOf(odd);
  EXPECT_EQ(BytesOf(LoadBytes(file)), file);
}

// Every byte that no rule touches must come out as it went in; the checked fields must
// land in range whatever the file holds.
void ExpectLoadedFrom(const Bytes& file, const ConvertSetting& s) {
  // raw is the file laid over the defaults with no rule applied, which is what the load should
  // give apart from its checked fields.
  ConvertSetting raw = DefaultSetting();
  OverlaySettingBytes(raw, file);
  EXPECT_GE(s.outputTarget, 1);
  EXPECT_LE(s.outputTarget, 3);
  EXPECT_TRUE(s.ditherPattern >= 0 && s.ditherPattern <= 9);
  EXPECT_TRUE(s.paletteSelectMode >= 0 && s.paletteSelectMode <= 2);
  EXPECT_TRUE(s.yjkAlgorithm >= 0 && s.yjkAlgorithm <= 5);
  EXPECT_TRUE(s.ditherSynthesis >= 0 && s.ditherSynthesis < 4);
  EXPECT_TRUE(s.screenMode >= 0 && s.screenMode < 14);
  EXPECT_TRUE(s.paletteOutput >= 0 && s.paletteOutput < 5);
  EXPECT_TRUE(s.sourceBits >= 0 && s.sourceBits < 5);
  EXPECT_TRUE(s.colorZeroMode >= 0 && s.colorZeroMode < 3);
  EXPECT_TRUE(s.errorIgnore >= 0 && s.errorIgnore <= 255);
  EXPECT_TRUE(s.errorMultiply >= 0.0f && s.errorMultiply <= 0.5f);
  // Only the tile modes have a fixed expected interlace value; for the other modes any stored byte
  // is allowed.
  if (ScreenModeOf(s.screenMode).tileMode) {
    EXPECT_EQ(s.interlace, 0);
  }

  // Lay the checked fields of the result over the raw image; then the two must agree.
  ConvertSetting merged = raw;
  merged.outputTarget = s.outputTarget;
  merged.ditherPattern = s.ditherPattern;
  merged.paletteSelectMode = s.paletteSelectMode;
  merged.yjkAlgorithm = s.yjkAlgorithm;
  merged.ditherSynthesis = s.ditherSynthesis;
  merged.screenMode = s.screenMode;
  merged.paletteOutput = s.paletteOutput;
  merged.sourceBits = s.sourceBits;
  merged.colorZeroMode = s.colorZeroMode;
  merged.errorIgnore = s.errorIgnore;
  merged.errorMultiply = s.errorMultiply;
  merged.interlace = s.interlace;
  // All twelve checked fields are copied over, so any difference left is a byte that a load
  // changed without a rule covering it.
  EXPECT_EQ(BytesOf(merged), BytesOf(s));
}

TEST_F(SettingFileTest, AllBitsSetFileLoadsWithEveryRuleApplied) {
  // Bytes that are all 0xFF give each checked field its all-ones result. Mode 3 is not a cleared
  // mode, so interlace keeps 0xFF. errorMultiply's NaN becomes 0.0, and the unchecked signed
  // settingToUse reads as -1.
  const Bytes file(316, 0xFF);
  const ConvertSetting s = LoadBytes(file);
  EXPECT_EQ(s.outputTarget, 3);
  EXPECT_EQ(s.ditherPattern, 3);
  EXPECT_EQ(s.paletteSelectMode, 1);
  EXPECT_EQ(s.yjkAlgorithm, 0);
  EXPECT_EQ(s.ditherSynthesis, 3);
  EXPECT_EQ(s.screenMode, 3);
  EXPECT_EQ(s.paletteOutput, 0);
  EXPECT_EQ(s.sourceBits, 0);
  EXPECT_EQ(s.colorZeroMode, 0);
  EXPECT_EQ(s.errorIgnore, 255);
  EXPECT_EQ(FloatBits(s.errorMultiply), 0u);
  EXPECT_EQ(s.interlace, 0xFF);
  EXPECT_EQ(s.settingToUse, -1);
  ExpectLoadedFrom(file, s);
}

TEST_F(SettingFileTest, RandomFilesOfAnyLengthLoadInRange) {
  // A fixed seed makes the 300 files the same on every run, so a failing round can be repeated.
  std::mt19937 random(20240611u);
  for (int round = 0; round < 300; ++round) {
    // Lengths from 0 to 699 cover empty files, files shorter than 316 bytes and files longer than
    // 316 bytes.
    const std::size_t length = random() % 700;
    Bytes file(length);
    for (auto& b : file) b = static_cast<std::uint8_t>(random());
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << length << " bytes");
    ExpectLoadedFrom(file, LoadBytes(file));
  }
}

}  // namespace
}  // namespace quorlin
