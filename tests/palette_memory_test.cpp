// CreatePalette when the memory for counting the picture's colours runs out, and the
// quantisers when their working rows cannot be had. This test program replaces the global
// operator new so that an allocation can be made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/null_user_interface.h"
#include "base/setting_values.h"
#include "base/vram_image.h"
#include "engine/palette_generate.h"
#include "engine/quantize_palette.h"
#include "engine/quantize_yjk.h"
#include "tests/recording_user_interface.h"

namespace {
// The allocations still to succeed before one fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The standard library's temporary buffers (std::stable_sort) come from the nothrow form:
// it too takes them from malloc, so that the delete below frees what it was given.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The pointers these free come from the operator new above, which takes them from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace quorlin {
namespace {

TEST(CreatePalette, ColoursThatCannotBeCountedAreNotEnoughMemory) {
  ConvertSetting s = DefaultSetting();
  s.screenMode = ModeIndex(ScreenMode::kScreen5);
  s.fixedPalette = 0;
  for (int i = 0; i < 16; ++i) SetColorMode(s, i, ColorMode::kAutomatic);
  const ConvertSetting before = s;
  WorkImage image(4, 1);
  image.pixels.assign({MakeColor(255, 0, 0), MakeColor(0, 0, 255), MakeColor(0, 255, 0), 0});
  PaletteList list;
  testing::RecordingUserInterface ui;
  // The colour count is the first allocation the palette makes.
  allocationsBeforeFailure = 0;
  const bool created = CreatePalette(s, image, list, ui);
  const bool failedOne = allocationsBeforeFailure == -1;
  allocationsBeforeFailure = -1;
  ASSERT_TRUE(failedOne);
  EXPECT_FALSE(created);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::kError);
  EXPECT_EQ(ui.messages[0].text, "Not enough memory");
  // Nothing of a half-made palette reaches the setting.
  EXPECT_EQ(0, std::memcmp(&s, &before, sizeof s));

  // With memory, the same picture gets its colours.
  testing::RecordingUserInterface calm;
  ASSERT_TRUE(CreatePalette(s, image, list, calm));
  EXPECT_TRUE(calm.messages.empty());
  EXPECT_NE(std::memcmp(&s, &before, sizeof s), 0);
}

// Each allocation a quantiser makes is made to fail in turn: the quantiser says so and
// writes no pixel, whatever its error handling (the Floyd-Steinberg rows included).
TEST(Quantizers, WorkingRowsThatCannotBeHadWriteNothing) {
  struct Case {
    const char* name;
    ScreenMode mode;
    DitherPattern dither;
    YjkAlgorithm algorithm;
  };
  const Case cases[] = {
      {"SCREEN5 Floyd-Steinberg", ScreenMode::kScreen5, DitherPattern::kFloydSteinberg,
       YjkAlgorithm::kNone},
      {"SCREEN8 Floyd-Steinberg", ScreenMode::kScreen8, DitherPattern::kFloydSteinberg,
       YjkAlgorithm::kNone},
      {"SCREEN8 net dots", ScreenMode::kScreen8, DitherPattern::kNetDots, YjkAlgorithm::kNone},
      {"SCREEN12 error fix", ScreenMode::kScreen12, DitherPattern::kNetDots,
       YjkAlgorithm::kErrorFixBrightness},
      {"SCREEN12 least error", ScreenMode::kScreen12, DitherPattern::kNone,
       YjkAlgorithm::kLeastErrorSearch},
  };
  WorkImage image(8, 2);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = MakeColor(static_cast<int>(30 * i), 100, 200);
  PaletteList list;
  list.count = 16;
  for (int i = 0; i < 16; ++i) list.colors[i] = MakeColor(16 * i, 16 * i, 16 * i);
  for (const Case& c : cases) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = ModeIndex(c.mode);
    s.errorDiffusion = 1;
    s.errorMultiply = 0.5f;
    SetDitherPattern(s, c.dither);
    SetYjkAlgorithm(s, c.algorithm);
    const ScreenModeFacts& mode = ScreenModeOf(s.screenMode);
    const auto quantize = [&](VramImage& vram) {
      NullUserInterface ui;
      return IsYjkMode(mode) ? QuantizeYjk(image, vram, s, mode, ui)
                             : QuantizePaletteMode(image, vram, s, mode, list, {}, ui);
    };
    auto vram = MakeVramImage();
    int failures = 0;
    for (long n = 0;; ++n) {
      vram->bytes.fill(0);
      allocationsBeforeFailure = n;
      bool done = false;
      bool escaped = false;
      try {
        done = quantize(*vram);
      } catch (const std::bad_alloc&) {
        escaped = true;
      }
      const bool failedOne = allocationsBeforeFailure == -1;
      allocationsBeforeFailure = -1;
      if (!failedOne) {
        EXPECT_TRUE(done) << c.name;
        break;
      }
      ++failures;
      EXPECT_FALSE(escaped) << c.name << ": allocation " << n;
      EXPECT_FALSE(done) << c.name << ": allocation " << n;
      EXPECT_TRUE(
          std::all_of(vram->bytes.begin(), vram->bytes.end(), [](auto b) { return b == 0; }))
          << c.name << ": allocation " << n;
    }
    EXPECT_GT(failures, 0) << c.name;
  }
}

}  // namespace
}  // namespace quorlin
