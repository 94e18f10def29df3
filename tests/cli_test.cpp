// End-to-end tests of quorlin-cli: the real program on the sample pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using quorlin::testing::ReadWholeFile;
using quorlin::testing::ScratchFolder;
using quorlin::testing::WriteWholeFile;

const std::string kSamples = QUORLIN_SAMPLES;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the tool in `dir` with the arguments.
Outcome Cli(const ScratchFolder& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(dir.Path()) + " && " + Quote(QUORLIN_CLI);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote(dir.File(".stdout")) + " 2>" + Quote(dir.File(".stderr")) + " </dev/null";
  const int raw = std::system(command.c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir.File(".stdout")),
            ReadText(dir.File(".stderr"))};
  fs::remove(dir.File(".stdout"));
  fs::remove(dir.File(".stderr"));
  return o;
}

std::uintmax_t Size(const std::string& path) { return fs::exists(path) ? fs::file_size(path) : 0; }

TEST(Cli, ConvertsToEveryMainModeWithPreviews) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("coffee.bmp"));
  struct Case {
    const char* mode;
    const char* file;
    std::uintmax_t size;
  };
  for (const Case& c : {Case{"SCREEN5", "out/coffee.SC5", 30375}, Case{"SCREEN8", "out/coffee.SR8", 54279},
                        Case{"SCREEN12", "out/coffee.SRC", 54279}}) {
    const Outcome o = Cli(dir, {"convert", "--set", std::string("screenMode=") + c.mode, "-o", "out",
                                "--preview", "coffee.bmp"});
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
  const Outcome o = Cli(dir, {"convert", "-q", "rle.bmp", "missing.bmp", "ok.bmp"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("rle.bmp: Error: Read error. Unkown file type.\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("missing.bmp: Error: Read error\n"), std::string::npos) << o.err;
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
    EXPECT_EQ(o.status, 2) << (args.empty() ? "" : args.back()) << o.err;
    EXPECT_NE(o.err, "");
  }
  const Outcome screen = Cli(dir, {"convert", "-e", "SCREEN 9", "x.bmp"});
  EXPECT_EQ(screen.err, "-e:1:9: Error: Abnormal screen mode.\n");
  EXPECT_EQ(Cli(dir, {"--help"}).status, 0);
  EXPECT_EQ(Cli(dir, {"convert", "--setting", "nothere.qls", "x.bmp"}).status, 1);
}

TEST(Cli, SetAndScriptOptionsApplyInOrderAndSaveSetting) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("c.bmp"));
  const Outcome o = Cli(dir, {"convert", "-e", "SCREEN 8", "--set", "screenMode=SCREEN5", "--set",
                              "paletteOutput=*.PL? ( (C)BIT2 Graphsaurus v2.x ver. )",
                              "--save-setting", "last.qls", "c.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Size(dir.File("c.SR5")), 27143u);
  EXPECT_EQ(Size(dir.File("c.PL5")), 256u);
  ASSERT_EQ(Size(dir.File("last.qls")), 316u);
  const Outcome summary = Cli(dir, {"summary", "last.qls"});
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find("[Setting]\nScreen Mode = SCREEN5\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("Palette data = *.PL?"), std::string::npos);

  // The starting setting comes from QUORLIN.QLS in the working directory.
  fs::copy_file(dir.File("last.qls"), dir.File("QUORLIN.QLS"));
  EXPECT_NE(Cli(dir, {"summary"}).out.find("Palette data = *.PL?"), std::string::npos);
}

TEST(Cli, InterlacedPairWritesThePaletteOncePerField) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-512x424.bmp", dir.File("c.bmp"));
  const Outcome o = Cli(dir, {"convert", "--set", "screenMode=SCREEN7", "--set", "interlace=on", "--set",
                              "paletteOutput=3", "c.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_GT(Size(dir.File("c.S71")), 0u);
  EXPECT_GT(Size(dir.File("c.S70")), 0u);
  EXPECT_GT(Size(dir.File("c.CSV")), 0u);
  std::size_t mentions = 0;
  for (std::size_t at = 0; (at = o.out.find("c.CSV", at)) != std::string::npos; ++at) ++mentions;
  EXPECT_EQ(mentions, 2u);
}

TEST(Cli, ParallelRunGivesTheSameFiles) {
  ScratchFolder dir;
  std::vector<std::string> names;
  for (const char* n : {"chelsea.bmp", "chelsea-4bit.bmp", "coffee-256x212.bmp", "chelsea-16bit-565.bmp"}) {
    fs::copy_file(kSamples + "/" + n, dir.File(n));
    names.push_back(n);
  }
  std::vector<std::string> serial = {"convert", "-j", "1", "-o", "serial"}, parallel = {"convert", "-j", "2", "-o", "parallel"};
  serial.insert(serial.end(), names.begin(), names.end());
  parallel.insert(parallel.end(), names.begin(), names.end());
  const Outcome a = Cli(dir, serial), b = Cli(dir, parallel);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(dir.File("serial"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadWholeFile(entry.path().string()), ReadWholeFile(dir.File("parallel/" + name))) << name;
    ++compared;
  }
  // One screen file per picture, in both folders alike.
  EXPECT_EQ(compared, names.size());
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.File("parallel")),
                                                   fs::directory_iterator())),
            names.size());
}

TEST(Cli, RunScripts) {
  ScratchFolder dir;
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("a.bmp"));
  fs::copy_file(kSamples + "/chelsea.bmp", dir.File("b.bmp"));
  // MSG text in Shift-JIS: "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57" is メッセージ.
  WriteWholeFile(dir.File("s.txt"), {});
  const std::string script = "MSG \"\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\"\r\nSCREEN 8\r\nCONVERT\r\n";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  const Outcome o = Cli(dir, {"run", "-o", "out", "s.txt", "a.bmp", "b.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("メッセージ\n"), std::string::npos) << o.out;
  EXPECT_GT(Size(dir.File("out/a.SR8")), 0u);
  EXPECT_GT(Size(dir.File("out/b.SR8")), 0u);

  const std::string broken = "SCREEN 5\r\n  PALETTE 1,9,0,0\r\n";
  WriteWholeFile(dir.File("bad.txt"), std::vector<std::uint8_t>(broken.begin(), broken.end()));
  const Outcome bad = Cli(dir, {"run", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "bad.txt:3:1: Error: Abnormal palette setting.\n");  // after the expression and its blanks

  const Outcome blank = Cli(dir, {"run", "s.txt"});  // CONVERT without a file name
  EXPECT_EQ(blank.status, 1);
  EXPECT_NE(blank.err.find("s.txt:3:8: Error: File name is blank."), std::string::npos) << blank.err;

  WriteWholeFile(dir.File("ctl.txt"), {'S', 0x1B});
  const Outcome ctl = Cli(dir, {"run", "ctl.txt"});
  EXPECT_EQ(ctl.status, 1);
  EXPECT_EQ(ctl.err, "ctl.txt: Error: Unkown file.\n");

  WriteWholeFile(dir.File("dialog.txt"), {'S', 'E', 'T', 'T', 'I', 'N', 'G'});
  const Outcome dialog = Cli(dir, {"run", "dialog.txt"});
  EXPECT_EQ(dialog.status, 0);
  EXPECT_NE(dialog.err.find("Warning: SETTING"), std::string::npos);
}

TEST(Cli, OutputsStayInTheChosenFolder) {
  ScratchFolder dir;
  fs::create_directories(dir.File("in/deep"));
  fs::copy_file(kSamples + "/coffee-256x212.bmp", dir.File("in/deep/pic.bmp"));
  const std::string script = "SETFILENAME \"in/deep/../deep/pic.bmp\" CONVERT";
  WriteWholeFile(dir.File("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
  EXPECT_EQ(Cli(dir, {"convert", "-o", "out", "in/deep/../deep/pic.bmp"}).status, 0);
  EXPECT_EQ(Cli(dir, {"run", "-o", "out2", "s.txt"}).status, 0);
  EXPECT_EQ(Size(dir.File("out/pic.SC5")), 30375u);
  EXPECT_EQ(Size(dir.File("out2/pic.SC5")), 30375u);
  EXPECT_FALSE(fs::exists(dir.File("in/deep/pic.SC5")));
}

}  // namespace
