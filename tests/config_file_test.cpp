/*
 * Tests the plugin-folder configuration file. LoadConfigFile reads a folder path from a block of
 * kConfigFileBytes bytes and SaveConfigFile writes one, while DefaultPluginFolder and
 * ProgramFolder supply the fallback and the program's own location. The fixture creates a private
 * temporary folder for each test with mkdtemp and removes it in TearDown, so every test starts
 * without a config file. Load returns true whenever a regular file could be read, even an empty
 * one, and replaces the folder argument in every case tested.
 */
#include "persist/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

constexpr const char* kDefault = "/opt/quorlin/plugin/";

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorlin-cfg-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern ends up holding the created folder's name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "QUORLIN.CFG").string();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  void WriteFile(const Bytes& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Loads the file into a folder that held something else before.
  std::string Load(bool expectOpened) const {
    // Starting from "previous/" shows that each outcome replaces the folder rather than leaving
    // the old value.
    std::string folder = "previous/";
    EXPECT_EQ(LoadConfigFile(folder, path_, kDefault), expectOpened);
    return folder;
  }

  fs::path dir_;
  std::string path_;
};

// Builds the block that SaveConfigFile writes: the folder first, then NUL bytes to the end.
Bytes Block(const std::string& folder) {
  Bytes block(kConfigFileBytes, '\0');
  std::copy(folder.begin(), folder.end(), block.begin());
  return block;
}

TEST(PluginFolderTest, DefaultIsPluginBesideTheProgram) {
  EXPECT_EQ(DefaultPluginFolder("/usr/lib/quorlin/"), "/usr/lib/quorlin/plugin/");
  EXPECT_EQ(DefaultPluginFolder("/usr/lib/quorlin"), "/usr/lib/quorlin/plugin/");
  EXPECT_EQ(DefaultPluginFolder("/"), "/plugin/");
  // A missing trailing slash is added before "plugin/", and an empty program folder gives the
  // relative "plugin/".
  EXPECT_EQ(DefaultPluginFolder(""), "plugin/");
}

TEST(PluginFolderTest, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // The test binary is named config_file_test, so the folder must contain it. Being equal to its
  // canonical form plus "/" means the folder contains no links or dot parts.
  EXPECT_TRUE(fs::is_regular_file(folder + "config_file_test"));
  EXPECT_EQ(fs::canonical(folder).string() + "/", folder);
}

TEST_F(ConfigFileTest, MissingFileGivesTheDefaultAndFails) { EXPECT_EQ(Load(false), kDefault); }

// Only a regular file counts, so a directory or a FIFO at the path gives the default and false.
TEST_F(ConfigFileTest, DirectoryOrFifoInPlaceOfTheFileCountsAsMissing) {
  fs::create_directory(path_);
  EXPECT_EQ(Load(false), kDefault);
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(Load(false), kDefault);
}

// An empty file gives the default folder, whereas a block whose first byte is NUL gives an empty
// folder.
TEST_F(ConfigFileTest, EmptyFileGivesTheDefaultButCountsAsRead) {
  WriteFile({});
  EXPECT_EQ(Load(true), kDefault);
}

TEST_F(ConfigFileTest, ContentsUpToTheFirstNulAreTheFolder) {
  struct Case {
    const char* what;
    Bytes file;
    std::string folder;
  };
  const std::string ten = "/x/plugin/";
  Bytes withTail = Block("/srv/spi/");
  withTail[200] = 'Z';  // bytes after the terminator carry no meaning
  Bytes oversize = Block("/a/");
  // These 500 bytes have their first NUL at offset 3, so reading stops there even though the file
  // is longer than the block.
  oversize.resize(500, 'Q');
  const Case cases[] = {
      {"10 bytes without NUL", Bytes(ten.begin(), ten.end()), ten},
      {"one byte", Bytes{'/'}, "/"},
      {"whole block", Block("/home/u/spi/"), "/home/u/spi/"},
      {"garbage after the NUL", withTail, "/srv/spi/"},
      {"NUL first", Bytes(kConfigFileBytes, '\0'), ""},
      {"longer than the block", oversize, "/a/"},
      {"no NUL in 260 bytes", Bytes(kConfigFileBytes, 'p'), std::string(259, 'p')},
      {"no NUL in 400 bytes", Bytes(400, 'q'), std::string(259, 'q')},
      {"259 bytes without NUL", Bytes(259, 'r'), std::string(259, 'r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.file);
    EXPECT_EQ(Load(true), c.folder);
  }
}

TEST_F(ConfigFileTest, SaveWritesTheFolderInA260ByteBlock) {
  ASSERT_TRUE(SaveConfigFile("/home/user/quorlin/plugin/", path_));
  EXPECT_EQ(ReadFile(), Block("/home/user/quorlin/plugin/"));

  std::string folder;
  EXPECT_TRUE(LoadConfigFile(folder, path_, kDefault));
  EXPECT_EQ(folder, "/home/user/quorlin/plugin/");
}

TEST_F(ConfigFileTest, SaveTruncatesALongerFile) {
  WriteFile(Bytes(1000, 'x'));
  ASSERT_TRUE(SaveConfigFile("/p/", path_));
  EXPECT_EQ(ReadFile(), Block("/p/"));
}

TEST_F(ConfigFileTest, LongestFolderThatFitsRoundTrips) {
  // 1 + 257 + 1 = 259 characters is the longest folder that still leaves the last byte of the
  // block for the NUL.
  const std::string folder = "/" + std::string(257, 'd') + "/";
  ASSERT_EQ(folder.size(), 259u);
  ASSERT_TRUE(SaveConfigFile(folder, path_));
  const Bytes file = ReadFile();
  ASSERT_EQ(file.size(), kConfigFileBytes);
  EXPECT_EQ(file.back(), '\0');
  std::string loaded;
  EXPECT_TRUE(LoadConfigFile(loaded, path_, kDefault));
  EXPECT_EQ(loaded, folder);
}

TEST_F(ConfigFileTest, FolderTooLongForTheBlockIsNotStored) {
  WriteFile(Block("/old/"));
  // 260 characters leave no room for the NUL, so the save fails and the old file stays as it was.
  EXPECT_FALSE(SaveConfigFile("/" + std::string(258, 'd') + "/", path_));
  EXPECT_EQ(ReadFile(), Block("/old/"));
}

TEST_F(ConfigFileTest, SaveFailsWhereNoFileCanBeCreated) {
  EXPECT_FALSE(SaveConfigFile("/p/", (dir_ / "missing" / "QUORLIN.CFG").string()));
  fs::create_directory(path_);
  // A directory at the path is refused and left in place, and a FIFO is refused too.
  EXPECT_FALSE(SaveConfigFile("/p/", path_));
  EXPECT_TRUE(fs::is_directory(path_));
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(SaveConfigFile("/p/", path_));
}

}  // namespace
}  // namespace quorlin
