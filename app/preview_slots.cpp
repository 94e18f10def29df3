/*
 * Keeps up to kPreviewSlotCount conversion results in a fixed array and tracks which one is shown.
 * A slot is taken with AllocPreviewSlot, put in use by CreatePreviewBitmaps, may get its source
 * drawn by DrawOriginalPreview, and is finished by StorePreviewResult; FreePreviewSlot undoes all
 * of it. Whether a slot is in use is read only from its result picture, and a growing sequence
 * counter orders slots for eviction.
 */
#include "app/preview_slots.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quorlin {

// Free slots are taken in index order before any eviction, so a free slot 3 is returned even while
// slot 0 holds the oldest result.
int PreviewSlots::AllocPreviewSlot() {
  for (int i = 0; i < kPreviewSlotCount; ++i) {
    if (!slots_[i].resultBitmap) return i;
  }
  // All in use: the oldest goes; on equal numbers the lowest index.
  int oldest = 0;
  for (int i = 1; i < kPreviewSlotCount; ++i) {
    if (slots_[i].sequenceNumber < slots_[oldest].sequenceNumber) oldest = i;
  }
  // The counter stops at kNoSequenceNumber, so when even the smallest number found is
  // kNoSequenceNumber, every slot carries it and none is evicted.
  if (slots_[oldest].sequenceNumber == kNoSequenceNumber) return -1;
  FreePreviewSlot(oldest);
  return oldest;
}

bool PreviewSlots::CreatePreviewBitmaps(int slot) {
  if (!Valid(slot) || slots_[slot].resultBitmap) return false;
  PreviewSlot& s = slots_[slot];
  // Both pictures are made into locals before either is stored, so a failed second allocation
  // leaves the slot's members untouched and the slot free.
  try {
    auto result = std::make_unique<RgbPicture>();
    auto original = std::make_unique<RgbPicture>();
    s.resultBitmap = std::move(result);
    s.originalBitmap = std::move(original);
  } catch (const std::bad_alloc&) {
    s.resultBitmap.reset();
    s.originalBitmap.reset();
    s.sequenceNumber = kNoSequenceNumber;
    return false;
  }
  s.sequenceNumber = sequenceCounter_;
  // Stops instead of overflowing the int; every slot created after that gets kNoSequenceNumber.
  if (sequenceCounter_ != kNoSequenceNumber) ++sequenceCounter_;
  return true;
}

void PreviewSlots::DrawOriginalPreview(int slot, std::span<const ColorValue> pixels, int width,
                                       int height) {
  if (!InUse(slot) || !slots_[slot].originalBitmap) return;
  if (width <= 0 || height <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Divides instead of multiplying width by height, so a huge size cannot overflow this check.
  if (pixels.size() / w < h) return;

  RgbPicture& picture = *slots_[slot].originalBitmap;
  picture.rgb.resize(RgbPicture::kBytes);

  // 192-line pictures (also interlaced, 384) and the 64x48 SCREEN3 picture sit between
  // black bands; the others fill the picture.
  const bool banded = height < 212 || height == 384;
  // Example: a 256x192 picture is banded, so output rows 20 to 403 read source row (y*192)/384,
  // each source row drawn twice; heights 212 and 424 fill all 424 rows.
  const std::size_t rows = banded ? 384 : 424;
  const int top = banded ? 20 : 0;
  // Only banded pictures are cleared, because the loop below writes every row of an unbanded one.
  if (banded) std::fill(picture.rgb.begin(), picture.rgb.end(), std::uint8_t{0});

  std::array<std::size_t, RgbPicture::kWidth> column{};
  // Source column for each output column, computed once per call; with width 256, output column
  // 300 reads source column 300*256/512 = 150.
  for (std::size_t x = 0; x < column.size(); ++x) column[x] = (x * w) / RgbPicture::kWidth;

  for (std::size_t y = 0; y < rows; ++y) {
    const ColorValue* in = pixels.data() + ((y * h) / rows) * w;
    std::uint8_t* out = picture.Pixel(0, top + static_cast<int>(y));
    for (std::size_t x = 0; x < column.size(); ++x, out += 3) {
      const ColorValue c = in[column[x]];
      out[0] = static_cast<std::uint8_t>(RedOf(c));
      out[1] = static_cast<std::uint8_t>(GreenOf(c));
      out[2] = static_cast<std::uint8_t>(BlueOf(c));
    }
  }
}

bool PreviewSlots::StorePreviewResult(int slot, std::unique_ptr<VramImage>&& vram,
                                      const ConvertSetting& setting, int source) {
  // InUse guarantees the result picture RenderScreen draws into; a set vram means the slot is
  // already finished.
  if (!InUse(slot) || slots_[slot].vram || !vram) return false;
  PreviewSlot& s = slots_[slot];
  s.vram = std::move(vram);
  s.setting = setting;  // the record has no hidden padding: all 316 bytes are copied
  s.source = source;
  RenderScreen(*s.vram, *s.resultBitmap, s.setting);
  return true;
}

void PreviewSlots::FreePreviewSlot(int slot) {
  if (!InUse(slot)) return;
  PreviewSlot& s = slots_[slot];
  // Read before vram is reset, since only a finished slot holds a source reference.
  const bool finished = s.vram != nullptr;
  s.resultBitmap.reset();
  s.originalBitmap.reset();
  s.vram.reset();
  s.sequenceNumber = kNoSequenceNumber;
  if (finished && releaseSource_) releaseSource_(s.source);
  // The slot is free by now, so NextUsedSlot skips it and yields the next slot in use, or -1 when
  // none is left.
  if (currentSlot_ == slot) currentSlot_ = NextUsedSlot();
}

void PreviewSlots::FreeAllPreviewSlots() {
  for (int i = 0; i < kPreviewSlotCount; ++i) FreePreviewSlot(i);
  // Reset only after the loop, when every slot is free, so no old number is left to compare with
  // new ones.
  sequenceCounter_ = 0;
}

int PreviewSlots::NextUsedSlot() const {
  // With currentSlot_ at -1 the search starts at slot 0; the shown slot itself is checked last, so
  // it is returned when it is the only one in use.
  int i = (currentSlot_ + 1) % kPreviewSlotCount;
  for (int n = 0; n < kPreviewSlotCount; ++n) {
    if (slots_[i].resultBitmap) return i;
    i = (i + 1) % kPreviewSlotCount;
  }
  return -1;
}

int PreviewSlots::PrevUsedSlot() const {
  int i = (currentSlot_ + kPreviewSlotCount - 1) % kPreviewSlotCount;
  for (int n = 0; n < kPreviewSlotCount; ++n) {
    if (slots_[i].resultBitmap) return i;
    i = (i + kPreviewSlotCount - 1) % kPreviewSlotCount;
  }
  return -1;
}

int PreviewSlots::CountPreviews() const {
  int count = 0;
  for (const PreviewSlot& s : slots_) {
    // Counts vram, so slots in use but not yet finished are left out.
    if (s.vram) ++count;
  }
  return count;
}

bool PreviewSlots::SetCurrentSlot(int slot) {
  if (slot != -1 && !InUse(slot)) return false;
  currentSlot_ = slot;
  return true;
}

}  // namespace quorlin
