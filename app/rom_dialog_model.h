#pragma once
#include <map>
#include <string>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/compression.h"

namespace quorlin {

// The "Save MSX ROM" dialog's state and what it shows, without any window: how the ROM may
// store the picture, and the ROM that choice gives for the shown result.
class RomDialogModel {
 public:
  // The shown result, which must outlive the model.
  RomDialogModel(const VramImage& vram, const ConvertSetting& setting);

  Compression compression = Compression::kZx0;

  // The line under the choice: "32 KB plain ROM, the picture compressed with zx0 (as it is:
  // a 64 KB ASCII16 MegaROM)", "16 KB plain ROM: zx0 makes it no smaller, the picture is kept
  // as it is", or why there is no ROM. Each compression's ROM is built once.
  struct Outcome {
    bool ok = false;
    std::string text;
  };
  Outcome Evaluate() const;

 private:
  struct Built {
    bool ok = false;
    std::string refusal;
    std::size_t bytes = 0;
    bool megaRom = false;
    std::size_t banks = 0;
    Compression compression = Compression::kNone;
  };
  const Built& RomOf(Compression compression) const;

  const VramImage& vram_;
  ConvertSetting setting_;
  mutable std::map<Compression, Built> built_;
};

}  // namespace quorlin
