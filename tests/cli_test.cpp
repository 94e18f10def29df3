// End-to-end tests of quorlin-cli: the real program on the sample pictures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace {

namespace fs = std::filesystem;
using quorlin::testing::ReadWholeFile;
using quorlin::testing::ScratchFolder;
using quorlin::testing::SpawnCli;
using quorlin::testing::WaitStatus;
using quorlin::testing::WriteWholeFile;

const std::string kSamples = QUORLIN_SAMPLES;

using quorlin::testing::Cli;
using quorlin::testing::Outcome;
using quorlin::testing::ReadText;
using quorlin::testing::RunCliInto;

// Returns 0 for a missing file instead of letting file_size throw, so a failed size check reports
// a number instead of an exception.
std::uintmax_t Size(const std::string& path) { return fs::exists(path) ? fs::file_size(path) : 0; }

TEST(Cli, ConvertsToEveryMainModeWithPreviews) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  struct Case {
    const char* mode;
    const char* file;
    std::uintmax_t size;
  };
  // All three modes write into the same out folder. The preview name carries no mode, so each run
  // replaces the previous preview, and its size is the same for every mode.
  for (const Case& c :
       {Case{"SCREEN5", "out/coffee.SC5", 30375}, Case{"SCREEN8", "out/coffee.SR8", 54279},
        Case{"SCREEN12", "out/coffee.SRC", 54279}}) {
    const Outcome o = Cli(dir, {"convert", "--set", std::string("screenMode=") + c.mode, "-o",
                                "out", "--preview", "coffee.bmp"});
    EXPECT_EQ(o.status, 0) << c.mode << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Size(dir.File(c.file)), c.size) << c.mode;
    EXPECT_NE(o.out.find(std::string("written: ") + c.file), std::string::npos) << o.out;
    EXPECT_EQ(Size(dir.File("out/coffee.preview.bmp")), 651318u);
  }
}

TEST(Cli, FailedPictureGivesStatusOneAndOthersStillConvert) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/chelsea-8bit-rle8.bmp", dir.File("rle.bmp"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("ok.bmp"));
  WriteWholeFile(dir.File("tiny.bmp"), ReadWholeFile(kSamples + "/coffee-256x212.bmp"));
  // missing.bmp sits between two real pictures, so the check on ok.bmp shows that conversion goes
  // on after a failure.
  const Outcome o = Cli(dir, {"convert", "-q", "rle.bmp", "missing.bmp", "ok.bmp"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("rle.bmp: Error: Read error. Unkown file type. (RLE8 compression)\n"),
            std::string::npos)
      << o.err;
  // A missing picture gets one line, with the reason.
  EXPECT_NE(o.err.find("missing.bmp: Error: Read error (missing.bmp: No such file or directory)\n"),
            std::string::npos)
      << o.err;
  // The missing picture's reason must not be repeated in a second line that names the file again.
  EXPECT_EQ(o.err.find("missing.bmp: Error: missing.bmp"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");  // -q
  EXPECT_EQ(Size(dir.File("ok.SC5")), 30375u);
}

TEST(Cli, UsageErrors) {
  ScratchFolder dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", "--bogus", "x.bmp"},
      {"convert", "-o"},
      {"convert"},
      {"convert", "--set", "screenMode=14", "x.bmp"},
      {"convert", "--set", "ditherPattern=pattern of wood", "x.bmp"},
      {"convert", "--set", "errorMultiply=0.6", "x.bmp"},
      {"convert", "--set", "fillColor=red", "x.bmp"},
      {"convert", "--set", "nosuchfield=1", "x.bmp"},
      {"convert", "-e", "SETFILENAME \"x.bmp\" CONVERT", "x.bmp"},
      {"convert", "-e", "SCREEN 9", "x.bmp"},
      {"convert", "-j", "0", "x.bmp"},
  };
  for (const auto& args : cases) {
    const Outcome o = Cli(dir, args);
    // The guard avoids calling back() on the empty argument list of the first case.
    EXPECT_EQ(o.status, 2) << (args.empty() ? "" : args.back()) << o.err;
    EXPECT_NE(o.err, "");
  }
  // This case is run again to pin the exact message with its "-e:line:column" location.
  const Outcome screen = Cli(dir, {"convert", "-e", "SCREEN 9", "x.bmp"});
  EXPECT_EQ(screen.err, "-e:1:9: Error: Abnormal screen mode.\n");
  EXPECT_EQ(Cli(dir, {"--help"}).status, 0);
  // A setting file given with --setting that does not exist is a runtime failure, status 1, not a
  // usage error.
  EXPECT_EQ(Cli(dir, {"convert", "--setting", "nothere.qls", "x.bmp"}).status, 1);
}

TEST(Cli, SummaryUsageErrorsAndLostOutput) {
  ScratchFolder dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"summary", "--set", "resize=yes"},
        {"summary", "-e", "GOSAVAL 600"},
        {"summary", "--set", "nosuchfield=1"},
        {"summary", "a.qls", "b.qls"}}) {
    const Outcome o = Cli(dir, args);
    EXPECT_EQ(o.status, 2) << args.back() << o.err;
    EXPECT_NE(o.err, "") << args.back();
    EXPECT_EQ(o.out, "") << args.back();
  }
  // A named setting file that cannot be opened gives status 1, unlike the usage errors above.
  EXPECT_EQ(Cli(dir, {"summary", "nothere.qls"}).status, 1);

  // A summary that cannot be written is an error, said on stderr.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Here stdout goes to /dev/full and stderr to .stderr in the scratch folder, so the failed
  // summary write is reported as the exit status and the stderr text.
  EXPECT_EQ(RunCliInto(dir, {"summary"}, "/dev/full", dir.File(".stderr")), 1);
  EXPECT_EQ(ReadText(dir.File(".stderr")),
            "quorlin-cli: cannot write the summary (No space left on device)\n");
}

TEST(Cli, SetAndScriptOptionsApplyInOrderAndSaveSetting) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  // Options apply in command-line order: -e SCREEN 8 comes first and the later --set
  // screenMode=SCREEN5 wins, so a .SR5 file is written and not a .SR8. paletteOutput is given by
  // its display text.
  const Outcome o = Cli(dir, {"convert", "-e", "SCREEN 8", "--set", "screenMode=SCREEN5", "--set",
                              "paletteOutput=*.PL? ( (C)BIT2 Graphsaurus v2.x ver. )",
                              "--save-setting", "last.qls", "c.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Size(dir.File("c.SR5")), 27143u);
  EXPECT_EQ(Size(dir.File("c.PL5")), 256u);
  // 316 bytes is the setting file length that the short-file warning in another test names.
  ASSERT_EQ(Size(dir.File("last.qls")), 316u);
  const Outcome summary = Cli(dir, {"summary", "last.qls"});
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find("[Setting]\nScreen Mode = SCREEN5\n"), std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("Palette data = *.PL?"), std::string::npos);

  // The starting setting comes from QUORLIN.QLS in the working directory.
  fs::copy_file(dir.File("last.qls"), dir.File("QUORLIN.QLS"));
  EXPECT_NE(Cli(dir, {"summary"}).out.find("Palette data = *.PL?"), std::string::npos);
}

TEST(Cli, InterlacedPairWritesItsPaletteOnce) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-512x424.bmp", dir.File("c.bmp"));
  // Interlaced SCREEN7 gives two screen files, c.S71 and c.S70, but both share one palette file.
  const Outcome o = Cli(dir, {"convert", "--set", "screenMode=SCREEN7", "--set", "interlace=on",
                              "--set", "paletteOutput=3", "c.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_GT(Size(dir.File("c.S71")), 0u);
  EXPECT_GT(Size(dir.File("c.S70")), 0u);
  EXPECT_GT(Size(dir.File("c.CSV")), 0u);
  std::size_t mentions = 0;
  // The ++at after each match moves the search past that match's start, so the same occurrence is
  // not counted again.
  for (std::size_t at = 0; (at = o.out.find("c.CSV", at)) != std::string::npos; ++at) ++mentions;
  EXPECT_EQ(mentions, 1u);
}

TEST(Cli, ParallelRunGivesTheSameFiles) {
  ScratchFolder dir;
  std::vector<std::string> names;
  for (const char* n :
       {"chelsea.bmp", "chelsea-4bit.bmp", "coffee-256x212.bmp", "chelsea-16bit-565.bmp"}) {
    fs::copy_file(kSamples + "/" + n, dir.File(n));
    names.push_back(n);
  }
  // -j 1 converts one picture at a time; its files and stdout are the reference for the parallel
  // runs.
  std::vector<std::string> serial = {"convert", "-j", "1", "-o", "serial"};
  serial.insert(serial.end(), names.begin(), names.end());
  const Outcome a = Cli(dir, serial);
  EXPECT_EQ(a.status, 0);
  // Two at a time; and two threads whose memory (a byte) lets each picture run only alone.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-j", "2"},
        std::vector<std::string>{"-j", "2", "--memory", "1"}}) {
    // Only the plain "-j 2" option list has two elements, so its size is what tells the two runs'
    // folders apart.
    const std::string folder = options.size() == 2 ? "parallel" : "alone";
    SCOPED_TRACE(folder);
    std::vector<std::string> parallel = {"convert", "-o", folder};
    parallel.insert(parallel.end(), options.begin(), options.end());
    parallel.insert(parallel.end(), names.begin(), names.end());
    const Outcome b = Cli(dir, parallel);
    EXPECT_EQ(b.status, 0);
    std::string expected = a.out;  // the same lines in the same order
    // The search includes the slash, but only the 6 letters of "serial" are replaced; "written:
    // serial/chelsea.SC5" becomes "written: parallel/chelsea.SC5".
    for (std::size_t at; (at = expected.find("serial/")) != std::string::npos;)
      expected.replace(at, 6, folder);
    EXPECT_EQ(b.out, expected);
    std::size_t compared = 0;
    // Every file of the serial folder must exist with the same bytes in the other folder.
    for (const auto& entry : fs::directory_iterator(dir.File("serial"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(ReadWholeFile(entry.path().string()), ReadWholeFile(dir.File(folder + "/" + name)))
          << name;
      ++compared;
    }
    // One screen file per picture, in both folders alike.
    EXPECT_EQ(compared, names.size());
    // Together with the count above, this shows the other folder holds no extra file.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.File(folder)),
                                                     fs::directory_iterator())),
              names.size());
  }
}

TEST(Cli, RunScripts) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("a.bmp"));
  fs::copy_file(kSamples + "/chelsea.bmp", dir.File("b.bmp"));
  // MSG text in Shift-JIS: "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57" is メッセージ.
  WriteWholeFile(dir.File("s.txt"), {});
  // A CRLF script; with pictures after its name, run executes the script once per picture, so
  // CONVERT writes both a.SR8 and b.SR8.
  const std::string script =
      "MSG \"\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\"\r\nSCREEN 8\r\nCONVERT\r\n";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  const Outcome o = Cli(dir, {"run", "-o", "out", "s.txt", "a.bmp", "b.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The Shift-JIS MSG text comes out on stdout as UTF-8.
  EXPECT_NE(o.out.find("メッセージ\n"), std::string::npos) << o.out;
  EXPECT_GT(Size(dir.File("out/a.SR8")), 0u);
  EXPECT_GT(Size(dir.File("out/b.SR8")), 0u);

  const std::string broken = "SCREEN 5\r\n  PALETTE 1,9,0,0\r\n";
  WriteWholeFile(dir.File("bad.txt"), std::vector<std::uint8_t>(broken.begin(), broken.end()));
  const Outcome bad = Cli(dir, {"run", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(
      bad.err,
      "bad.txt:3:1: Error: Abnormal palette setting.\n");  // after the expression and its blanks

  // With no picture given, the script's CONVERT has no file name; 3:8 is the column just after the
  // seven letters of CONVERT.
  const Outcome blank = Cli(dir, {"run", "s.txt"});  // CONVERT without a file name
  EXPECT_EQ(blank.status, 1);
  EXPECT_NE(blank.err.find("s.txt:3:8: Error: File name is blank."), std::string::npos)
      << blank.err;

  // A control byte makes the whole script refused as an unknown file, with no line:column
  // location.
  WriteWholeFile(dir.File("ctl.txt"), {'S', 0x1B});
  const Outcome ctl = Cli(dir, {"run", "ctl.txt"});
  EXPECT_EQ(ctl.status, 1);
  EXPECT_EQ(ctl.err, "ctl.txt: Error: Unkown file.\n");

  // A script that is only SETTING runs with status 0 and a warning on stderr.
  WriteWholeFile(dir.File("dialog.txt"), {'S', 'E', 'T', 'T', 'I', 'N', 'G'});
  const Outcome dialog = Cli(dir, {"run", "dialog.txt"});
  EXPECT_EQ(dialog.status, 0);
  EXPECT_NE(dialog.err.find("Warning: SETTING"), std::string::npos);
}

// A script's CONVERT of a picture that cannot be read shows what the desktop shows: a file
// that cannot be opened "<path> を開けません。" and then the script's "Read error"; any other
// picture the script's "Read error" with the reason.
TEST(Cli, ScriptsShowTheMessagesOfAPictureThatCannotBeRead) {
  ScratchFolder dir;
  // A folder with a picture's name gives the "not a regular file (a folder)" reason.
  fs::create_directory(dir.File("folder.bmp"));
  const std::string script = "SETFILENAME \"gone.bmp\"\r\nCONVERT\r\n";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  // A script with no SETFILENAME; its CONVERT takes the picture named on the command line.
  WriteWholeFile(dir.File("t.txt"), {'C', 'O', 'N', 'V', 'E', 'R', 'T'});
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"run", "s.txt"},
       "gone.bmp: Error: gone.bmp を開けません。 (gone.bmp: No such file or directory)\n"
       "s.txt:2:8: Error: Read error\n"},
      {{"run", "t.txt", "missing.bmp"},
       "missing.bmp: Error: missing.bmp を開けません。 (missing.bmp: No such file or directory)\n"
       "t.txt:1:8: Error: Read error\n"},
      {{"run", "t.txt", "folder.bmp"},
       "t.txt:1:8: Error: Read error (folder.bmp: not a regular file (a folder))\n"},
      // convert keeps its one message with the reason.
      {{"convert", "gone.bmp"},
       "gone.bmp: Error: Read error (gone.bmp: No such file or directory)\n"},
  };
  // Every case fails with status 1, and stderr must match exactly, both the order and the number
  // of lines.
  for (const auto& c : cases) {
    const Outcome o = Cli(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(Cli, OutputsStayInTheChosenFolder) {
  ScratchFolder dir;
  fs::create_directories(dir.File("in/deep"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("in/deep/pic.bmp"));
  // The path goes through "..", yet the outputs land directly in the -o folder under the picture's
  // base name, both from convert and from a script's SETFILENAME.
  const std::string script = "SETFILENAME \"in/deep/../deep/pic.bmp\" CONVERT";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  EXPECT_EQ(Cli(dir, {"convert", "-o", "out", "in/deep/../deep/pic.bmp"}).status, 0);
  EXPECT_EQ(Cli(dir, {"run", "-o", "out2", "s.txt"}).status, 0);
  EXPECT_EQ(Size(dir.File("out/pic.SC5")), 30375u);
  EXPECT_EQ(Size(dir.File("out2/pic.SC5")), 30375u);
  // Nothing is written beside the input picture.
  EXPECT_FALSE(fs::exists(dir.File("in/deep/pic.SC5")));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  // Sorted listing of a folder, hidden names included, for direct comparison with expected
  // vectors.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Counts non-overlapping matches, since each step moves past the whole match: Count("aaaa",
  // "aa") is 2, not 3.
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST(CliBatch, APictureWhoseFilesAnEarlierOneWroteIsNotConverted) {
  ScratchFolder dir;
  fs::create_directories(dir.File("a"));
  fs::create_directories(dir.File("b"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("a/x.bmp"));
  fs::copy_file(kSamples + "/chelsea.bmp", dir.File("b/x.bmp"));
  fs::copy_file(kSamples + "/chelsea-4bit.bmp", dir.File("c.bmp"));
  // The earlier x.bmp that cannot be read wrote nothing, so a/x.bmp converts; b/x.bmp and the
  // second a/x.bmp would overwrite its files.
  const std::vector<std::string> pictures = {"gone/x.bmp", "a/x.bmp", "b/x.bmp", "c.bmp",
                                             "./a/x.bmp"};
  // The reference output of a/x.bmp alone, compared below to show out/x.SC5 came from a/x.bmp and
  // not from b/x.bmp.
  const Outcome alone = Cli(dir, {"convert", "-o", "alone", "a/x.bmp"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  std::string firstErr;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> args = {"convert",   "-j", jobs,
                                     "--preview", "-o", std::string("out") + jobs};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const Outcome o = Cli(dir, args);
    // Status 1 comes from the missing picture and the two refusals.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("b/x.bmp: Error: not converted: a/x.bmp earlier in this batch wrote out" +
                         std::string(jobs) + "/x.SC5, which this picture would overwrite\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(Count(o.err, "Error: not converted"), 2u) << o.err;
    EXPECT_EQ(Count(o.out, "written: "), 4u) << o.out;
    EXPECT_NE(o.out.find("converted 2 of 5 pictures\n"), std::string::npos) << o.out;
    EXPECT_EQ(FilesIn(dir.File(std::string("out") + jobs)),
              (std::vector<std::string>{"c.SC5", "c.preview.bmp", "x.SC5", "x.preview.bmp"}));
    EXPECT_EQ(ReadWholeFile(dir.File(std::string("out") + jobs + "/x.SC5")),
              ReadWholeFile(dir.File("alone/x.SC5")));
    // Argument order decides, not which job finishes first: the messages are the same.
    std::string err = o.err;
    // "out1" and "out2" are 4 characters, replaced by "out" so the stderr texts of both job counts
    // can be compared.
    for (std::size_t at; (at = err.find(std::string("out") + jobs)) != std::string::npos;)
      err.replace(at, 4, "out");
    // The -j 1 text is kept as the reference, and the -j 2 text must equal it.
    if (firstErr.empty()) firstErr = err;
    EXPECT_EQ(err, firstErr);
  }

  // A script run is one batch as well; within one run a second CONVERT of a file overwrites.
  const std::string script = "CONVERT SETFILENAME \"c.bmp\" CONVERT CONVERT";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  const Outcome run = Cli(dir, {"run", "-o", "runs", "s.txt", "a/x.bmp", "b/x.bmp"});
  EXPECT_EQ(run.status, 1);
  // b/x.bmp's own CONVERT and its two of c.bmp, which the first run wrote.
  EXPECT_EQ(Count(run.err, "Error: not converted: "), 3u) << run.err;
  EXPECT_NE(
      run.err.find("b/x.bmp: Error: not converted: a/x.bmp earlier in this batch wrote runs/x.SC5"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(Count(run.out, "written: runs/c.SC5"), 2u) << run.out;
  // 1 of 2: only the a/x.bmp run of the script had no error.
  EXPECT_NE(run.out.find("the script ran without an error for 1 of 2 pictures\n"),
            std::string::npos);
}

TEST(CliOptions, ScreenModeTakesTheMsxScreenNumberOrAName) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  const struct {
    const char* value;
    const char* file;
    std::uintmax_t size;
  } cases[] = {
      {"8", "c.SR8", 54279},
      {"5", "c.SC5", 30375},
      {"2", "c.SC2", 14343},
      {"11", "c.SRA", 54279},
      {"SCREEN10", "c.SRA", 54279},
      {"screen2/4", "c.SC2", 14343},
      {"SCREEN8(256lines)", "c.SR8", 65543},
  };
  for (const auto& c : cases) {
    // The mode's value decides which single file name and size come out, whatever form the value
    // takes.
    const std::string out = std::string("out-") + c.value;
    const Outcome o = Cli(
        dir, {"convert", "-q", "--set", std::string("screenMode=") + c.value, "-o", "m", "c.bmp"});
    EXPECT_EQ(o.status, 0) << c.value << o.err;
    EXPECT_EQ(FilesIn(dir.File("m")), std::vector<std::string>{c.file}) << c.value;
    EXPECT_EQ(Size(dir.File(std::string("m/") + c.file)), c.size) << c.value;
    // The folder is removed after each case, so the next listing holds only that case's file.
    fs::remove_all(dir.File("m"));
  }
  // "SCREEN 8" with a space is refused, though a script writes that command in that form.
  for (const char* refused : {"9", "13", "SCREEN9", "SCREEN 8"}) {
    const Outcome o = Cli(dir, {"convert", "--set", std::string("screenMode=") + refused, "c.bmp"});
    EXPECT_EQ(o.status, 2) << refused;
    // Each refusal lists the accepted SCREEN numbers, the same text that the fields command
    // prints.
    EXPECT_NE(o.err.find("2 or 4, 3, 5, 6, 7, 8, 10 or 11, 12"), std::string::npos) << o.err;
  }
}

TEST(CliMessages, ADamagedPictureIsCalledSoAndRefusedBmpsSayWhy) {
  ScratchFolder dir;
  const auto png = ReadWholeFile(kSamples + "/coffee.png");
  // An empty file has its own message, distinct from the damaged-file one.
  WriteWholeFile(dir.File("empty.png"), {});
  WriteWholeFile(dir.File("text.png"), {'n', 'o', 't', 'e', '\n'});
  // The first 100 bytes of a real PNG: a valid start, then the data ends. The message names the
  // plug-in that noticed it.
  WriteWholeFile(dir.File("cut.png"), std::vector<std::uint8_t>(png.begin(), png.begin() + 100));
  fs::copy_file(kSamples + "/chelsea-8bit-rle8.bmp", dir.File("rle.bmp"));
  const Outcome o = Cli(dir, {"convert", "-q", "empty.png", "text.png", "cut.png", "rle.bmp"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(
      o.err,
      "empty.png: Error: Read error (empty.png is empty)\n"
      "text.png: Error: Read error (text.png is damaged or is not a picture the plug-ins know)\n"
      "cut.png: Error: Read error (quorlin_image.spi: truncated PNG data)\n"
      "rle.bmp: Error: Read error. Unkown file type. (RLE8 compression)\n");
}

TEST(CliMessages, FailuresTellTheFileAndTheReason) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  WriteWholeFile(dir.File("note.png"), {'n', 'o', 't', 'e'});
  WriteWholeFile(dir.File("t.txt"), {'S', 'C', 'R', 'N', ' ', '5'});
  // A 260-byte QUORLIN.CFG whose start holds a plug-in folder path that does not exist,
  // zero-filled after the path; note.png's error names that folder.
  std::vector<std::uint8_t> config(260, 0);
  const std::string folder = dir.File("no-plugins/");
  std::copy(folder.begin(), folder.end(), config.begin());
  WriteWholeFile(dir.File("QUORLIN.CFG"), config);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"convert", "missing.bmp"},
       1,
       "missing.bmp: Error: Read error (missing.bmp: No such file or directory)\n"},
      {{"convert", "note.png"},
       1,
       "note.png: Error: Read error (no plug-in could read note.png; plug-in folder " + folder +
           " does not exist)\n"},
      {{"run", "nope.txt"},
       1,
       "nope.txt: Error: Cannot open file. (nope.txt: No such file or directory)\n"},
      {{"run", "t.txt"}, 1, "t.txt:1:5: Error: Syntax error. (unknown command 'SCRN')\n"},
      {{"run", "-e", "LOADSETTING \"x.qls\"", "t.txt"},
       2,
       "-e:1:20: Error: Read error ( Setting file ). (x.qls: No such file or directory)\n"},
      {{"convert", "--setting", "nothere.qls", "c.bmp"},
       1,
       "quorlin-cli: cannot open setting file (nothere.qls: No such file or directory)\n"},
      {{"convert", "--save-setting", "no/x.qls", "c.bmp"},
       1,
       "quorlin-cli: cannot write setting file (no/x.qls: No such file or directory)\n"},
      {{"convert", "-o", "c.bmp", "c.bmp"},
       1,
       "quorlin-cli: cannot create output folder (c.bmp: Not a directory)\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = Cli(dir, c.args);
    EXPECT_EQ(o.status, c.status) << c.line;
    EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
  }
}

TEST(CliMessages, AFailedWriteKeepsTheEarlierFileByteForByte) {
  // Files of at most 10 KB, as on a nearly full disk: the screen file (27 KB) cannot be
  // written; the palette file (256 bytes) could, but no file of the set takes its name when
  // one failed, and the preview is not even tried.
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  fs::create_directory(dir.File("out"));
  const std::vector<std::uint8_t> earlier(1000, 0x5A);
  WriteWholeFile(dir.File("out/c.SR5"), earlier);
  WriteWholeFile(dir.File("out/c.preview.bmp"), earlier);
  const Outcome o =
      Cli(dir, {"convert", "--set", "paletteOutput=2", "--preview", "-o", "out", "c.bmp"},
          "trap '' XFSZ; ulimit -f 20; ");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "c.bmp: Error: Write error (out/c.SR5: File too large)\n");
  EXPECT_EQ(o.out, "");
  // The earlier screen file and preview keep every byte, no palette file appears, and no temporary
  // file is left.
  EXPECT_EQ(ReadWholeFile(dir.File("out/c.SR5")), earlier);
  EXPECT_EQ(ReadWholeFile(dir.File("out/c.preview.bmp")), earlier);
  EXPECT_EQ(FilesIn(dir.File("out")), (std::vector<std::string>{"c.SR5", "c.preview.bmp"}));
}

TEST(CliMessages, WarningsForOptionsThatDoNothing) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("d.bmp"));
  // A 100-byte setting file, shorter than the 316 bytes the program expects; it is read anyway,
  // with a warning.
  WriteWholeFile(dir.File("short.qls"), std::vector<std::uint8_t>(100, 0));
  const struct {
    std::vector<std::string> args;
    std::string warning;
    std::vector<std::string> files;  // what lands in out/
  } cases[] = {
      {{"--set", "outputTarget=1", "--preview"}, "--preview writes nothing", {"c.SC5", "d.SC5"}},
      {{"--set", "outputTarget=preview"}, "nothing is written", {}},
      // The ROM is made whatever outputTarget says: something is written, nothing to warn of.
      {{"--set", "outputTarget=preview", "--rom"}, "", {"c.rom", "d.rom"}},
      {{"--set", "outputTarget=preview", "--loader"}, "--loader writes nothing", {}},
      {{"--set", "outputTarget=preview", "--rom", "--loader"},
       "--loader writes nothing",
       {"c.rom", "d.rom"}},
      {{"--set", "screenMode=SCREEN6(256lines)"},
       "a SCREEN6(256lines) file holds no palette",
       {"c.SC6", "d.SC6"}},
      {{"--setting", "short.qls"},
       "setting file short.qls is 100 bytes long, not 316; read anyway",
       {"c.SC2", "d.SC2"}},
  };
  // Each case runs twice, with and without -q, in a fresh out folder. Two pictures are given, so
  // "once for the batch" can be told apart from once per picture.
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      fs::remove_all(dir.File("out"));
      std::vector<std::string> args = {"convert", "-o", "out"};
      if (quiet) args.push_back("-q");
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {"c.bmp", "d.bmp"});
      const Outcome o = Cli(dir, args);
      EXPECT_EQ(o.status, 0) << c.warning << o.err;
      // Once for the batch, and not at all with -q.
      if (c.warning.empty())
        EXPECT_EQ(Count(o.err, "Warning: "), 0u) << o.err;
      else
        EXPECT_EQ(Count(o.err, "Warning: " + c.warning), quiet ? 0u : 1u) << o.err;
      // Counting every "Warning: " also shows that no other warning appears beside the expected
      // one.
      EXPECT_EQ(Count(o.err, "Warning: "), quiet || c.warning.empty() ? 0u : 1u) << o.err;
      EXPECT_EQ(o.err.find("Error"), std::string::npos) << o.err;
      // When nothing is written the out folder may not exist, and then it counts as empty.
      EXPECT_EQ(fs::exists(dir.File("out")) ? FilesIn(dir.File("out")) : std::vector<std::string>{},
                c.files);
    }
  }
  // A script that a stray "," ends is no failure; the place is given.
  WriteWholeFile(dir.File("s.txt"), {'S', 'C', 'R', 'E', 'E', 'N', ' ', '8', '\r', '\n', ',', '5'});
  const Outcome o = Cli(dir, {"run", "s.txt"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "s.txt:2:1: Warning: the script ends here: a command cannot begin with ','.\n");
}

TEST(CliOptions, HelpFieldsVersionAndOptionForms) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  const Outcome help = Cli(dir, {"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Commands:\n"), std::string::npos);
  EXPECT_EQ(Cli(dir, {"--help"}).out, help.out);
  for (const char* command : {"convert", "run", "summary", "fields", "help", "version"}) {
    const Outcome own = Cli(dir, {"help", command});
    EXPECT_EQ(own.status, 0) << command;
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(own.out.rfind(std::string("Usage: quorlin-cli ") + command, 0), 0u) << own.out;
    EXPECT_EQ(Cli(dir, {command, "--help"}).out, own.out) << command;
    EXPECT_EQ(Cli(dir, {command, "-h"}).out, own.out) << command;
    EXPECT_EQ(Cli(dir, {"--help", command}).out, own.out) << command;
    EXPECT_EQ(Cli(dir, {"-h", command}).out, own.out) << command;
  }
  const Outcome version = Cli(dir, {"version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorlin-cli ", 0), 0u);
  EXPECT_EQ(Cli(dir, {"-V"}).out, version.out);
  EXPECT_EQ(Cli(dir, {"--version"}).out, version.out);

  const Outcome fields = Cli(dir, {"fields"});
  EXPECT_EQ(fields.status, 0);
  for (const char* line :
       {"\nscreenMode         mode     default: SCREEN5\n",
        "\n    an MSX SCREEN number: 2 or 4, 3, 5, 6, 7, 8, 10 or 11, 12\n",
        "\nresize             flag     default: off\n", "\n    4 \"pattern of brick\"\n",
        "\nfillColor          colour   default: #000000\n"})
    EXPECT_NE(fields.out.find(line), std::string::npos) << line << fields.out;

  // One shared message for the four malformed --memory values below.
  const std::string kMemoryProblem =
      "option '--memory' needs a size: a number of bytes, or one with K, M, G or T such as 512M or "
      "3G";
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } usage[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"frob"}, "unknown command 'frob'"},
      {{"help", "frob"}, "unknown command 'frob'"},
      {{"convert", "--bogus", "c.bmp"}, "unknown option '--bogus'"},
      {{"convert", "-qx", "c.bmp"}, "unknown option '-qx'"},
      {{"summary", "-j2"}, "option '-j' is not an option of summary"},
      {{"run", "--jobs", "2", "s.txt"}, "option '--jobs' is not an option of run"},
      {{"convert", "--preview=yes", "c.bmp"}, "option '--preview' takes no value"},
      {{"convert", "--output"}, "option '--output' needs a folder"},
      {{"convert", "-j0", "c.bmp"}, "option '-j' needs a number from 1 to 256"},
      {{"convert", "--memory", "lots", "c.bmp"}, kMemoryProblem},
      {{"convert", "--memory=0", "c.bmp"}, kMemoryProblem},
      {{"convert", "--memory", "3GB", "c.bmp"}, kMemoryProblem},
      {{"convert", "--memory=", "c.bmp"}, kMemoryProblem},
      {{"convert", "c.bmp", "--memory"}, "option '--memory' needs a size"},
      {{"run", "--memory", "3G", "s.txt"}, "option '--memory' is not an option of run"},
      {{"fields", "x"}, "fields takes no argument 'x'"},
  };
  for (const auto& u : usage) {
    const Outcome o = Cli(dir, u.args);
    EXPECT_EQ(o.status, 2) << u.problem;
    // The problem line must open stderr, prefixed with the program name.
    EXPECT_EQ(o.err.rfind("quorlin-cli: " + u.problem + "\n", 0), 0u) << o.err;
  }

  // Long, attached and separate forms of the options with values do the same.
  const std::vector<std::vector<std::string>> forms = {
      {"--output", "o1", "--jobs", "2", "--memory", "3G", "--quiet"},
      {"-oo2", "-j2", "-q"},
      {"--output=o3", "--jobs=2", "--memory=512M", "--quiet", "-eSCREEN 5"},
  };
  // Each form writes into its own folder, o1 to o3, so the file found there shows the -o value was
  // parsed in that form. The third list also uses -e in its attached form, -eSCREEN 5.
  for (std::size_t i = 0; i < forms.size(); ++i) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), forms[i].begin(), forms[i].end());
    args.push_back("c.bmp");
    const Outcome o = Cli(dir, args);
    EXPECT_EQ(o.status, 0) << i << o.err;
    EXPECT_EQ(o.out, "") << i;  // quiet
    EXPECT_EQ(Size(dir.File("o" + std::to_string(i + 1) + "/c.SC5")), 30375u) << i;
  }
}

TEST(CliOptions, SaveSettingKeepsTheUsersSettingWithAndWithoutPictures) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  // The automatic names answer the file-name question; the setting keeps autoFileName off.
  const Outcome with =
      Cli(dir, {"convert", "--set", "autoFileName=off", "--save-setting", "with.qls", "c.bmp"});
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(Size(dir.File("c.SC5")), 30375u);
  EXPECT_NE(Cli(dir, {"summary", "with.qls"}).out.find("Auto output file name = No use\n"),
            std::string::npos);

  // No picture is given, yet the setting is saved with the --set mode and the -e flag. Nothing
  // converts, so no c.SR8 appears though c.bmp is present.
  const Outcome without = Cli(dir, {"convert", "--set", "screenMode=8", "-e",
                                    "SETFLAG AUTONAME=OFF", "--save-setting", "without.qls"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, "");
  ASSERT_EQ(Size(dir.File("without.qls")), 316u);
  const std::string summary = Cli(dir, {"summary", "without.qls"}).out;
  EXPECT_NE(summary.find("Screen Mode = SCREEN8\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Auto output file name = No use\n"), std::string::npos) << summary;
  EXPECT_FALSE(fs::exists(dir.File("c.SR8")));
}

TEST(CliBatch, AClosedOutputPipeDoesNotStopTheBatch) {
  ScratchFolder dir;
  std::vector<std::string> args = {"convert", "-j", "1", "-o", "out"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File(name));
    args.push_back(name);
  }
  // The last picture is missing, so the expected status is 1, as it would be without the pipe.
  args.push_back("missing.bmp");
  // A pipe whose reader is gone before the first line is written.
  int fds[2];
  // The read end is closed before spawning, and the parent's copy of the write end after it, so
  // the pipe has no reader: the first write to stdout fails. The test requires a normal exit, not
  // death by signal, and all four pictures converted.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const pid_t pid = SpawnCli(args, fds[1], dir.Path());
  ::close(fds[1]);
  ASSERT_GT(pid, 0);
  const int status = WaitStatus(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the missing picture, as without the pipe
  EXPECT_EQ(FilesIn(dir.File("out")),
            (std::vector<std::string>{"p0.SC5", "p1.SC5", "p2.SC5", "p3.SC5"}));
}

TEST(CliBatch, APipeADeviceOrAFolderIsRefusedAndTheBatchFinishes) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("ok.bmp"));
  ASSERT_EQ(::mkfifo(dir.File("f.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.File("g.bmp").c_str(), 0600), 0);
  fs::create_directory(dir.File("d.png"));
  // Opening a pipe waits for a writer: the time limit turns a hang into a failed test.
  const Outcome o = Cli(dir, {"convert", "-q", "f.png", "g.bmp", "d.png", "/dev/null", "ok.bmp"},
                        "timeout -s KILL 60 ");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err,
            "f.png: Error: Read error (f.png: not a regular file (a named pipe))\n"
            "g.bmp: Error: Read error (g.bmp: not a regular file (a named pipe))\n"
            "d.png: Error: Read error (d.png: not a regular file (a folder))\n"
            "/dev/null: Error: Read error (/dev/null: not a regular file (a character device))\n");
  EXPECT_EQ(Size(dir.File("ok.SC5")), 30375u);
}

TEST(CliBatch, AKilledBatchLeavesEachFileOldOrNewAndNothingElse) {
  ScratchFolder dir;
  std::vector<std::string> pictures;
  const char* samples[] = {"coffee-256x212.bmp", "chelsea.bmp", "coffee-512x424.bmp",
                           "chelsea-4bit.bmp"};
  // 8 pictures cycling through 4 samples, so two jobs keep working on several pictures for the
  // whole run.
  for (int i = 0; i < 8; ++i) {
    pictures.push_back("p" + std::to_string(i) + ".bmp");
    fs::copy_file(kSamples + "/" + samples[i % 4], dir.File(pictures.back()));
  }
  const std::vector<std::string> setting = {"--preview", "--set", "paletteOutput=2", "--set",
                                            "resize=on"};
  auto args = [&](const std::string& folder, const std::vector<std::string>& extra) {
    std::vector<std::string> a = {"convert", "-q", "-j", "2", "-o", folder};
    a.insert(a.end(), setting.begin(), setting.end());
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), pictures.begin(), pictures.end());
    return a;
  };
  // The files of a whole run, and older files of the same names with other bytes.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Cli(dir, args("new", {})).status, 0);
  const auto runTime = std::chrono::steady_clock::now() - started;
  // Another dither and the explicit SCREEN5 give files of the same names with other bytes, to show
  // whether a killed run left an old file or a new one.
  ASSERT_EQ(Cli(dir, args("old", {"--set", "ditherPattern=0", "--set", "screenMode=5"})).status, 0);
  std::map<std::string, std::vector<std::uint8_t>> newFiles, oldFiles;
  for (const std::string& name : FilesIn(dir.File("new")))
    newFiles[name] = ReadWholeFile(dir.File("new/" + name));
  for (const std::string& name : FilesIn(dir.File("old")))
    oldFiles[name] = ReadWholeFile(dir.File("old/" + name));
  // 24 is 8 pictures times 3 files each: screen file, palette file and preview.
  ASSERT_EQ(newFiles.size(), 24u);

  std::mt19937 random(std::random_device{}());
  // Delays are drawn uniformly from 0 to the measured run time, so kills land anywhere from the
  // start to about the end of a run.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
  int interrupted = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Half the runs start from nothing, half from the older files.
    fs::remove_all(dir.File("out"));
    // Odd attempts start from the older files, to check that each is replaced whole or not at all.
    if (attempt % 2 == 1) fs::copy(dir.File("old"), dir.File("out"));
    const int devNull = ::open("/dev/null", O_WRONLY);
    const pid_t pid = SpawnCli(args("out", {}), devNull, dir.Path());
    ::close(devNull);
    ASSERT_GT(pid, 0);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span)(random));
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    const int status = WaitStatus(pid);
    // A run may finish before the kill arrives; at least one of the 16 must actually be killed, as
    // checked after the loop.
    interrupted += WIFSIGNALED(status) ? 1 : 0;
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    // A run killed before it made the out folder leaves nothing to check.
    if (!fs::exists(dir.File("out"))) continue;
    for (const std::string& name : FilesIn(dir.File("out"))) {
      const auto bytes = ReadWholeFile(dir.File("out/" + name));
      // Killed between naming a finished file and renaming it over the old one, the process
      // leaves that whole new file under its hidden name beside the old one.
      const std::size_t mark = name.find(quorlin::kTemporaryNameMark);
      // Killed between the renames of a picture's files, it leaves the record of that set.
      if (name[0] == '.' && mark != std::string::npos && name.ends_with(quorlin::kSetRecordSuffix))
        continue;
      if (name[0] == '.' && mark != std::string::npos) {
        // The hidden name is "." then the output name, then the mark; substr(1, mark - 1) takes
        // the characters between the dot and the mark. For ".p0.SC5" followed by the mark, that is
        // "p0.SC5".
        const auto it = newFiles.find(name.substr(1, mark - 1));
        ASSERT_TRUE(it != newFiles.end()) << name << " is no output file's temporary name";
        EXPECT_TRUE(bytes == it->second)
            << name << ": " << bytes.size() << " bytes, not the whole new file";
        continue;
      }
      const auto it = newFiles.find(name);
      ASSERT_TRUE(it != newFiles.end()) << name << " is no output file";
      // A visible file must be the new file or, where an older file of that name existed, exactly
      // that older file.
      EXPECT_TRUE(bytes == it->second || (oldFiles.count(name) && bytes == oldFiles[name]))
          << name << ": " << bytes.size() << " bytes, neither the old nor the new file";
    }
  }
  EXPECT_GT(interrupted, 0);
}
TEST(CliBatch, AKilledConversionLeavesEachPicturesFilesAllOldOrAllNewAndNoLeftovers) {
  // An interlaced picture with its palette file and preview, converted again and again with
  // one of two settings in turn, each run killed at some moment of its work.
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  // Two settings whose files differ in every name, as the check after the reference runs requires,
  // so each file shows which run wrote it.
  const std::vector<std::vector<std::string>> settings = {
      {"--set", "ditherPattern=0"}, {"--set", "ditherPattern=1", "--set", "paletteSelectMode=1"}};
  auto args = [&](int setting, const std::string& folder) {
    std::vector<std::string> a = {"convert",      "-q",    "--preview",      "--set",
                                  "interlace=on", "--set", "paletteOutput=2"};
    a.insert(a.end(), settings[setting].begin(), settings[setting].end());
    a.insert(a.end(), {"-o", folder, "c.bmp"});
    return a;
  };
  // The default SCREEN5, interlaced, gives two screen files, S50 and S51, beside the palette file
  // and preview.
  const std::vector<std::string> names = {"c.PL5", "c.S50", "c.S51", "c.preview.bmp"};
  auto spawn = [&](int setting, const std::string& folder) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    const pid_t pid = SpawnCli(args(setting, folder), devNull, dir.Path());
    ::close(devNull);
    return pid;
  };
  // The files of each setting, and how long a whole run takes, started as the killed ones are.
  std::vector<std::map<std::string, std::vector<std::uint8_t>>> files(2);
  std::chrono::steady_clock::duration runTime{};
  for (int setting = 0; setting < 2; ++setting) {
    const std::string folder = "ref" + std::to_string(setting);
    const auto started = std::chrono::steady_clock::now();
    const int status = WaitStatus(spawn(setting, folder));
    // The longer of the two reference runs sets the range of the kill delays.
    runTime = std::max(runTime, std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(FilesIn(dir.File(folder)), names);
    for (const std::string& name : names)
      files[setting][name] = ReadWholeFile(dir.File(folder + "/" + name));
  }
  for (const std::string& name : names) ASSERT_NE(files[0][name], files[1][name]) << name;
  // out starts as the complete set of setting 0.
  fs::copy(dir.File("ref0"), dir.File("out"));

  std::mt19937 random(std::random_device{}());
  // The span is 5/4 of the run time, so some kills fall after a run has finished, and a completed
  // run is checked too.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 5 / 4;
  int interrupted = 0;
  for (int attempt = 0; attempt < 24; ++attempt) {
    // Settings alternate, starting with setting 1, the opposite of the set copied into out, so
    // most runs change every file.
    const pid_t pid = spawn((attempt + 1) % 2, "out");
    ASSERT_GT(pid, 0);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span)(random));
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    interrupted += WIFSIGNALED(WaitStatus(pid)) ? 1 : 0;
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    // Every file is whole, and all of them come from one conversion. Only a kill between two
    // renames may leave a mix, and then the record of the set, with which the next write
    // into the folder completes it.
    std::set<int> from;
    for (const std::string& name : names) {
      const auto bytes = ReadWholeFile(dir.File("out/" + name));
      const bool earlier = bytes == files[0][name], later = bytes == files[1][name];
      ASSERT_TRUE(earlier || later)
          << name << ": " << bytes.size() << " bytes, the file of neither run";
      from.insert(earlier ? 0 : 1);
    }
    // Files from both settings are allowed only together with a set record in the folder.
    if (from.size() > 1) {
      const std::vector<std::string> left = FilesIn(dir.File("out"));
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& n) {
        return n.ends_with(quorlin::kSetRecordSuffix);
      })) << "a mixed set without its record";
    }
  }
  EXPECT_GT(interrupted, 0);
  // One more run that ends leaves the picture's files and nothing else.
  ASSERT_EQ(Cli(dir, args(1, "out")).status, 0);
  EXPECT_EQ(FilesIn(dir.File("out")), names);
  for (const std::string& name : names)
    EXPECT_TRUE(ReadWholeFile(dir.File("out/" + name)) == files[1][name]) << name;
}
}  // namespace
