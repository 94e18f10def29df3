#include "input/source_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "input/bmp_decode.h"
#include "tests/recording_user_interface.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::RecordingUserInterface;

// A plug-in route that hands back a fixed block (or nothing) and records its calls.
class FakePlugins : public PluginPictureLoader {
 public:
  std::optional<PackedBitmap> result;
  std::optional<PictureSize> tooLarge;  // told when there is no result
  std::vector<std::string> paths;
  std::vector<int> descriptors;
  std::vector<ino_t> descriptorInodes;  // of the open file each was handed
  int progressDepthSeen = -1;

  std::optional<PackedBitmap> LoadOpenPicture(const std::string& path, int file, UserInterface& ui,
                                              PictureSize* size = nullptr) override {
    paths.push_back(path);
    descriptors.push_back(file);
    struct stat info {};
    descriptorInodes.push_back(::fstat(file, &info) == 0 ? info.st_ino : 0);
    progressDepthSeen = ui.ProgressDepth();
    if (!result && tooLarge && size != nullptr) *size = *tooLarge;
    return result;
  }
};

class SourceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("quorlin_source_list_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // "BM", then filler up to `size` bytes: byte i of the file is i & 0xFF after the magic.
  static Bytes BmFile(std::size_t size, char b = 'B', char m = 'M') {
    Bytes f(size);
    for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<std::uint8_t>(i & 0xFF);
    if (size > 0) f[0] = static_cast<std::uint8_t>(b);
    if (size > 1) f[1] = static_cast<std::uint8_t>(m);
    return f;
  }

  // Fills every entry through the clipboard route; returns the count taken.
  static int FillAll(SourceList& list) {
    int taken = 0;
    for (int i = 0; i < SourceList::kEntryCount; ++i) {
      if (list.AddClipboardSource(Bytes{static_cast<std::uint8_t>(i)}) == i) ++taken;
    }
    return taken;
  }

  fs::path dir_;
  RecordingUserInterface ui_;
  SourceList list_;
};

TEST_F(SourceListTest, BmpFileOf54BytesBecomesAFortyByteEntry) {
  const Bytes file = BmFile(54);
  const std::string path = Write("tiny.bmp", file);
  const int index = list_.LoadBmpFile(path, ui_);
  ASSERT_EQ(index, 0);
  const SourceEntry& e = list_.Entry(index);
  EXPECT_EQ(e.data, Bytes(file.begin() + 14, file.end()));
  EXPECT_EQ(e.path, path);
  EXPECT_EQ(e.referenceCount, 1);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(SourceListTest, FilesThatAreNoBmpAreRefusedSilently) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"53_bytes.bmp", BmFile(53)},      {"lower_case.bmp", BmFile(200, 'b', 'm')},
      {"mb.bmp", BmFile(200, 'M', 'B')}, {"empty.bmp", {}},
      {"one_byte.bmp", {'B'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list_.LoadBmpFile(Write(c.name, c.bytes), ui_), -1);
    EXPECT_EQ(list_.Entry(0).referenceCount, 0);
  }
  EXPECT_TRUE(ui_.messages.empty());
}

// An info header of w x h pixels at `bits` bits, with the compression given, and nothing
// behind it: the picture it states is not there.
Bytes StatedBitmap(std::int32_t w, std::int32_t h, std::uint16_t bits,
                   std::uint32_t compression = 0) {
  Bytes b(40, 0);
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<std::uint32_t>(w));
  put(8, static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  put(16, compression);
  return b;
}

TEST_F(SourceListTest, PicturesOverTheSizeLimitAreRefusedWithTheirSize) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t compression;
    bool refused;
  };
  const Case cases[] = {
      {"one pixel more than 2^28", 16385, 16384, 1, 0, true},
      {"20000 x 20000 at 24 bits", 20000, 20000, 24, 0, true},
      {"one row 2^28 + 1 wide", (1 << 28) + 1, 1, 32, 3, true},
      {"exactly 2^28 pixels", 16384, 16384, 1, 0, false},
      // Bitmaps the decoder refuses for what they are, whatever their size: they load, and
      // the conversion says "Read error. Unkown file type.".
      {"run-length compressed", 20000, 20000, 8, 1, false},
      {"top-down", 20000, -20000, 24, 0, false},
      {"bit count 2", 20000, 20000, 2, 0, false},
  };
  FakePlugins plugins;
  plugins.result = Bytes{1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes header = StatedBitmap(c.width, c.height, c.bits, c.compression);
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    file.insert(file.end(), header.begin(), header.end());
    const int fromFile = list_.LoadSourceFile(Write("stated.bmp", file), ui_, &plugins);
    const std::optional<PictureSize> fileRefusal = list_.RefusedSize();
    const int fromClipboard = list_.AddClipboardSource(header);
    const std::optional<PictureSize> clipboardRefusal = list_.RefusedSize();
    if (c.refused) {
      EXPECT_EQ(fromFile, -1);
      EXPECT_EQ(fromClipboard, -1);
      for (const std::optional<PictureSize>& size : {fileRefusal, clipboardRefusal}) {
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
      }
    } else {
      EXPECT_EQ(fromFile, 0);
      EXPECT_EQ(fromClipboard, 1);
      EXPECT_FALSE(fileRefusal);
      EXPECT_FALSE(clipboardRefusal);
      list_.ReleaseSource(0);
      list_.ReleaseSource(1);
    }
  }
  // A BMP file, too large or not, is never handed to the plug-ins.
  EXPECT_TRUE(plugins.paths.empty());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(SourceListTest, KeepsTheSizeOfAPictureThePluginsRefusedAsTooLarge) {
  FakePlugins plugins;
  plugins.tooLarge = PictureSize{30000, 20000};
  EXPECT_EQ(list_.LoadSourceFile(Write("huge.png", BmFile(80, 'P', 'N')), ui_, &plugins), -1);
  ASSERT_TRUE(list_.RefusedSize());
  EXPECT_EQ(list_.RefusedSize()->width, 30000);
  EXPECT_EQ(list_.RefusedSize()->height, 20000);
  // The next load forgets it, whichever way it ends.
  plugins.tooLarge.reset();
  EXPECT_EQ(list_.LoadSourceFile(Write("broken.png", BmFile(80, 'P', 'N')), ui_, &plugins), -1);
  EXPECT_FALSE(list_.RefusedSize());
}

TEST_F(SourceListTest, MissingFileShowsCannotOpenWithThePath) {
  const std::string path = (dir_ / "missing.bmp").string();
  EXPECT_EQ(list_.LoadBmpFile(path, ui_), -1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Error");
  EXPECT_EQ(ui_.messages[0].text, path + " を開けません。");
  EXPECT_EQ(ui_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(ui_.details, std::vector<std::string>{path + ": No such file or directory"});
}

TEST_F(SourceListTest, LoadSourceFileTakesTheBmpRouteFirst) {
  FakePlugins plugins;
  plugins.result = Bytes{1, 2, 3};
  const std::string path = Write("a.bmp", BmFile(60));
  const int index = list_.LoadSourceFile(path, ui_, &plugins);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(list_.Entry(index).data.size(), 46u);
  EXPECT_TRUE(plugins.paths.empty());
  EXPECT_EQ(ui_.windowsOpened, 0);
}

TEST_F(SourceListTest, OtherFilesGoToThePluginsInsideAProgressDialog) {
  FakePlugins plugins;
  plugins.result = Bytes{9, 8, 7};
  const std::string path = Write("photo.png", BmFile(100, 'P', 'N'));
  const int index = list_.LoadSourceFile(path, ui_, &plugins);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(list_.Entry(index).data, (Bytes{9, 8, 7}));
  EXPECT_EQ(list_.Entry(index).path, path);
  EXPECT_EQ(list_.Entry(index).referenceCount, 1);
  ASSERT_EQ(plugins.paths, std::vector<std::string>{path});
  // The plug-ins are handed the file the BMP reader opened, still open, not a path to open.
  struct stat named {};
  EXPECT_EQ(plugins.descriptorInodes,
            std::vector<ino_t>{(::stat(path.c_str(), &named), named.st_ino)});
  EXPECT_EQ(plugins.progressDepthSeen, 1);
  EXPECT_EQ(ui_.progressTexts, std::vector<std::string>{"photo.png"});
  EXPECT_EQ(ui_.windowsOpened, 1);
  EXPECT_EQ(ui_.windowsClosed, 1);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(SourceListTest, NoPluginPictureMeansMinusOne) {
  FakePlugins plugins;  // decodes nothing
  EXPECT_EQ(list_.LoadSourceFile(Write("x.gif", BmFile(80, 'G', 'I')), ui_, &plugins), -1);
  EXPECT_EQ(plugins.paths.size(), 1u);
  // Without any plug-in route the dialog still opens and closes around the empty attempt.
  EXPECT_EQ(list_.LoadSourceFile(Write("y.gif", BmFile(80, 'G', 'I')), ui_, nullptr), -1);
  EXPECT_EQ(ui_.windowsOpened, 2);
  EXPECT_EQ(ui_.windowsClosed, 2);
  EXPECT_EQ(list_.Entry(0).referenceCount, 0);
  EXPECT_TRUE(ui_.messages.empty());
}

// A file that cannot be opened is nobody's picture: the plug-ins get only the file opened.
TEST_F(SourceListTest, AMissingFileIsNotHandedToThePlugins) {
  FakePlugins plugins;
  const std::string path = (dir_ / "gone.png").string();
  EXPECT_EQ(list_.LoadSourceFile(path, ui_, &plugins), -1);
  EXPECT_EQ(ui_.OnlyMessage(), "Error: " + path + " を開けません。");
  EXPECT_TRUE(plugins.paths.empty());
}

// A script names files in Shift-JIS bytes; the message shows the name as text, like the rest.
TEST_F(SourceListTest, AShiftJisFileNameIsShownDecoded) {
  const std::string path = (dir_ / "\x83\x65\x83\x58\x83\x67.bmp").string();  // "テスト.bmp"
  EXPECT_EQ(list_.LoadSourceFile(path, ui_), -1);
  EXPECT_EQ(ui_.OnlyMessage(), "Error: " + dir_.string() + "/テスト.bmp を開けません。");
}

TEST_F(SourceListTest, OpenFailureCanBeLeftToTheCaller) {
  FakePlugins plugins;
  const std::string path = (dir_ / "gone.png").string();
  list_.SetShowOpenFailure(false);
  EXPECT_EQ(list_.LoadSourceFile(path, ui_, &plugins), -1);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(list_.ReadFailureReason(), path + ": No such file or directory");
  EXPECT_TRUE(plugins.paths.empty());
}

// Neither the BMP reader nor a plug-in opens a named pipe (which waits for a writer), a
// device or a folder; nothing is said, and the caller learns why.
TEST_F(SourceListTest, AnythingButARegularFileIsRefusedUnopened) {
  const std::string pipe = (dir_ / "f.png").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directory(dir_ / "d.bmp");
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {pipe, pipe + ": not a regular file (a named pipe)"},
      {(dir_ / "d.bmp").string(), (dir_ / "d.bmp").string() + ": not a regular file (a folder)"},
      {"/dev/null", "/dev/null: not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    FakePlugins plugins;
    plugins.result = Bytes{1, 2, 3};
    EXPECT_EQ(list_.LoadSourceFile(c.path, ui_, &plugins), -1) << c.path;
    EXPECT_EQ(list_.ReadFailureReason(), c.why);
    EXPECT_TRUE(plugins.paths.empty()) << c.path;
    EXPECT_EQ(list_.LoadBmpFile(c.path, ui_), -1) << c.path;
    EXPECT_EQ(list_.ReadFailureReason(), c.why);
  }
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ui_.windowsOpened, 0);
  // A picture read afterwards has no reason left over.
  EXPECT_EQ(list_.LoadBmpFile(Write("a.bmp", BmFile(60)), ui_), 0);
  EXPECT_EQ(list_.ReadFailureReason(), "");
}

TEST_F(SourceListTest, ReferencesCountDownToAFreeEntry) {
  const int index = list_.AddClipboardSource(Bytes{1, 2, 3});
  ASSERT_EQ(index, 0);
  EXPECT_EQ(list_.Entry(index).path, "");
  EXPECT_TRUE(list_.AddReference(index));
  EXPECT_EQ(list_.Entry(index).referenceCount, 2);
  list_.ReleaseSource(index);
  EXPECT_EQ(list_.Entry(index).referenceCount, 1);
  EXPECT_EQ(list_.Entry(index).data.size(), 3u);
  list_.ReleaseSource(index);
  EXPECT_EQ(list_.Entry(index).referenceCount, 0);
  EXPECT_TRUE(list_.Entry(index).data.empty());
  // Releasing a free entry, or an index out of range, changes nothing.
  list_.ReleaseSource(index);
  list_.ReleaseSource(-1);
  list_.ReleaseSource(SourceList::kEntryCount);
  EXPECT_EQ(list_.Entry(index).referenceCount, 0);
  EXPECT_FALSE(list_.AddReference(index));
  EXPECT_FALSE(list_.AddReference(SourceList::kEntryCount));
  EXPECT_EQ(list_.Entry(index).referenceCount, 0);
}

TEST_F(SourceListTest, TheFirstFreeEntryIsTaken) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(list_.AddClipboardSource(Bytes{1}), i);
  list_.ReleaseSource(3);
  list_.ReleaseSource(1);
  EXPECT_EQ(list_.LoadBmpFile(Write("b.bmp", BmFile(54)), ui_), 1);
  EXPECT_EQ(list_.AddClipboardSource(Bytes{2}), 3);
  EXPECT_EQ(list_.AddClipboardSource(Bytes{3}), 5);
}

TEST_F(SourceListTest, FullListRefusesWithoutAMessage) {
  ASSERT_EQ(FillAll(list_), SourceList::kEntryCount);
  FakePlugins plugins;
  plugins.result = Bytes{1};
  EXPECT_EQ(list_.LoadBmpFile(Write("c.bmp", BmFile(54)), ui_), -1);
  EXPECT_EQ(list_.LoadSourceFile(Write("d.png", BmFile(54, 'P', 'N')), ui_, &plugins), -1);
  EXPECT_EQ(list_.AddClipboardSource(Bytes{1}), -1);
  EXPECT_TRUE(plugins.paths.empty());
  EXPECT_EQ(ui_.windowsOpened, 0);
  EXPECT_TRUE(ui_.messages.empty());
}

// With every entry held by a preview, the preview list frees its oldest one (and with it
// that preview's source) before the loader looks for an entry.
TEST_F(SourceListTest, EvictingThePreviewBeforeLoadingFreesItsEntry) {
  ASSERT_EQ(FillAll(list_), SourceList::kEntryCount);
  int oldest = 7;
  int calls = 0;
  list_.SetAllocPreviewSlot([&] {
    ++calls;
    if (oldest >= 0) list_.ReleaseSource(oldest);
    oldest = -1;
  });
  const std::string path = Write("new.bmp", BmFile(70));
  EXPECT_EQ(list_.LoadSourceFile(path, ui_), 7);
  EXPECT_EQ(list_.Entry(7).path, path);
  EXPECT_EQ(list_.Entry(7).data.size(), 56u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list_.AddClipboardSource(Bytes{1}), -1);
  EXPECT_EQ(calls, 2);
}

TEST_F(SourceListTest, PluginRouteAlsoMakesRoomFirst) {
  int calls = 0;
  list_.SetAllocPreviewSlot([&] { ++calls; });
  FakePlugins plugins;
  plugins.result = Bytes{1};
  EXPECT_EQ(list_.LoadSourceFile(Write("e.png", BmFile(54, 'P', 'N')), ui_, &plugins), 0);
  EXPECT_EQ(calls, 2);  // once by the BMP route, once by the plug-in route
}

// A file that ends before the rows its header announces still loads; the decoder then
// refuses it without reading past the block.
TEST_F(SourceListTest, TruncatedBmpLoadsButDoesNotDecode) {
  std::ifstream in(std::string(QUORLIN_SAMPLES) + "/chelsea.bmp", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 1000u);
  file.resize(file.size() - 1);
  const int index = list_.LoadSourceFile(Write("cut.bmp", file), ui_);
  ASSERT_EQ(index, 0);
  WorkImage img;
  EXPECT_FALSE(DecodeBmp(list_.Data(index), img));
}

TEST_F(SourceListTest, SamplePictureLoadsAndDecodes) {
  const std::string path = std::string(QUORLIN_SAMPLES) + "/chelsea-8bit.bmp";
  const int index = list_.LoadSourceFile(path, ui_);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(list_.Entry(index).data.size(), fs::file_size(path) - 14);
  WorkImage img;
  ASSERT_TRUE(DecodeBmp(list_.Data(index), img));
  EXPECT_EQ(img.width, 451);
  EXPECT_EQ(img.height, 300);
}

}  // namespace
}  // namespace quorlin
