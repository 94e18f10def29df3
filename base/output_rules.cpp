/*
 * Derives everything a conversion setting decides about its output: frame line counts, per-mode
 * video-memory facts and the name of every file written. Each function that takes only a setting
 * looks its mode up with FindScreenMode and passes it on to the form that takes ScreenModeFacts,
 * and it gives 0, false or an empty result when the mode is unknown. Screen file names come from
 * ScreenFileName. The other names take that result, cut off its four-character extension and add
 * their own suffix, so PlannedOutputFiles lists the same names the writers use.
 */
#include "base/output_rules.h"

#include "base/screen_mode.h"
#include "base/setting_values.h"

namespace quorlin {

bool InterlaceApplies(const ScreenModeFacts& mode, const ConvertSetting& s) {
  // Tile modes never interlace, whatever the setting's interlace value.
  return s.interlace != 0 && !mode.tileMode;
}

bool InterlaceApplies(const ConvertSetting& s) {
  const ScreenModeFacts* mode = FindScreenMode(s.screenMode);
  return mode != nullptr && InterlaceApplies(*mode, s);
}

int FrameLines(const ScreenModeFacts& mode, const ConvertSetting& s) {
  // line192 shortens only bitmap modes, and interlace then doubles the count: 212 lines interlaced
  // give 424, or 384 with line192.
  const int lines = (!mode.tileMode && s.line192) ? 192 : mode.height;
  return InterlaceApplies(mode, s) ? lines * 2 : lines;
}

int FrameLines(const ConvertSetting& s) {
  const ScreenModeFacts* mode = FindScreenMode(s.screenMode);
  return mode != nullptr ? FrameLines(*mode, s) : 0;
}

int BytesPerLine(int mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr ? m->bytesPerLine : 0;
}

int PaletteTableAddress(int mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr ? m->paletteTableAddress : 0;
}

char ModeLetter(int mode) {
  const ScreenModeFacts* m = FindScreenMode(mode);
  return m != nullptr ? m->fileLetter : '\0';
}

namespace {

std::vector<ScreenField> FieldsOf(bool interlace) {
  // The even field is listed first.
  if (interlace) return {ScreenField::EvenLines, ScreenField::OddLines};
  return {ScreenField::Whole};
}

// The automatic name for a mode with this palette table address and file letter.
std::string ScreenFileName(const std::string& sourcePath, int paletteTableAddress, char letter,
                           bool paletteInside, ScreenField field) {
  std::string extension = ".S";
  switch (field) {
    case ScreenField::Whole:
      // C marks a file that carries the palette and R one that does not; a mode whose palette
      // table address is 0 always gets R.
      extension += (paletteInside && paletteTableAddress != 0) ? 'C' : 'R';
      extension += letter;
      break;
    case ScreenField::EvenLines:
      extension += letter;
      // The even field takes digit 1 and the odd field digit 0, e.g. ".S51" and ".S50".
      extension += '1';
      break;
    case ScreenField::OddLines:
      extension += letter;
      extension += '0';
      break;
  }
  // Only a dot in the file name itself starts its extension, not one in a folder name.
  const std::size_t slash = sourcePath.rfind('/');
  const std::size_t dot = sourcePath.rfind('.');
  // In "my.dir/cat" the last dot lies before the last slash, so ".SC5" is appended, giving
  // "my.dir/cat.SC5"; "pics/cat.png" becomes "pics/cat.SC5".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return sourcePath + extension;
  return sourcePath.substr(0, dot) + extension;
}

// OutputNameStem for a mode already looked up.
std::string NameStem(const std::string& base, const ScreenModeFacts& mode,
                     const ConvertSetting& setting) {
  // This asks for the Whole field, whose extension is always ".S" plus two characters, so cutting
  // four characters leaves exactly the stem.
  std::string name =
      AutomaticScreenFileName(base, mode, PaletteInsidePicture(setting), ScreenField::Whole);
  name.resize(name.size() - 4);  // ".SC5" and the like
  return name;
}

}  // namespace

std::vector<ScreenField> ScreenFields(const ConvertSetting& setting) {
  return FieldsOf(InterlaceApplies(setting));
}

std::vector<ScreenField> ScreenFields(const ScreenModeFacts& mode, const ConvertSetting& setting) {
  return FieldsOf(InterlaceApplies(mode, setting));
}

std::string AutomaticScreenFileName(const std::string& sourcePath, int mode, bool paletteInside,
                                    ScreenField field) {
  return ScreenFileName(sourcePath, PaletteTableAddress(mode), ModeLetter(mode), paletteInside,
                        field);
}

std::string AutomaticScreenFileName(const std::string& sourcePath, const ScreenModeFacts& mode,
                                    bool paletteInside, ScreenField field) {
  return ScreenFileName(sourcePath, mode.paletteTableAddress, mode.fileLetter, paletteInside,
                        field);
}

std::string AutomaticScreenFileName(const std::string& sourcePath, const ConvertSetting& setting,
                                    ScreenField field) {
  return AutomaticScreenFileName(sourcePath, setting.screenMode, PaletteInsidePicture(setting),
                                 field);
}

std::string OutputBasePath(const std::string& sourcePath, const std::string& folder) {
  // An empty folder keeps the source path unchanged; otherwise only the file name moves, so
  // "in/cat.png" with "out" gives "out/cat.png".
  if (folder.empty() || sourcePath.empty()) return sourcePath;
  const std::size_t slash = sourcePath.rfind('/');
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string OutputNameStem(const std::string& base, const ConvertSetting& setting) {
  std::string name = AutomaticScreenFileName(base, setting, ScreenField::Whole);
  name.resize(name.size() - 4);  // ".SC5" and the like
  return name;
}

std::string AutomaticPaletteFileName(const std::string& base, const ScreenModeFacts& mode,
                                     const ConvertSetting& setting) {
  // A mode without a palette table never gets a separate palette file, whatever paletteOutput asks
  // for.
  if (mode.paletteTableAddress == 0) return "";
  switch (PaletteOutputOf(setting)) {
    case PaletteOutput::kPlFile: return NameStem(base, mode, setting) + ".PL" + mode.fileLetter;
    case PaletteOutput::kCsvFile: return NameStem(base, mode, setting) + ".CSV";
    default: return "";
  }
}

std::string AutomaticPaletteFileName(const std::string& base, const ConvertSetting& setting) {
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  return mode != nullptr ? AutomaticPaletteFileName(base, *mode, setting) : "";
}

std::string PreviewFileName(const std::string& base, const ConvertSetting& setting) {
  return OutputNameStem(base, setting) + ".preview.bmp";
}

std::string RomFileName(const std::string& base, const ConvertSetting& setting) {
  return OutputNameStem(base, setting) + ".rom";
}

std::string BasicLoaderFileName(const std::string& base, const ConvertSetting& setting) {
  return OutputNameStem(base, setting) + ".BAS";
}

bool FilesCarryPalette(const ScreenModeFacts& mode, const ConvertSetting& setting) {
  // Bitmap modes qualify only at height 212, while a tile mode qualifies at any height.
  return mode.paletteTableAddress != 0 && PaletteInsidePicture(setting) &&
         (mode.tileMode || mode.height == 212);
}

bool FilesCarryPalette(const ConvertSetting& setting) {
  const ScreenModeFacts* mode = FindScreenMode(setting.screenMode);
  return mode != nullptr && FilesCarryPalette(*mode, setting);
}

std::vector<std::string> PlannedOutputFiles(const std::string& base, const ConvertSetting& setting,
                                            const PlannedExtras& extras) {
  std::vector<std::string> files;
  // An unknown mode lists no screen, palette or preview file, but the ROM below is still listed.
  if (FindScreenMode(setting.screenMode) != nullptr) {
    if (WritesFiles(setting)) {
      for (const ScreenField field : ScreenFields(setting))
        files.push_back(AutomaticScreenFileName(base, setting, field));
      const std::string palette = AutomaticPaletteFileName(base, setting);
      if (!palette.empty()) files.push_back(palette);
    }
    // The preview is listed only when the caller asks for it and the setting also makes one.
    if (extras.preview && MakesPreview(setting)) files.push_back(PreviewFileName(base, setting));
  }
  if (extras.rom) files.push_back(RomFileName(base, setting));
  // The loader is listed only when screen files are written, and it always comes last.
  if (extras.loader && WritesFiles(setting)) files.push_back(BasicLoaderFileName(base, setting));
  return files;
}

bool IsPictureOutputName(std::string_view name) {
  auto upper = [](std::string_view text) {
    std::string result(text);
    for (char& c : result) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return result;
  };
  // A name with a folder part, with no dot, or with only a leading dot as in ".rom" is rejected.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.find('/') != std::string_view::npos)
    return false;
  const std::string whole = upper(name);
  // The size check requires some name before ".preview.bmp", since those twelve characters alone
  // do not count.
  if (whole.ends_with(".PREVIEW.BMP") && whole.size() > 12) return true;
  const std::string extension = whole.substr(dot + 1);
  if (extension == "ROM" || extension == "BAS" || extension == "CSV") return true;
  // The picture's data for programs: NAME.h, NAME.asm, NAME.bin and NAME.KEY.bin.
  if (extension == "H" || extension == "ASM" || extension == "BIN") return true;
  // What remains are three-character extensions, checked against the mode letters 2 to 9, A, B and
  // C.
  if (extension.size() != 3) return false;
  const std::string_view letters = "23456789ABC";
  const auto isLetter = [&](char c) { return letters.find(c) != std::string_view::npos; };
  // .SC? and .SR?, the fields .S?0 and .S?1, and .PL?
  if (extension[0] == 'S' && (extension[1] == 'C' || extension[1] == 'R') && isLetter(extension[2]))
    return true;
  // Interlaced fields: ".S70" and ".S71" pass, ".S72" does not.
  if (extension[0] == 'S' && isLetter(extension[1]) && (extension[2] == '0' || extension[2] == '1'))
    return true;
  // Palette files such as ".PL5" pass; ".PL1" fails because 1 is not a mode letter.
  return extension[0] == 'P' && extension[1] == 'L' && isLetter(extension[2]);
}

}  // namespace quorlin
