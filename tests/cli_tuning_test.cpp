// quorlin-cli convert --score and --auto.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using quorlin::testing::CliTogether;
using quorlin::testing::Outcome;
using quorlin::testing::ReadWholeFile;
using quorlin::testing::ScratchFolder;

// For screenMode values 5, 8 and 12 the same picture is converted twice, once plainly and once
// with --score, so that the two runs can be compared file by file.
TEST(CliTuning, ScorePrintsOneLinePerPictureAndChangesNoFile) {
  ScratchFolder dir;
  fs::copy_file(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  for (const char* mode : {"5", "8", "12"}) {
    const Outcome plain = CliTogether(
        dir, {"convert", "--set", std::string("screenMode=") + mode, "-o", "plain", "coffee.bmp"});
    const Outcome scored =
        CliTogether(dir, {"convert", "--score", "--set", std::string("screenMode=") + mode, "-o",
                          "scored", "coffee.bmp"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(scored.status, 0) << scored.out;
    // The score line must open the output: the picture name, "dE" and a number with exactly two
    // decimals, as in "coffee.bmp: dE 3.14".
    EXPECT_TRUE(
        std::regex_search(scored.out, std::regex("^coffee\\.bmp: dE [0-9]+\\.[0-9][0-9]\n")))
        << scored.out;
    // Each file of the plain run is compared byte for byte with the file of the same name in the
    // scored run.
    for (const auto& entry : fs::directory_iterator(dir.File("plain"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(ReadWholeFile(entry.path().string()), ReadWholeFile(dir.File("scored/" + name)))
          << name;
    }
    // Both folders are removed so that the next mode writes into empty output folders.
    fs::remove_all(dir.File("plain"));
    fs::remove_all(dir.File("scored"));
  }
}

TEST(CliTuning, AutoConvertsWithTheBestSettingAndSaysWhatChanged) {
  ScratchFolder dir;
  fs::copy_file(std::string(QUORLIN_SAMPLES) + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  const Outcome o = CliTogether(dir, {"convert", "--auto", "--set", "screenMode=8",
                                      "--save-setting", "best.qls", "-o", "out", "coffee.bmp"});
  ASSERT_EQ(o.status, 0) << o.out;
  std::smatch m;
  // Group 1 is the score that Auto reached, group 2 the score of the starting setting, and group 3
  // the text that says what changed.
  ASSERT_TRUE(std::regex_search(
      o.out, m,
      std::regex(
          "coffee\\.bmp: dE ([0-9.]+) \\(Auto; the starting setting dE ([0-9.]+)\\): (.*)\n")))
      << o.out;
  // Auto must strictly improve on the starting setting, and its change text must hold at least one
  // "name=value" pair.
  EXPECT_LT(std::stod(m[1]), std::stod(m[2]));
  EXPECT_NE(m[3].str().find('='), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.File("out/coffee.SR8")));
  // The saved setting converts to the same screen and scores what Auto said.
  const Outcome again = CliTogether(
      dir, {"convert", "--score", "--setting", "best.qls", "-o", "again", "coffee.bmp"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("coffee.bmp: dE " + m[1].str() + "\n"), std::string::npos) << again.out;
  EXPECT_EQ(ReadWholeFile(dir.File("out/coffee.SR8")), ReadWholeFile(dir.File("again/coffee.SR8")));
}

TEST(CliTuning, ScoreAndAutoBelongToConvertOnly) {
  ScratchFolder dir;
  for (const char* option : {"--score", "--auto"}) {
    // Both options given to run must end with exit status 2 and a message that rejects them for
    // run.
    const Outcome o = CliTogether(dir, {"run", option, "script.txt"});
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.out.find("is not an option of run"), std::string::npos) << o.out;
  }
}

}  // namespace
}  // namespace quorlin
