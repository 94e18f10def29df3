// The image plug-in (quorlin_image.spi), through the plug-in table as the program uses it
// and through its entry points directly.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
const std::string kPlugin = kPluginFolder + "quorlin_image.spi";
const std::string kSamples = QUORLIN_SAMPLES;
const std::string kImages = std::string(QUORLIN_TEST_DATA) + "/images/";

const std::string kRegressions = std::string(QUORLIN_TEST_DATA) + "/fuzz-regressions/image_plugin/";

std::string Sample(const std::string& name) { return kSamples + "/" + name; }
std::string Image(const std::string& name) { return kImages + name; }

// The two GIFs whose first frame, of a few pixels, lies thousands of pixels outside
// the logical screen, and their screens.
struct FarFrameGif {
  const char* file;
  int screenWidth, screenHeight;
};
constexpr FarFrameGif kFarFrameGifs[] = {
    {"gif-4x2-frame-39423-right-of-32x24-screen.gif", 32, 24},
    {"gif-2x24-frame-4095-right-of-32x63512-screen.gif", 32, 63512},
};

WorkImage DecodeBmpFile(const std::string& path) {
  const Bytes file = ReadWholeFile(path);
  WorkImage image;
  EXPECT_GT(file.size(), 14u) << path;
  if (file.size() > 14) {
    EXPECT_TRUE(DecodeBmp(std::span(file).subspan(14), image)) << path;
  }
  return image;
}

// The largest difference of one colour component, or -1 when the sizes differ.
int LargestDifference(const WorkImage& a, const WorkImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const ColorValue p = a.pixels[i], q = b.pixels[i];
    largest = std::max({largest, std::abs(RedOf(p) - RedOf(q)), std::abs(GreenOf(p) - GreenOf(q)),
                        std::abs(BlueOf(p) - BlueOf(q))});
  }
  return largest;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void AppendBe32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
}

void AppendPngChunk(Bytes& png, const char* type, const Bytes& data) {
  AppendBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  AppendBe32(png, Crc32(png.data() + start, png.size() - start));
}

// A black PNG of w x h 8-bit grey pixels, its data stored without compression.
Bytes StoredGreyPng(std::uint32_t w, std::uint32_t h) {
  const Bytes raw(std::size_t{h} * (w + 1), 0);  // every row: filter 0, then w zeros
  Bytes zlib = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    at += n;
    zlib.push_back(at == raw.size() ? 1 : 0);  // a stored block, the last one or not
    zlib.insert(zlib.end(),
                {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at - n),
                raw.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::uint32_t a = 1, b = 0;  // Adler-32 of the raw bytes
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  AppendBe32(zlib, (b << 16) | a);
  Bytes header;
  AppendBe32(header, w);
  AppendBe32(header, h);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, filter 0, no interlace
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendPngChunk(png, "IHDR", header);
  AppendPngChunk(png, "IDAT", zlib);
  AppendPngChunk(png, "IEND", {});
  return png;
}

// The plug-in table over the build's plug-in folder, as quorlin-cli sets it up.
class ImagePluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    table_ = new PluginTable;
    table_->EnumeratePlugins(kPluginFolder);
  }
  static void TearDownTestSuite() {
    delete table_;
    table_ = nullptr;
  }

  // The picture as the program gets it: through the plug-ins, then decoded as a bitmap.
  std::optional<WorkImage> Load(const std::string& path) {
    const auto packed = table_->LoadViaPlugins(path, ui_);
    if (!packed) return std::nullopt;
    WorkImage image;
    EXPECT_TRUE(DecodeBmp(*packed, image)) << path;
    return image;
  }

  static PluginTable* table_;
  RecordingUserInterface ui_;
};

PluginTable* ImagePluginTest::table_ = nullptr;

TEST_F(ImagePluginTest, DeclaresFourFormats) {
  // The folder holds the MSX screen plug-in too, in the order the file system lists them.
  int first = -1;
  for (int row = 0; row < table_->FormatCount(); ++row)
    if (table_->FormatPath(row) == kPlugin) first = row;
  ASSERT_GE(first, 0);
  ASSERT_LE(first + 4, table_->FormatCount());
  for (int row = first + 1; row < first + 4; ++row) EXPECT_EQ(table_->FormatPath(row), "");
  if (first + 4 < table_->FormatCount()) {
    EXPECT_NE(table_->FormatPath(first + 4), "");
  }
  const std::vector<FileFilter> all = table_->Filters();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(table_->FormatCount()));
  const std::vector<FileFilter> filters(all.begin() + first, all.begin() + first + 4);
  EXPECT_EQ(filters[0].description, "PNG picture");
  EXPECT_EQ(filters[0].patterns, "*.png");
  EXPECT_EQ(filters[1].description, "JPEG picture");
  EXPECT_EQ(filters[1].patterns, "*.jpg;*.jpeg;*.jpe;*.jfif");
  EXPECT_EQ(filters[2].description, "GIF picture (first frame)");
  EXPECT_EQ(filters[2].patterns, "*.gif");
  EXPECT_EQ(filters[3].description, "WebP picture (first frame)");
  EXPECT_EQ(filters[3].patterns, "*.webp");
}

TEST_F(ImagePluginTest, IsUnloadedAfterEachPicture) {
  ASSERT_TRUE(Load(Image("baseline.jpg")));
  void* handle = ::dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(handle, nullptr);
  if (handle != nullptr) ::dlclose(handle);
}

TEST_F(ImagePluginTest, SamplePngsGiveTheSamePictureAsTheirBmps) {
  for (const char* name : {"chelsea", "astronaut"}) {
    SCOPED_TRACE(name);
    const auto png = Load(Sample(std::string(name) + ".png"));
    ASSERT_TRUE(png);
    const WorkImage bmp = DecodeBmpFile(Sample(std::string(name) + ".bmp"));
    EXPECT_EQ(png->width, bmp.width);
    EXPECT_EQ(png->height, bmp.height);
    EXPECT_TRUE(png->pixels == bmp.pixels);
  }
}

TEST_F(ImagePluginTest, CoffeePngHasItsSizeAndPixels) {
  // There is no BMP of coffee.png at its own size; its pixels are checked by a hash of
  // the red, green, blue bytes, top row first (FNV-1a, 64 bits) that ImageMagick's reading
  // of the file gives.
  const auto image = Load(Sample("coffee.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 600);
  EXPECT_EQ(image->height, 400);
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const ColorValue c : image->pixels)
    for (const int component : {RedOf(c), GreenOf(c), BlueOf(c)})
      hash = (hash ^ static_cast<std::uint8_t>(component)) * 0x100000001b3u;
  EXPECT_EQ(hash, 0xd261c1b91ef6ee1eu);
}

TEST_F(ImagePluginTest, FixturesLookAsImageMagickShowsThem) {
  // Each expected/NAME-EXT.bmp is ImageMagick's reading of the fixture (make_fixtures.sh),
  // which uses the same libraries; the pictures agree to the last bit.
  const char* fixtures[] = {
      "rgb16.png",             // 16-bit samples scaled with rounding
      "grey4.png",             // 4-bit grey
      "palette-alpha.png",     // palette entries partly transparent, laid on black
      "interlaced-alpha.png",  // Adam7 with an alpha gradient
      "interlaced.png",        // Adam7, opaque: read straight into the rows pass by pass
      "palette.png",           // palette without transparency
      "rgb-key.png",           // a transparency key: that colour laid on black
      "baseline.jpg",
      "grey.jpg",
      "cmyk.jpg",          // Adobe CMYK, inks stored inverted
      "exif-rotated.jpg",  // to be turned a quarter clockwise
      "animated.gif",      // first frame, interlaced, smaller than the screen
      "alpha.webp",        // lossless with alpha
      "lossy.webp",
      "animated.webp",  // first frame
  };
  for (const char* file : fixtures) {
    SCOPED_TRACE(file);
    const auto image = Load(Image(file));
    ASSERT_TRUE(image);
    std::string expected = file;
    expected.replace(expected.rfind('.'), 1, "-");
    const WorkImage reference = DecodeBmpFile(Image("expected/" + expected + ".bmp"));
    EXPECT_EQ(LargestDifference(*image, reference), 0) << image->width << "x" << image->height;
  }
}

// Where the first image descriptor of a GIF begins: behind the screen descriptor, the global
// colour table and the extensions.
std::size_t FirstImageDescriptor(const Bytes& gif) {
  std::size_t at = 13;
  if (gif[10] & 0x80) at += std::size_t{3} << ((gif[10] & 7) + 1);
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    ++at;
  }
  EXPECT_LT(at, gif.size());
  EXPECT_EQ(gif[at], 0x2C);
  return at;
}

void PutLe16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST_F(ImagePluginTest, GifFramesAreCutToTheLogicalScreen) {
  // animated.gif: a 32x24 screen whose first frame, interlaced, is 24x16 at (4, 2). Each case
  // changes the screen or moves the frame; `from` gives the pixel of the file as it is that
  // shows at (x, y), or (-1, -1) where the picture is black.
  using From = std::pair<int, int> (*)(int x, int y);
  struct Case {
    const char* name;
    unsigned screenWidth, screenHeight, frameLeft, frameTop;
    int width, height;
    From from;
  };
  const Case cases[] = {
      {"as it is", 32, 24, 4, 2, 32, 24,
       [](int x, int y) {
         return std::pair{x, y};
       }},
      {"a screen 10 wide cuts the frame's right side", 10, 24, 4, 2, 10, 24,
       [](int x, int y) {
         return std::pair{x, y};
       }},
      {"the frame in the screen's corner, its rows from 4 down cut off", 32, 24, 20, 20, 32, 24,
       [](int x, int y) {
         return x >= 20 && y >= 20 ? std::pair{x - 16, y - 18} : std::pair{-1, -1};
       }},
      {"the frame beyond the screen", 32, 24, 32, 0, 32, 24,
       [](int, int) {
         return std::pair{-1, -1};
       }},
      {"a screen of 0 x 0 takes the frame's size", 0, 0, 4, 2, 24, 16,
       [](int x, int y) {
         return std::pair{x + 4, y + 2};
       }},
      {"a screen without height too", 32, 0, 9, 9, 24, 16,
       [](int x, int y) {
         return std::pair{x + 4, y + 2};
       }},
  };
  const auto original = Load(Image("animated.gif"));
  ASSERT_TRUE(original);
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes gif = ReadWholeFile(Image("animated.gif"));
    PutLe16(gif, 6, c.screenWidth);
    PutLe16(gif, 8, c.screenHeight);
    const std::size_t frame = FirstImageDescriptor(gif);
    PutLe16(gif, frame + 1, c.frameLeft);
    PutLe16(gif, frame + 3, c.frameTop);
    WriteWholeFile(scratch.File("changed.gif"), gif);
    const auto image = Load(scratch.File("changed.gif"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const auto [ox, oy] = c.from(x, y);
        mismatches += image->at(x, y) != (ox < 0 ? MakeColor(0, 0, 0) : original->at(ox, oy));
      }
    EXPECT_EQ(mismatches, 0);
  }
}

void AppendLe(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendRiffChunk(Bytes& b, const char* tag, const Bytes& data) {
  b.insert(b.end(), tag, tag + 4);
  AppendLe(b, static_cast<std::uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
}

// One frame of an animated WebP: the bitstream chunks of a still WebP file (VP8L, VP8, or
// ALPH and VP8 behind VP8X) placed at (left, top), both even.
struct WebpFrame {
  Bytes still;
  unsigned left, top;
};

// An animated WebP of those frames on a canvas of width x height, its background colour
// opaque white, which is not drawn.
Bytes AnimatedWebp(unsigned width, unsigned height, const std::vector<WebpFrame>& frames) {
  Bytes vp8x = {0x12, 0, 0, 0};  // an animation, with alpha
  AppendLe(vp8x, width - 1, 3);
  AppendLe(vp8x, height - 1, 3);
  Bytes body = {'W', 'E', 'B', 'P'};
  AppendRiffChunk(body, "VP8X", vp8x);
  AppendRiffChunk(body, "ANIM", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
  for (const WebpFrame& f : frames) {
    // The still's size: its canvas, or its VP8 frame header or VP8L header.
    const Bytes& s = f.still;
    const auto le = [&](std::size_t at) {
      return unsigned{s[at]} | s[at + 1] << 8 | s[at + 2] << 16;
    };
    const bool extended = s[15] == 'X', lossless = s[15] == 'L';
    const unsigned w = extended ? le(24) + 1 : lossless ? (le(21) & 0x3FFF) + 1 : le(26) & 0x3FFF;
    const unsigned h = extended   ? le(27) + 1
                       : lossless ? ((le(22) >> 6) & 0x3FFF) + 1
                                  : le(28) & 0x3FFF;
    Bytes anmf;
    AppendLe(anmf, f.left / 2, 3);
    AppendLe(anmf, f.top / 2, 3);
    AppendLe(anmf, w - 1, 3);
    AppendLe(anmf, h - 1, 3);
    AppendLe(anmf, 100, 3);  // duration
    anmf.push_back(0);       // blended, not disposed
    anmf.insert(anmf.end(), s.begin() + (extended ? 30 : 12), s.end());
    AppendRiffChunk(body, "ANMF", anmf);
  }
  Bytes riff = {'R', 'I', 'F', 'F'};
  AppendLe(riff, static_cast<std::uint32_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

TEST_F(ImagePluginTest, AnimatedWebpIsItsFirstFrameOnABlackCanvas) {
  // Only the first frame is decoded, at its place on the canvas; the rest is black, and the
  // frames after it change nothing. Lossless frames with alpha are laid on black; lossy
  // opaque ones are decoded straight into the rows, whose padding an odd width shows.
  struct Case {
    const char* name;
    unsigned width, height;
    const char* frame;
    unsigned left, top;
  };
  const Case cases[] = {
      {"lossless with alpha, inside the canvas", 64, 48, "alpha.webp", 10, 6},
      {"lossless with alpha, in the bottom-right corner", 64, 48, "alpha.webp", 24, 18},
      {"lossy with an alpha plane", 64, 48, "lossy-alpha.webp", 6, 10},
      {"lossy, an odd width inside an odd canvas", 51, 41, "odd-width.webp", 12, 8},
      {"lossy, the whole canvas", 37, 30, "odd-width.webp", 0, 0},
      {"lossy, in the top-left corner of a tall canvas", 40, 301, "lossy.webp", 0, 0},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto still = Load(Image(c.frame));
    ASSERT_TRUE(still);
    std::vector<WebpFrame> frames = {{ReadWholeFile(Image(c.frame)), c.left, c.top}};
    if (c.width >= 40 && c.height >= 30)
      frames.push_back({ReadWholeFile(Image("lossy.webp")), 0, 0});  // 40 x 30
    WriteWholeFile(scratch.File("animated.webp"), AnimatedWebp(c.width, c.height, frames));
    const auto image = Load(scratch.File("animated.webp"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, static_cast<int>(c.width));
    ASSERT_EQ(image->height, static_cast<int>(c.height));
    int mismatches = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        const int fx = x - static_cast<int>(c.left), fy = y - static_cast<int>(c.top);
        const bool inFrame = fx >= 0 && fy >= 0 && fx < still->width && fy < still->height;
        mismatches += image->at(x, y) != (inFrame ? still->at(fx, fy) : MakeColor(0, 0, 0));
      }
    EXPECT_EQ(mismatches, 0);
  }
  // A first frame that reaches past the canvas is no picture.
  WriteWholeFile(scratch.File("outside.webp"),
                 AnimatedWebp(64, 48, {{ReadWholeFile(Image("alpha.webp")), 30, 20}}));
  EXPECT_FALSE(Load(scratch.File("outside.webp")));
}

TEST_F(ImagePluginTest, GifsWithAFrameFarOutsideTheScreenAreTheScreen) {
  // Before frames were cut to the screen, the first made a picture of 39427 x 3845 pixels
  // and the second one of 4097 x 63512, which took seconds and gigabytes to convert.
  for (const FarFrameGif& gif : kFarFrameGifs) {
    SCOPED_TRACE(gif.file);
    const auto image = Load(kRegressions + gif.file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, gif.screenWidth);
    EXPECT_EQ(image->height, gif.screenHeight);
    EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(),
                            [](ColorValue c) { return c == 0; }));
  }
}

TEST_F(ImagePluginTest, PicturesAtTheEdgeOfWhatIsReadDecode) {
  struct Case {
    const char* name;
    std::string path;
    int width, height;
  };
  ScratchFolder scratch;
  const std::string tall = scratch.File("tall.png");
  WriteWholeFile(tall, StoredGreyPng(1, 1000001));
  const Case cases[] = {
      // libpng's own limit of a million rows is lifted: only the picture-size limit counts.
      {"a PNG of 1 x 1000001 pixels", tall, 1, 1000001},
      {"a progressive JPEG of 100 scans", Image("progressive-100-scans.jpg"), 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = Load(c.path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}

TEST_F(ImagePluginTest, ProgressiveJpegDecodesLikeBaseline) {
  const auto baseline = Load(Image("baseline.jpg"));
  const auto progressive = Load(Image("progressive.jpg"));
  ASSERT_TRUE(baseline && progressive);
  EXPECT_EQ(LargestDifference(*baseline, *progressive), 0);
}

TEST_F(ImagePluginTest, TransparentPixelsAreLaidOnBlack) {
  // palette-alpha.png: 4x4 blocks of entries 0..4, alphas 255, 128, 0, 64 and opaque.
  const auto image = Load(Image("palette-alpha.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(0, 0), MakeColor(255, 0, 0));    // opaque red
  EXPECT_EQ(image->at(4, 0), MakeColor(0, 128, 0));    // green at 128/255
  EXPECT_EQ(image->at(8, 0), MakeColor(0, 0, 0));      // blue, fully transparent
  EXPECT_EQ(image->at(12, 0), MakeColor(50, 25, 13));  // (200, 100, 50) at 64/255, rounded
  EXPECT_EQ(image->at(16, 0), MakeColor(255, 255, 255));
  // animated.gif: the first frame (24x16 at 4,2) has a hole of 8x6 at 8,5 within it.
  const auto gif = Load(Image("animated.gif"));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->at(0, 0), MakeColor(0, 0, 0));  // outside the frame
  EXPECT_EQ(gif->at(4, 2), MakeColor(0xd0, 0x20, 0x20));
  EXPECT_EQ(gif->at(12, 7), MakeColor(0, 0, 0));  // in the hole
  EXPECT_EQ(gif->at(27, 17), MakeColor(0xd0, 0x20, 0x20));
  EXPECT_EQ(gif->at(28, 18), MakeColor(0, 0, 0));
}

// A JPEG with an Exif block holding `orientation`, in either byte order, put in front of
// the baseline fixture's segments.
Bytes WithOrientation(int orientation, bool bigEndian) {
  const auto u16 = [&](Bytes& b, unsigned v) {
    if (bigEndian)
      b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else
      b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  const auto u32 = [&](Bytes& b, std::uint32_t v) {
    if (bigEndian) {
      u16(b, v >> 16);
      u16(b, v & 0xFFFF);
    } else {
      u16(b, v & 0xFFFF);
      u16(b, v >> 16);
    }
  };
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                    : std::initializer_list<std::uint8_t>{'I', 'I'});
  u16(exif, 42);
  u32(exif, 8);
  u16(exif, 2);  // two entries: a resolution unit first, then the orientation
  u16(exif, 0x0128);
  u16(exif, 3);
  u32(exif, 1);
  u16(exif, 2);
  u16(exif, 0);
  u16(exif, 0x0112);
  u16(exif, 3);
  u32(exif, 1);
  u16(exif, static_cast<unsigned>(orientation));
  u16(exif, 0);
  u32(exif, 0);
  const Bytes jpeg = ReadWholeFile(Image("baseline.jpg"));
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(),
             {0xFF, 0xE1, std::uint8_t((exif.size() + 2) >> 8), std::uint8_t(exif.size() + 2)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST_F(ImagePluginTest, JpegsAreTurnedAsTheirExifOrientationSays) {
  const auto stored = Load(Image("baseline.jpg"));
  ASSERT_TRUE(stored);
  const int w = stored->width, h = stored->height;  // 48 x 32
  // Where the shown pixel (x, y) comes from, for each orientation 1..8.
  using Source = std::pair<int, int> (*)(int x, int y, int w, int h);
  const Source sources[9] = {
      nullptr,
      [](int x, int y, int, int) {
        return std::pair{x, y};
      },
      [](int x, int y, int w, int) {
        return std::pair{w - 1 - x, y};
      },
      [](int x, int y, int w, int h) {
        return std::pair{w - 1 - x, h - 1 - y};
      },
      [](int x, int y, int, int h) {
        return std::pair{x, h - 1 - y};
      },
      [](int x, int y, int, int) {
        return std::pair{y, x};
      },
      [](int x, int y, int, int h) {
        return std::pair{y, h - 1 - x};
      },
      [](int x, int y, int w, int h) {
        return std::pair{w - 1 - y, h - 1 - x};
      },
      [](int x, int y, int w, int) {
        return std::pair{w - 1 - y, x};
      },
  };
  ScratchFolder scratch;
  for (const bool bigEndian : {false, true}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(::testing::Message()
                   << "orientation " << orientation << (bigEndian ? " MM" : " II"));
      const std::string path = scratch.File("turned.jpg");
      WriteWholeFile(path, WithOrientation(orientation, bigEndian));
      const auto shown = Load(path);
      ASSERT_TRUE(shown);
      const bool swapped = orientation >= 5;
      ASSERT_EQ(shown->width, swapped ? h : w);
      ASSERT_EQ(shown->height, swapped ? w : h);
      int mismatches = 0;
      for (int y = 0; y < shown->height; ++y)
        for (int x = 0; x < shown->width; ++x) {
          const auto [sx, sy] = sources[orientation](x, y, w, h);
          mismatches += shown->at(x, y) != stored->at(sx, sy);
        }
      EXPECT_EQ(mismatches, 0);
    }
  }
  // An orientation out of range leaves the picture as stored.
  WriteWholeFile(scratch.File("odd.jpg"), WithOrientation(9, false));
  const auto odd = Load(scratch.File("odd.jpg"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(LargestDifference(*odd, *stored), 0);
}

TEST_F(ImagePluginTest, ReportsProgressUpTo100) {
  for (const std::string& path :
       {Sample("chelsea.png"), Image("interlaced-alpha.png"), Image("baseline.jpg"),
        Image("progressive.jpg"), Image("animated.gif"), Image("lossy.webp")}) {
    SCOPED_TRACE(path);
    RecordingUserInterface ui;
    ASSERT_TRUE(table_->LoadViaPlugins(path, ui));
    ASSERT_FALSE(ui.progressBars.empty());
    EXPECT_EQ(ui.progressBars.front(), 0);
    EXPECT_EQ(ui.progressBars.back(), 100);
    EXPECT_TRUE(std::is_sorted(ui.progressBars.begin(), ui.progressBars.end()));
    EXPECT_LE(ui.progressBars.size(), 101u);
  }
}

TEST_F(ImagePluginTest, DecodesOnSeveralThreadsAtOnce) {
  const auto reference = Load(Sample("chelsea.png"));
  ASSERT_TRUE(reference);
  constexpr int kThreads = 4;
  std::vector<int> same(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      RecordingUserInterface ui;
      const char* files[] = {"chelsea.png", "chelsea.png", "chelsea.png"};
      for (const char* file : files) {
        const auto packed = table_->LoadViaPlugins(Sample(file), ui);
        WorkImage image;
        if (packed && DecodeBmp(*packed, image) && image.pixels == reference->pixels) ++same[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(same[t], 3) << t;
}

// ---- the entry points directly ----

class ImagePluginEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = ::dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    getPluginInfo_ =
        reinterpret_cast<QuorlinGetPluginInfoFunction>(::dlsym(library_, "GetPluginInfo"));
    isSupported_ = reinterpret_cast<QuorlinIsSupportedFunction>(::dlsym(library_, "IsSupported"));
    getPicture_ = reinterpret_cast<QuorlinGetPictureFunction>(::dlsym(library_, "GetPicture"));
    getPictureFromFile_ = reinterpret_cast<QuorlinGetPictureFromFileFunction>(
        ::dlsym(library_, "GetPictureFromFile"));
    getPictureFailure_ =
        reinterpret_cast<QuorlinGetPictureFailureFunction>(::dlsym(library_, "GetPictureFailure"));
    ASSERT_TRUE(getPluginInfo_ && isSupported_ && getPicture_ && getPictureFromFile_ &&
                getPictureFailure_);
  }
  void TearDown() override {
    if (library_ != nullptr) ::dlclose(library_);
  }

  struct Result {
    std::int32_t code = -1;
    bool blocksLeft = false;  // a failure that left a block behind (but a refusal's header)
    std::int32_t width = 0, height = 0;  // the picture's, or the size a refusal states
    bool paddingClear = false;           // every byte that pads a row to 4 bytes is 0
  };

  static bool PaddingIsClear(const std::uint8_t* rows, std::int32_t width, std::int32_t height) {
    const std::size_t used = std::size_t{3} * static_cast<std::size_t>(width);
    const std::size_t rowBytes = (used + 3) / 4 * 4;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
      for (std::size_t x = used; x < rowBytes; ++x)
        if (rows[y * rowBytes + x] != 0) return false;
    return true;
  }

  // Calls GetPicture; checks that a success delivers a 24-bit picture whose blocks have
  // their stated sizes and that a failure leaves no block, but for the information header
  // that may state the size of a picture refused as too large.
  Result Get(const std::string& path, QuorlinProgressCallback progress = nullptr) {
    void* info = reinterpret_cast<void*>(1);
    void* pixels = reinterpret_cast<void*>(1);
    std::int32_t infoSize = -1, pixelSize = -1;
    Result r;
    r.code = getPicture_(path.c_str(), 0, QUORLIN_PICTURE_FROM_FILE, &info, &infoSize, &pixels,
                         &pixelSize, progress, 0);
    if (r.code != QUORLIN_PICTURE_OK) {
      if (r.code == QUORLIN_PICTURE_TOO_LARGE && info != nullptr && pixels == nullptr) {
        EXPECT_EQ(infoSize, 40);
        std::memcpy(&r.width, static_cast<const std::uint8_t*>(info) + 4, 4);
        std::memcpy(&r.height, static_cast<const std::uint8_t*>(info) + 8, 4);
        std::free(info);
        info = nullptr;
      }
      r.blocksLeft = info != nullptr || pixels != nullptr;
      return r;
    }
    EXPECT_EQ(infoSize, 40);
    const auto* header = static_cast<const std::uint8_t*>(info);
    std::memcpy(&r.width, header + 4, 4);
    std::memcpy(&r.height, header + 8, 4);
    EXPECT_EQ(header[14], 24);
    EXPECT_EQ(static_cast<std::int64_t>(pixelSize),
              std::int64_t{(3 * r.width + 3) / 4 * 4} * r.height);
    EXPECT_TRUE(PackPluginPicture(
        {header, static_cast<std::size_t>(infoSize)},
        {static_cast<const std::uint8_t*>(pixels), static_cast<std::size_t>(pixelSize)}));
    r.paddingClear = PaddingIsClear(static_cast<const std::uint8_t*>(pixels), r.width, r.height);
    std::free(info);
    std::free(pixels);
    return r;
  }

  // What GetPictureFailure says now.
  std::string Failure() const {
    char text[256] = {};
    const std::int32_t length = getPictureFailure_(text, sizeof text);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
  }

  void* library_ = nullptr;
  QuorlinGetPluginInfoFunction getPluginInfo_ = nullptr;
  QuorlinIsSupportedFunction isSupported_ = nullptr;
  QuorlinGetPictureFunction getPicture_ = nullptr;
  QuorlinGetPictureFromFileFunction getPictureFromFile_ = nullptr;
  QuorlinGetPictureFailureFunction getPictureFailure_ = nullptr;
  ScratchFolder scratch_;
};

TEST_F(ImagePluginEntryTest, GivesItsTextsCutToTheBuffer) {
  char text[128];
  EXPECT_EQ(getPluginInfo_(0, text, sizeof text), 4);
  EXPECT_STREQ(text, "00IN");
  EXPECT_EQ(getPluginInfo_(0, text, 3), 2);
  EXPECT_STREQ(text, "00");
  EXPECT_GT(getPluginInfo_(1, text, sizeof text), 0);
  EXPECT_EQ(getPluginInfo_(2, text, sizeof text), 5);
  EXPECT_STREQ(text, "*.png");
  EXPECT_EQ(getPluginInfo_(9, text, sizeof text),
            static_cast<std::int32_t>(std::strlen("WebP picture (first frame)")));
  EXPECT_EQ(getPluginInfo_(10, text, sizeof text), 0);
  EXPECT_EQ(getPluginInfo_(-1, text, sizeof text), 0);
  EXPECT_EQ(getPluginInfo_(0, text, 0), 0);
}

TEST_F(ImagePluginEntryTest, RecognisesItsFormatsByTheirFirstBytes) {
  for (const char* file : {"rgb16.png", "baseline.jpg", "animated.gif", "lossy.webp"}) {
    const Bytes head = ReadWholeFile(Image(file));
    EXPECT_NE(isSupported_(nullptr, head.data(), 16), 0) << file;
    EXPECT_NE(isSupported_(Image(file).c_str(), nullptr, 0), 0) << file;
  }
  const Bytes bmp = ReadWholeFile(Sample("chelsea.bmp"));
  EXPECT_EQ(isSupported_(nullptr, bmp.data(), 16), 0);
  EXPECT_EQ(isSupported_(Sample("chelsea.bmp").c_str(), nullptr, 0), 0);
  EXPECT_EQ(isSupported_(scratch_.File("missing").c_str(), nullptr, 0), 0);
}

// The segments of a JPEG after its start marker, in order: [start, end) of each, a scan's
// entropy-coded data included.
struct JpegSegment {
  std::uint8_t marker;
  std::size_t start, end;
};
std::vector<JpegSegment> JpegSegments(const Bytes& jpeg) {
  std::vector<JpegSegment> segments;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    std::size_t end = at + 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    if (marker == 0xD9) end = at + 2;
    // A scan's data run to the next marker that is neither a stuffed 0xFF nor a restart.
    const auto isMarker = [&](std::size_t i) {
      return jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7);
    };
    if (marker == 0xDA)
      while (end + 1 < jpeg.size() && !isMarker(end)) ++end;
    segments.push_back({marker, at, end});
    at = end;
  }
  return segments;
}

// The first scan of a JPEG (its segment) and where its entropy-coded data begin.
std::pair<JpegSegment, std::size_t> FirstScan(const Bytes& jpeg) {
  for (const JpegSegment& s : JpegSegments(jpeg))
    if (s.marker == 0xDA)
      return {s, s.start + 2 + ((std::size_t{jpeg[s.start + 2]} << 8) | jpeg[s.start + 3])};
  ADD_FAILURE() << "no scan";
  return {};
}

TEST_F(ImagePluginEntryTest, BrokenFilesFailCleanly) {
  struct Broken {
    std::string name;
    Bytes bytes;
    std::int32_t code;  // 0: any failure
  };
  std::vector<Broken> cases;
  const auto cut = [](const std::string& file, std::size_t keep) {
    Bytes b = ReadWholeFile(Image(file));
    b.resize(std::min(keep, b.size()));
    return b;
  };
  const auto half = [&](const std::string& file) {
    return cut(file, ReadWholeFile(Image(file)).size() / 2);
  };
  for (const char* file :
       {"rgb16.png", "interlaced-alpha.png", "palette-alpha.png", "baseline.jpg", "progressive.jpg",
        "cmyk.jpg", "animated.gif", "alpha.webp", "lossy.webp", "animated.webp"}) {
    cases.push_back({std::string("half of ") + file, half(file), 0});
    cases.push_back({std::string("first 20 bytes of ") + file, cut(file, 20), 0});
  }
  cases.push_back({"PNG signature only", cut("rgb16.png", 8), 0});
  cases.push_back({"JPEG start only", cut("baseline.jpg", 3), 0});
  cases.push_back({"GIF signature only", cut("animated.gif", 6), 0});
  cases.push_back({"WebP RIFF header only", cut("lossy.webp", 12), 0});
  cases.push_back({"zero-length file", {}, QUORLIN_PICTURE_UNKNOWN});
  cases.push_back({"a BMP", ReadWholeFile(Sample("chelsea-1bit.bmp")), QUORLIN_PICTURE_UNKNOWN});
  Bytes garbage(3000);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : garbage)
    b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  cases.push_back({"garbage", garbage, QUORLIN_PICTURE_UNKNOWN});
  for (const char* file : {"rgb16.png", "baseline.jpg", "animated.gif", "lossy.webp"}) {
    Bytes b = cut(file, 12);
    b.insert(b.end(), garbage.begin(), garbage.end());
    cases.push_back({std::string("garbage behind the start of ") + file, b, 0});
  }
  // A PNG whose pixel data fail their checksum.
  Bytes badCrc = ReadWholeFile(Image("rgb16.png"));
  badCrc[badCrc.size() / 2] ^= 0x55;
  cases.push_back({"PNG with a damaged chunk", badCrc, 0});
  // JPEGs that libjpeg would finish with made-up data: a scan whose data end early (before
  // a proper end marker), scans that refine what no earlier scan gave, and more scans, each
  // a pass over the whole picture, than the plug-in reads.
  const Bytes baseline = ReadWholeFile(Image("baseline.jpg"));
  const auto [scan, data] = FirstScan(baseline);
  std::size_t end = data + (scan.end - data) / 2;
  if (baseline[end - 1] == 0xFF) --end;
  Bytes shortScan(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(end));
  shortScan.insert(shortScan.end(), {0xFF, 0xD9});
  cases.push_back({"baseline JPEG whose scan ends halfway, then its end marker", shortScan,
                   QUORLIN_PICTURE_BROKEN});
  Bytes noDc = ReadWholeFile(Image("progressive.jpg"));
  const JpegSegment dcScan = FirstScan(noDc).first;
  noDc.erase(noDc.begin() + static_cast<std::ptrdiff_t>(dcScan.start),
             noDc.begin() + static_cast<std::ptrdiff_t>(dcScan.end));
  cases.push_back(
      {"progressive JPEG without its first scan (the DC)", noDc, QUORLIN_PICTURE_BROKEN});
  cases.push_back({"progressive JPEG of 101 scans",
                   ReadWholeFile(Image("progressive-101-scans.jpg")), QUORLIN_PICTURE_BROKEN});

  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch_.File("broken");
    WriteWholeFile(path, c.bytes);
    const Result r = Get(path);
    EXPECT_NE(r.code, QUORLIN_PICTURE_OK);
    if (c.code != 0) {
      EXPECT_EQ(r.code, c.code);
    }
    EXPECT_FALSE(r.blocksLeft);
  }
  EXPECT_EQ(Get(scratch_.File("missing")).code, QUORLIN_PICTURE_READ_ERROR);
}

TEST_F(ImagePluginEntryTest, DamagedFilesNeitherCrashNorLeak) {
  // Bytes changed here and there: a decoder may still make a picture of them (JPEG and
  // GIF data have no checksums), but it must be a whole one, or a clean failure.
  std::uint32_t seed = 987;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const char* file : {"rgb16.png", "grey4.png", "palette-alpha.png", "interlaced-alpha.png",
                           "baseline.jpg", "progressive.jpg", "cmyk.jpg", "exif-rotated.jpg",
                           "animated.gif", "alpha.webp", "lossy.webp", "animated.webp"}) {
    const Bytes original = ReadWholeFile(Image(file));
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = original;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int i = 0; i < changes; ++i)
        damaged[next() % damaged.size()] = static_cast<std::uint8_t>(next());
      const std::string path = scratch_.File("damaged");
      WriteWholeFile(path, damaged);
      const Result r = Get(path);
      SCOPED_TRACE(::testing::Message() << file << " round " << round);
      if (r.code == QUORLIN_PICTURE_OK) {
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
      } else {
        EXPECT_FALSE(r.blocksLeft);
      }
    }
  }
}

// Sets the big-endian 32-bit number at `at` and the checksum of the PNG chunk around it.
void SetPngHeaderSize(Bytes& png, std::uint32_t width, std::uint32_t height) {
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  put(29, Crc32(png.data() + 12, 17));  // over the chunk type and data: bytes 12..28
}

TEST_F(ImagePluginEntryTest, RefusesPicturesOfMoreThan2To28Pixels) {
  Bytes png = ReadWholeFile(Image("rgb16.png"));
  SetPngHeaderSize(png, 20000, 20000);
  Bytes gif = ReadWholeFile(Image("animated.gif"));
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // a 65535 x 65535 screen
  Bytes jpeg = ReadWholeFile(Image("baseline.jpg"));
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = jpeg[i + 7] = 0xFF;  // 65280 x 65280
      jpeg[i + 6] = jpeg[i + 8] = 0x00;
      break;
    }
  }
  struct Huge {
    const char* name;
    Bytes bytes;
    std::int32_t width, height;  // as the refusal states them
  };
  for (const Huge& c : {Huge{"png", png, 20000, 20000}, Huge{"gif", gif, 65535, 65535},
                        Huge{"jpeg", jpeg, 65280, 65280}}) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(scratch_.File("huge"), c.bytes);
    const Result r = Get(scratch_.File("huge"));
    EXPECT_EQ(r.code, QUORLIN_PICTURE_TOO_LARGE);
    EXPECT_FALSE(r.blocksLeft);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
  // Exactly 2^28 pixels are still accepted by the size check (the file then ends early).
  SetPngHeaderSize(png, 16384, 16384);
  WriteWholeFile(scratch_.File("edge"), png);
  EXPECT_EQ(Get(scratch_.File("edge")).code, QUORLIN_PICTURE_BROKEN);
}

TEST_F(ImagePluginEntryTest, PadsRowsWithZerosInABlockThatHeldOtherBytes) {
  for (const std::string& path : {Image("odd-width.png"), Image("odd-width.jpg"),
                                  Image("odd-width.webp"), Sample("chelsea.png")}) {
    SCOPED_TRACE(path);
    // A block of the picture's size, dirtied and freed, for the reader's pixel block to reuse.
    const std::size_t bytes = path.find("chelsea") != std::string::npos ? 1356 * 300 : 112 * 30;
    void* dirty = std::malloc(bytes);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, bytes);
    std::free(dirty);
    const Result r = Get(path);
    ASSERT_EQ(r.code, QUORLIN_PICTURE_OK);
    EXPECT_NE(r.width % 4, 0);
    EXPECT_TRUE(r.paddingClear);
  }
}

std::int32_t StopAtOnce(std::int32_t, std::int32_t, std::int32_t) { return 1; }

TEST_F(ImagePluginEntryTest, StopsWhenTheProgressCallbackSaysSo) {
  for (const std::string& path :
       {Sample("chelsea.png"), Image("interlaced-alpha.png"), Image("baseline.jpg"),
        Image("animated.gif"), Image("lossy.webp")}) {
    SCOPED_TRACE(path);
    const Result r = Get(path, StopAtOnce);
    EXPECT_EQ(r.code, QUORLIN_PICTURE_CANCELLED);
    EXPECT_FALSE(r.blocksLeft);
  }
}

TEST_F(ImagePluginEntryTest, ReadsOnlyWholeFiles) {
  void* info = nullptr;
  void* pixels = nullptr;
  std::int32_t infoSize = 0, pixelSize = 0;
  const std::string path = Image("rgb16.png");
  EXPECT_EQ(getPicture_(path.c_str(), 8, 0, &info, &infoSize, &pixels, &pixelSize, nullptr, 0),
            QUORLIN_PICTURE_UNKNOWN);
  EXPECT_EQ(getPicture_(path.c_str(), 0, 1, &info, &infoSize, &pixels, &pixelSize, nullptr, 0),
            QUORLIN_PICTURE_UNKNOWN);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(Get(path).width, 40);
}

// A picture the plug-in cannot read says why, in the codec's words where it has them.
TEST_F(ImagePluginEntryTest, SaysWhyADamagedPictureFails) {
  const auto cut = [](const std::string& file, std::size_t keep) {
    Bytes b = ReadWholeFile(Image(file));
    b.resize(std::min(keep, b.size()));
    return b;
  };
  Bytes badCrc = ReadWholeFile(Image("rgb16.png"));
  badCrc[badCrc.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    Bytes bytes;
    std::string reason;  // the start of what GetPictureFailure says
  } cases[] = {
      {"PNG cut after 100 bytes", cut("rgb16.png", 100), "truncated PNG data"},
      {"PNG with a damaged chunk", badCrc, "damaged PNG data: "},
      {"JPEG cut in half", cut("baseline.jpg", ReadWholeFile(Image("baseline.jpg")).size() / 2),
       "truncated JPEG data"},
      {"GIF cut in half", cut("animated.gif", ReadWholeFile(Image("animated.gif")).size() / 2),
       "truncated GIF data"},
      {"WebP cut in half", cut("lossy.webp", ReadWholeFile(Image("lossy.webp")).size() / 2),
       "truncated WebP data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch_.File("damaged");
    WriteWholeFile(path, c.bytes);
    const Result r = Get(path);
    EXPECT_NE(r.code, QUORLIN_PICTURE_OK);
    EXPECT_EQ(Failure().substr(0, c.reason.size()), c.reason) << Failure();
  }
  // Not the plug-in's picture: nothing to say. A success clears what the last failure said.
  WriteWholeFile(scratch_.File("text.png"), {'n', 'o', 't', 'e'});
  EXPECT_EQ(Get(scratch_.File("text.png")).code, QUORLIN_PICTURE_UNKNOWN);
  EXPECT_EQ(Failure(), "");
  EXPECT_EQ(Get(Image("rgb16.png")).code, QUORLIN_PICTURE_OK);
  EXPECT_EQ(Failure(), "");
}

// Given the program's open file, the plug-in reads that file from its start, whatever the
// path names meanwhile and wherever the descriptor stood, and leaves it open.
TEST_F(ImagePluginEntryTest, ReadsTheOpenFileItIsGiven) {
  const std::string path = scratch_.File("picture.png");
  WriteWholeFile(path, ReadWholeFile(Image("rgb16.png")));
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  WriteWholeFile(scratch_.File("other"), {'n', 'o', 't', 'e'});
  fs::rename(scratch_.File("other"), path);  // the path now names another file
  ASSERT_EQ(::lseek(file, 0, SEEK_END) > 0, true);
  void* info = nullptr;
  void* pixels = nullptr;
  std::int32_t infoSize = 0, pixelSize = 0;
  ASSERT_EQ(
      getPictureFromFile_(file, path.c_str(), &info, &infoSize, &pixels, &pixelSize, nullptr, 0),
      QUORLIN_PICTURE_OK);
  EXPECT_EQ(static_cast<const std::uint8_t*>(info)[4], 40);  // rgb16.png is 40 pixels wide
  std::free(info);
  std::free(pixels);
  EXPECT_EQ(::fcntl(file, F_GETFD) >= 0, true);  // still open
  ::close(file);
}

// Given a path, the plug-in opens it without waiting: a named pipe with no writer is refused
// at once, with a reason.
TEST_F(ImagePluginEntryTest, RefusesANamedPipeWithoutWaiting) {
  const std::string pipe = scratch_.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto decoding = std::async(std::launch::async, [&] {
    const Result r = Get(pipe);
    return std::make_pair(r.code, Failure());
  });
  if (decoding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::close(::open(pipe.c_str(), O_WRONLY));  // lets the waiting open go on, to end the test
    FAIL() << "the plug-in waits on the pipe";
  }
  const auto [code, reason] = decoding.get();
  EXPECT_EQ(code, QUORLIN_PICTURE_READ_ERROR);
  EXPECT_EQ(reason, "not a regular file");
}

// Whether a library is loaded in this process, by path or by name.
bool IsLoaded(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

const char* const kCodecModules[] = {"png.so", "jpeg.so", "gif.so", "webp.so"};
const char* const kCodecLibraries[] = {"libpng16.so.16", "libjpeg.so.62", "libgif.so.7",
                                       "libwebp.so.7"};

// Which codec modules and libraries were loaded when the plug-in first reported progress.
std::vector<std::string> loadedWhileDecoding;
std::int32_t RecordLoaded(std::int32_t, std::int32_t, std::int32_t) {
  if (loadedWhileDecoding.empty()) {
    loadedWhileDecoding.push_back("(decoding)");
    for (const char* module : kCodecModules)
      if (IsLoaded(kPluginFolder + "quorlin_image/" + module))
        loadedWhileDecoding.push_back(module);
    for (const char* library : kCodecLibraries)
      if (IsLoaded(library)) loadedWhileDecoding.push_back(library);
  }
  return QUORLIN_PROGRESS_CONTINUE;
}

TEST_F(ImagePluginEntryTest, LoadsOnlyThePicturesCodecAndOnlyWhileItDecodes) {
  for (const char* library : kCodecLibraries) EXPECT_FALSE(IsLoaded(library)) << library;
  const struct {
    std::string path;
    std::vector<std::string> loaded;
  } cases[] = {
      {Sample("chelsea.png"), {"(decoding)", "png.so", "libpng16.so.16"}},
      {Image("baseline.jpg"), {"(decoding)", "jpeg.so", "libjpeg.so.62"}},
      {Image("animated.gif"), {"(decoding)", "gif.so", "libgif.so.7"}},
      {Image("lossy.webp"), {"(decoding)", "webp.so", "libwebp.so.7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    loadedWhileDecoding.clear();
    EXPECT_EQ(Get(c.path, RecordLoaded).code, QUORLIN_PICTURE_OK);
    EXPECT_EQ(loadedWhileDecoding, c.loaded);
    for (const char* module : kCodecModules)
      EXPECT_FALSE(IsLoaded(kPluginFolder + "quorlin_image/" + module)) << module;
    for (const char* library : kCodecLibraries) EXPECT_FALSE(IsLoaded(library)) << library;
  }
}

// ---- quorlin-cli ----

TEST(ImagePluginCli, ConvertsAPngWithThePluginBesideTheProgram) {
  ScratchFolder scratch;
  const testing::Outcome o = testing::Cli(
      scratch, {"convert", "-q", "--set", "screenMode=SCREEN8", "-o", "out", Sample("coffee.png")});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  bool found = false;
  for (const auto& entry : fs::directory_iterator(scratch.Path() + "/out"))
    found |= entry.path().filename().string().starts_with("coffee");
  EXPECT_TRUE(found);
}

TEST(ImagePluginCli, SaysWhyAPictureOverTheSizeLimitIsRefused) {
  // Each file states its size in a few bytes and holds no pixels: a picture over the limit is
  // refused at once, a picture at the limit is read until its data run out.
  ScratchFolder scratch;
  Bytes overBmp(14 + 40 + 8, 0);  // a 1-bit BMP: file header, info header, two colours
  overBmp[0] = 'B';
  overBmp[1] = 'M';
  overBmp[14] = 40;
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) overBmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(18, 16385);
  put32(22, 16384);
  overBmp[26] = 1;
  overBmp[28] = 1;
  Bytes hugePng = ReadWholeFile(Image("rgb16.png"));
  SetPngHeaderSize(hugePng, 20000, 20000);
  Bytes limitPng = hugePng;
  SetPngHeaderSize(limitPng, 16384, 16384);
  struct Case {
    const char* file;
    Bytes bytes;
    int status;
    std::string err;
  };
  const std::string limit = "; the limit is 268435456 pixels (256 megapixels).\n";
  const Case cases[] = {
      {"over.bmp", overBmp, 1,
       "over.bmp: Error: Read error. Too large: 16385 x 16384 = 268451840 pixels" + limit},
      {"huge.png", hugePng, 1,
       "huge.png: Error: Read error. Too large: 20000 x 20000 = 400000000 pixels" + limit},
      // Read until its data run out: the plug-in says what is wrong with the picture.
      {"limit.png", limitPng, 1,
       "limit.png: Error: Read error (quorlin_image.spi: damaged PNG data: Not enough image "
       "data)\n"},
      {"far-frame-1.gif", ReadWholeFile(kRegressions + kFarFrameGifs[0].file), 0, ""},
      {"far-frame-2.gif", ReadWholeFile(kRegressions + kFarFrameGifs[1].file), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteWholeFile(scratch.File(c.file), c.bytes);
    const testing::Outcome o = testing::Cli(scratch, {"convert", "-q", "-o", "out", c.file});
    EXPECT_EQ(o.status, c.status);
    const std::string& said = o.err;
    if (c.err.empty() || c.err.back() == '\n')
      EXPECT_EQ(said, c.err);
    else
      EXPECT_EQ(said.substr(0, c.err.size()), c.err);
  }
}

}  // namespace
}  // namespace quorlin
