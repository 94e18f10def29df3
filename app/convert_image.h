#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_result.h"
#include "app/preview_slots.h"
#include "base/convert_setting.h"
#include "base/output_rules.h"
#include "base/vram_image.h"
#include "base/work_image.h"
#include "base/write_result.h"
#include "base/user_interface.h"
#include "input/source_list.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// What one conversion works with: who it talks to, the pictures and the kept previews.
struct ConversionContext {
  UserInterface& ui;
  SourceList& sources;
  PreviewSlots& slots;
  // Where screen and palette files go: empty for beside the source picture, else this
  // folder under the picture's own file name.
  std::string outputFolder;
  // How the files are named; nothing: as the setting's autoFileName says.
  std::optional<NamingPolicy> naming{};
  // False: no preview is made even when the setting asks for one.
  bool makePreview = true;
  // False: no screen or palette file is written even when the setting asks for them.
  bool writeFiles = true;
  // Where the finished screen and palette files wait to take their names together with the
  // picture's other files; null: each takes its name at once.
  FileSet* files = nullptr;
  // Called once the preview is kept and current, before the files are written, when their
  // names are to be asked: the picture is shown before the save dialog. Empty: files first.
  std::function<void()> previewShown{};
  // Stands in for the quantiser (tests make it fail); empty: the mode's own quantiser.
  std::function<bool(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting)> quantize{};
};

// The screen size of a conversion: the mode's size with the 192-line and interlace rules.
struct ScreenSize {
  int width;
  int height;
};
ScreenSize ConversionScreenSize(const ConvertSetting& setting);

// What a conversion with Size Adjust off makes of a picture larger than the screen, in the
// words of the status line: "Size Adjust: off: 600x400 picture cut to its top-left 256x212".
// Empty when Size Adjust is on or the picture fits.
std::string CroppedPictureRemark(const PackedBitmap& data, const ConvertSetting& setting);

// The size the picture is stretched to when it is fitted with the aspect rule.
ScreenSize PlacedSize(const ConvertSetting& setting, int pictureWidth, int pictureHeight);

// The first stages of a conversion: decodes the packed bitmap and fits it to the screen of
// `setting` (which receives the picked colour 0 in colorZeroMode 2). False after the
// message has been shown, with why in `failure` when given. Here and below, the setting's
// screenMode names a mode of the table, as the setting loaders and field setters keep it;
// each function looks it up once and hands the entry to its stages.
bool FitSource(const PackedBitmap& data, ConvertSetting& setting, WorkImage& fitted, UserInterface& ui,
               FailureKind* failure = nullptr);

// The other stages, in memory: completes and orders the palette, builds the net-tile pairs
// and quantises the fitted picture into new video memory (with `quantize` in place of the
// mode's quantiser when given). `colorCount` receives the palette stage's colour count (16,
// 4, 256 or 0). False after the message has been shown, with why in `failure` when given.
bool ConvertFitted(const WorkImage& fitted, ConvertSetting& setting, std::unique_ptr<VramImage>& vram,
                   int& colorCount, UserInterface& ui, FailureKind* failure = nullptr,
                   const std::function<bool(const WorkImage&, VramImage&, const ConvertSetting&)>& quantize = {});

// Runs one conversion of source entry `sourceIndex` with `setting`, which it modifies
// (generated palette, entry order, picked colour 0). When a preview slot kept the result, it
// took the caller's reference to the source with it (previewSlot >= 0). A conversion that
// stops after its message writes nothing and says why.
[[nodiscard]] CommandResult ConvertImage(ConversionContext& context, ConvertSetting& setting,
                                            int sourceIndex);

}  // namespace quorlin
