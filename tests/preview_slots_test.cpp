/*
 * Exercises PreviewSlots, a fixed set of kPreviewSlotCount slots that are each taken, given
 * bitmaps, then given a stored conversion result. The fixture passes a release callback that
 * appends each source handed back to released, so tests can check exactly which source references
 * are dropped and in what order. Start and Finish walk a slot through that life. Only a slot whose
 * result was stored holds a source, while browsing and the shown slot count any slot in use. The
 * last tests scale a numbered source picture into a slot's original bitmap and decode output
 * pixels back to the source pixels they came from.
 */
#include "app/preview_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/work_image.h"
#include "output/render.h"

namespace quorlin {
namespace {

class PreviewSlotsTest : public ::testing::Test {
 protected:
  // released is declared before slots, so it is built first and destroyed last, and the callback
  // never outlives it.
  PreviewSlotsTest() : slots([this](int source) { released.push_back(source); }) {}

  // Takes a slot and puts it in use, as a conversion starts.
  int Start() {
    const int i = slots.AllocPreviewSlot();
    EXPECT_GE(i, 0);
    // A failed call here takes no sequence number, as the refusal test checks, so the counter only
    // moves for slots that really start.
    EXPECT_TRUE(slots.CreatePreviewBitmaps(i));
    return i;
  }
  // A whole conversion kept as a preview, holding a reference on source.
  int Finish(int source) {
    const int i = Start();
    // Storing the result is what makes the slot count as a preview and hold its source until it is
    // freed.
    EXPECT_TRUE(slots.StorePreviewResult(i, MakeVramImage(), DefaultSetting(), source));
    return i;
  }
  // Leaves exactly the given slots finished (each holding source 100 + its index).
  void KeepOnly(std::initializer_list<int> keep) {
    // Finishes slots 0 to top in order, so slot i holds source 100 + i, then frees the ones not
    // kept. For {3, 7, 9} it finishes 0..9 and frees 0, 1, 2, 4, 5, 6 and 8. The index checks need
    // a fresh fixture, where slots are taken lowest first.
    const int top = *std::max_element(keep.begin(), keep.end());
    // ASSERT_EQ in a void helper returns only from the helper, so the calling test goes on after a
    // failure here.
    for (int i = 0; i <= top; ++i) ASSERT_EQ(Finish(100 + i), i);
    for (int i = 0; i <= top; ++i) {
      if (std::find(keep.begin(), keep.end(), i) == keep.end()) slots.FreePreviewSlot(i);
    }
    // Drops the sources released by the frees above, so each test sees only its own releases.
    released.clear();
  }

  std::vector<int> released;
  PreviewSlots slots;
};

TEST_F(PreviewSlotsTest, StartsEmpty) {
  EXPECT_EQ(slots.currentSlot(), -1);
  EXPECT_FALSE(slots.showOriginal());
  EXPECT_EQ(slots.CountPreviews(), 0);
  EXPECT_EQ(slots.NextUsedSlot(), -1);
  EXPECT_EQ(slots.PrevUsedSlot(), -1);
  // Every slot starts free with sequence 0 and source 0, no VRAM and no bitmaps.
  for (int i = 0; i < kPreviewSlotCount; ++i) {
    const PreviewSlot& s = slots.slot(i);
    EXPECT_FALSE(slots.InUse(i));
    EXPECT_EQ(s.sequenceNumber, 0);
    EXPECT_EQ(s.source, 0);
    EXPECT_EQ(s.vram, nullptr);
    EXPECT_EQ(s.originalBitmap, nullptr);
  }
}

TEST_F(PreviewSlotsTest, SlotsAreTakenLowestFirstInAllocationOrder) {
  for (int n = 0; n < 3; ++n) {
    const int i = Start();
    EXPECT_EQ(i, n);
    // Sequence numbers count slots started from 0, so the n-th slot taken gets n.
    EXPECT_EQ(slots.slot(i).sequenceNumber, n);
    ASSERT_NE(slots.slot(i).resultBitmap, nullptr);
    ASSERT_NE(slots.slot(i).originalBitmap, nullptr);
    EXPECT_EQ(slots.slot(i).resultBitmap->rgb.size(), RgbPicture::kBytes);
  }
  slots.FreePreviewSlot(1);
  // A freed slot loses its sequence number.
  EXPECT_EQ(slots.slot(1).sequenceNumber, kNoSequenceNumber);
  // Slot 1 is now the lowest free slot and is taken again; its new number 3 continues the counter
  // instead of reusing 1.
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(slots.slot(1).sequenceNumber, 3);
}

TEST_F(PreviewSlotsTest, CreatePreviewBitmapsRefusesUsedAndInvalidSlots) {
  const int i = Start();
  // A second call on a slot that already has bitmaps is refused.
  EXPECT_FALSE(slots.CreatePreviewBitmaps(i));
  EXPECT_EQ(slots.slot(i).sequenceNumber, 0);  // unchanged
  // -1 lies below the slots, and 50 and 1000 lie past the last one.
  for (int bad : {-1, 50, 1000}) EXPECT_FALSE(slots.CreatePreviewBitmaps(bad)) << bad;
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(slots.slot(1).sequenceNumber, 1);  // failed calls took no number
}

TEST_F(PreviewSlotsTest, OnlyFinishedSlotsHoldSourceReferences) {
  const int unfinished = Start();
  const int finished = Finish(7);
  // The unfinished slot is in use but not counted, because CountPreviews counts only stored
  // results.
  EXPECT_EQ(slots.CountPreviews(), 1);

  slots.FreePreviewSlot(unfinished);
  // The unfinished slot held no source, so freeing it releases nothing.
  EXPECT_TRUE(released.empty());
  EXPECT_FALSE(slots.InUse(unfinished));

  slots.FreePreviewSlot(finished);
  // Freeing a finished slot releases its source exactly once and drops its VRAM image and both
  // bitmaps.
  EXPECT_EQ(released, std::vector<int>{7});
  EXPECT_EQ(slots.slot(finished).vram, nullptr);
  EXPECT_EQ(slots.slot(finished).resultBitmap, nullptr);
  EXPECT_EQ(slots.slot(finished).originalBitmap, nullptr);
  EXPECT_EQ(slots.CountPreviews(), 0);

  // Freeing a slot that is already free, or an index outside the slots, releases nothing more.
  slots.FreePreviewSlot(finished);  // already free
  for (int bad : {-1, 50}) slots.FreePreviewSlot(bad);
  EXPECT_EQ(released, std::vector<int>{7});
}

TEST_F(PreviewSlotsTest, WithoutACallbackFreeingStillWorks) {
  // Built without a callback, so freeing a finished slot has nobody to tell.
  PreviewSlots plain;
  const int i = plain.AllocPreviewSlot();
  ASSERT_TRUE(plain.CreatePreviewBitmaps(i));
  ASSERT_TRUE(plain.StorePreviewResult(i, MakeVramImage(), DefaultSetting(), 3));
  plain.FreePreviewSlot(i);
  EXPECT_FALSE(plain.InUse(i));
}

TEST_F(PreviewSlotsTest, StoreKeepsVramSettingAndSourceAndRendersTheResult) {
  const int i = Start();
  auto vram = MakeVramImage();
  vram->bytes.fill(0x1C);  // SCREEN8 pure red
  ConvertSetting setting = DefaultSetting();
  setting.screenMode = 5;
  // Filling the padding with a pattern lets the byte comparison below show that the whole
  // ConvertSetting is stored, not only its named fields.
  std::memset(setting.pad10, 0xA5, sizeof setting.pad10);
  setting.pad301[2] = 0x3C;
  // Kept so the test can check that the stored VRAM is the very object passed in.
  const VramImage* raw = vram.get();

  ASSERT_TRUE(slots.StorePreviewResult(i, std::move(vram), setting, 12));
  const PreviewSlot& s = slots.slot(i);
  EXPECT_EQ(s.vram.get(), raw);
  EXPECT_EQ(s.source, 12);
  EXPECT_EQ(std::memcmp(&s.setting, &setting, sizeof setting), 0);  // pad bytes included
  EXPECT_EQ(slots.CountPreviews(), 1);
  // Two opposite corners of the 512 by 424 result and a point between them all show the red of the
  // filled VRAM.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{511, 423}, std::pair{200, 100}}) {
    const std::uint8_t* p = s.resultBitmap->Pixel(x, y);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
  }
}

TEST_F(PreviewSlotsTest, StoreRefusesFreeFinishedSlotsAndMissingVram) {
  const ConvertSetting setting = DefaultSetting();
  auto vram = MakeVramImage();
  // std::move only casts, so the pointer stays non-null unless the callee takes it; a refused
  // store must leave it with the caller.
  EXPECT_FALSE(slots.StorePreviewResult(0, std::move(vram), setting, 1));  // free
  EXPECT_NE(vram, nullptr);                                                // still the caller's
  EXPECT_FALSE(slots.StorePreviewResult(-1, std::move(vram), setting, 1));
  EXPECT_FALSE(slots.StorePreviewResult(50, std::move(vram), setting, 1));
  EXPECT_NE(vram, nullptr);

  const int i = Start();
  std::unique_ptr<VramImage> none;
  // A null VRAM image is refused even on a slot ready for a result, and the slot stays unfinished.
  EXPECT_FALSE(slots.StorePreviewResult(i, std::move(none), setting, 1));
  EXPECT_EQ(slots.CountPreviews(), 0);

  ASSERT_TRUE(slots.StorePreviewResult(i, MakeVramImage(), setting, 1));
  // A slot that holds a result refuses a second store and keeps its first source.
  EXPECT_FALSE(slots.StorePreviewResult(i, std::move(vram), setting, 2));
  EXPECT_NE(vram, nullptr);
  EXPECT_EQ(slots.slot(i).source, 1);
}

TEST_F(PreviewSlotsTest, The51stPreviewEvictsTheOldest) {
  // Fills all 50 slots (49 remain after one eviction below), slot i holding source i with sequence
  // number i.
  for (int i = 0; i < kPreviewSlotCount; ++i) ASSERT_EQ(Finish(i), i);
  // Slot 0 is renewed, so slot 1 becomes the oldest.
  slots.FreePreviewSlot(0);
  // Slot 0 now has sequence 50, so slot 1, with sequence 1, is the oldest.
  ASSERT_EQ(Finish(50), 0);
  released.clear();
  ASSERT_TRUE(slots.SetCurrentSlot(1));

  // With every slot in use, allocation evicts the slot with the lowest sequence number, releases
  // its source and returns its index.
  const int i = slots.AllocPreviewSlot();
  EXPECT_EQ(i, 1);
  EXPECT_EQ(released, std::vector<int>{1});
  EXPECT_FALSE(slots.InUse(1));
  EXPECT_EQ(slots.currentSlot(), 2);  // the display moved on in index order
  EXPECT_EQ(slots.CountPreviews(), 49);

  ASSERT_TRUE(slots.CreatePreviewBitmaps(i));
  // The counter went on from 50 to 51.
  EXPECT_EQ(slots.slot(i).sequenceNumber, 51);
  // The next eviction takes slot 2 (sequence number 2), which is now shown.
  released.clear();
  EXPECT_EQ(slots.AllocPreviewSlot(), 2);
  EXPECT_EQ(released, std::vector<int>{2});
  EXPECT_EQ(slots.currentSlot(), 3);
}

TEST_F(PreviewSlotsTest, FreeAllReleasesEverySourceAndRestartsTheCounter) {
  // Slots 2, 5 and 6 hold sources 102, 105 and 106. Slot 0 is taken again below but stays
  // unfinished.
  KeepOnly({2, 5, 6});
  ASSERT_TRUE(slots.SetCurrentSlot(5));
  const int unfinished = Start();
  EXPECT_EQ(unfinished, 0);

  slots.FreeAllPreviewSlots();
  // Sources come back in index order, and the unfinished slot 0 adds none.
  EXPECT_EQ(released, (std::vector<int>{102, 105, 106}));
  EXPECT_EQ(slots.currentSlot(), -1);
  EXPECT_EQ(slots.CountPreviews(), 0);
  for (int i = 0; i < kPreviewSlotCount; ++i) EXPECT_FALSE(slots.InUse(i)) << i;

  EXPECT_EQ(Start(), 0);
  // Freeing every slot also restarts the sequence counter at 0.
  EXPECT_EQ(slots.slot(0).sequenceNumber, 0);
}

TEST_F(PreviewSlotsTest, DeletingTheShownPreviewShowsTheNextInIndexOrder) {
  KeepOnly({3, 7, 9});
  ASSERT_TRUE(slots.SetCurrentSlot(7));
  // The shown slot 7 goes, so the display moves to the next used slot after it, 9.
  slots.FreePreviewSlot(7);
  EXPECT_EQ(slots.currentSlot(), 9);
  slots.FreePreviewSlot(9);
  // From 9 the search wraps round to 3. Freeing the last slot leaves nothing shown.
  EXPECT_EQ(slots.currentSlot(), 3);
  slots.FreePreviewSlot(3);
  EXPECT_EQ(slots.currentSlot(), -1);
  EXPECT_EQ(released, (std::vector<int>{107, 109, 103}));
}

TEST_F(PreviewSlotsTest, DeletingAnotherPreviewKeepsTheDisplay) {
  KeepOnly({3, 7, 9});
  ASSERT_TRUE(slots.SetCurrentSlot(7));
  slots.FreePreviewSlot(9);
  EXPECT_EQ(slots.currentSlot(), 7);
}

TEST_F(PreviewSlotsTest, BrowsingWrapsAround) {
  KeepOnly({3, 7, 9});
  // From -1, next gives the lowest used slot and previous the highest. From 9, next wraps to 3;
  // from 3, previous wraps to 9.
  const struct { int current, next, prev; } cases[] = {{-1, 3, 9}, {3, 7, 9}, {7, 9, 3}, {9, 3, 7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(slots.SetCurrentSlot(c.current));
    EXPECT_EQ(slots.NextUsedSlot(), c.next) << "from " << c.current;
    EXPECT_EQ(slots.PrevUsedSlot(), c.prev) << "from " << c.current;
  }
  // A single slot finds itself.
  slots.FreePreviewSlot(3);
  slots.FreePreviewSlot(9);
  ASSERT_TRUE(slots.SetCurrentSlot(7));
  EXPECT_EQ(slots.NextUsedSlot(), 7);
  EXPECT_EQ(slots.PrevUsedSlot(), 7);
}

TEST_F(PreviewSlotsTest, BrowsingCountsSlotsInUseNotOnlyFinishedOnes) {
  const int unfinished = Start();
  // Browsing finds a slot that is in use but unfinished, though CountPreviews does not count it.
  EXPECT_EQ(slots.NextUsedSlot(), unfinished);
  EXPECT_EQ(slots.CountPreviews(), 0);
}

TEST_F(PreviewSlotsTest, CurrentSlotNamesASlotInUseOrNone) {
  KeepOnly({3});
  EXPECT_TRUE(slots.SetCurrentSlot(3));
  // 0, 4 and 49 are in range but free, while 50 and -2 are out of range. Each is refused and the
  // shown slot stays 3.
  for (int bad : {0, 4, 49, 50, -2}) {
    EXPECT_FALSE(slots.SetCurrentSlot(bad)) << bad;
    EXPECT_EQ(slots.currentSlot(), 3);
  }
  // -1 is accepted and means no slot is shown.
  EXPECT_TRUE(slots.SetCurrentSlot(-1));
  EXPECT_EQ(slots.currentSlot(), -1);
  slots.SetShowOriginal(true);
  EXPECT_TRUE(slots.showOriginal());
}

// --- the original picture ------------------------------------------------------------

// A source picture whose every pixel tells where it came from.
WorkImage Numbered(int w, int h) {
  // Red holds x mod 256, green holds y mod 256, and blue holds 1 + x / 256 + 2 × (y / 256). For
  // example, (300, 211) gives red 44, green 211 and blue 2. Blue is never 0, so no row of a drawn
  // picture is wholly black.
  WorkImage img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      img.at(x, y) = MakeColor(x & 255, y & 255, 1 + (x >> 8) + 2 * (y >> 8));
  }
  return img;
}

struct Source {
  int x, y;
};

Source Origin(const RgbPicture& p, int x, int y) {
  const std::uint8_t* q = p.Pixel(x, y);
  // Undoes Numbered: blue minus 1 carries x's high part in bit 0 and y's in bit 1. Red 44, green
  // 211 and blue 2 give x = 44 + 256 = 300 and y = 211.
  return {q[0] + 256 * ((q[2] - 1) & 1), q[1] + 256 * ((q[2] - 1) >> 1)};
}

bool RowIsBlack(const RgbPicture& p, int y) {
  const std::uint8_t* q = p.Pixel(0, y);
  // True when every byte of row y is zero.
  return std::all_of(q, q + RgbPicture::kRowBytes, [](std::uint8_t b) { return b == 0; });
}

TEST_F(PreviewSlotsTest, OriginalPictureScaling) {
  struct Probe {
    int outX, outY, srcX, srcY;
  };
  struct Case {
    int w, h;
    bool banded;
    std::vector<Probe> probes;
  };
  // The probes bear out floor scaling. 256 by 256 fills 424 rows, so output row 212 reads 212 ×
  // 256 / 424 = 128, and for 512 by 512 row 423 reads 510. Banded pictures fill rows 20 to 403,
  // 384 rows. So 64 by 48 scales by 8: (8, 28) reads (1, 1), and (7, 27) still reads (0, 0).
  const Case cases[] = {
      {256,
       212,
       false,
       {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {511, 423, 255, 211}, {300, 211, 150, 105}}},
      {256, 256, false, {{0, 0, 0, 0}, {511, 423, 255, 255}, {10, 5, 5, 3}, {10, 212, 5, 128}}},
      {512, 424, false, {{0, 0, 0, 0}, {7, 9, 7, 9}, {511, 423, 511, 423}}},
      {512, 512, false, {{0, 0, 0, 0}, {3, 423, 3, 510}, {3, 100, 3, 120}}},
      {256, 192, true, {{0, 20, 0, 0}, {3, 22, 1, 1}, {511, 403, 255, 191}}},
      {256, 384, true, {{0, 20, 0, 0}, {3, 23, 1, 3}, {511, 403, 255, 383}}},
      {64, 48, true, {{0, 20, 0, 0}, {8, 28, 1, 1}, {7, 27, 0, 0}, {511, 403, 63, 47}}},
      {512, 211, true, {{0, 20, 0, 0}, {511, 403, 511, 210}}},
  };
  for (const Case& c : cases) {
    const int i = Start();
    // Leftovers must be covered: fully by a full picture, by the fill around a banded one.
    std::fill(slots.slot(i).originalBitmap->rgb.begin(), slots.slot(i).originalBitmap->rgb.end(),
              std::uint8_t{0x33});
    const WorkImage img = Numbered(c.w, c.h);
    slots.DrawOriginalPreview(i, img.pixels, c.w, c.h);
    const RgbPicture& p = *slots.slot(i).originalBitmap;
    for (const Probe& pr : c.probes) {
      const Source s = Origin(p, pr.outX, pr.outY);
      EXPECT_EQ(s.x, pr.srcX) << c.w << "x" << c.h << " at " << pr.outX << "," << pr.outY;
      EXPECT_EQ(s.y, pr.srcY) << c.w << "x" << c.h << " at " << pr.outX << "," << pr.outY;
    }
    for (int y = 0; y < RgbPicture::kHeight; ++y) {
      // The band rows 0 to 19 and 404 to 423 must be black. Numbered never gives blue 0, so every
      // other row must not be.
      const bool band = c.banded && (y < 20 || y >= 404);
      ASSERT_EQ(RowIsBlack(p, y), band) << c.w << "x" << c.h << " row " << y;
    }
    // Freeing the slot lets the next case take slot 0 again.
    slots.FreePreviewSlot(i);
  }
}

TEST_F(PreviewSlotsTest, OriginalPictureColourOrder) {
  const int i = Start();
  WorkImage img(256, 212);
  std::fill(img.pixels.begin(), img.pixels.end(), MakeColor(10, 20, 30));
  slots.DrawOriginalPreview(i, img.pixels, 256, 212);
  // Output bytes are red, green, blue in that order.
  const std::uint8_t* q = slots.slot(i).originalBitmap->Pixel(100, 100);
  EXPECT_EQ(q[0], 10);
  EXPECT_EQ(q[1], 20);
  EXPECT_EQ(q[2], 30);
}

TEST_F(PreviewSlotsTest, OriginalPictureIgnoresBadInput) {
  const int i = Start();
  RgbPicture& p = *slots.slot(i).originalBitmap;
  std::fill(p.rgb.begin(), p.rgb.end(), std::uint8_t{0x44});
  const std::vector<std::uint8_t> before = p.rgb;
  const WorkImage img = Numbered(256, 212);
  // A span one row short of width times height is refused.
  slots.DrawOriginalPreview(i, std::span(img.pixels).first(256 * 211), 256, 212);  // too short
  slots.DrawOriginalPreview(i, img.pixels, 0, 212);
  slots.DrawOriginalPreview(i, img.pixels, 256, -1);
  slots.DrawOriginalPreview(i, {}, 256, 212);
  // None of the bad calls touched the bitmap.
  EXPECT_EQ(p.rgb, before);
  // Slots not in use are left alone.
  slots.DrawOriginalPreview(i + 1, img.pixels, 256, 212);
  slots.DrawOriginalPreview(-1, img.pixels, 256, 212);
  slots.DrawOriginalPreview(50, img.pixels, 256, 212);
  // Slot i + 1 was never started, and drawing into it gave it no bitmap.
  EXPECT_EQ(slots.slot(i + 1).originalBitmap, nullptr);
}

}  // namespace
}  // namespace quorlin
