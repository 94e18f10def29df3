#pragma once
#include <memory>
#include <string>

#include "base/convert_setting.h"
#include "app/preview_slots.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "input/source_list.h"

namespace quorlin {

// What one conversion works with: who it talks to, the pictures and the kept previews.
struct ConversionContext {
  UserInterface& ui;
  SourceList& sources;
  PreviewSlots& slots;
  // Where screen and palette files go: empty for beside the source picture, else this
  // folder under the picture's own file name.
  std::string outputFolder;
};

// The screen size of a conversion: the mode's size with the 192-line and interlace rules.
struct ScreenSize {
  int width;
  int height;
};
ScreenSize ConversionScreenSize(const ConvertSetting& setting);

// The size the picture is stretched to when it is fitted with the aspect rule.
ScreenSize PlacedSize(const ConvertSetting& setting, int pictureWidth, int pictureHeight);

// The first stages of a conversion: decodes the packed bitmap and fits it to the screen of
// `setting` (which receives the picked colour 0 in colorZeroMode 2). False after the
// message has been shown.
bool FitSource(const PackedBitmap& data, ConvertSetting& setting, WorkImage& fitted,
               UserInterface& ui);

// The other stages, in memory: completes and orders the palette, builds the net-tile pairs
// and quantises the fitted picture into new video memory. `colorCount` receives the palette
// stage's colour count (16, 4, 256 or 0). False after the message has been shown.
bool ConvertFitted(const WorkImage& fitted, ConvertSetting& setting,
                   std::unique_ptr<VramImage>& vram, int& colorCount, UserInterface& ui);

// Runs one conversion of source entry `sourceIndex` with `setting`, which it modifies
// (generated palette, entry order, picked colour 0). True when a preview slot kept the
// result and with it the caller's reference to the source; false otherwise.
bool ConvertImage(ConversionContext& context, ConvertSetting& setting, int sourceIndex);

// The path output names are made from: the source path, or the same file name in `folder`.
std::string OutputBasePath(const std::string& sourcePath, const std::string& folder);

}  // namespace quorlin
