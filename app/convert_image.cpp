#include "app/convert_image.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "base/cannot_fail.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "base/tms9918_colors.h"
#include "base/work_image.h"
#include "engine/palette_generate.h"
#include "engine/palette_list.h"
#include "engine/palette_order.h"
#include "engine/quantize_palette.h"
#include "engine/quantize_yjk.h"
#include "engine/resample.h"
#include "input/bmp_decode.h"
#include "input/bmp_layout.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

// Stretching or shrinking applies when resize is on and the resampler is one the program knows.
bool Resamples(const ConvertSetting& s) {
  const ResampleMode mode = ResampleModeOf(s);
  return s.resize && (mode == ResampleMode::kNormal || mode == ResampleMode::kAntialias);
}

// The stages below take `mode`, the entry of s.screenMode, looked up once per conversion.

ScreenSize ScreenSizeOf(const ScreenModeFacts& mode, const ConvertSetting& s) {
  return {mode.width, FrameLines(mode, s)};
}

ScreenSize PlacedSizeOf(const ScreenModeFacts& mode, const ConvertSetting& s, int w, int h) {
  const ScreenSize screen = ScreenSizeOf(mode, s);
  if (AspectModeOf(s) != AspectMode::kMsxAspect) return screen;
  // 64-bit so that huge pictures cannot overflow; every in-range result is the 32-bit one.
  std::int64_t pw, ph;
  if (mode.wide512) {
    pw = std::int64_t{w} * 5 / 3;
    ph = h;
  } else {
    pw = w;
    ph = std::int64_t{h} * 6 / 5;
  }
  if (InterlaceApplies(mode, s)) ph *= 2;
  if (pw > screen.width) {
    ph = ph * screen.width / pw;
    pw = screen.width;
  }
  if (ph > screen.height) {
    pw = pw * screen.height / ph;
    ph = screen.height;
  }
  return {static_cast<int>(pw), static_cast<int>(ph)};
}

// Interlace on a mode of 256 pixels a line: the fitted picture takes half its width.
bool HalvesWidth(const ScreenModeFacts& mode, const ConvertSetting& s) {
  return InterlaceApplies(mode, s) && !mode.wide512;
}

// Fits the decoded picture into the screen-sized image, which holds the fill colour.
void FitPicture(const ScreenModeFacts& mode, const ConvertSetting& s, const WorkImage& decoded,
                WorkImage& fitted, UserInterface& ui) {
  const int bits = s.sourceBits;
  if (Resamples(s)) {
    const ScreenSize placed = PlacedSizeOf(mode, s, decoded.width, decoded.height);
    if (ResampleModeOf(s) == ResampleMode::kNormal)
      ResampleNormal(decoded, fitted, placed.width, placed.height, bits, ui);
    else
      ResampleAntialias(decoded, fitted, placed.width, placed.height, bits, ui);
    return;
  }
  if (HalvesWidth(mode, s))
    ResampleHalfWidth(decoded, fitted, bits, ui);
  else
    ResampleCopy(decoded, fitted, bits, ui);
}

// True when fitting `decoded` is a plain masked copy that covers the whole screen: the
// picture has the screen's size already, and neither a stretch nor halving applies.
bool FitIsWholeCopy(const ScreenModeFacts& mode, const ConvertSetting& s, const WorkImage& decoded,
                    ScreenSize screen) {
  if (decoded.width != screen.width || decoded.height != screen.height) return false;
  if (Resamples(s)) {
    const ScreenSize placed = PlacedSizeOf(mode, s, decoded.width, decoded.height);
    return placed.width == screen.width && placed.height == screen.height;
  }
  return !HalvesWidth(mode, s);
}

// That copy made in place, with the same progress: every pixel ANDed with the mask of the
// source bits, row by row.
void MaskInPlace(WorkImage& image, int sourceBits, UserInterface& ui) {
  const ColorValue mask = SourceBitsMask(sourceBits);
  const std::size_t width = static_cast<std::size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    ReportRowProgress(ui, y, image.height);
    ColorValue* row = image.pixels.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) row[x] &= mask;
  }
}

std::string CroppedRemark(const ScreenModeFacts& mode, const PackedBitmap& data,
                          const ConvertSetting& setting) {
  if (setting.resize != 0 || data.Head().size() < kBmpInfoHeaderSize) return "";
  const BmpInfoHeader header = ReadBmpInfoHeader(data.Head().data());
  const std::int64_t width = header.width;
  const std::int64_t height = header.height < 0 ? -std::int64_t{header.height} : header.height;
  const ScreenSize screen = ScreenSizeOf(mode, setting);
  if (width <= screen.width && height <= screen.height) return "";
  return "Size Adjust: off: " + std::to_string(width) + "x" + std::to_string(height) +
         " picture cut to its top-left " +
         std::to_string(std::min<std::int64_t>(width, screen.width)) + "x" +
         std::to_string(std::min<std::int64_t>(height, screen.height));
}

// The mode's own quantiser; false when its working memory cannot be had.
bool Quantize(const ScreenModeFacts& mode, const WorkImage& fitted, VramImage& vram,
              ConvertSetting& setting, const PaletteList& list, const TilePairTable& pairs,
              int pairCount, UserInterface& ui) {
  if (IsYjkMode(mode)) return QuantizeYjk(fitted, vram, setting, mode, ui);
  return QuantizePaletteMode(fitted, vram, setting, mode, list,
                             std::span<const TilePair>(pairs.data(), pairCount), ui);
}

bool FitSourceFor(const ScreenModeFacts& mode, const PackedBitmap& data, ConvertSetting& setting,
                  WorkImage& fitted, UserInterface& ui, FailureKind* failure) {
  auto fail = [&](FailureKind why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  WorkImage decoded;
  std::string refused;
  if (!DecodeBmp(data, decoded, &refused)) {
    ui.NoteMessageDetail(refused);
    ui.ShowMessage(MessageKind::kError, "Read error. Unkown file type.");
    return fail(FailureKind::kUnknownType);
  }
  if (setting.resize && (decoded.width < 8 || decoded.height < 8)) {
    ui.ShowMessage(MessageKind::kError, "Read error. Too small.");
    return fail(FailureKind::kTooSmall);
  }
  if (ColorZeroModeOf(setting) == ColorZeroMode::kAppointedPoint) {
    int x = setting.colorZeroX, y = setting.colorZeroY;
    x = x < 0 ? 0 : (x >= decoded.width ? decoded.width - 1 : x);
    y = y < 0 ? 0 : (y >= decoded.height ? decoded.height - 1 : y);
    setting.colorZeroColor = decoded.at(x, decoded.height - 1 - y);
  }
  const ScreenSize screen = ScreenSizeOf(mode, setting);
  if (FitIsWholeCopy(mode, setting, decoded, screen)) {
    // A picture of the screen's size becomes the fitted picture itself, not a copy.
    MaskInPlace(decoded, setting.sourceBits, ui);
    fitted = std::move(decoded);
    return true;
  }
  try {
    // Filled with the fill colour right below, not zero-filled first.
    fitted = WorkImage::Uncleared(screen.width, screen.height);
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return fail(FailureKind::kMemory);
  }
  std::fill(fitted.pixels.begin(), fitted.pixels.end(), setting.fillColor);
  FitPicture(mode, setting, decoded, fitted, ui);
  return true;
}

bool ConvertFittedFor(
    const ScreenModeFacts& mode, const WorkImage& fitted, ConvertSetting& setting,
    std::unique_ptr<VramImage>& vram, int& colorCount, UserInterface& ui, FailureKind* failure,
    const std::function<bool(const WorkImage&, VramImage&, const ConvertSetting&)>& quantize) {
  auto fail = [&](FailureKind why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (!MachineShowsMode(mode, setting)) {
    ui.ShowMessage(MessageKind::kError, kMsx1ModeRefusal);
    return fail(FailureKind::kMachine);
  }
  PaletteList list;
  if (!CreatePalette(setting, mode, fitted, list, ui)) return fail(FailureKind::kPalette);
  colorCount = list.count;
  TilePairTable pairs;
  int pairCount = 0;
  if (IsPaletteMode(mode)) {
    // An MSX1's colours have fixed numbers: they are never sorted.
    if (!ForMsx1(setting) &&
        !(setting.fixedPalette && PaletteSortOf(setting) == PaletteSort::kIncreaseAutoOnly))
      OrderPalette(setting, mode, list);
    if (setting.netTile) pairCount = BuildTilePairs(setting, !setting.noColorZero, pairs, mode);
  }
  try {
    vram = MakeVramImage();
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return fail(FailureKind::kMemory);
  }
  const bool quantized = quantize
                             ? quantize(fitted, *vram, setting)
                             : Quantize(mode, fitted, *vram, setting, list, pairs, pairCount, ui);
  if (!quantized) {
    // Its working lines could not be had: what it left is no picture, so nothing is saved.
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return fail(FailureKind::kMemory);
  }
  return true;
}

}  // namespace

ScreenSize ConversionScreenSize(const ConvertSetting& s) {
  return ScreenSizeOf(ScreenModeOf(s.screenMode), s);
}

std::string CroppedPictureRemark(const PackedBitmap& data, const ConvertSetting& setting) {
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  return mode != nullptr ? CroppedRemark(*mode, data, setting) : "";
}

ScreenSize PlacedSize(const ConvertSetting& s, int w, int h) {
  return PlacedSizeOf(ScreenModeOf(s.screenMode), s, w, h);
}

bool FitSource(const PackedBitmap& data, ConvertSetting& setting, WorkImage& fitted,
               UserInterface& ui, FailureKind* failure) {
  return FitSourceFor(ScreenModeOf(setting.screenMode), data, setting, fitted, ui, failure);
}

bool ConvertFitted(
    const WorkImage& fitted, ConvertSetting& setting, std::unique_ptr<VramImage>& vram,
    int& colorCount, UserInterface& ui, FailureKind* failure,
    const std::function<bool(const WorkImage&, VramImage&, const ConvertSetting&)>& quantize) {
  return ConvertFittedFor(ScreenModeOf(setting.screenMode), fitted, setting, vram, colorCount, ui,
                          failure, quantize);
}

CommandResult ConvertImage(ConversionContext& context, ConvertSetting& setting, int sourceIndex) {
  UserInterface& ui = context.ui;
  PreviewSlots& slots = context.slots;
  CommandResult result;
  // The setting's mode, looked up once: every stage below is handed this entry. (The stages
  // change the palette and colour 0 of the setting, never its mode.)
  const ScreenModeFacts& mode = ScreenModeOf(setting.screenMode);

  // The slot is taken first, so a conversion that stops later has still evicted the oldest.
  int slot = -1;
  if (MakesPreview(setting) && context.makePreview) {
    slot = slots.AllocPreviewSlot();
    if (slot < 0 || !slots.CreatePreviewBitmaps(slot)) {
      ui.ShowMessage(MessageKind::kWarning, "Cannot create preview.");
      result.Fail(FailureKind::kPreview);
      return result;
    }
  }
  auto stop = [&](FailureKind why) {
    if (slot >= 0) slots.FreePreviewSlot(slot);
    result.Fail(why);
    return result;
  };

  const SourceEntry& source = context.sources.Entry(sourceIndex);
  WorkImage fitted;
  FailureKind why = FailureKind::kNone;
  if (!FitSourceFor(mode, source.data, setting, fitted, ui, &why)) return stop(why);
  if (slot >= 0) slots.DrawOriginalPreview(slot, fitted.pixels, fitted.width, fitted.height);

  std::unique_ptr<VramImage> vram;
  int colorCount = 0;
  if (!ConvertFittedFor(mode, fitted, setting, vram, colorCount, ui, &why, context.quantize))
    return stop(why);
  const int width = fitted.width, height = fitted.height;
  fitted = WorkImage();
  result.remark = CroppedRemark(mode, source.data, setting);

  auto writeFiles = [&](const VramImage& image) {
    if (!WritesFiles(setting) || !context.writeFiles) return;
    // The fitted width, not the mode's: a line of SCREEN3's 64 pixels is 32 bytes.
    const int bytesPerLine = colorCount == 16 ? width / 2 : colorCount == 4 ? width / 4 : width;
    WriteResult written = SaveScreenFile(
        ui, OutputBasePath(source.path, context.outputFolder), image, mode, bytesPerLine, height,
        setting, context.naming.value_or(DesignNaming(setting)), context.files);
    result.written = std::move(written.written);
    if (written.Failed()) {
      if (!written.reported) ui.ShowMessage(MessageKind::kError, "Write error");
      result.Fail(FailureKind::kWrite);
    }
  };
  // A file name asked for is asked with the picture on view, when there is a view to show it.
  const bool showFirst = slot >= 0 && context.previewShown && WritesFiles(setting) &&
                         context.naming.value_or(DesignNaming(setting)) == NamingPolicy::kAsk;
  if (!showFirst) writeFiles(*vram);

  if (slot < 0) {
    result.Finish(CommandStatus::kConverted);
    return result;
  }
  if (!slots.StorePreviewResult(slot, std::move(vram), setting, sourceIndex)) {
    slots.FreePreviewSlot(slot);
    result.Fail(FailureKind::kPreview);
    return result;
  }
  CannotFail(slots.SetCurrentSlot(slot), "the slot holds the result just stored");
  slots.SetShowOriginal(false);
  result.previewSlot = slot;
  if (showFirst) {
    context.previewShown();
    writeFiles(*slots.slot(slot).vram);
  }
  result.Finish(CommandStatus::kConverted);
  return result;
}

}  // namespace quorlin
