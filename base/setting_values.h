#pragma once
#include <cstdint>

#include "base/convert_setting.h"

namespace quorlin {

// The values of the enumerated fields of ConvertSetting, by name. The record keeps its raw
// integers (it is the setting-file format), and a file may hold any number in them; the
// accessors below read a field as its enumeration, and code compares those, never numbers.

enum class PaletteSelect : std::int32_t {
  kScatter = 0,  // merge near colours until few enough remain
  kMaximum = 1,  // take the most frequent colours
  kCluster = 2,  // added later: clustered in CIELAB, refined by the quality measure
};

enum class PaletteOutput : std::int32_t {
  kNone = 0,
  kInsidePicture = 1,  // the palette table inside the screen file ("COLOR=RESTORE")
  kPlFile = 2,         // a separate *.PL? file
  kCsvFile = 3,        // a separate *.CSV text file
};

enum class YjkAlgorithm : std::int32_t {
  kNone = 0,
  kErrorFixBrightness = 1,
  kPowerfulBook = 2,
  kNtscFix = 3,
  kErrorFixTone = 4,
  kLeastErrorSearch = 5,  // after the design's: J, K and Y searched per group of four
};

enum class DitherPattern : std::int32_t {
  kNone = 0,
  kRandomDots = 1,
  kNetDots = 2,
  kNetDotsDouble = 3,
  kBrick = 4,
  kGrain = 5,
  kRoughNet = 6,
  kLiteNet = 7,
  kHalfTone = 8,
  kFloydSteinberg = 9,  // after the design's: the error spread over four neighbours, no pattern
};

// outputTarget is a set of these two flags (1 file, 2 preview, 3 both).
enum class OutputFlag : std::int32_t {
  kFile = 1,
  kPreview = 2,
};
constexpr std::int32_t kNoOutput = 0;  // neither flag: a setting file may hold it
constexpr std::int32_t kOutputFileAndPreview =
    static_cast<std::int32_t>(OutputFlag::kFile) | static_cast<std::int32_t>(OutputFlag::kPreview);

enum class ColorMode : std::uint8_t {
  kAutomatic = 0,
  kNoUse = 1,
  kCustomize = 2,
};

enum class SourceBits : std::int32_t { k8 = 0, k7 = 1, k6 = 2, k5 = 3, k4 = 4 };

enum class DitherSynthesis : std::int32_t { kRotate = 0, kPileUp = 1, kMoveX = 2, kMoveY = 3 };

enum class ColorZeroMode : std::int32_t {
  kNone = 0,
  kAppointedColor = 1,  // "appointed color No. -> No.0"
  kAppointedPoint = 2,  // "appointed (X,Y) color -> No.0"
};

enum class PaletteSort : std::int32_t {
  kIgnore = 0,
  kIncreaseAutoOnly = 1,
  kDecreaseAutoOnly = 2,
  kIncrease = 3,
  kDecrease = 4,
};

enum class SettingToUse : std::int32_t { kDefault = 0, kLastConvert = 1, kIndicationImage = 2 };

enum class ResampleMode : std::int32_t { kNormal = 0, kAntialias = 1 };

enum class AspectMode : std::int32_t { kForced = 0, kMsxAspect = 1 };

// The machine a picture is made for. Only the value 1 of the byte means an MSX1: every other
// value (the byte was padding before) reads as an MSX2.
enum class TargetMachine : std::uint8_t { kMsx2 = 0, kMsx1 = 1 };

// --- Typed accessors ------------------------------------------------------------------------

inline PaletteSelect PaletteSelectOf(const ConvertSetting& s) {
  return static_cast<PaletteSelect>(s.paletteSelectMode);
}
inline TargetMachine TargetMachineOf(const ConvertSetting& s) {
  return s.machine == static_cast<std::uint8_t>(TargetMachine::kMsx1) ? TargetMachine::kMsx1
                                                                      : TargetMachine::kMsx2;
}
inline bool ForMsx1(const ConvertSetting& s) { return TargetMachineOf(s) == TargetMachine::kMsx1; }
inline void SetTargetMachine(ConvertSetting& s, TargetMachine v) {
  s.machine = static_cast<std::uint8_t>(v);
}
// The palette output that applies: an MSX1 has no palette registers, so a picture made for
// one writes no palette anywhere, whatever paletteOutput holds.
inline PaletteOutput PaletteOutputOf(const ConvertSetting& s) {
  return ForMsx1(s) ? PaletteOutput::kNone : static_cast<PaletteOutput>(s.paletteOutput);
}
inline YjkAlgorithm YjkAlgorithmOf(const ConvertSetting& s) {
  return static_cast<YjkAlgorithm>(s.yjkAlgorithm);
}
inline DitherPattern DitherPatternOf(const ConvertSetting& s) {
  return static_cast<DitherPattern>(s.ditherPattern);
}
inline DitherSynthesis DitherSynthesisOf(const ConvertSetting& s) {
  return static_cast<DitherSynthesis>(s.ditherSynthesis);
}
inline SourceBits SourceBitsOf(const ConvertSetting& s) {
  return static_cast<SourceBits>(s.sourceBits);
}
inline ColorZeroMode ColorZeroModeOf(const ConvertSetting& s) {
  return static_cast<ColorZeroMode>(s.colorZeroMode);
}
inline PaletteSort PaletteSortOf(const ConvertSetting& s) {
  return static_cast<PaletteSort>(s.paletteSort);
}
inline SettingToUse SettingToUseOf(const ConvertSetting& s) {
  return static_cast<SettingToUse>(s.settingToUse);
}
inline ResampleMode ResampleModeOf(const ConvertSetting& s) {
  return static_cast<ResampleMode>(s.resampleMode);
}
inline AspectMode AspectModeOf(const ConvertSetting& s) {
  return static_cast<AspectMode>(s.aspectMode);
}
inline ColorMode ColorModeOf(const ConvertSetting& s, int entry) {
  return static_cast<ColorMode>(s.colorMode[entry]);
}

inline bool HasOutput(const ConvertSetting& s, OutputFlag flag) {
  return (s.outputTarget & static_cast<std::int32_t>(flag)) != 0;
}
inline bool WritesFiles(const ConvertSetting& s) { return HasOutput(s, OutputFlag::kFile); }
inline bool MakesPreview(const ConvertSetting& s) { return HasOutput(s, OutputFlag::kPreview); }
inline bool ColorZeroUsed(const ConvertSetting& s) {
  return ColorZeroModeOf(s) != ColorZeroMode::kNone;
}
inline bool PaletteInsidePicture(const ConvertSetting& s) {
  return PaletteOutputOf(s) == PaletteOutput::kInsidePicture;
}

inline void SetPaletteOutput(ConvertSetting& s, PaletteOutput v) {
  s.paletteOutput = static_cast<std::int32_t>(v);
}
inline void SetYjkAlgorithm(ConvertSetting& s, YjkAlgorithm v) {
  s.yjkAlgorithm = static_cast<std::int32_t>(v);
}
inline void SetDitherPattern(ConvertSetting& s, DitherPattern v) {
  s.ditherPattern = static_cast<std::int32_t>(v);
}
inline void SetDitherSynthesis(ConvertSetting& s, DitherSynthesis v) {
  s.ditherSynthesis = static_cast<std::int32_t>(v);
}
inline void SetColorZeroMode(ConvertSetting& s, ColorZeroMode v) {
  s.colorZeroMode = static_cast<std::int32_t>(v);
}
inline void SetPaletteSort(ConvertSetting& s, PaletteSort v) {
  s.paletteSort = static_cast<std::int32_t>(v);
}
inline void SetSettingToUse(ConvertSetting& s, SettingToUse v) {
  s.settingToUse = static_cast<std::int32_t>(v);
}
inline void SetResampleMode(ConvertSetting& s, ResampleMode v) {
  s.resampleMode = static_cast<std::int32_t>(v);
}
inline void SetAspectMode(ConvertSetting& s, AspectMode v) {
  s.aspectMode = static_cast<std::int32_t>(v);
}
inline void SetColorMode(ConvertSetting& s, int entry, ColorMode v) {
  s.colorMode[entry] = static_cast<std::uint8_t>(v);
}
inline void SetOutput(ConvertSetting& s, OutputFlag flag, bool on) {
  const auto bit = static_cast<std::int32_t>(flag);
  s.outputTarget = on ? (s.outputTarget | bit) : (s.outputTarget & ~bit);
}

// Each enumeration is as wide as its field, so an accessor reads exactly the stored value.
static_assert(sizeof(PaletteOutput) == sizeof(ConvertSetting::paletteOutput));
static_assert(sizeof(YjkAlgorithm) == sizeof(ConvertSetting::yjkAlgorithm));
static_assert(sizeof(DitherPattern) == sizeof(ConvertSetting::ditherPattern));
static_assert(sizeof(ColorMode) == sizeof(ConvertSetting::colorMode[0]));
static_assert(sizeof(SourceBits) == sizeof(ConvertSetting::sourceBits));
static_assert(sizeof(DitherSynthesis) == sizeof(ConvertSetting::ditherSynthesis));
static_assert(sizeof(ColorZeroMode) == sizeof(ConvertSetting::colorZeroMode));
static_assert(sizeof(PaletteSort) == sizeof(ConvertSetting::paletteSort));
static_assert(sizeof(SettingToUse) == sizeof(ConvertSetting::settingToUse));
static_assert(sizeof(ResampleMode) == sizeof(ConvertSetting::resampleMode));
static_assert(sizeof(AspectMode) == sizeof(ConvertSetting::aspectMode));
static_assert(sizeof(PaletteSelect) == sizeof(ConvertSetting::paletteSelectMode));
static_assert(sizeof(TargetMachine) == sizeof(ConvertSetting::machine));

}  // namespace quorlin
