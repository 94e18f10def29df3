#pragma once
#include <string>

#include "base/convert_setting.h"
#include "base/vram_image.h"
#include "output/data_export.h"

namespace quorlin {

// The "Export Data" dialog's state and what it shows, without any window: the choices as the
// user typed them, and the size of the export they give for the shown result (or why it
// cannot be made).
class DataExportDialogModel {
 public:
  // The formats in the order the dialog lists them.
  enum class Choice { kC, kAsmPasmo, kAsmSdas, kBasic, kBin };
  static constexpr int kChoiceCount = 5;
  static const char* ChoiceText(Choice choice);

  // The shown result, which must outlive the model, and the picture's path (for the name).
  DataExportDialogModel(const VramImage& vram, const ConvertSetting& setting,
                        const std::string& picturePath);

  Choice choice = Choice::kC;
  std::string name;  // starts as the name made of the picture's file name
  DataScope scope = DataScope::kScreen;
  bool sharedTiles = false;
  std::string region = "0,0,64,64";  // X,Y,W,H
  std::string blocks = "16,16";      // W,H[,COLUMNS,ROWS[,GAPX,GAPY]]
  bool palette = true;
  Compression compression =
      Compression::kNone;    // not for BASIC, whose bytes go to VRAM as they are
  bool withDecoder = false;  // the Z80 decoder's source beside compressed data

  // Which scopes the mode offers: tiles only in SCREEN2/4, region and blocks only in the
  // bitmap modes; the whole screen always.
  bool Offers(DataScope scope) const;
  bool HasPalette() const;
  // Whether the format takes compressed tables: all but the BASIC DATA lines.
  bool OffersCompression() const { return choice != Choice::kBasic; }

  // What is asked, or why it cannot be (`problem` set, nothing returned).
  std::optional<DataExportRequest> Request(std::string& problem) const;
  // The line under the choices: "30,400 bytes in 2 tables", "15,822 bytes in 2 tables,
  // compressed with zx0 from 30,400", or the reason it cannot be made. The tables of the
  // last choices are kept: a change of format or name compresses nothing again.
  struct Outcome {
    bool ok = false;
    std::string text;
  };
  Outcome Evaluate() const;

 private:
  const VramImage& vram_;
  ConvertSetting setting_;
  mutable std::string builtKey_;  // what the kept tables were built for
  mutable DataExportResult built_;
};

}  // namespace quorlin
