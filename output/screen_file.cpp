#include "output/screen_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/little_endian.h"
#include "base/palette_block.h"
#include "base/setting_values.h"
#include "output/palette_file.h"

namespace quorlin {

namespace {

// A BSAVE end address has 16 bits.
constexpr long long kBsaveAddressSpace = 0x10000;

// SCREEN2/4 and SCREEN3 tables.
constexpr std::size_t kNameTableSize = 768;
constexpr std::size_t kScreen2PatternSize = 0x1800;
constexpr std::size_t kScreen2ColorTable = 0x2000;
constexpr std::size_t kScreen2ColorSize = 0x1800;
constexpr std::size_t kScreen3PatternSize = 0x800;

// The bytes of a BSAVE file after its header; its size is the current address.
class BsaveData {
 public:
  std::size_t Address() const { return bytes_.size(); }
  void Append(const std::uint8_t* data, std::size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  void Append(const PaletteBlock& block) { Append(block.data(), block.size()); }
  void AppendByte(std::uint8_t b) { bytes_.push_back(b); }
  // Zeros while the current address is below the given one.
  void FillTo(std::size_t address) {
    if (bytes_.size() < address) bytes_.resize(address, 0);
  }
  // The header (start 0, end = last address written, execution 0) followed by the data.
  std::vector<std::uint8_t> FileImage() const {
    std::vector<std::uint8_t> file(kBsaveHeaderSize, 0);
    file[0] = kBsaveMagic;
    WriteLe16(file.data() + 3, static_cast<std::uint16_t>(bytes_.size() - 1));
    file.insert(file.end(), bytes_.begin(), bytes_.end());
    return file;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// SCREEN2/4 and SCREEN3: the palette, when given, goes to the mode's palette table address.
BsaveData Screen2Data(const VramImage& vram, int paletteAddress, const PaletteBlock* palette) {
  BsaveData data;
  data.Append(vram.bytes.data(), kScreen2PatternSize);
  for (std::size_t n = 0; n < kNameTableSize; ++n)
    data.AppendByte(static_cast<std::uint8_t>(n % 256));
  if (palette != nullptr) {
    data.FillTo(static_cast<std::size_t>(paletteAddress));
    data.Append(*palette);
  }
  data.FillTo(kScreen2ColorTable);
  data.Append(vram.bytes.data() + kScreen2ColorTable, kScreen2ColorSize);
  return data;
}

BsaveData Screen3Data(const VramImage& vram, int paletteAddress, const PaletteBlock* palette) {
  BsaveData data;
  data.Append(vram.bytes.data(), kScreen3PatternSize);
  // Row R, column C is (R / 4) x 32 + C: the four character rows of a band share their
  // 32 patterns, each row showing two of the eight bytes.
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 32; ++column)
      data.AppendByte(static_cast<std::uint8_t>((row / 4) * 32 + column));
  if (palette != nullptr) {
    data.FillTo(static_cast<std::size_t>(paletteAddress));
    data.Append(*palette);
  }
  return data;
}

struct FieldGeometry {
  std::size_t start;  // offset of the field's first line in the video memory
  std::size_t lines;
  std::size_t bytesPerLine;
  std::size_t stride;  // offset from one line of the field to its next
};

BsaveData BitmapData(const VramImage& vram, const FieldGeometry& g, int paletteAddress,
                     const PaletteBlock* palette) {
  BsaveData data;
  for (std::size_t i = 0; i < g.lines; ++i)
    data.Append(vram.bytes.data() + g.start + i * g.stride, g.bytesPerLine);
  if (palette != nullptr) {
    data.FillTo(static_cast<std::size_t>(paletteAddress));
    data.Append(*palette);
  }
  return data;
}

// Whether every field of the frame lies inside the video memory and fits a BSAVE file (and
// ends before the palette table when the palette follows it).
bool BitmapGeometryFits(const ScreenModeFacts& mode, bool paletteBehind, int bytesPerLine,
                        int lineCount, int fieldCount) {
  const long long bpl = bytesPerLine;
  const long long fieldLines = lineCount / fieldCount;
  if (bpl <= 0 || fieldLines <= 0) return false;
  const long long fieldBytes = fieldLines * bpl;
  const long long limit = paletteBehind ? mode.paletteTableAddress : kBsaveAddressSpace;
  if (fieldBytes > limit) return false;
  const long long stride = bpl * fieldCount;
  const long long lastByte = (fieldCount - 1) * bpl + (fieldLines - 1) * stride + bpl;
  return lastByte <= static_cast<long long>(VramImage::kSize);
}

FileNamePrompt PictureSavePrompt(ScreenField field) {
  FileNamePrompt prompt;
  prompt.save = true;
  switch (field) {
    case ScreenField::Whole: prompt.title = "Save As"; break;
    case ScreenField::EvenLines: prompt.title = "Save As ( Even line )"; break;
    case ScreenField::OddLines: prompt.title = "Save As ( Odd line )"; break;
  }
  prompt.filters = {{"MSX BSAVE Files(*.SC?/*.SR?)", "*.SC?;*.SR?"}, {"All Files(*.*)", "*.*"}};
  prompt.confirmOverwrite = true;
  return prompt;
}

FileNamePrompt PaletteCsvSavePrompt() {
  FileNamePrompt prompt;
  prompt.save = true;
  prompt.title = "Save As(*.CSV)";
  prompt.filters = {{"CSV Files(*.CSV/*.TXT)", "*.CSV;*.TXT"}};
  prompt.defaultExtension = "CSV";
  prompt.confirmOverwrite = true;
  return prompt;
}

// The palette file paletteOutput asks for beside a picture file: by its automatic name or
// through a dialog. A cancelled dialog skips it; the writers report their own failures. The
// path written, "" for none, or nothing when it failed.
std::optional<std::string> SaveSeparatePalette(UserInterface& ui, const std::string& basePath,
                                               const ScreenModeFacts& mode,
                                               const ConvertSetting& setting, NamingPolicy naming,
                                               FileSet* files) {
  const PaletteOutput output = PaletteOutputOf(setting);
  if (mode.paletteTableAddress == 0) return "";
  if (output != PaletteOutput::kPlFile && output != PaletteOutput::kCsvFile) return "";
  std::optional<std::string> path;
  if (naming == NamingPolicy::kAutomatic)
    path = AutomaticPaletteFileName(basePath, mode, setting);
  else {
    FileNamePrompt prompt =
        output == PaletteOutput::kPlFile ? PaletteFileSavePrompt() : PaletteCsvSavePrompt();
    // "*.PL?" leaves the mode letter open: a name typed without an extension takes it.
    if (output == PaletteOutput::kPlFile)
      prompt.typeExtension = std::string("PL") + mode.fileLetter;
    path = ui.AskFileName(prompt);
  }
  if (!path) return "";
  const WriteResult written = output == PaletteOutput::kPlFile
                                  ? WritePaletteFile(ui, *path, setting, files)
                                  : WritePaletteCsv(ui, *path, setting, files);
  if (written.Failed()) return std::nullopt;
  return *path;
}

}  // namespace

NamingPolicy DesignNaming(const ConvertSetting& setting) {
  return setting.autoFileName != 0 ? NamingPolicy::kAutomaticScreenFiles : NamingPolicy::kAsk;
}

std::vector<ScreenFileImage> BuildScreenFileImages(const VramImage& vram, int bytesPerLine,
                                                   int lineCount, const ConvertSetting& setting) {
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  if (mode == nullptr) return {};
  return BuildScreenFileImages(vram, *mode, bytesPerLine, lineCount, setting);
}

std::vector<ScreenFileImage> BuildScreenFileImages(const VramImage& vram,
                                                   const ScreenModeFacts& mode, int bytesPerLine,
                                                   int lineCount, const ConvertSetting& setting) {
  const bool carried = FilesCarryPalette(mode, setting);
  // SCREEN2/4 and SCREEN3 have no interlace: a setting that asks for it gets one whole file.
  const std::vector<ScreenField> fields = ScreenFields(mode, setting);
  const int fieldCount = static_cast<int>(fields.size());
  const bool paletteBehind = carried && !mode.tileMode;
  if (!mode.tileMode &&
      !BitmapGeometryFits(mode, paletteBehind, bytesPerLine, lineCount, fieldCount))
    return {};

  const PaletteBlock block = EncodePaletteBlock(setting.palette);
  std::vector<ScreenFileImage> images;
  for (int pass = 0; pass < fieldCount; ++pass) {
    BsaveData data;
    if (mode.mode == ScreenMode::kScreen2) {
      data = Screen2Data(vram, mode.paletteTableAddress, carried ? &block : nullptr);
    } else if (mode.mode == ScreenMode::kScreen3) {
      data = Screen3Data(vram, mode.paletteTableAddress, carried ? &block : nullptr);
    } else {
      const auto bpl = static_cast<std::size_t>(bytesPerLine);
      const FieldGeometry geometry{static_cast<std::size_t>(pass) * bpl,
                                   static_cast<std::size_t>(lineCount / fieldCount), bpl,
                                   bpl * static_cast<std::size_t>(fieldCount)};
      data = BitmapData(vram, geometry, mode.paletteTableAddress, paletteBehind ? &block : nullptr);
    }
    images.push_back({fields[static_cast<std::size_t>(pass)], data.FileImage()});
  }
  return images;
}

WriteResult SaveScreenFile(UserInterface& ui, const std::string& basePath, const VramImage& vram,
                           int bytesPerLine, int lineCount, const ConvertSetting& setting,
                           NamingPolicy naming, FileSet* files) {
  // A mode outside the table makes no screen file: nothing is created.
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  if (mode == nullptr) return {WriteStatus::kCannotCreate, {}};
  return SaveScreenFile(ui, basePath, vram, *mode, bytesPerLine, lineCount, setting, naming, files);
}

WriteResult SaveScreenFile(UserInterface& ui, const std::string& basePath, const VramImage& vram,
                           const ScreenModeFacts& mode, int bytesPerLine, int lineCount,
                           const ConvertSetting& setting, NamingPolicy naming, FileSet* files) {
  WriteResult result;
  const bool paletteInside = PaletteInsidePicture(setting);
  // The screen files and the palette file take their names together, or none does: without
  // a set of the caller's, they make one of their own.
  FileSet ownSet;
  const bool publishHere = files == nullptr;
  if (publishHere) files = &ownSet;
  auto publish = [&]() {
    if (!publishHere) return true;
    const std::vector<FileSet::Unpublished> lost = ownSet.Publish();
    for (const FileSet::Unpublished& file : lost) ui.NoteMessageDetail(file.failure);
    if (!lost.empty()) result.written.clear();
    return lost.empty();
  };
  const std::vector<ScreenFileImage> images =
      BuildScreenFileImages(vram, mode, bytesPerLine, lineCount, setting);
  if (images.empty()) return {WriteStatus::kCannotCreate, {}};
  const int fieldCount = static_cast<int>(images.size());

  // The field files of an interlaced pair take their names together, after both were written
  // whole, so that a failure never leaves a new field beside an old one. The even field's file
  // still comes in place when the odd field's dialog is cancelled. A field is listed as
  // written once its bytes are, and taken off the list again when it does not come in place.
  std::vector<AtomicFile> finished;
  std::vector<std::string> finishedPaths;
  auto commitFinished = [&]() {
    for (AtomicFile& file : finished)
      if (!file.Commit(files)) {
        ui.NoteMessageDetail(file.failure());
        for (const std::string& lost : finishedPaths) std::erase(result.written, lost);
        return false;
      }
    finished.clear();
    finishedPaths.clear();
    return true;
  };
  auto fail = [&](WriteStatus status) {
    finished.clear();  // the staged files are discarded
    if (publishHere) {
      ownSet.Abandon();  // and so is the palette file staged with them
      result.written.clear();
    }
    for (const std::string& lost : finishedPaths) std::erase(result.written, lost);
    result.status = status;
    return result;
  };
  for (int pass = 0; pass < fieldCount; ++pass) {
    const ScreenField field = images[static_cast<std::size_t>(pass)].field;
    std::string path;
    if (naming != NamingPolicy::kAsk) {
      path = AutomaticScreenFileName(basePath, mode, paletteInside, field);
    } else {
      FileNamePrompt prompt = PictureSavePrompt(field);
      // A name typed without an extension takes the one the automatic name would have.
      prompt.typeExtension = AutomaticScreenFileName("", mode, paletteInside, field).substr(1);
      std::optional<std::string> chosen = ui.AskFileName(prompt);
      if (!chosen) {
        if (!commitFinished() || !publish()) return fail(WriteStatus::kWriteFailed);
        result.status = WriteStatus::kCancelled;
        return result;
      }
      path = std::move(*chosen);
    }

    const std::vector<std::uint8_t>& image = images[static_cast<std::size_t>(pass)].bytes;

    AtomicFile file;
    if (!file.Create(path)) {
      ui.NoteMessageDetail(file.failure());
      return fail(WriteStatus::kCannotCreate);
    }
    if (!file.Write(image.data(), image.size())) {
      ui.NoteMessageDetail(file.failure());
      return fail(WriteStatus::kWriteFailed);
    }
    finished.push_back(std::move(file));
    finishedPaths.push_back(path);
    result.written.push_back(path);
    if (pass + 1 == fieldCount && !commitFinished()) return fail(WriteStatus::kWriteFailed);

    // Each field's dialog is followed by the palette's; by its automatic name, one palette
    // file serves both fields of a pair.
    if (pass == 0 || naming != NamingPolicy::kAutomatic) {
      const std::optional<std::string> palette =
          SaveSeparatePalette(ui, basePath, mode, setting, naming, files);
      if (!palette) {
        // The screen files must not take their names without the palette they are shown with.
        fail(WriteStatus::kWriteFailed);
        result.reported = true;
        return result;
      }
      if (!palette->empty()) result.written.push_back(*palette);
    }
  }
  if (!publish()) result.status = WriteStatus::kWriteFailed;
  return result;
}

}  // namespace quorlin
