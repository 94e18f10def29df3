/*
 * Copies the conversion record to and from its raw setting-file bytes, fills it with the built-in
 * defaults, and turns enumeration values into their display texts. It also builds the text summary
 * shown over the preview. Every text lookup goes through Lookup, so a value a setting file holds
 * outside a list prints as an empty string and is never used to index past a table.
 */
#include "base/convert_setting.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorlin {

namespace {

// Each table lists its texts in value order, so the text of value i sits at position i; only the
// output-target table is offset by one.
constexpr const char* kPaletteOutput[] = {
    "no output", "into the picture file( COLOR=RESTORE ver. )",
    "*.PL? ( (C)BIT2 Graphsaurus v2.x ver. )", "*.CSV ( CSV text file )"};
constexpr const char* kYjkAlgorithm[] = {"no use",
                                         "error fix (give brightness)",
                                         "MSX2+ POWERFUL BOOK ver.",
                                         "NTSC fix(R:G:B=40:49:6)",
                                         "error fix (give tone)",
                                         "least error (JKY search)"};
constexpr const char* kDitherPattern[] = {
    "no use",           "random dots",      "net dots",  "net dots(double length)",
    "pattern of brick", "pattern of grain", "rough net", "lite net",
    "half tone",        "Floyd-Steinberg"};
constexpr const char* kOutputTarget[] = {"file", "preview", "file and preview"};
constexpr const char* kColorMode[] = {"automatic color", "no use", "customize color"};
constexpr const char* kSourceBits[] = {"8bit", "7bit", "6bit", "5bit", "4bit"};
constexpr const char* kDitherSynthesis[] = {"rotate", "pile up", "move X", "move Y"};
constexpr const char* kColorZeroMode[] = {"no use", "appointed color No. -> No.0",
                                          "appointed (X,Y) color -> No.0"};
constexpr const char* kPaletteSort[] = {"Ignore", "Incriment(auto only)", "Decriment(auto only)",
                                        "Incriment", "Decriment"};
constexpr const char* kSettingToUse[] = {"Default", "Last convert", "Indication image"};
constexpr const char* kResampleMode[] = {"normal", "antialiasing"};
constexpr const char* kAspectMode[] = {"output size forcibly", "look like aspect ratio on MSX"};
constexpr const char* kMachine[] = {"MSX2", "MSX1"};

// Power-on palette as red, green, blue levels.
constexpr int kDefaultPalette[16][3] = {
    {0, 0, 0}, {0, 0, 0}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7}, {5, 1, 1}, {2, 6, 7},
    {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4}, {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7}};

// The index is the value minus `first`. For example, OutputTargetText(3) looks at position 2 and
// gives "file and preview", while 0 or 4 fall outside and give "".
template <std::size_t N>
const char* Lookup(const char* const (&table)[N], int v, int first = 0) {
  const long i = static_cast<long>(v) - first;
  return (i >= 0 && i < static_cast<long>(N)) ? table[i] : "";
}

// Any nonzero byte counts as set, not only 1.
const char* UseText(std::uint8_t flag) { return flag ? "Use" : "No use"; }

}  // namespace

std::array<std::uint8_t, kSettingBytes> SettingToBytes(const ConvertSetting& s) {
  std::array<std::uint8_t, kSettingBytes> out{};
  // The pad bytes are copied too, so the bytes are exactly what the record holds in memory.
  std::memcpy(out.data(), &s, kSettingBytes);
  return out;
}

void OverlaySettingBytes(ConvertSetting& s, std::span<const std::uint8_t> bytes) {
  // Shorter input only overwrites the leading bytes. Given 300 bytes, line192 and every field
  // after it keep the values they had, which is why callers reset the record before overlaying a
  // file.
  std::memcpy(&s, bytes.data(), bytes.size() < kSettingBytes ? bytes.size() : kSettingBytes);
}

void ResetSetting(ConvertSetting& s) {
  // Zeroing first makes the pad bytes and every field not set below zero. That includes machine
  // (0, an MSX2) and all sixteen colorMode bytes.
  std::memset(&s, 0, sizeof s);
  // The table rows are red, green, blue, while PaletteEntry stores green, red, blue, so the fields
  // are assigned by name rather than copied as a block.
  for (int i = 0; i < 16; ++i) {
    s.palette[i].red = kDefaultPalette[i][0];
    s.palette[i].green = kDefaultPalette[i][1];
    s.palette[i].blue = kDefaultPalette[i][2];
  }
  s.screenMode = 2;
  s.errorMultiply = 0.43f;
  s.errorDiffusion = 1;
  s.paletteOutput = 1;
  s.autoFileName = 1;
  s.yjkAlgorithm = 1;
  s.recalcJK = 1;
  s.ditherPattern = 2;
  // Output targets count from 1, so 3 is "file and preview".
  s.outputTarget = 3;
  s.settingToUse = 1;
}

ConvertSetting DefaultSetting() {
  ConvertSetting s;
  ResetSetting(s);
  return s;
}

const char* PaletteOutputText(int v) { return Lookup(kPaletteOutput, v); }
const char* YjkAlgorithmText(int v) { return Lookup(kYjkAlgorithm, v); }
const char* DitherPatternText(int v) { return Lookup(kDitherPattern, v); }
const char* OutputTargetText(int v) { return Lookup(kOutputTarget, v, 1); }
const char* ColorModeText(int v) { return Lookup(kColorMode, v); }
const char* SourceBitsText(int v) { return Lookup(kSourceBits, v); }
const char* DitherSynthesisText(int v) { return Lookup(kDitherSynthesis, v); }
const char* ColorZeroModeText(int v) { return Lookup(kColorZeroMode, v); }
const char* PaletteSortText(int v) { return Lookup(kPaletteSort, v); }
const char* SettingToUseText(int v) { return Lookup(kSettingToUse, v); }
const char* ResampleModeText(int v) { return Lookup(kResampleMode, v); }
const char* AspectModeText(int v) { return Lookup(kAspectMode, v); }
const char* MachineText(int v) { return Lookup(kMachine, v); }

std::span<const char* const> PaletteOutputTexts() { return kPaletteOutput; }
std::span<const char* const> YjkAlgorithmTexts() { return kYjkAlgorithm; }
std::span<const char* const> DitherPatternTexts() { return kDitherPattern; }
std::span<const char* const> OutputTargetTexts() { return kOutputTarget; }
std::span<const char* const> ColorModeTexts() { return kColorMode; }
std::span<const char* const> SourceBitsTexts() { return kSourceBits; }
std::span<const char* const> DitherSynthesisTexts() { return kDitherSynthesis; }
std::span<const char* const> ColorZeroModeTexts() { return kColorZeroMode; }
std::span<const char* const> PaletteSortTexts() { return kPaletteSort; }
std::span<const char* const> SettingToUseTexts() { return kSettingToUse; }
std::span<const char* const> ResampleModeTexts() { return kResampleMode; }
std::span<const char* const> AspectModeTexts() { return kAspectMode; }
std::span<const char* const> MachineTexts() { return kMachine; }

// The product is taken in float and truncated toward zero: 0.4567f gives about 456.7, which
// becomes 456.
int MultiplyThousandths(float errorMultiply) {
  const float v = errorMultiply * 1000.0f;
  if (std::isnan(v)) return 0;
  // Values a setting file may hold beyond int range are pinned rather than overflowing.
  if (v >= 2147483520.0f) return 2147483647;
  // -2^31 is exactly representable as a float, so values at or below it are pinned to INT_MIN. It
  // is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

std::string FormatSettingSummary(std::string_view title, const ConvertSetting& s) {
  std::string out;
  // snprintf returns the length the line would have had in full, so a longer line is cut to the
  // 255 characters the buffer holds. A negative result, meaning a formatting error, appends
  // nothing.
  auto add = [&out](const char* format, auto... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) out.append(line, n < static_cast<int>(sizeof line) ? n : sizeof line - 1);
  };
  out += '[';
  out += title;
  out += "]\n";
  add("Screen Mode = %s\n", ScreenModeName(s.screenMode));
  add("Output = %s\n", OutputTargetText(s.outputTarget));
  // The multiplier is printed as "0." followed by three digits, so 430 thousandths shows as
  // "0.430".
  add("Error litter = %s : multiply = 0.%03d : ignore error(max)=%d\n", UseText(s.errorDiffusion),
      MultiplyThousandths(s.errorMultiply), s.errorIgnore);
  add("All custom palette = %s : color 0 = %s\n", UseText(s.fixedPalette),
      s.noColorZero ? "No use 'color 0'" : "use 'color 0'");
  add("Recalc J and K = %s\n", UseText(s.recalcJK));
  add("Interace = %s\n", UseText(s.interlace));
  add("Dither = %s : Dither synthesize = %s\n", DitherPatternText(s.ditherPattern),
      DitherSynthesisText(s.ditherSynthesis));
  add("Bit = %s\n", SourceBitsText(s.sourceBits));
  add("SC10-12 algolithm = %s\n", YjkAlgorithmText(s.yjkAlgorithm));
  add("Auto output file name = %s\n", UseText(s.autoFileName));
  add("Palette data = %s\n", PaletteOutputText(s.paletteOutput));
  // Each doubled percent sign prints as a single one, so the line reads "50%:50% net tile = ...".
  add("50%%:50%% net tile = %s\n", UseText(s.netTile));
  return out;
}

}  // namespace quorlin
