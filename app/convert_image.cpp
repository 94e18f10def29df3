#include "app/convert_image.h"

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "engine/palette_generate.h"
#include "engine/palette_list.h"
#include "engine/palette_order.h"
#include "engine/quantize_palette.h"
#include "engine/quantize_yjk.h"
#include "engine/resample.h"
#include "base/work_image.h"
#include "input/bmp_decode.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

// Interlace applies to the bitmap modes only; the tile modes have fixed tables.
bool InterlaceApplies(const ConvertSetting& s) {
  return s.interlace && !ScreenModeOf(s.screenMode).tileMode;
}

// Fits the decoded picture into the screen-sized image, which holds the fill colour.
void FitPicture(const ConvertSetting& s, const WorkImage& decoded, WorkImage& fitted,
                UserInterface& ui) {
  const int bits = s.sourceBits;
  if (s.resize) {
    const ScreenSize placed = PlacedSize(s, decoded.width, decoded.height);
    if (s.resampleMode == 0) {
      ResampleNormal(decoded, fitted, placed.width, placed.height, bits, ui);
      return;
    }
    if (s.resampleMode == 1) {
      ResampleAntialias(decoded, fitted, placed.width, placed.height, bits, ui);
      return;
    }
  }
  if (InterlaceApplies(s) && !ScreenModeOf(s.screenMode).wide512)
    ResampleHalfWidth(decoded, fitted, bits, ui);
  else
    ResampleCopy(decoded, fitted, bits, ui);
}

// True when fitting `decoded` is a plain masked copy that covers the whole screen: the
// picture has the screen's size already, and neither a stretch nor halving applies.
bool FitIsWholeCopy(const ConvertSetting& s, const WorkImage& decoded, ScreenSize screen) {
  if (decoded.width != screen.width || decoded.height != screen.height) return false;
  if (s.resize && (s.resampleMode == 0 || s.resampleMode == 1)) {
    const ScreenSize placed = PlacedSize(s, decoded.width, decoded.height);
    return placed.width == screen.width && placed.height == screen.height;
  }
  return !(InterlaceApplies(s) && !ScreenModeOf(s.screenMode).wide512);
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

}  // namespace

ScreenSize ConversionScreenSize(const ConvertSetting& s) {
  const ScreenModeFacts& mode = ScreenModeOf(s.screenMode);
  int height = (!mode.tileMode && s.line192) ? 192 : mode.height;
  if (InterlaceApplies(s)) height *= 2;
  return {mode.width, height};
}

ScreenSize PlacedSize(const ConvertSetting& s, int w, int h) {
  const ScreenSize screen = ConversionScreenSize(s);
  if (s.aspectMode != 1) return screen;
  // 64-bit so that huge pictures cannot overflow; every in-range result is the 32-bit one.
  std::int64_t pw, ph;
  if (ScreenModeOf(s.screenMode).wide512) {
    pw = std::int64_t{w} * 5 / 3;
    ph = h;
  } else {
    pw = w;
    ph = std::int64_t{h} * 6 / 5;
  }
  if (InterlaceApplies(s)) ph *= 2;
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

std::string OutputBasePath(const std::string& sourcePath, const std::string& folder) {
  if (folder.empty() || sourcePath.empty()) return sourcePath;
  const std::size_t slash = sourcePath.rfind('/');
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool ConvertImage(ConversionContext& context, ConvertSetting& setting, int sourceIndex) {
  UserInterface& ui = context.ui;
  PreviewSlots& slots = context.slots;
  const int mode = setting.screenMode;

  // The slot is taken first, so a conversion that stops later has still evicted the oldest.
  int slot = -1;
  if (setting.outputTarget & 2) {
    slot = slots.AllocPreviewSlot();
    if (slot < 0 || !slots.CreatePreviewBitmaps(slot)) {
      ui.ShowMessage(MessageKind::kWarning, "Cannot create preview.");
      return false;
    }
  }
  auto stop = [&]() {
    if (slot >= 0) slots.FreePreviewSlot(slot);
    return false;
  };

  const SourceEntry& source = context.sources.Entry(sourceIndex);
  WorkImage fitted;
  {
    WorkImage decoded;
    if (!DecodeBmp(source.data, decoded)) {
      ui.ShowMessage(MessageKind::kError, "Read error. Unkown file type.");
      return stop();
    }
    if (setting.resize && (decoded.width < 8 || decoded.height < 8)) {
      ui.ShowMessage(MessageKind::kError, "Read error. Too small.");
      return stop();
    }
    if (setting.colorZeroMode == 2) {
      int x = setting.colorZeroX, y = setting.colorZeroY;
      x = x < 0 ? 0 : (x >= decoded.width ? decoded.width - 1 : x);
      y = y < 0 ? 0 : (y >= decoded.height ? decoded.height - 1 : y);
      setting.colorZeroColor = decoded.at(x, decoded.height - 1 - y);
    }
    const ScreenSize screen = ConversionScreenSize(setting);
    if (FitIsWholeCopy(setting, decoded, screen)) {
      // A picture of the screen's size becomes the fitted picture itself, not a copy.
      MaskInPlace(decoded, setting.sourceBits, ui);
      fitted = std::move(decoded);
    } else {
      try {
        // Filled with the fill colour right below, not zero-filled first.
        fitted = WorkImage::Uncleared(screen.width, screen.height);
      } catch (const std::bad_alloc&) {
        ui.ShowMessage(MessageKind::kError, "Not enough memory");
        return stop();
      }
      std::fill(fitted.pixels.begin(), fitted.pixels.end(), setting.fillColor);
      FitPicture(setting, decoded, fitted, ui);
    }
  }  // the decoded picture is freed here
  if (slot >= 0) slots.DrawOriginalPreview(slot, fitted.pixels, fitted.width, fitted.height);

  PaletteList list;
  if (!CreatePalette(setting, fitted, list, ui)) return stop();
  TilePairTable pairs;
  int pairCount = 0;
  if (IsPaletteMode(mode)) {
    if (!(setting.fixedPalette && setting.paletteSort == 1)) OrderPalette(setting, list);
    if (setting.netTile) pairCount = BuildTilePairs(setting, !setting.noColorZero, pairs, mode);
  }

  std::unique_ptr<VramImage> vram;
  try {
    vram = MakeVramImage();
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory");
    return stop();
  }
  if (IsYjkMode(mode))
    QuantizeYjk(fitted, *vram, setting, mode, ui);
  else
    (void)QuantizePaletteMode(fitted, *vram, setting, list,
                              std::span<const TilePair>(pairs.data(), pairCount), ui);
  const int width = fitted.width, height = fitted.height;
  fitted = WorkImage();

  if (setting.outputTarget & 1) {
    // The fitted width, not the mode's: a line of SCREEN3's 64 pixels is 32 bytes.
    const int bytesPerLine = list.count == 16 ? width / 2 : list.count == 4 ? width / 4 : width;
    const int result = SaveScreenFile(ui, OutputBasePath(source.path, context.outputFolder), *vram,
                                      bytesPerLine, height, setting);
    if (result == 1 || result == 2) ui.ShowMessage(MessageKind::kError, "Write error");
  }

  if (slot < 0) return false;
  if (!slots.StorePreviewResult(slot, std::move(vram), setting, sourceIndex)) return stop();
  (void)slots.SetCurrentSlot(slot);
  slots.SetShowOriginal(false);
  return true;
}

}  // namespace quorlin
