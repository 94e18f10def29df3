// quorlin-cli and the files that are not its own: the pictures it converts, links and
// devices at its output names, the earlier files of a set that cannot be written whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace {

namespace fs = std::filesystem;
using quorlin::testing::Cli;
using quorlin::testing::Outcome;
using quorlin::testing::ReadWholeFile;
using quorlin::testing::ScratchFolder;
using quorlin::testing::WriteWholeFile;
using Bytes = std::vector<std::uint8_t>;

const std::string kSamples = QUORLIN_SAMPLES;

// Every name in a folder, hidden ones too.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Three runs whose outputs would land on one of their own inputs. With the default SCREEN5,
// holiday.SC5 would write holiday.SC5; coffee.SRC in SCREEN12 would write coffee.SRC; and in the
// batch, coffee.bmp would write coffee.SRC, which the same run also reads. Each must end with
// status 1 and leave both files byte for byte as they were.
TEST(CliOwnFiles, APictureIsNeverWrittenOverByItsOwnFiles) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee.SC5", dir.File("holiday.SC5"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  // Makes coffee.SRC, a SCREEN12 file that the cases below then take as an input picture.
  ASSERT_EQ(Cli(dir, {"convert", "-q", "--set", "screenMode=12", "coffee.bmp"}).status, 0);
  // Snapshots taken before the refused runs; every case is compared against them, so a partial
  // write in any case shows up.
  const Bytes holiday = ReadWholeFile(dir.File("holiday.SC5"));
  const Bytes coffee = ReadWholeFile(dir.File("coffee.SRC"));
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"convert", "holiday.SC5"},
       "holiday.SC5: Error: nothing written: holiday.SC5 would replace the picture itself "
       "(--output FOLDER "
       "writes the files elsewhere)\n"},
      {{"convert", "--set", "screenMode=12", "coffee.SRC"},
       "coffee.SRC: Error: nothing written: coffee.SRC would replace the picture itself"},
      // A batch takes every one of its pictures as an input.
      {{"convert", "-j", "1", "--set", "screenMode=12", "coffee.bmp", "coffee.SRC"},
       "coffee.bmp: Error: nothing written: coffee.SRC would replace coffee.SRC, which this run "
       "reads"},
  };
  // Only a substring of stderr is checked, so the run may print more than the quoted message.
  for (const auto& c : cases) {
    const Outcome o = Cli(dir, c.args);
    EXPECT_EQ(o.status, 1) << c.args.back();
    EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    EXPECT_EQ(ReadWholeFile(dir.File("holiday.SC5")), holiday);
    EXPECT_EQ(ReadWholeFile(dir.File("coffee.SRC")), coffee);
  }
  // Written elsewhere, the same picture converts.
  const Outcome elsewhere = Cli(dir, {"convert", "-q", "-o", "out", "holiday.SC5"});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_TRUE(fs::is_regular_file(dir.File("out/holiday.SC5")));
}

// A symlink at an output name is replaced by a regular file, and its target is left as it was. A
// FIFO or character device at the name is refused with status 1 and stays in place.
TEST(CliOwnFiles, LinksAtOutputNamesAreReplacedAndDevicesRefused) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("pic.bmp"));
  fs::create_directory(dir.File("home"));
  // 123 bytes of 0x70 as distinct content: if they are unchanged afterwards, nothing was written
  // through the link.
  const Bytes profile(123, 0x70);
  WriteWholeFile(dir.File("home/.profile"), profile);
  fs::create_directory(dir.File("out"));
  // The relative target is resolved from out/, so the link points at home/.profile.
  fs::create_symlink("../home/.profile", dir.File("out/pic.SC5"));
  const Outcome linked = Cli(dir, {"convert", "-q", "-o", "out", "pic.bmp"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_FALSE(fs::is_symlink(dir.File("out/pic.SC5")));
  EXPECT_EQ(fs::file_size(dir.File("out/pic.SC5")), 30375u);
  EXPECT_EQ(ReadWholeFile(dir.File("home/.profile")), profile);
  // No temporary or extra file appears beside the link's target either.
  EXPECT_EQ(NamesIn(dir.File("home")), std::vector<std::string>{".profile"});

  fs::remove(dir.File("out/pic.SC5"));
  // mkfifo fails when the name exists, which is why the file is removed just before.
  ASSERT_EQ(::mkfifo(dir.File("out/pic.SC5").c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader appears. The prefix kills the run after 60
  // seconds, so a hang becomes a failed test instead of a stuck one.
  const Outcome fifo = Cli(dir, {"convert", "-q", "-o", "out", "pic.bmp"}, "timeout -s KILL 60 ");
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.err.find("Write error (out/pic.SC5: not a regular file (a named pipe))"),
            std::string::npos)
      << fifo.err;
  EXPECT_TRUE(fs::is_fifo(dir.File("out/pic.SC5")));

  // A device node, where this user may make one.
  fs::remove(dir.File("out/pic.SC5"));
  // Making a character device usually needs privilege; without it the rest of the test is skipped
  // instead of failing.
  if (::mknod(dir.File("out/pic.SC5").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no mknod";
  const Outcome device = Cli(dir, {"convert", "-q", "-o", "out", "pic.bmp"});
  EXPECT_EQ(device.status, 1);
  EXPECT_NE(device.err.find("out/pic.SC5: not a regular file (a character device)"),
            std::string::npos)
      << device.err;
  EXPECT_TRUE(fs::is_character_file(dir.File("out/pic.SC5")));
}

TEST(CliOwnFiles, ASetThatCannotBeWrittenWholeLeavesTheEarlierSetWhole) {
  // An interlaced SCREEN7 pair with its palette file and preview over the files of an earlier
  // run; in each case one name of the set cannot be written (a folder stands there).
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-512x424.bmp", dir.File("c.bmp"));
  const std::vector<std::string> args = {
      "convert", "-q",           "--preview", "--set",           "screenMode=SCREEN7",
      "--set",   "interlace=on", "--set",     "paletteOutput=2", "-o",
      "out",     "c.bmp"};
  // Listed in sorted order, so the folder listing at the end of the loop can be compared with this
  // vector directly.
  const std::vector<std::string> names = {"c.PL7", "c.S70", "c.S71", "c.preview.bmp"};
  for (const std::string& blocked : names) {
    SCOPED_TRACE(blocked);
    fs::remove_all(dir.File("out"));
    fs::create_directory(dir.File("out"));
    std::map<std::string, Bytes> earlier;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == blocked) continue;
      // Each earlier file gets its own length and byte value, 100+i bytes of value i+1; for
      // example, c.S70 at index 1 is 101 bytes of 0x02. Any overwrite, truncation or swap between
      // names therefore changes some comparison.
      earlier[names[i]] = Bytes(100 + i, static_cast<std::uint8_t>(i + 1));
      WriteWholeFile(dir.File("out/" + names[i]), earlier[names[i]]);
    }
    // A folder at the blocked name makes writing that one name fail with "Is a directory", while
    // every other name of the set could be written.
    fs::create_directory(dir.File("out/" + blocked));
    const Outcome o = Cli(dir, args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("out/" + blocked + ": Is a directory"), std::string::npos) << o.err;
    for (const auto& [name, bytes] : earlier)
      EXPECT_EQ(ReadWholeFile(dir.File("out/" + name)), bytes) << name;
    // names includes the blocked name, whose folder remains, so the listing matches only if no
    // other entry, hidden ones included, was left.
    EXPECT_EQ(NamesIn(dir.File("out")), names);  // no temporary file is left
  }
}

TEST(CliOwnFiles, NamesArePrintedWithoutTheirControlCharacters) {
  ScratchFolder dir;
  // An escape sequence and a newline inside the name: printed output shows them escaped as \x1b
  // and \n, while the file on disk keeps the raw bytes.
  const std::string name = "a\x1b[31mred\nb.bmp";
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File(name));
  const Outcome o = Cli(dir, {"convert", name});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "written: a\\x1b[31mred\\nb.SC5\n");
  EXPECT_TRUE(fs::exists(dir.File("a\x1b[31mred\nb.SC5")));
}

TEST(CliOwnFiles, AStartingSettingFileThatCannotBeReadIsAnError) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("pic.bmp"));
  // A folder named QUORLIN.QLS stands where the starting setting is read, so the run must stop
  // with status 1 before any picture converts.
  fs::create_directory(dir.File("QUORLIN.QLS"));
  const Outcome o = Cli(dir, {"convert", "pic.bmp"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quorlin-cli: cannot open setting file (QUORLIN.QLS: Is a directory)\n");
  EXPECT_FALSE(fs::exists(dir.File("pic.SC5")));
}

}  // namespace
