// CreatePalette when the memory for counting the picture's colours runs out. This test
// program replaces the global operator new so that an allocation can be made to fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/setting_values.h"
#include "engine/palette_generate.h"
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

}  // namespace
}  // namespace quorlin
