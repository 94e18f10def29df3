#pragma once
// The fuzz entries of the core's readers: one function per target, shared by the libFuzzer
// targets and by tests/fuzz_regression_test.cpp. Each returns false when an invariant of the
// code under test is broken (after printing which); crashes and sanitizer reports speak for
// themselves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/convert_image.h"
#include "app/preview_slots.h"
#include "base/convert_setting.h"
#include "base/null_user_interface.h"
#include "base/setting_fields.h"
#include "base/setting_values.h"
#include "base/work_image.h"
#include "fuzz/fuzz_support.h"
#include "input/bmp_decode.h"
#include "input/source_list.h"
#include "output/compression.h"
#include "output/palette_file.h"
#include "persist/app_settings.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_file.h"

namespace quorlin::fuzz {

// --- Setting records --------------------------------------------------------

// Whether a loaded value is one the field's load rule can leave: a value of its list, or
// what the rule makes of any other value.
inline bool LoadRuleLeaves(const SettingField& f, std::int32_t value) {
  if (value >= f.min && value <= f.max) return true;
  const auto v = static_cast<std::uint32_t>(value);
  switch (f.loadRule) {
    case LoadRule::kMask: return (v & ~f.operand) == 0;
    case LoadRule::kModulo: return v < f.operand;
    case LoadRule::kUnsignedMax: return v <= f.operand;
    case LoadRule::kNone: return true;
  }
  return false;
}

// The fields a loaded record has within their lists, as the load rules leave them. The
// ranges come from the field table, so a value appended to a list is taken here too.
inline bool SettingInRange(const ConvertSetting& s) {
  for (const SettingField& f : SettingFields()) {
    if (f.kind != SettingKind::Int || f.loadRule == LoadRule::kNone) continue;
    if (!LoadRuleLeaves(f, ReadFieldInteger(s, f))) {
      std::fprintf(stderr, "invariant broken: %s = %d after loading\n", f.name,
                   static_cast<int>(ReadFieldInteger(s, f)));
      return false;
    }
  }
  QUORLIN_FUZZ_CHECK(s.outputTarget != kNoOutput);
  QUORLIN_FUZZ_CHECK(s.screenMode >= 0 && s.screenMode < kScreenModeCount);
  QUORLIN_FUZZ_CHECK(s.errorMultiply >= 0.0f && s.errorMultiply <= 0.5f);
  QUORLIN_FUZZ_CHECK(!ScreenModeOf(s.screenMode).tileMode || s.interlace == 0);
  return true;
}

// Byte ranges [first, last) of the record.
struct FieldBytes {
  std::size_t first;
  std::size_t last;
};
#define QUORLIN_FUZZ_FIELD(f)                                                            \
  FieldBytes {                                                                           \
    offsetof(ConvertSetting, f), offsetof(ConvertSetting, f) + sizeof(ConvertSetting::f) \
  }

// The fields the load rules may change.
inline constexpr FieldBytes kRuledFields[] = {
    QUORLIN_FUZZ_FIELD(outputTarget),      QUORLIN_FUZZ_FIELD(ditherPattern),
    QUORLIN_FUZZ_FIELD(paletteSelectMode), QUORLIN_FUZZ_FIELD(yjkAlgorithm),
    QUORLIN_FUZZ_FIELD(ditherSynthesis),   QUORLIN_FUZZ_FIELD(screenMode),
    QUORLIN_FUZZ_FIELD(paletteOutput),     QUORLIN_FUZZ_FIELD(sourceBits),
    QUORLIN_FUZZ_FIELD(colorZeroMode),     QUORLIN_FUZZ_FIELD(errorIgnore),
    QUORLIN_FUZZ_FIELD(errorMultiply),     QUORLIN_FUZZ_FIELD(interlace)};

// The fields a conversion writes back into its setting.
inline constexpr FieldBytes kCommandResultFields[] = {
    QUORLIN_FUZZ_FIELD(palette), QUORLIN_FUZZ_FIELD(colorMode), QUORLIN_FUZZ_FIELD(colorZeroColor)};
#undef QUORLIN_FUZZ_FIELD

template <std::size_t N>
bool InFields(const FieldBytes (&fields)[N], std::size_t offset) {
  for (const FieldBytes& f : fields)
    if (offset >= f.first && offset < f.last) return true;
  return false;
}

// True when the two records agree on every byte outside `fields`.
template <std::size_t N>
bool SameOutside(const ConvertSetting& a, const ConvertSetting& b, const FieldBytes (&fields)[N]) {
  const auto x = SettingToBytes(a);
  const auto y = SettingToBytes(b);
  for (std::size_t i = 0; i < kSettingBytes; ++i)
    if (!InFields(fields, i) && x[i] != y[i]) return false;
  return true;
}

// --- BMP decoding -------------------------------------------------------------

inline std::int32_t Le32(Bytes b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                   (std::uint32_t{b[at + 2]} << 16) |
                                   (std::uint32_t{b[at + 3]} << 24));
}

// DecodeBmp on a packed bitmap (no file header).
inline bool FuzzBmpDecode(Bytes data) {
  WorkImage out(1, 1);
  out.pixels[0] = 0x00ABCDEF;
  if (!DecodeBmp(data, out)) {
    // A refused bitmap leaves the picture as it was.
    QUORLIN_FUZZ_CHECK(out.width == 1 && out.height == 1 && out.pixels.size() == 1 &&
                       out.pixels[0] == 0x00ABCDEF);
    return true;
  }
  QUORLIN_FUZZ_CHECK(data.size() >= 40);
  QUORLIN_FUZZ_CHECK(out.width == Le32(data, 4) && out.height == Le32(data, 8));
  QUORLIN_FUZZ_CHECK(out.width > 0 && out.height > 0);
  QUORLIN_FUZZ_CHECK(static_cast<std::uint64_t>(out.width) *
                         static_cast<std::uint64_t>(out.height) <=
                     kMaxPicturePixels);
  QUORLIN_FUZZ_CHECK(out.pixels.size() ==
                     static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (const ColorValue c : out.pixels) QUORLIN_FUZZ_CHECK((c >> 24) == 0);
  return true;
}

// SourceList::LoadBmpFile on the bytes as a file, then the decoder on what it kept.
inline bool FuzzBmpFile(Bytes data) {
  const std::string path = Scratch().File("picture.bmp");
  if (!WriteFile(path, data)) return true;
  NullUserInterface ui;
  SourceList sources;
  const int index = sources.LoadBmpFile(path, ui);
  const bool isBmp = data.size() >= 54 && data[0] == 'B' && data[1] == 'M';
  // A BMP that states more pixels than the limit is refused, with its size, before the rest
  // of the file is read.
  const std::optional<PictureSize> oversized =
      isBmp ? OversizedBitmap(data.subspan(14)) : std::nullopt;
  QUORLIN_FUZZ_CHECK((index >= 0) == (isBmp && !oversized));
  QUORLIN_FUZZ_CHECK(sources.RefusedSize().has_value() == oversized.has_value());
  if (index < 0) return true;
  const SourceEntry& entry = sources.Entry(index);
  QUORLIN_FUZZ_CHECK(entry.referenceCount == 1 && entry.path == path);
  QUORLIN_FUZZ_CHECK(entry.data == PackedBitmap(data.subspan(14)));
  if (!FuzzBmpDecode(entry.data.Bytes())) return false;
  sources.ReleaseSource(index);
  QUORLIN_FUZZ_CHECK(sources.Entry(index).referenceCount == 0 && sources.Entry(index).data.empty());
  return true;
}

// --- Setting and configuration files ----------------------------------------

// The start-up reading of "QUORLIN.QLS" and "QUORLIN.CFG" (the input's two parts), then
// both files written and read back.
inline bool FuzzPersist(Bytes data) {
  const TwoParts parts = SplitInput(data);
  const Bytes qls = parts.first;
  const Bytes cfg = parts.second;
  const std::string folder = Scratch().File("persist");
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (!WriteFile(folder + "/" + kDefaultSettingFileName, qls) ||
      !WriteFile(folder + "/" + kConfigFileName, cfg))
    return true;

  const std::string programFolder = "/nonexistent-quorlin/";
  AppSettings app;
  app.Startup(folder, programFolder);
  QUORLIN_FUZZ_CHECK(!app.saveOnExit);  // both files were there
  const ConvertSetting& s = app.defaultSetting;
  if (!SettingInRange(s)) return false;

  // Every field without a rule holds the file's byte, or the default beyond a short file.
  ConvertSetting stored = DefaultSetting();
  OverlaySettingBytes(stored, qls);
  QUORLIN_FUZZ_CHECK(SameOutside(s, stored, kRuledFields));
  // The rules leave a record in range as it is.
  ConvertSetting again = s;
  BringSettingIntoRange(again);
  QUORLIN_FUZZ_CHECK(SettingToBytes(again) == SettingToBytes(s));

  // The folder: the block up to its first NUL, at most 259 bytes; the default for an empty file.
  if (cfg.empty()) {
    QUORLIN_FUZZ_CHECK(app.pluginFolder == DefaultPluginFolder(programFolder));
  } else {
    std::size_t n = 0;
    while (n < cfg.size() && n < kConfigFileBytes - 1 && cfg[n] != 0) ++n;
    QUORLIN_FUZZ_CHECK(app.pluginFolder.size() == n &&
                       std::memcmp(app.pluginFolder.data(), cfg.data(), n) == 0);
  }

  const std::string summary = FormatSettingSummary("Setting", s);
  QUORLIN_FUZZ_CHECK(!summary.empty() && summary.back() == '\n');

  // Written and read back, both files give what was read.
  const std::string settingCopy = folder + "/copy.QLS";
  const std::string configCopy = folder + "/copy.CFG";
  QUORLIN_FUZZ_CHECK(SaveSettingFile(s, settingCopy));
  ConvertSetting reread{};
  QUORLIN_FUZZ_CHECK(LoadSettingFile(reread, settingCopy));
  QUORLIN_FUZZ_CHECK(SettingToBytes(reread) == SettingToBytes(s));
  QUORLIN_FUZZ_CHECK(SaveConfigFile(app.pluginFolder, configCopy));
  std::string folderRead;
  QUORLIN_FUZZ_CHECK(LoadConfigFile(folderRead, configCopy, "unused/"));
  QUORLIN_FUZZ_CHECK(folderRead == app.pluginFolder);
  return true;
}

// --- Palette files ----------------------------------------------------------------

// The palette readers: byte 0 picks the file name (and so the reader and the BSAVE mode
// character), the rest is the file.
inline bool FuzzPaletteFile(Bytes data) {
  static constexpr const char* kNames[] = {
      "in.PL5", "in.pl7", "in.PL8", "in.SC5", "in.SR5", "in.SC7", "in.S71", "in.S70",
      "in.SC2", "in.SC4", "in.SC3", "in.SC6", "in.S61", "in.SC8", "in.SCA", "in.SCC",
      "in.sc5", "in.TXT", "in.1",   "in.PL",  "P5",     "in.S6",  "in.SR2", "in.S50"};
  if (data.empty()) return true;
  const char* name = kNames[data[0] % std::size(kNames)];
  const std::string path = Scratch().File(name);
  if (!WriteFile(path, data.subspan(1))) return true;

  NullUserInterface ui;
  ConvertSetting s = DefaultSetting();
  LoadPaletteFromFile(ui, path, s);
  for (const PaletteEntry& e : s.palette) {
    QUORLIN_FUZZ_CHECK(e.red >= 0 && e.red <= 7 && e.green >= 0 && e.green <= 7);
    QUORLIN_FUZZ_CHECK(e.blue >= 0 && e.blue <= 7);
  }
  // Everything but the palette is left alone.
  constexpr FieldBytes kPalette[] = {
      {offsetof(ConvertSetting, palette),
       offsetof(ConvertSetting, palette) + sizeof(ConvertSetting::palette)}};
  QUORLIN_FUZZ_CHECK(SameOutside(s, DefaultSetting(), kPalette));

  // What was read survives a .PL? file written and read back.
  const std::string copy = Scratch().File("copy.PL5");
  QUORLIN_FUZZ_CHECK(!WritePaletteFile(ui, copy, s).Failed());
  ConvertSetting reread = DefaultSetting();
  for (PaletteEntry& e : reread.palette) e = {7, 7, 7};
  ReadPaletteFile(ui, copy, reread);
  QUORLIN_FUZZ_CHECK(std::memcmp(reread.palette, s.palette, sizeof s.palette) == 0);
  QUORLIN_FUZZ_CHECK(!WritePaletteCsv(ui, Scratch().File("copy.CSV"), s).Failed());
  return true;
}

// --- Expressions -------------------------------------------------------------------

inline bool FuzzExpression(Bytes data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t position = 0;
  std::int32_t result = 0;
  const bool ok = EvaluateExpression(text, position, result);
  if (ok) {
    QUORLIN_FUZZ_CHECK(position > 0 && position <= text.size());
  } else {
    QUORLIN_FUZZ_CHECK(position == 0);
    QUORLIN_FUZZ_CHECK(result == kExprSyntaxError || result == kExprNestedTooDeeply ||
                       result == kExprDivisionByZero);
  }
  // The same text gives the same answer.
  std::size_t position2 = 0;
  std::int32_t result2 = 0;
  QUORLIN_FUZZ_CHECK(EvaluateExpression(text, position2, result2) == ok);
  QUORLIN_FUZZ_CHECK(position2 == position && result2 == result);
  // An expression evaluated from the middle of a text, as script arguments are.
  if (ok && position < text.size()) {
    std::size_t next = position;
    (void)EvaluateExpression(text, next, result2);
    QUORLIN_FUZZ_CHECK(next >= position && next <= text.size());
  }
  return true;
}

// --- Scripts -------------------------------------------------------------------------

// The script commands' real actions, kept inside one folder: every file name a script gives
// is taken by its last component in that folder, so a fuzzed script reads only the pictures
// and setting files put there and writes only into its "out" folder. At most kMaxConverts
// conversions a run keep a run short.
class FolderScriptActions : public ScriptActions {
 public:
  static constexpr int kMaxConverts = 3;

  FolderScriptActions(UserInterface& ui, std::string folder)
      : ui_(ui), folder_(std::move(folder)), slots_([this](int i) { sources_.ReleaseSource(i); }) {}

  bool LoadSetting(const std::string& path, ConvertSetting& setting) override {
    return LoadSettingFile(setting, InFolder(path));
  }
  int LoadSource(const std::string& path) override {
    return sources_.LoadSourceFile(InFolder(path), ui_);
  }
  bool Convert(ConvertSetting& setting, int sourceIndex) override {
    ++converts_;
    ConversionContext context{ui_, sources_, slots_, folder_ + "/out"};
    return ConvertImage(context, setting, sourceIndex).KeptPreview();
  }
  void ReleaseSource(int sourceIndex) override { sources_.ReleaseSource(sourceIndex); }
  bool ConvertAllowed() const override { return converts_ < kMaxConverts; }

  const SourceList& sources() const { return sources_; }
  const PreviewSlots& slots() const { return slots_; }

 private:
  std::string InFolder(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    return folder_ + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
  }

  UserInterface& ui_;
  std::string folder_;
  SourceList sources_;
  PreviewSlots slots_;
  int converts_ = 0;
};

// The folder the script target works in: two 8x8 pictures and two setting files.
inline const std::string& ScriptFolder() {
  static const std::string folder = [] {
    const std::string f = Scratch().File("script");
    std::error_code ec;
    std::filesystem::create_directories(f + "/out", ec);
    WriteFile(f + "/a.bmp", SmallBmpFile(8, 8, [](int x, int y) {
                return MakeColor(x * 32, y * 32, (x + y) * 16);
              }));
    WriteFile(f + "/b.bmp", SmallBmpFile(9, 7, [](int x, int y) {
                return (x + y) % 3 == 0 ? MakeColor(255, 255, 255) : MakeColor(x * 28, 0, 200);
              }));
    ConvertSetting s = DefaultSetting();
    WriteFile(f + "/d.qls", SettingToBytes(s));
    s.screenMode = 7;
    s.resize = 1;
    s.resampleMode = 1;
    s.aspectMode = 1;
    s.outputTarget = 2;
    WriteFile(f + "/r.qls", SettingToBytes(s));
    return f;
  }();
  return folder;
}

// A script read from a file and run with real actions whose CONVERT converts small pictures.
inline bool FuzzScript(Bytes data) {
  const std::string& folder = ScriptFolder();
  NullUserInterface ui;

  // The file reader: what it accepts is the file's text up to a NUL, at most 29,999 bytes.
  const std::string file = folder + "/script.txt";
  std::string loaded;
  if (WriteFile(file, data) && LoadScriptFile(file, loaded, ui)) {
    QUORLIN_FUZZ_CHECK(loaded.size() <= kMaxScriptBytes && loaded.size() <= data.size());
    QUORLIN_FUZZ_CHECK(std::memcmp(loaded.data(), data.data(), loaded.size()) == 0);
  }

  // The script window runs whatever text it holds, so the raw bytes are run.
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  FolderScriptActions actions(ui, folder);
  ScriptInterpreter interpreter(ui, actions);
  const std::size_t stop = interpreter.RunScript(text, "a.bmp", DefaultSetting());
  QUORLIN_FUZZ_CHECK(stop <= text.size());
  QUORLIN_FUZZ_CHECK(ui.ProgressDepth() == 0);
  const ConvertSetting& s = interpreter.setting();
  QUORLIN_FUZZ_CHECK(s.screenMode >= 0 && s.screenMode < kScreenModeCount);
  QUORLIN_FUZZ_CHECK(s.errorIgnore >= 0 && s.errorIgnore <= 255);
  QUORLIN_FUZZ_CHECK(s.errorMultiply >= 0.0f && s.errorMultiply <= 0.5f);
  // Every source still held belongs to a kept preview.
  int held = 0;
  for (int i = 0; i < SourceList::kEntryCount; ++i)
    if (actions.sources().Entry(i).referenceCount > 0) ++held;
  QUORLIN_FUZZ_CHECK(held == actions.slots().CountPreviews());
  const ScriptPlace place = PlaceOfPosition(text, stop);
  QUORLIN_FUZZ_CHECK(place.line >= 1 && place.column >= 1);
  return true;
}

// --- One whole conversion ----------------------------------------------------------

// Byte 0 chooses how the record is taken and where the result goes; then come up to 316
// bytes of setting record and the rest is a packed bitmap (saved as a BMP file).
//
// Bit 0 clear: the record as a setting file gives it (defaults, the bytes, the load rules).
// Bit 0 set: the bytes taken as they are, but for screenMode (mod 14). Every stage states
// what it does with any value of its fields (dither pattern and synthesis, source bits,
// YJK algorithm, palette sort and select mode, error factor including NaN, colour-zero mode,
// palette output, interlace in SCREEN2/4 and SCREEN3 as SETFLAG sets it), so the engine must
// survive them; the mode index alone is a precondition of the mode table.
// Bits 1-2: outputTarget 2 (preview only), 1 (files only), 3 (both), 2.
// Files go into a scratch folder.
inline bool FuzzConvertImage(Bytes data) {
  if (data.empty()) return true;
  const std::uint8_t flags = data[0];
  const Bytes rest = data.subspan(1);
  const Bytes record = rest.subspan(0, std::min(rest.size(), kSettingBytes));
  const Bytes picture = rest.subspan(record.size());

  ConvertSetting s = DefaultSetting();
  OverlaySettingBytes(s, record);
  const bool raw = (flags & 1) != 0;
  if (raw)
    s.screenMode =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(s.screenMode) % kScreenModeCount);
  else
    BringSettingIntoRange(s);
  static constexpr int kTargets[4] = {2, 1, 3, 2};
  s.outputTarget = kTargets[(flags >> 1) & 3];

  std::vector<std::uint8_t> file = {'B', 'M'};
  file.resize(14);
  PutLe32(file, 2, static_cast<std::uint32_t>(14 + picture.size()));
  PutLe32(file, 10, 54);
  file.insert(file.end(), picture.begin(), picture.end());
  const std::string path = Scratch().File("picture.bmp");
  if (!WriteFile(path, file)) return true;
  const std::string outFolder = Scratch().File("out");
  std::error_code ec;
  std::filesystem::create_directory(outFolder, ec);

  NullUserInterface ui;
  SourceList sources;
  PreviewSlots slots([&sources](int i) { sources.ReleaseSource(i); });
  const int index = sources.LoadBmpFile(path, ui);
  if (index < 0) return true;  // shorter than a header
  ConversionContext context{ui, sources, slots, outFolder};
  const ConvertSetting before = s;
  const bool kept = ConvertImage(context, s, index).KeptPreview();

  QUORLIN_FUZZ_CHECK(ui.ProgressDepth() == 0);
  QUORLIN_FUZZ_CHECK(SameOutside(s, before, kCommandResultFields));
  if (kept) {
    QUORLIN_FUZZ_CHECK((s.outputTarget & 2) != 0);
    QUORLIN_FUZZ_CHECK(slots.CountPreviews() == 1 && slots.currentSlot() >= 0);
    QUORLIN_FUZZ_CHECK(slots.slot(slots.currentSlot()).source == index);
    QUORLIN_FUZZ_CHECK(sources.Entry(index).referenceCount == 1);
    slots.FreeAllPreviewSlots();
  } else {
    QUORLIN_FUZZ_CHECK(slots.CountPreviews() == 0);
    sources.ReleaseSource(index);
  }
  QUORLIN_FUZZ_CHECK(sources.Entry(index).referenceCount == 0);
  return true;
}

// --- Compressed data -------------------------------------------------------

// Byte 0 picks the format (RLE, Pletter, ZX0), the rest is a compressed stream for
// Decompress, with at most 256 KB of output. What decodes stays within that limit, and, when
// small, compresses and decodes back to itself.
inline bool FuzzDecompress(Bytes data) {
  if (data.empty()) return true;
  constexpr Compression kFormats[] = {Compression::kRle, Compression::kPletter, Compression::kZx0};
  const Compression format = kFormats[data[0] % 3];
  constexpr std::size_t kLimit = 256 * 1024;
  const auto out = Decompress(format, data.subspan(1), kLimit);
  if (!out) return true;
  QUORLIN_FUZZ_CHECK(out->size() <= kLimit);
  if (out->size() <= 4096) {
    const auto again = Decompress(format, Compress(format, *out), kLimit);
    QUORLIN_FUZZ_CHECK(again.has_value() && *again == *out);
  }
  return true;
}

}  // namespace quorlin::fuzz
