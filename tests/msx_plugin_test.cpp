// The MSX screen plug-in (quorlin_msx.spi): every screen file quorlin-cli writes opens
// through the plug-in table as the picture the preview shows, and broken files are refused.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/lazy_plugins.h"
#include "app/session.h"
#include "input/bmp_decode.h"
#include "input/plugin_loader.h"
#include "plugins/quorlin_plugin.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ReadWholeFile;
using testing::RecordingUserInterface;
using testing::ScratchFolder;
using testing::WriteWholeFile;

const std::string kPluginFolder = std::string(QUORLIN_BINARY_DIR) + "/plugin/";
const std::string kPlugin = kPluginFolder + "quorlin_msx.spi";
const std::string kPicture = std::string(QUORLIN_SAMPLES) + "/chelsea.png";

WorkImage DecodeBmpFile(const std::string& path) {
  const Bytes file = ReadWholeFile(path);
  WorkImage image;
  EXPECT_GT(file.size(), 14u) << path;
  if (file.size() > 14) {
    EXPECT_TRUE(DecodeBmp(std::span(file).subspan(14), image)) << path;
  }
  return image;
}

// Converts the sample picture with quorlin-cli and these settings, with its preview, into
// `folder`; true when it exited 0.
bool Convert(const std::string& folder, const std::vector<std::string>& sets) {
  std::vector<std::string> args = {"convert",   "-q", "--preview", "--set",
                                   "resize=on", "-o", folder};
  for (const std::string& s : sets) {
    args.push_back("--set");
    args.push_back(s);
  }
  args.push_back(kPicture);
  const std::string log = folder + "/cli.log";
  fs::create_directories(folder);
  FILE* out = std::fopen(log.c_str(), "w");
  const pid_t pid = testing::SpawnCli(args, fileno(out));
  const int status = testing::WaitStatus(pid);
  std::fclose(out);
  fs::remove(log);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MsxPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    table_ = new PluginTable;
    table_->EnumeratePlugins(kPluginFolder);
  }
  static void TearDownTestSuite() {
    delete table_;
    table_ = nullptr;
  }
  std::optional<WorkImage> Load(const std::string& path) {
    const auto packed = table_->LoadViaPlugins(path, ui_);
    if (!packed) return std::nullopt;
    WorkImage image;
    EXPECT_TRUE(DecodeBmp(*packed, image)) << path;
    return image;
  }

  static PluginTable* table_;
  RecordingUserInterface ui_;
  ScratchFolder scratch_;
};
PluginTable* MsxPluginTest::table_ = nullptr;

struct ModeCase {
  const char* name;
  std::vector<std::string> sets;
  const char* file;   // the screen file opened (for a pair: either field)
  int width, height;  // the picture the plug-in gives
  bool line192;       // the preview shows 192 lines between bands
  bool interlace;     // the preview shows one stored line per row
};

// One case for every mode, the 256-line and 192-line forms, palettes inside, in a .PL?
// file and in none, and interlaced pairs opened from either field.
const ModeCase kModeCases[] = {
    {"screen2", {"screenMode=2", "paletteOutput=1"}, "chelsea.SC2", 256, 192, true, false},
    {"screen3", {"screenMode=3", "paletteOutput=1"}, "chelsea.SC3", 256, 192, true, false},
    {"screen5", {"screenMode=5", "paletteOutput=1"}, "chelsea.SC5", 256, 212, false, false},
    {"screen5_pl5", {"screenMode=5", "paletteOutput=2"}, "chelsea.SR5", 256, 212, false, false},
    {"screen5_192",
     {"screenMode=5", "paletteOutput=2", "line192=on"},
     "chelsea.SR5",
     256,
     192,
     true,
     false},
    {"screen5_192_inside",
     {"screenMode=5", "paletteOutput=1", "line192=on"},
     "chelsea.SC5",
     256,
     212,
     true,
     false},
    {"screen5_256",
     {"screenMode=SCREEN5(256lines)", "paletteOutput=2"},
     "chelsea.SR5",
     256,
     256,
     false,
     false},
    {"screen6", {"screenMode=6", "paletteOutput=1"}, "chelsea.SC6", 512, 212, false, false},
    {"screen6_256",
     {"screenMode=SCREEN6(256lines)", "paletteOutput=2"},
     "chelsea.SR6",
     512,
     256,
     false,
     false},
    {"screen7", {"screenMode=7", "paletteOutput=1"}, "chelsea.SC7", 512, 212, false, false},
    {"screen7_256",
     {"screenMode=SCREEN7(256lines)", "paletteOutput=2"},
     "chelsea.SR7",
     512,
     256,
     false,
     false},
    {"screen8", {"screenMode=8"}, "chelsea.SR8", 256, 212, false, false},
    {"screen8_256", {"screenMode=SCREEN8(256lines)"}, "chelsea.SR8", 256, 256, false, false},
    {"screen10", {"screenMode=10"}, "chelsea.SRA", 256, 212, false, false},
    {"screen12", {"screenMode=12"}, "chelsea.SRC", 256, 212, false, false},
    {"screen12_256", {"screenMode=SCREEN12(256lines)"}, "chelsea.SRC", 256, 256, false, false},
    {"screen5_pair_inside",
     {"screenMode=5", "interlace=on", "paletteOutput=1"},
     "chelsea.S51",
     256,
     424,
     false,
     true},
    {"screen5_pair_pl5",
     {"screenMode=5", "interlace=on", "paletteOutput=2"},
     "chelsea.S50",
     256,
     424,
     false,
     true},
    {"screen7_pair",
     {"screenMode=7", "interlace=on", "paletteOutput=1"},
     "chelsea.S70",
     512,
     424,
     false,
     true},
    {"screen8_pair", {"screenMode=8", "interlace=on"}, "chelsea.S81", 256, 424, false, true},
    {"screen12_pair_192",
     {"screenMode=12", "interlace=on", "line192=on"},
     "chelsea.SC1",
     256,
     384,
     true,
     true},
};

// The plug-in's picture, scaled to the preview's 512 columns and rows, is the preview that
// output/render drew, pixel for pixel.
TEST_F(MsxPluginTest, EveryModeOpensAsItsPreview) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = scratch_.File(c.name);
    ASSERT_TRUE(Convert(folder, c.sets));
    const std::optional<WorkImage> picture = Load(folder + "/" + c.file);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    const WorkImage preview = DecodeBmpFile(folder + "/chelsea.preview.bmp");
    ASSERT_EQ(preview.width, 512);
    ASSERT_EQ(preview.height, 424);
    const int rows = c.line192 ? 384 : 424;
    const int top = c.line192 ? 20 : 0;
    const int columns = 512 / picture->width;
    int mismatches = 0;
    for (int r = 0; r < rows && mismatches < 5; ++r) {
      const int line = c.interlace ? r : r / 2;
      for (int x = 0; x < 512; ++x) {
        if (preview.at(x, top + r) != picture->at(x / columns, line)) {
          ADD_FAILURE() << "row " << r << " column " << x << ": preview " << std::hex
                        << preview.at(x, top + r) << ", plug-in " << picture->at(x / columns, line);
          ++mismatches;
          break;
        }
      }
    }
  }
}

// The result code of GetPicture for a file, through the plug-in's own entry point.
int GetPictureResult(const std::string& path) {
  void* library = ::dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr);
  if (library == nullptr) return -1;
  auto get = reinterpret_cast<QuorlinGetPictureFunction>(::dlsym(library, "GetPicture"));
  void* info = nullptr;
  void* pixels = nullptr;
  std::int32_t infoSize = 0, pixelSize = 0;
  const int result = get(path.c_str(), 0, 0, &info, &infoSize, &pixels, &pixelSize, nullptr, 0);
  if (result != QUORLIN_PICTURE_OK) {
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(pixels, nullptr);
  }
  std::free(info);
  std::free(pixels);
  ::dlclose(library);
  return result;
}

// What the user is told after "Read error": the plug-in's reason.
std::vector<std::string> RefusalDetails(const std::string& path) {
  LazyPlugins plugins(kPluginFolder);
  RecordingUserInterface ui;
  EXPECT_FALSE(plugins.LoadViaPlugins(path, ui).has_value());
  return ui.details;
}

TEST_F(MsxPluginTest, AScreenFileUnderAnotherNameIsReadByItsHeader) {
  // Renamed so that the name says nothing, a screen file is read as its header tells: the
  // same picture as under its own name. A header of no whole screen is no picture.
  const struct {
    const char* name;
    std::vector<std::string> sets;
    const char* file;
  } cases[] = {
      {"sc5", {"screenMode=5"}, "chelsea.SC5"},
      {"sr8", {"screenMode=8"}, "chelsea.SR8"},
      {"sc2", {"screenMode=2"}, "chelsea.SC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = scratch_.File(std::string("bin-") + c.name);
    ASSERT_TRUE(Convert(folder, c.sets));
    fs::copy_file(folder + "/" + c.file, folder + "/picture.bin");
    const std::optional<WorkImage> named = Load(folder + "/" + c.file);
    const std::optional<WorkImage> renamed = Load(folder + "/picture.bin");
    ASSERT_TRUE(named.has_value());
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->width, named->width);
    EXPECT_EQ(renamed->height, named->height);
    EXPECT_TRUE(renamed->pixels == named->pixels);
  }
  Bytes odd = {0xFE, 0, 0, 0x34, 0x12, 0, 0};
  odd.resize(7 + 0x1235, 0x11);
  WriteWholeFile(scratch_.File("odd.bin"), odd);
  EXPECT_EQ(GetPictureResult(scratch_.File("odd.bin")), QUORLIN_PICTURE_UNKNOWN);
}

TEST_F(MsxPluginTest, RefusesBrokenFiles) {
  const std::string folder = scratch_.File("sc5");
  ASSERT_TRUE(Convert(folder, {"screenMode=5", "paletteOutput=1"}));
  const Bytes good = ReadWholeFile(folder + "/chelsea.SC5");
  ASSERT_EQ(good.size(), 30375u);
  ASSERT_EQ(GetPictureResult(folder + "/chelsea.SC5"), QUORLIN_PICTURE_OK);

  struct Broken {
    const char* name;
    Bytes bytes;
    int result;
    const char* reason;  // what the user is told; null: the file is no screen file
  };
  Bytes truncated(good.begin(), good.begin() + 20000);
  Bytes headerOnly(good.begin(), good.begin() + 7);
  Bytes endBeyond = good;
  endBeyond[3] = 0xFF;  // end address 0x76FF: 96 bytes more than the file holds
  Bytes startNotZero = good;
  startNotZero[1] = 0x00;
  startNotZero[2] = 0x80;
  Bytes noLine = good;
  noLine[3] = 0x10;  // end address 0x0010: not one whole line
  noLine[4] = 0x00;
  Bytes notBsave = good;
  notBsave[0] = 0xFD;
  const Broken cases[] = {
      {"truncated.SC5", truncated, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: truncated: the header announces 30368 bytes, the file holds 19993"},
      {"header-only.SC5", headerOnly, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: truncated: the header announces 30368 bytes, the file holds 0"},
      {"end-beyond.SC5", endBeyond, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: truncated: the header announces 30464 bytes, the file holds 30368"},
      {"start-not-zero.SC5", startNotZero, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: the header's start address is 32768, not 0: not a screen file"},
      {"no-line.SC5", noLine, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: the header's end address 16 holds not one whole line of 256 pixels"},
      {"not-bsave.SC5", notBsave, QUORLIN_PICTURE_UNKNOWN, nullptr},
      {"empty.SC5", {}, QUORLIN_PICTURE_UNKNOWN, nullptr},
      {"screen2-too-short.SC2", truncated, QUORLIN_PICTURE_BROKEN,
       "quorlin_msx.spi: truncated: the header announces 30368 bytes, the file holds 19993"},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    WriteWholeFile(scratch_.File(b.name), b.bytes);
    EXPECT_EQ(GetPictureResult(scratch_.File(b.name)), b.result);
    EXPECT_FALSE(Load(scratch_.File(b.name)).has_value());
    const std::vector<std::string> details = RefusalDetails(scratch_.File(b.name));
    ASSERT_EQ(details.size(), 1u);
    if (b.reason != nullptr) {
      EXPECT_EQ(details[0], b.reason);
    } else {
      // No plug-in knows it: the file is named, empty or not a picture the plug-ins know.
      const std::string path = scratch_.File(b.name);
      EXPECT_TRUE(details[0] == path + " is empty" ||
                  details[0] == path + " is damaged or is not a picture the plug-ins know")
          << details[0];
    }
  }
}

TEST_F(MsxPluginTest, PairNeedsItsPartner) {
  const std::string folder = scratch_.File("pair");
  ASSERT_TRUE(Convert(folder, {"screenMode=5", "interlace=on", "paletteOutput=1"}));
  // The partner is found whatever the case of its name.
  fs::rename(folder + "/chelsea.S50", folder + "/chelsea.s50");
  const std::optional<WorkImage> both = Load(folder + "/chelsea.S51");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->height, 424);

  // A partner of other lines does not match; a missing one is refused.
  const Bytes even = ReadWholeFile(folder + "/chelsea.S51");
  Bytes shorter(even.begin(), even.begin() + 7 + 0x5FFF + 1);
  shorter[3] = 0xFF;
  shorter[4] = 0x5F;  // 192 lines
  WriteWholeFile(folder + "/chelsea.s50", shorter);
  EXPECT_EQ(GetPictureResult(folder + "/chelsea.S51"), QUORLIN_PICTURE_READ_ERROR);
  EXPECT_EQ(
      RefusalDetails(folder + "/chelsea.S51"),
      std::vector<std::string>{
          "quorlin_msx.spi: the two fields of the interlaced pair differ: 212 and 192 lines"});
  fs::remove(folder + "/chelsea.s50");
  EXPECT_EQ(GetPictureResult(folder + "/chelsea.S51"), QUORLIN_PICTURE_READ_ERROR);
  EXPECT_EQ(RefusalDetails(folder + "/chelsea.S51"),
            std::vector<std::string>{
                "quorlin_msx.spi: the other field of the interlaced pair (.S50) is missing"});
  EXPECT_FALSE(Load(folder + "/chelsea.S51").has_value());
  // One that is there but no file is named for what it is.
  fs::create_directory(folder + "/chelsea.S50");
  EXPECT_EQ(RefusalDetails(folder + "/chelsea.S51"),
            std::vector<std::string>{
                "quorlin_msx.spi: the other field of the interlaced pair (chelsea.S50) is not a "
                "regular file (a folder)"});
}

// Without its palette file a .SR5 shows the MSX2's palette at power-on: pixels of index 15
// are white, 4 is dark blue (1, 1, 7).
TEST_F(MsxPluginTest, WithoutPaletteUsesThePowerOnPalette) {
  Bytes file = {0xFE, 0, 0, 0xFF, 0x69, 0, 0};
  file.resize(7 + 0x6A00, 0x4F);
  WriteWholeFile(scratch_.File("x.sr5"), file);
  const std::optional<WorkImage> picture = Load(scratch_.File("x.sr5"));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->at(0, 0), MakeColor(36, 36, 255));
  EXPECT_EQ(picture->at(1, 211), MakeColor(255, 255, 255));
}

// A SCREEN2 file from an MSX1 program has no palette: its table (1B80h) is all zero, or its
// range ends before it. Either shows the MSX2's power-on palette, never all black.
TEST_F(MsxPluginTest, Screen2WithoutPaletteUsesThePowerOnPalette) {
  for (const int end : {0x37FF, 0x3FFF}) {
    SCOPED_TRACE(end);
    Bytes file = {
        0xFE, 0, 0, static_cast<std::uint8_t>(end & 0xFF), static_cast<std::uint8_t>(end >> 8),
        0,    0};
    file.resize(7 + end + 1, 0);
    for (int i = 0; i < 0x1800; ++i) file[7 + i] = 0xF0;           // left half of each tile set
    for (int i = 0; i < 0x1800; ++i) file[7 + 0x2000 + i] = 0x4F;  // colour 4 on colour 15
    for (int i = 0; i < 768; ++i) file[7 + 0x1800 + i] = static_cast<std::uint8_t>(i);  // names
    WriteWholeFile(scratch_.File("msx1.SC2"), file);
    const std::optional<WorkImage> picture = Load(scratch_.File("msx1.SC2"));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->at(0, 0), MakeColor(36, 36, 255));
    EXPECT_EQ(picture->at(7, 191), MakeColor(255, 255, 255));
  }
}

}  // namespace
}  // namespace quorlin
