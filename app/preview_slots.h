#pragma once
#include <array>
#include <functional>
#include <memory>
#include <span>

#include "base/color.h"
#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/render.h"

namespace quorlin {

constexpr int kPreviewSlotCount = 50;
// The sequence number of a freed slot, and the value at which the sequence counter stops.
constexpr int kNoSequenceNumber = 2147483647;

// One kept conversion result.
struct PreviewSlot {
  // The screen in MSX colours; present exactly when the slot is in use.
  std::unique_ptr<RgbPicture> resultBitmap;
  // The fitted source picture before quantisation.
  std::unique_ptr<RgbPicture> originalBitmap;
  // Index of the source entry whose reference a finished slot holds.
  int source = 0;
  // Allocation order of a slot in use; kNoSequenceNumber once freed.
  int sequenceNumber = 0;
  // The setting the result was made with.
  ConvertSetting setting{};
  // The converted video memory; null until the slot is finished.
  std::unique_ptr<VramImage> vram;
};

// The 50 kept results and which of them is shown. Slots are browsed in index order; the
// oldest (smallest sequence number) is evicted when a 51st is needed.
//
// A finished slot holds one reference on its source entry. Freeing it hands that
// reference back through the release callback, which the owner connects to the source
// list, e.g. slots.SetReleaseSource([&list](int i) { list.ReleaseSource(i); }).
// Without a callback the reference is simply dropped.
class PreviewSlots {
 public:
  using ReleaseSourceFn = std::function<void(int sourceIndex)>;

  PreviewSlots() = default;
  explicit PreviewSlots(ReleaseSourceFn releaseSource) : releaseSource_(std::move(releaseSource)) {}
  PreviewSlots(const PreviewSlots&) = delete;
  PreviewSlots& operator=(const PreviewSlots&) = delete;

  void SetReleaseSource(ReleaseSourceFn releaseSource) {
    releaseSource_ = std::move(releaseSource);
  }

  // Index of a free slot, evicting the oldest slot in use (as FreePreviewSlot does) when
  // none is free. -1 only when every slot is in use with the sequence number kNoSequenceNumber.
  [[nodiscard]] int AllocPreviewSlot();

  // Puts a free slot in use: creates its two 512x424 pictures and gives it the next
  // sequence number. False, with the slot left free, when the index is outside 0..49, the
  // slot is already in use or the pictures cannot be allocated.
  [[nodiscard]] bool CreatePreviewBitmaps(int slot);

  // Draws a fitted picture (width x height colour words, rows from the top) into the slot's
  // original picture, nearest neighbour. Heights below 212 and exactly 384 are drawn
  // 512x384 between black bands of 20 rows, every other height over the whole 512x424.
  // Does nothing when the slot is not in use, a size is not positive or pixels holds fewer
  // than width x height words.
  void DrawOriginalPreview(int slot, std::span<const ColorValue> pixels, int width, int height);

  // Finishes a slot in use: takes over vram, a copy of setting and the caller's reference on
  // source, and renders the result picture. False when the slot is not in use, already
  // finished or vram is null; vram and the reference then stay with the caller.
  [[nodiscard]] bool StorePreviewResult(int slot, std::unique_ptr<VramImage>&& vram,
                                        const ConvertSetting& setting, int source);

  // Frees a slot in use: drops its pictures and video memory, releases the source reference
  // of a finished slot, and moves the display on to the next slot in use when it was shown.
  // Does nothing for a free slot or an index outside 0..49.
  void FreePreviewSlot(int slot);
  // Frees slots 0 to 49 in turn and restarts the sequence counter at 0.
  void FreeAllPreviewSlots();

  // The first slot in use after currentSlot, going forward with wrap-around (from slot 0
  // when nothing is shown); -1 when no slot is in use.
  [[nodiscard]] int NextUsedSlot() const;
  // The first slot in use before currentSlot, going backward with wrap-around; -1 when no
  // slot is in use.
  [[nodiscard]] int PrevUsedSlot() const;
  // The number of finished slots (those holding video memory).
  [[nodiscard]] int CountPreviews() const;

  // The slot shown, -1 for none. Setting accepts -1 or a slot in use and returns false
  // (leaving it unchanged) for anything else.
  int currentSlot() const { return currentSlot_; }
  [[nodiscard]] bool SetCurrentSlot(int slot);
  // Whether the shown slot's original picture is shown instead of its result.
  bool showOriginal() const { return showOriginal_; }
  void SetShowOriginal(bool on) { showOriginal_ = on; }

  bool InUse(int slot) const { return Valid(slot) && slots_[slot].resultBitmap != nullptr; }
  // slot must be 0..49 (std::out_of_range otherwise).
  const PreviewSlot& slot(int index) const { return slots_.at(static_cast<std::size_t>(index)); }

 private:
  static bool Valid(int slot) { return slot >= 0 && slot < kPreviewSlotCount; }

  std::array<PreviewSlot, kPreviewSlotCount> slots_{};
  int sequenceCounter_ = 0;
  int currentSlot_ = -1;
  bool showOriginal_ = false;
  ReleaseSourceFn releaseSource_;
};

}  // namespace quorlin
