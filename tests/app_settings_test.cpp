/*
 * Tests AppSettings start-up and exit against real files. Each test gets a fresh temporary working
 * directory that holds QUORLIN.QLS (the setting record's bytes) and QUORLIN.CFG (a fixed-size
 * block starting with the plug-in folder). Startup reads the files and sets saveOnExit; Shutdown
 * writes both files only when that flag is set and then clears it. The tests compare the bytes on
 * disk with what the run held in memory.
 */
#include "persist/app_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "persist/config_file.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The expected default plug-in folder is this program folder with "plugin/" appended.
constexpr const char* kProgramFolder = "/opt/quorlin/";
constexpr const char* kDefaultFolder = "/opt/quorlin/plugin/";

Bytes BytesOf(const ConvertSetting& s) {
  const auto a = SettingToBytes(s);
  return Bytes(a.begin(), a.end());
}

// The folder bytes followed by zeros up to kConfigFileBytes; the folder must be shorter than the
// block.
Bytes ConfigBlock(const std::string& folder) {
  Bytes block(kConfigFileBytes, 0);
  std::memcpy(block.data(), folder.data(), folder.size());
  return block;
}

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, which is why a writable std::string buffer is passed.
    std::string pattern = (fs::temp_directory_path() / "quorlin-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps teardown from throwing when a test has already removed the
    // directory.
    fs::remove_all(dir_, ec);
  }

  std::string Qls() const { return (dir_ / "QUORLIN.QLS").string(); }
  std::string Cfg() const { return (dir_ / "QUORLIN.CFG").string(); }

  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A stored setting that the load rules change (screenMode 20 loads as 6), so a rewrite of
  // the file shows in its bytes.
  static Bytes StoredSetting() {
    ConvertSetting s = DefaultSetting();
    s.screenMode = 20;
    s.ditherPattern = 5;
    return BytesOf(s);
  }
  // A stored folder with bytes after its NUL, which a rewrite would clear.
  static Bytes StoredConfig() {
    Bytes block = ConfigBlock("/srv/plugins/");
    // A nonzero byte after the terminating NUL; it survives only if the file is left unwritten.
    block[100] = 'Z';
    return block;
  }

  void StartUp() { app_.Startup(dir_.string(), kProgramFolder); }

  fs::path dir_;
  AppSettings app_;
};

TEST_F(AppSettingsTest, FirstRunUsesTheDefaultsAndWritesBothFilesAtExit) {
  StartUp();
  EXPECT_EQ(BytesOf(app_.defaultSetting), BytesOf(DefaultSetting()));
  EXPECT_EQ(app_.pluginFolder, kDefaultFolder);
  EXPECT_TRUE(app_.saveOnExit);

  app_.Shutdown();
  // Shutdown clears the flag after writing, so a second Shutdown writes nothing.
  EXPECT_FALSE(app_.saveOnExit);
  EXPECT_EQ(Read(Qls()), BytesOf(DefaultSetting()));
  EXPECT_EQ(Read(Cfg()), ConfigBlock(kDefaultFolder));

  // The flag is cleared by the writes: a second exit writes nothing.
  fs::remove(Qls());
  fs::remove(Cfg());
  app_.Shutdown();
  EXPECT_FALSE(fs::exists(Qls()));
  EXPECT_FALSE(fs::exists(Cfg()));
}

TEST_F(AppSettingsTest, BothFilesPresentAndNothingChangedWritesNothing) {
  Write(Qls(), StoredSetting());
  Write(Cfg(), StoredConfig());
  StartUp();
  EXPECT_EQ(app_.defaultSetting.screenMode, 6);
  EXPECT_EQ(app_.defaultSetting.ditherPattern, 5);
  EXPECT_EQ(app_.pluginFolder, "/srv/plugins/");
  // Both files were present and readable, so nothing is marked for saving and the stored bytes,
  // including screenMode 20 and the stray 'Z', stay as they were.
  EXPECT_FALSE(app_.saveOnExit);

  app_.Shutdown();
  EXPECT_EQ(Read(Qls()), StoredSetting());
  EXPECT_EQ(Read(Cfg()), StoredConfig());
}

TEST_F(AppSettingsTest, OneMissingFileMakesBothBeWrittenAtExit) {
  struct Case {
    const char* what;
    bool settingPresent;
    bool configPresent;
  };
  const Case cases[] = {{"setting file only", true, false},
                        {"configuration file only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Qls());
    fs::remove(Cfg());
    if (c.settingPresent) Write(Qls(), StoredSetting());
    if (c.configPresent) Write(Cfg(), StoredConfig());

    AppSettings app;
    app.Startup(dir_.string(), kProgramFolder);
    EXPECT_TRUE(app.saveOnExit);
    EXPECT_EQ(app.pluginFolder, c.configPresent ? "/srv/plugins/" : kDefaultFolder);
    const ConvertSetting loaded = app.defaultSetting;

    app.Shutdown();
    // Each file now holds what the run had in memory, the unchanged one included.
    EXPECT_EQ(Read(Qls()), BytesOf(loaded));
    // The configuration block is rebuilt from the in-memory folder, so even the file that was
    // present loses its stray byte.
    EXPECT_EQ(Read(Cfg()), ConfigBlock(app.pluginFolder));
  }
}

TEST_F(AppSettingsTest, EmptyConfigurationFileGivesTheDefaultWithoutARewrite) {
  Write(Qls(), StoredSetting());
  // An empty file still counts as present: the default folder is used but no rewrite is scheduled.
  Write(Cfg(), {});
  StartUp();
  EXPECT_EQ(app_.pluginFolder, kDefaultFolder);
  EXPECT_FALSE(app_.saveOnExit);
  app_.Shutdown();
  EXPECT_TRUE(Read(Cfg()).empty());
}

TEST_F(AppSettingsTest, EventsThatChangeTheStoredStateAreWrittenAtExit) {
  ConvertSetting edited = DefaultSetting();
  edited.screenMode = 11;
  edited.netTile = 1;
  struct Case {
    const char* what;
    std::function<void(AppSettings&)> event;
    Bytes setting;
    Bytes config;
  };
  const Case cases[] = {
      {"settings dialog OK", [&](AppSettings& a) { a.AcceptDefaultSetting(edited); },
       BytesOf(edited), ConfigBlock("/srv/plugins/")},
      // The built-in defaults, not what "QUORLIN.QLS" held.
      {"load default", [](AppSettings& a) { a.ResetDefaultSetting(); }, BytesOf(DefaultSetting()),
       ConfigBlock("/srv/plugins/")},
      {"plug-in folder OK", [](AppSettings& a) { a.AcceptPluginFolder("/home/u/spi/"); },
       BytesOf([] {
         ConvertSetting s = DefaultSetting();
         // The setting expected on disk is the stored one after the load rules, not the raw stored
         // bytes.
         s.screenMode = 6;
         s.ditherPattern = 5;
         return s;
       }()),
       ConfigBlock("/home/u/spi/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Qls(), StoredSetting());
    Write(Cfg(), StoredConfig());
    AppSettings app;
    app.Startup(dir_.string(), kProgramFolder);
    // Asserted first so that the event, and not start-up, is what sets the flag.
    ASSERT_FALSE(app.saveOnExit);
    c.event(app);
    EXPECT_TRUE(app.saveOnExit);
    app.Shutdown();
    EXPECT_EQ(Read(Qls()), c.setting);
    EXPECT_EQ(Read(Cfg()), c.config);
  }
}

TEST_F(AppSettingsTest, DirectoryAndFifoInPlaceOfTheFilesNeitherBlockNorGetReplaced) {
  fs::create_directory(Qls());
  // Opening a FIFO for reading with no writer blocks under POSIX, so this test hangs if either
  // file is opened that way.
  ASSERT_EQ(::mkfifo(Cfg().c_str(), 0600), 0);
  // Set before Startup to show that an unreadable setting file yields the built-in defaults, not
  // whatever was in memory.
  app_.defaultSetting.screenMode = 9;
  StartUp();
  EXPECT_EQ(BytesOf(app_.defaultSetting), BytesOf(DefaultSetting()));
  EXPECT_EQ(app_.pluginFolder, kDefaultFolder);
  EXPECT_TRUE(app_.saveOnExit);

  app_.Shutdown();
  EXPECT_FALSE(app_.saveOnExit);
  EXPECT_TRUE(fs::is_directory(Qls()));
  EXPECT_TRUE(fs::is_fifo(Cfg()));
}

TEST_F(AppSettingsTest, OneUnwritableFileDoesNotStopTheOther) {
  fs::create_directory(Qls());
  StartUp();
  app_.Shutdown();
  EXPECT_TRUE(fs::is_directory(Qls()));
  // The configuration file is still written although the setting path is a directory.
  EXPECT_EQ(Read(Cfg()), ConfigBlock(kDefaultFolder));
}

TEST_F(AppSettingsTest, VanishedWorkingDirectoryAtExitIsNotAnError) {
  StartUp();
  // The working directory disappears between start-up and exit.
  fs::remove_all(dir_);
  app_.Shutdown();
  EXPECT_FALSE(app_.saveOnExit);
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(AppSettingsTest, EmptyWorkingDirectoryMeansTheCurrentOne) {
  const fs::path previous = fs::current_path();
  // With an empty working directory the paths are relative, so the current directory is moved to
  // the test directory for the files to land there. It is restored before the checks so later
  // tests are unaffected.
  fs::current_path(dir_);
  app_.Startup("", kProgramFolder);
  EXPECT_EQ(app_.DefaultSettingPath(), "QUORLIN.QLS");
  EXPECT_EQ(app_.ConfigPath(), "QUORLIN.CFG");
  app_.Shutdown();
  fs::current_path(previous);
  EXPECT_EQ(Read(Qls()), BytesOf(DefaultSetting()));
  EXPECT_EQ(Read(Cfg()), ConfigBlock(kDefaultFolder));
}

}  // namespace
}  // namespace quorlin
