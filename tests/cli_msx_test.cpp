// quorlin-cli's ways to the MSX: convert --rom and --loader, and show with a stand-in emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace {

namespace fs = std::filesystem;
using quorlin::testing::ReadWholeFile;
using quorlin::testing::ScratchFolder;

const std::string kSamples = QUORLIN_SAMPLES;

using quorlin::testing::Cli;
using quorlin::testing::Outcome;
using quorlin::testing::Quote;
using quorlin::testing::ReadText;

TEST(CliMsx, ConvertWritesTheRomAndTheBasicLoaderBesideTheScreenFiles) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  const Outcome o = Cli(dir, {"convert", "--rom", "--loader", "-o", "out", "coffee.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "written: out/coffee.SC5\nwritten: out/coffee.rom\nwritten: out/coffee.BAS\n");
  const auto rom = ReadWholeFile(dir.File("out/coffee.rom"));
  ASSERT_EQ(rom.size(), 32768u);
  EXPECT_EQ(rom[0], 'A');
  EXPECT_EQ(rom[1], 'B');
  EXPECT_EQ(ReadText(dir.File("out/coffee.BAS")),
            "10 COLOR 15,0,0\r\n20 SCREEN 5\r\n30 BLOAD \"COFFEE.SC5\",S\r\n40 COLOR=RESTORE\r\n"
            "50 A$=INPUT$(1)\r\n\x1a");

  // An interlaced SCREEN7 pair makes a MegaROM; a file-only setting still makes the ROM.
  const Outcome pair =
      Cli(dir, {"convert", "--rom", "--set", "screenMode=7", "--set", "interlace=on", "--set",
                "outputTarget=1", "--set", "resize=on", "-o", "pair", "coffee.bmp"});
  EXPECT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(fs::file_size(dir.File("pair/coffee.rom")), 131072u);
  EXPECT_TRUE(fs::exists(dir.File("pair/coffee.S71")));
  EXPECT_TRUE(fs::exists(dir.File("pair/coffee.S70")));
}

// A picture's files are written all together or none: when one of them cannot be written,
// the loader is not written either, and says why. Files of at most 60 KB, as on a nearly full
// disk: the SCREEN12 file (53 KB) can be written, its ROM (64 KB: no smaller in ZX0) cannot;
// at most 10 KB, neither.
TEST(CliMsx, TheRomStoresThePictureCompressedWhereItMakesASmallerRom) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  const struct {
    const char* compression;
    std::uintmax_t size;
  } cases[] = {{"zx0", 32768}, {"pletter", 32768}, {"none", 65536}};
  for (const auto& c : cases) {
    const std::string folder = std::string("rom-") + c.compression;
    const Outcome o = Cli(dir, {"convert", "-q", "--rom", "--rom-compress", c.compression, "--set",
                                "screenMode=8", "--set", "resize=on", "-o", folder, "coffee.bmp"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::file_size(dir.File(folder + "/coffee.rom")), c.size) << c.compression;
  }
  EXPECT_EQ(Cli(dir, {"convert", "--rom", "--rom-compress", "zx0v1", "coffee.bmp"}).status, 2);
  EXPECT_EQ(Cli(dir, {"convert", "--rom-compress", "zx0", "coffee.bmp"}).status, 2);
}

TEST(CliMsx, ALoaderNotWrittenSaysWhy) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  const std::vector<std::string> args = {"convert",       "--rom", "--loader", "--set",
                                         "screenMode=12", "-o",    "out",      "c.bmp"};
  const std::string notWritten =
      "c.bmp: Warning: out/c.BAS is not written: another file of the picture could not be written, "
      "and a picture's files are written all together or none\n";
  for (const auto& [limit, error] :
       {std::pair<const char*, const char*>{"120", "out/c.rom"}, {"20", "out/c.SRC"}}) {
    fs::remove_all(dir.File("out"));
    const Outcome o = Cli(dir, args, std::string("trap '' XFSZ; ulimit -f ") + limit + "; ");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, std::string("c.bmp: Error: Write error (") + error + ": File too large)\n" +
                         notWritten);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
  }
}

TEST(CliMsx, LoaderWarnsForNamesAnMsxDiskCannotHold) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee-256x212.bmp"));
  const Outcome o =
      Cli(dir, {"convert", "--loader", "--set", "paletteOutput=2", "coffee-256x212.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* name : {"coffee-256x212.SR5", "coffee-256x212.PL5", "coffee-256x212.BAS"})
    EXPECT_NE(o.err.find(std::string("Warning: \"") + name + "\" is no MSX file name"),
              std::string::npos)
        << o.err;
  EXPECT_NE(
      ReadText(dir.File("coffee-256x212.BAS")).find("OPEN \"COFFEE-256X212.PL5\" AS #1 LEN=32"),
      std::string::npos);
}

// The stand-in emulator records its arguments and the size of the ROM it was given.
std::string StandIn(const ScratchFolder& dir) {
  const std::string path = dir.File("openmsx");
  std::ofstream script(path);
  script << "#!/bin/sh\nstat -c %s \"$4\" > " << Quote(dir.File("size"))
         << "\nprintf '%s\\n' \"$@\" > " << Quote(dir.File("arguments.part")) << "\nmv "
         << Quote(dir.File("arguments.part")) << " " << Quote(dir.File("arguments")) << "\n";
  script.close();
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(CliMsx, ShowStartsTheEmulatorOnTheRomAndWritesNothingBesideThePicture) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  const std::string emulator = StandIn(dir);
  const Outcome o = Cli(dir, {"show", "--set", "screenMode=8", "coffee.bmp"},
                        "QUORLIN_OPENMSX=" + Quote(emulator) + " ");
  EXPECT_EQ(o.status, 0) << o.err;
  for (int i = 0; i < 200 && !fs::exists(dir.File("arguments")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string arguments = ReadText(dir.File("arguments"));
  const std::size_t cart = arguments.find("-cart\n");
  ASSERT_NE(cart, std::string::npos) << arguments;
  const std::size_t romStart = cart + 6;
  const std::string rom = arguments.substr(romStart, arguments.find('\n', romStart) - romStart);
  // A SCREEN8 photo in ZX0 fits a plain 32 KB ROM.
  EXPECT_EQ(arguments, "-machine\nC-BIOS_MSX2+\n-cart\n" + rom + "\n-romtype\nNormal\n");
  EXPECT_EQ(ReadText(dir.File("size")), "32768\n");
  EXPECT_EQ(dir.FileNames(),
            (std::vector<std::string>{"arguments", "coffee.bmp", "openmsx", "size"}));

  // Without the emulator: the reason and the packages, status 1.
  const Outcome missing =
      Cli(dir, {"show", "coffee.bmp"}, "QUORLIN_OPENMSX=" + Quote(dir.File("none")) + " ");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Install the Debian packages openmsx and cbios"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;

  // An emulator that starts and ends at once with an error (no C-BIOS machine, a wrong
  // program): its exit status and the last lines of its error output, status 1.
  const std::string failing = dir.File("failing emulator");
  std::ofstream(failing) << "#!/bin/sh\necho 'warning: no sound' >&2\n"
                            "echo 'Fatal error: machines/C-BIOS_MSX2+.xml not found' >&2\nexit 2\n";
  fs::permissions(failing, fs::perms::owner_all);
  const Outcome ended =
      Cli(dir, {"show", "coffee.bmp"}, "QUORLIN_OPENMSX=" + Quote(Quote(failing) + " -v") + " ");
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "coffee.bmp: Error: The MSX emulator openMSX ended within 3 seconds (exit status 2). "
            "Install the Debian packages openmsx and cbios, or set QUORLIN_OPENMSX to the "
            "emulator's command. (" +
                failing +
                ": warning: no sound; Fatal error: machines/C-BIOS_MSX2+.xml not found)\n");

  const Outcome usage = Cli(dir, {"show", "coffee.bmp", "coffee.bmp"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(Cli(dir, {"show", "--rom", "coffee.bmp"}).status, 2);
}

}  // namespace
