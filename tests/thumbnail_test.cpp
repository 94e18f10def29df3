// Thumbnails: their size, the picture through the plug-ins, and files written whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/lazy_plugins.h"
#include "app/script_help.h"
#include "app/session.h"
#include "app/thumbnail.h"
#include "input/bmp_decode.h"
#include "input/plugin_loader.h"
#include "output/png_file.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Plug-ins are loaded from this build folder, both by `plugins_` for making thumbnails and by a
// fresh `PluginTable` for reading the PNGs back.
const std::string kPluginFolder = std::string(QUORLIN_BINARY_DIR) + "/plugin/";

// Each case gives the picture's pixels, its resolution and the longest side wanted. For example,
// 100x2000 fitted to 256 becomes 256 high and 100*256/2000 = 12.8 wide, expected as 13.
TEST(FitThumbnail, KeepsTheShapeThePictureIsShownIn) {
  struct Case {
    int width, height, xResolution, yResolution, size;
    ThumbnailSize expected;
  };
  const Case cases[] = {
      {256, 212, 1000, 1000, 256, {256, 212}},  // SCREEN5
      {512, 212, 2000, 1000, 256, {256, 212}},  // SCREEN7: pixels half as wide as high
      {256, 424, 1000, 2000, 128, {128, 106}},  // an interlaced SCREEN5 pair
      {512, 424, 2000, 2000, 256, {256, 212}},  // an interlaced SCREEN7 pair
      {256, 192, 0, 0, 64, {64, 48}},           // no resolution stated: square pixels
      {100, 2000, 0, 0, 256, {13, 256}},
      {3000, 1, 0, 0, 256, {256, 1}},   // never thinner than one pixel
      {16, 16, 0, 0, 256, {256, 256}},  // small pictures are enlarged to fit
  };
  // The failure message names the picture's size, because the case array has no index.
  for (const Case& c : cases) {
    const ThumbnailSize got = FitThumbnail(c.width, c.height, c.xResolution, c.yResolution, c.size);
    EXPECT_EQ(got.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(got.height, c.expected.height) << c.width << "x" << c.height;
  }
}

class ThumbnailTest : public ::testing::Test {
 protected:
  // The PNG read back through the image plug-in.
  std::optional<WorkImage> ReadPng(const std::string& path) {
    // A table separate from `plugins_` is used, so the check does not reuse the plug-in state that
    // `MakeThumbnail` set up. It reports to `ui_`, so tests look at `ui_.messages` before calling
    // this.
    PluginTable table;
    table.EnumeratePlugins(kPluginFolder);
    const auto packed = table.LoadViaPlugins(path, ui_);
    if (!packed) return std::nullopt;
    WorkImage image;
    if (!DecodeBmp(*packed, image)) return std::nullopt;
    return image;
  }
  RecordingUserInterface ui_;
  // `MakeThumbnail` receives a pointer to this.
  LazyPlugins plugins_{kPluginFolder};
  ScratchFolder scratch_;
};

// A SCREEN7 file: 212 lines of 256 bytes, the left half of each line colour 15 (white in the
// power-on palette), the right half colour 4 (dark blue).
std::vector<std::uint8_t> Screen7File() {
  // The seven bytes before the pixel data are the file's header. The 212 x 256 data bytes follow
  // it.
  std::vector<std::uint8_t> file = {0xFE, 0, 0, 0xFF, 0xD3, 0, 0};
  for (int y = 0; y < 212; ++y)
    for (int x = 0; x < 256; ++x) file.push_back(x < 128 ? 0xFF : 0x44);
  return file;
}

// A 512x212 SCREEN7 picture, shown as 256x212, is fitted to 128: 128 wide and 212*128/256 = 106
// high. (0,0) lies in the white left half, and (127,105), the bottom-right pixel, lies in the blue
// right half.
TEST_F(ThumbnailTest, MsxScreenInItsShownShape) {
  WriteWholeFile(scratch_.File("wide.SR7"), Screen7File());
  const CommandResult made =
      MakeThumbnail(scratch_.File("wide.SR7"), scratch_.File("wide.png"), 128, &plugins_, ui_);
  ASSERT_EQ(made.status(), CommandStatus::kConverted);
  EXPECT_EQ(made.written, std::vector<std::string>{scratch_.File("wide.png")});
  EXPECT_TRUE(made.messages.empty());
  EXPECT_TRUE(ui_.messages.empty());
  const std::optional<WorkImage> png = ReadPng(scratch_.File("wide.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 128);
  EXPECT_EQ(png->height, 106);
  EXPECT_EQ(png->at(0, 0), MakeColor(255, 255, 255));
  EXPECT_EQ(png->at(127, 105), MakeColor(36, 36, 255));
}

// The empty PNG is opened before the thumbnail exists. If `MakeThumbnail` put a new file in place
// of the old one, `held` would still see the empty file and `pread` would return 0 rather than 8.
TEST_F(ThumbnailTest, AFileManagersWaysOfAskingGetAPicture) {
  // Made and held open first, read through the held descriptor: the PNG is written into it.
  WriteWholeFile(scratch_.File("wide.SR7"), Screen7File());
  WriteWholeFile(scratch_.File("held.png"), {});
  const int held = ::open(scratch_.File("held.png").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(MakeThumbnail(scratch_.File("wide.SR7"), scratch_.File("held.png"), 128, &plugins_, ui_)
                .status(),
            CommandStatus::kConverted);
  unsigned char signature[8] = {};
  EXPECT_EQ(::pread(held, signature, sizeof signature, 0), 8);
  ::close(held);
  EXPECT_EQ(std::vector<unsigned char>(signature, signature + 8),
            (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

  // One field of an interlaced pair alone in an empty folder, as a sandbox hands it over: drawn
  // line-doubled, in the shape of the pair.
  fs::create_directory(scratch_.File("sandbox"));
  // No partner field lies beside this one, so its shape comes only from its own name and data. A
  // 128x106 result shows it was doubled to the pair's height.
  WriteWholeFile(scratch_.File("sandbox/pair.S71"), Screen7File());
  ASSERT_EQ(MakeThumbnail(scratch_.File("sandbox/pair.S71"), scratch_.File("pair.png"), 128,
                          &plugins_, ui_)
                .status(),
            CommandStatus::kConverted);
  EXPECT_TRUE(ui_.messages.empty()) << ui_.OnlyMessage();
  const std::optional<WorkImage> png = ReadPng(scratch_.File("pair.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 128);
  EXPECT_EQ(png->height, 106);
  EXPECT_EQ(png->at(0, 0), MakeColor(255, 255, 255));
  EXPECT_EQ(png->at(127, 105), MakeColor(36, 36, 255));
  // The sandbox's first entry is still the field, so the thumbnail was written only to the given
  // path.
  EXPECT_EQ(fs::directory_iterator(scratch_.File("sandbox"))->path().filename(), "pair.S71");
}

// Each case checks both the failure kind and that no partial PNG remains, or that the earlier PNG
// is untouched.
TEST_F(ThumbnailTest, FailuresLeaveNoPng) {
  // A picture that cannot be read: "Read error", and the earlier file stays.
  WriteWholeFile(scratch_.File("old.png"), {1, 2, 3});
  std::vector<std::uint8_t> truncated = Screen7File();
  // 1000 bytes hold the header and part of the first lines, far short of the full picture.
  truncated.resize(1000);
  WriteWholeFile(scratch_.File("cut.SR7"), truncated);
  EXPECT_EQ(MakeThumbnail(scratch_.File("cut.SR7"), scratch_.File("old.png"), 128, &plugins_, ui_)
                .failure(),
            FailureKind::kRead);
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages.back().text, "Read error");
  // Reading fails before anything is written, so the old three bytes remain.
  EXPECT_EQ(ReadWholeFile(scratch_.File("old.png")), (std::vector<std::uint8_t>{1, 2, 3}));

  // A PNG that cannot be written: "Write error", nothing left in its folder.
  WriteWholeFile(scratch_.File("wide.SR7"), Screen7File());
  const CommandResult unwritten =
      MakeThumbnail(scratch_.File("wide.SR7"), scratch_.File("missing/t.png"), 128, &plugins_, ui_);
  EXPECT_EQ(unwritten.failure(), FailureKind::kWrite);
  EXPECT_TRUE(unwritten.written.empty());
  ASSERT_EQ(unwritten.messages.size(), 1u);
  EXPECT_EQ(unwritten.messages[0].kind, MessageKind::kError);
  EXPECT_EQ(unwritten.messages[0].text, "Write error");
  EXPECT_NE(unwritten.messages[0].detail.find("missing/t.png"), std::string::npos)
      << unwritten.messages[0].detail;
  EXPECT_EQ(ui_.messages.back().text, "Write error");
  // The missing folder is not created to hold the PNG.
  EXPECT_FALSE(fs::exists(scratch_.File("missing")));
  fs::create_directory(scratch_.File("full"));
  // The folder can be read and entered but not written, so no file can be created in it.
  fs::permissions(scratch_.File("full"), fs::perms::owner_read | fs::perms::owner_exec);
  // Root may write to it despite its permissions, so the check runs only when writing is really
  // refused.
  if (::access(scratch_.File("full").c_str(), W_OK) != 0) {  // not as root
    EXPECT_EQ(
        MakeThumbnail(scratch_.File("wide.SR7"), scratch_.File("full/t.png"), 128, &plugins_, ui_)
            .failure(),
        FailureKind::kWrite);
    // An empty folder shows that no temporary or partial file was left behind.
    EXPECT_TRUE(fs::is_empty(scratch_.File("full")));
  }
  // Write access is given back so that `ScratchFolder` can remove the folder afterwards.
  fs::permissions(scratch_.File("full"), fs::perms::owner_all);
}

TEST_F(ThumbnailTest, AHugePictureClaimedByATinyFileIsRefusedBeforeDecoding) {
  // A GIF of 35 bytes whose screen is 65535 x 4096 pixels: refused by its header, with why.
  const std::vector<std::uint8_t> gif = {
      'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x00, 0x10, 0x80, 0, 0, 0,    0,    0, 255, 255,
      255, ',', 0,   0,   0,   0,   0xFF, 0xFF, 0x00, 0x10, 0,    2, 2, 0x44, 0x01, 0, ';'};
  WriteWholeFile(scratch_.File("huge.gif"), gif);
  // The picture is refused from the size in its header, before any pixels are decoded, so the tiny
  // file costs no 65535x4096 buffer.
  EXPECT_EQ(MakeThumbnail(scratch_.File("huge.gif"), scratch_.File("t.png"), 128, &plugins_, ui_)
                .failure(),
            FailureKind::kRead);
  EXPECT_EQ(ui_.OnlyMessage(), "Error: Read error");
  EXPECT_EQ(ui_.details,
            std::vector<std::string>{
                scratch_.File("huge.gif") +
                ": 65535x4096 pixels, more than the 4096x4096 a thumbnail is made of"});
  EXPECT_FALSE(fs::exists(scratch_.File("t.png")));

  // A named pipe: the reason, at once.
  ASSERT_EQ(::mkfifo(scratch_.File("pipe.SC5").c_str(), 0600), 0);
  // The GIF's detail is cleared so that only the pipe's detail is compared.
  ui_.details.clear();
  // Opening a pipe with no writer could wait forever. The test passing at all shows that the
  // file's kind is checked first.
  EXPECT_EQ(MakeThumbnail(scratch_.File("pipe.SC5"), scratch_.File("t.png"), 128, &plugins_, ui_)
                .failure(),
            FailureKind::kRead);
  EXPECT_EQ(ui_.details, std::vector<std::string>{scratch_.File("pipe.SC5") +
                                                  ": not a regular file (a named pipe)"});
}

TEST(WritePng, RefusesAPictureWithoutPixels) {
  ScratchFolder scratch;
  std::string failure;
  // Eleven bytes are too few for a 2x2 picture, so `WritePng` refuses, creates no file and names
  // the path in `failure`.
  EXPECT_FALSE(WritePng(scratch.File("x.png"), 2, 2, std::vector<std::uint8_t>(11), &failure));
  EXPECT_FALSE(fs::exists(scratch.File("x.png")));
  EXPECT_NE(failure.find("x.png"), std::string::npos);
}

// Every command word of the script language is in its help text.
TEST(ScriptLanguageHelp, NamesEveryCommandAndWord) {
  // Japanese command words are searched for as well, since the help text holds them.
  const std::string help = ScriptLanguageHelp();
  for (const char* word :
       {"LOADSETTING", "CONVERT",     "SETFILENAME",  "SCREEN",   "MSG",       "SETFLAG",
        "SETTING",     "PALETTE",     "PALMODE",      "CUTERR",   "GOSAVAL",   "SELCOLMODE",
        "DITHERADD",   "ALGOMODE",    "GOSA",         "INTERACE", "PALNOCHG",  "RESIZE",
        "AUTONAME",    "COLORRECALC", "ZERONOUSE",    "TILE",     "TRUE",      "FALSE",
        "ON",          "OFF",         "AUTO",         "NOUSE",    "CUSTOM",    "SCATTER",
        "MAX",         "ROTATE",      "NONE",         "RECALC",   "POWERFUL",  "NTSC2",
        "COLOR",       "画面モード",  "設定画面表示", "Ｘずらし", "ＮＴＳＣ改"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// quorlin-cli thumbnail and help script: exit status, output and the file written.
TEST(CliThumbnail, WritesThePngAndRefusesBadUse) {
  // All cases share one folder. Relative names resolve there because the tool is started with that
  // folder as its working directory.
  ScratchFolder scratch;
  WriteWholeFile(scratch.File("wide.SR7"), Screen7File());
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* expectedOutput;  // a part of what it prints
  };
  // Status 0 is success, 2 is bad use (size range, argument count, unknown option) and 1 is a
  // picture that cannot be read. `-s5000` tests a value joined to its option, and `--size=2` the
  // long form.
  const Case cases[] = {
      {{"thumbnail", "-s", "64", "wide.SR7", "wide.png"}, 0, ""},
      {{"thumbnail", "--size=2", "wide.SR7", "two.png"}, 0, ""},
      {{"thumbnail", "-s", "0", "wide.SR7", "x.png"},
       2,
       "the size must be a number from 1 to 4096"},
      {{"thumbnail", "-s5000", "wide.SR7", "x.png"}, 2, "the size must be a number from 1 to 4096"},
      {{"thumbnail", "wide.SR7"}, 2, "thumbnail takes a picture and the PNG file to write"},
      {{"thumbnail", "--bogus", "wide.SR7", "x.png"}, 2, "unknown option '--bogus'"},
      {{"thumbnail", "gone.SR7", "x.png"}, 1, "gone.SR7: Error: Read error"},
      {{"help", "script"}, 0, "SETFILENAME \"FILE\"   (ファイル名)"},
      {{"help", "thumbnail"}, 0, "Usage: quorlin-cli thumbnail [-s SIZE] PICTURE OUT.png"},
  };
  for (const Case& c : cases) {
    // Opening with "w" empties the log, so each case sees only its own output.
    const std::string log = scratch.File("log.txt");
    FILE* out = std::fopen(log.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // `err` is left at -1, so stderr shares the log with stdout and either can hold the expected
    // text.
    const int status = testing::WaitStatus(testing::SpawnCli(c.args, fileno(out), scratch.Path()));
    std::fclose(out);
    const std::vector<std::uint8_t> bytes = ReadWholeFile(log);
    const std::string output(bytes.begin(), bytes.end());
    // A process that did not start or was ended by a signal fails here, since `WIFEXITED` is false
    // for it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
        << c.args[1] << ": " << output;
    // An empty `expectedOutput` is found in any output, so successful runs only check their
    // status.
    EXPECT_NE(output.find(c.expectedOutput), std::string::npos) << output;
  }
  // Only `wide.png` is read back. It was made at size 64 from a picture shown as 256x212, so it
  // should be 64 x (212*64/256) = 64x53.
  const std::optional<WorkImage> wide = [&]() -> std::optional<WorkImage> {
    PluginTable table;
    table.EnumeratePlugins(kPluginFolder);
    RecordingUserInterface ui;
    const auto packed = table.LoadViaPlugins(scratch.File("wide.png"), ui);
    WorkImage image;
    if (!packed || !DecodeBmp(*packed, image)) return std::nullopt;
    return image;
  }();
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->width, 64);
  EXPECT_EQ(wide->height, 53);
  // Every case naming `x.png` failed, and none of them left a file behind.
  EXPECT_FALSE(fs::exists(scratch.File("x.png")));
}

}  // namespace
}  // namespace quorlin
