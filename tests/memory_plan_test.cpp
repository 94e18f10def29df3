// How much memory a picture takes, told from its header, and which jobs of a batch run at
// once so that their memory fits.
#include "app/memory_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/picture_header.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

const std::string kImages = std::string(QUORLIN_TEST_DATA) + "/images/";
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;

TEST(PictureHeader, TellsTheFormatAndSizeOfEachKind) {
  struct Case {
    const char* file;
    PictureFormat format;
    std::int64_t width, height;
    bool lossless, alpha, animated, progressive;
    double samplesPerPixel;
  };
  const Case cases[] = {
      {"rgb16.png", PictureFormat::kPng, 40, 30, false, false, false, false, 0},
      {"baseline.jpg", PictureFormat::kJpeg, 48, 32, false, false, false, false, 3},
      {"progressive.jpg", PictureFormat::kJpeg, 48, 32, false, false, false, true, 3},
      {"grey.jpg", PictureFormat::kJpeg, 40, 30, false, false, false, false, 1},
      {"cmyk.jpg", PictureFormat::kJpeg, 48, 32, false, false, false, false, 4},
      {"exif-rotated.jpg", PictureFormat::kJpeg, 48, 32, false, false, false, false,
       3},  // behind an APP1
      {"animated.gif", PictureFormat::kGif, 32, 24, false, false, false, false, 0},
      {"lossy.webp", PictureFormat::kWebp, 40, 30, false, false, false, false, 0},
      {"alpha.webp", PictureFormat::kWebp, 40, 30, true, false, false, false, 0},
      {"animated.webp", PictureFormat::kWebp, 32, 24, true, true, true, false, 0},
      {"expected/rgb16-png.bmp", PictureFormat::kBmp, 40, 30, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PictureHeader h = ReadPictureFileHeader(kImages + c.file);
    EXPECT_EQ(h.format, c.format);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.lossless, c.lossless);
    EXPECT_EQ(h.alpha, c.alpha);
    EXPECT_EQ(h.animated, c.animated);
    EXPECT_EQ(h.progressive, c.progressive);
    EXPECT_DOUBLE_EQ(h.samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(h.fileBytes, static_cast<std::int64_t>(ReadWholeFile(kImages + c.file).size()));
  }
}

void AppendLe(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The first bytes of an animated WebP of a width x height canvas whose first frame is a
// lossless picture of frame x frame pixels at (left, top): its headers, without pixels.
Bytes AnimatedWebpHeader(std::uint32_t width, std::uint32_t height, std::uint32_t frame,
                         std::uint32_t left, std::uint32_t top) {
  Bytes b = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'W', 'E', 'B', 'P'};
  b.insert(b.end(), {'V', 'P', '8', 'X', 10, 0, 0, 0, 0x12, 0, 0, 0});  // an animation, with alpha
  AppendLe(b, width - 1, 3);
  AppendLe(b, height - 1, 3);
  b.insert(b.end(), {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {'A', 'N', 'M', 'F', 0x40, 0, 0, 0});
  AppendLe(b, left / 2, 3);
  AppendLe(b, top / 2, 3);
  AppendLe(b, frame - 1, 3);
  AppendLe(b, frame - 1, 3);
  AppendLe(b, 100, 3);
  b.push_back(0);
  b.insert(b.end(), {'V', 'P', '8', 'L', 0x20, 0, 0, 0, 0x2F});
  AppendLe(b, (frame - 1) | (frame - 1) << 14, 4);
  return b;
}

// The first bytes of a PNG of width x height.
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(PictureHeader, FindsAnAnimationsFirstFrameAndGivesUpOnCutHeaders) {
  ScratchFolder scratch;
  WriteWholeFile(scratch.File("huge.webp"), AnimatedWebpHeader(42784, 5889, 2, 100, 40));
  const PictureHeader h = ReadPictureFileHeader(scratch.File("huge.webp"));
  EXPECT_EQ(h.format, PictureFormat::kWebp);
  EXPECT_EQ(h.width, 42784);
  EXPECT_EQ(h.height, 5889);
  EXPECT_TRUE(h.animated);
  EXPECT_TRUE(h.lossless);
  EXPECT_EQ(h.frameWidth, 2);
  EXPECT_EQ(h.frameHeight, 2);

  // Cut before the size: the format is known, or not even that.
  const struct {
    const char* file;
    std::size_t keep;
    PictureFormat format;
  } cut[] = {
      {"rgb16.png", 20, PictureFormat::kUnknown},
      {"baseline.jpg", 100, PictureFormat::kJpeg},  // before the frame header
      {"lossy.webp", 22, PictureFormat::kWebp},
      {"animated.gif", 8, PictureFormat::kUnknown},
  };
  for (const auto& c : cut) {
    SCOPED_TRACE(c.file);
    Bytes bytes = ReadWholeFile(kImages + c.file);
    bytes.resize(c.keep);
    WriteWholeFile(scratch.File("cut"), bytes);
    const PictureHeader cutHeader = ReadPictureFileHeader(scratch.File("cut"));
    EXPECT_EQ(cutHeader.format, c.format);
    EXPECT_EQ(cutHeader.width, 0);
    EXPECT_EQ(cutHeader.height, 0);
  }
  EXPECT_EQ(ReadPictureFileHeader(scratch.File("missing")).format, PictureFormat::kUnknown);
  EXPECT_EQ(ReadPictureFileHeader(scratch.Path()).format, PictureFormat::kUnknown);  // a folder
}

TEST(PictureHeader, ReadsAJpegsSizeBehindAnyPadding) {
  // 8,000 empty COM segments before the frame header: still read. A header further in than
  // it is looked for counts at the size limit, never at the guess for an unknown size.
  ScratchFolder folder;
  const Bytes jpeg = ReadWholeFile(kImages + "progressive.jpg");
  Bytes padded(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < 8000; ++i) padded.insert(padded.end(), {0xFF, 0xFE, 0x00, 0x02});
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  WriteWholeFile(folder.File("padded.jpg"), padded);
  const PictureHeader h = ReadPictureFileHeader(folder.File("padded.jpg"));
  EXPECT_EQ(h.width, 48);
  EXPECT_EQ(h.height, 32);
  EXPECT_TRUE(h.progressive);
  EXPECT_EQ(EstimatePictureMemory(folder.File("padded.jpg"), false),
            EstimatePictureMemory(kImages + "progressive.jpg", false));

  Bytes far(jpeg.begin(), jpeg.begin() + 2);
  const Bytes comment = [] {
    Bytes c = {0xFF, 0xFE, 0xFF, 0xFF};
    c.resize(2 + 0xFFFF);
    return c;
  }();
  for (std::uint64_t size = 0; size <= (64u << 20); size += comment.size())
    far.insert(far.end(), comment.begin(), comment.end());
  far.insert(far.end(), jpeg.begin() + 2, jpeg.end());
  WriteWholeFile(folder.File("far.jpg"), far);
  EXPECT_TRUE(ReadPictureFileHeader(folder.File("far.jpg")).sizeHidden);
  EXPECT_GT(EstimatePictureMemory(folder.File("far.jpg"), false), kGiB);
}

TEST(MemoryPlan, EstimatesFollowThePictureSizeAndRoute) {
  ScratchFolder scratch;
  const auto estimate = [&](const Bytes& header, bool scored = false) {
    WriteWholeFile(scratch.File("picture"), header);
    return EstimatePictureMemory(scratch.File("picture"), scored);
  };
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 28;  // 16384 x 16384
  // About 7 bytes a pixel, as a 16384 x 16384 PNG takes.
  const std::uint64_t largest = estimate(PngHeader(16384, 16384));
  EXPECT_GE(largest, 7 * kLargest);
  EXPECT_LE(largest, 7 * kLargest + 64 * kMiB);
  EXPECT_GT(estimate(PngHeader(16384, 16384), true), largest);  // the quality score
  EXPECT_LT(estimate(PngHeader(1000, 1000)), 64 * kMiB);
  // A picture over the limit is refused before it is decoded; an unknown one is taken for
  // a photo of 12 megapixels.
  EXPECT_LT(estimate(PngHeader(16385, 16384)), 64 * kMiB);
  const std::uint64_t unknown = estimate({'n', 'o', 'n', 'e'});
  EXPECT_EQ(unknown, estimate(PngHeader(4000, 3000)));
  EXPECT_GE(unknown, 7 * kUnknownPicturePixels);
  // An animation costs its canvas as a still picture does, with a small first frame, or
  // more when the frame that is decoded covers the canvas losslessly.
  const std::uint64_t animation = estimate(AnimatedWebpHeader(42784, 5889, 2, 0, 0));
  EXPECT_GE(animation, 7ull * 42784 * 5889);
  EXPECT_LE(animation, 7ull * 42784 * 5889 + 64 * kMiB);
  EXPECT_GT(estimate(AnimatedWebpHeader(16000, 16000, 16000, 0, 0)), 11ull * 16000 * 16000);
  // A progressive JPEG keeps all its coefficients while it is decoded.
  EXPECT_GT(EstimatePictureMemory(kImages + "progressive.jpg"),
            EstimatePictureMemory(kImages + "baseline.jpg"));
}

// Runs the plan over jobs of these estimates with `threads` threads, jobs taken in order
// and the earliest running one ending first, and tells which started together: "0 1 | 2"
// when 2 started after a job had ended.
std::string Waves(const std::vector<std::uint64_t>& estimates, std::uint64_t budget,
                  std::size_t threads) {
  JobMemoryPlan plan(estimates, budget);
  std::string waves;
  std::vector<std::size_t> running;
  std::size_t next = 0;
  bool startedSinceLastEnd = false;
  while (next < estimates.size() || !running.empty()) {
    while (next < estimates.size() && running.size() < threads && plan.MayStart(next)) {
      if (!startedSinceLastEnd && !waves.empty()) waves += " |";
      if (!waves.empty()) waves += " ";
      waves += std::to_string(next);
      plan.Start(next);
      running.push_back(next++);
      startedSinceLastEnd = true;
    }
    EXPECT_FALSE(running.empty()) << "no job runs and none may start";
    if (running.empty()) break;
    plan.Finish(running.front());
    running.erase(running.begin());
    startedSinceLastEnd = false;
  }
  EXPECT_EQ(plan.Running(), 0u);
  EXPECT_EQ(plan.InUse(), 0u);
  return waves;
}

TEST(MemoryPlan, JobsRunTogetherOnlyWhileTheirMemoryFits) {
  const std::uint64_t half = 3 * kGiB / 2;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> estimates;
    std::uint64_t budget;
    std::size_t threads;
    const char* waves;
  };
  const Case cases[] = {
      {"two of 1.5G under 3G, with the program's own memory, one at a time",
       {half, half},
       3 * kGiB,
       2,
       "0 | 1"},
      {"two of 1.5G under 4G together", {half, half}, 4 * kGiB, 2, "0 1"},
      {"small pictures as many as there are threads",
       {kMiB, kMiB, kMiB, kMiB, kMiB},
       4 * kGiB,
       2,
       "0 1 | 2 | 3 | 4"},
      {"four threads", {kMiB, kMiB, kMiB, kMiB, kMiB}, 4 * kGiB, 4, "0 1 2 3 | 4"},
      {"one that fits nowhere runs alone, when the others have ended",
       {kMiB, 5 * kGiB, kMiB},
       3 * kGiB,
       2,
       "0 | 1 | 2"},
      {"a large one waits for the small ones before it, a small one joins it",
       {kGiB, kGiB, 2 * kGiB, kMiB},
       3 * kGiB,
       3,
       "0 1 | 2 3"},
      {"order is kept: a small one does not pass a large one",
       {2 * kGiB, 2 * kGiB, kMiB, kMiB},
       3 * kGiB,
       4,
       "0 | 1 2 3"},
      {"a budget below the program's own memory: one at a time",
       {kMiB, kMiB, kMiB},
       kMiB,
       3,
       "0 | 1 | 2"},
      {"no thread limit but memory", {kGiB, kGiB, kGiB, kGiB}, 3 * kGiB, 8, "0 1 | 2 | 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Waves(c.estimates, c.budget, c.threads), c.waves) << c.name;
}

TEST(MemoryPlan, ParsesSizesAsTheUserWritesThem) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"4096", 4096},
      {"512M", 512 * kMiB},
      {"512m", 512 * kMiB},
      {"3G", 3 * kGiB},
      {"1.5G", 3 * kGiB / 2},
      {"2K", 2048},
      {"1T", kGiB * 1024},
      {".5G", kGiB / 2},
      {"16777215T", 16777215 * kGiB * 1024},
      {"16777216T", std::nullopt},  // 2^64 bytes
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"0G", std::nullopt},
      {"", std::nullopt},
      {"G", std::nullopt},
      {"3GB", std::nullopt},
      {"3 G", std::nullopt},
      {"-1G", std::nullopt},
      {"1.5", std::nullopt},  // no fraction of a byte
      {"1.G", kGiB},
      {"lots", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(MemoryPlan, ReadsMemAvailableFromMeminfo) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24682496 kB\nMemFree:        21372592 kB\nMemAvailable:   23474820 kB\n",
       std::uint64_t{23474820} * 1024},
      {"MemAvailable: 1 kB", 1024},
      {"MemTotal:       24682496 kB\n", std::nullopt},  // a kernel before MemAvailable
      {"MemAvailable:   lots kB\n", std::nullopt},
      {"MemAvailable:   12 MB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.text), c.bytes) << c.text;
  // The system's own, read for real, is some memory.
  const std::optional<std::uint64_t> available = AvailableMemory();
  ASSERT_TRUE(available);
  EXPECT_GT(*available, 0u);
}

}  // namespace
}  // namespace quorlin
