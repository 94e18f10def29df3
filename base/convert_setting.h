#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/color.h"
#include "base/screen_mode.h"

namespace quorlin {

// Every parameter of one conversion. The record is also the setting-file
// format: 316 bytes, little-endian, pad bytes included, copied whole.
struct ConvertSetting {
  std::int32_t screenMode;
  std::int32_t errorIgnore;
  std::uint8_t errorDiffusion;
  std::uint8_t interlace;
  std::uint8_t pad10[2];
  std::int32_t paletteSelectMode;
  float errorMultiply;
  std::uint8_t fixedPalette;
  std::uint8_t resize;
  std::uint8_t pad22[2];
  PaletteEntry palette[16];
  std::int32_t paletteOutput;
  std::uint8_t autoFileName;
  std::uint8_t pad221[3];
  std::int32_t yjkAlgorithm;
  std::uint8_t recalcJK;
  std::uint8_t pad229[3];
  std::int32_t ditherPattern;
  std::int32_t outputTarget;
  std::uint8_t colorMode[16];
  std::int32_t sourceBits;
  std::int32_t ditherSynthesis;
  std::uint8_t noColorZero;
  std::uint8_t pad265[3];
  std::int32_t colorZeroMode;
  ColorValue colorZeroColor;
  std::int32_t colorZeroX;
  std::int32_t colorZeroY;
  std::uint8_t netTile;
  std::uint8_t pad285[3];
  std::int32_t paletteSort;
  std::uint8_t alwaysDefault;
  // The machine the picture is made for: 0 an MSX2 (what every older setting file holds in
  // this byte, which was padding), 1 an MSX1 with its fixed TMS9918 colours. One byte of the
  // former pad 293-295; 294-295 stay padding.
  std::uint8_t machine;
  std::uint8_t pad294[2];
  std::int32_t settingToUse;
  std::uint8_t line192;
  std::uint8_t pad301[3];
  std::int32_t resampleMode;
  std::int32_t aspectMode;
  ColorValue fillColor;
};

static_assert(sizeof(ConvertSetting) == 316);
static_assert(offsetof(ConvertSetting, errorMultiply) == 16);
static_assert(offsetof(ConvertSetting, palette) == 24);
static_assert(offsetof(ConvertSetting, paletteOutput) == 216);
static_assert(offsetof(ConvertSetting, colorMode) == 240);
static_assert(offsetof(ConvertSetting, colorZeroColor) == 272);
static_assert(offsetof(ConvertSetting, netTile) == 284);
static_assert(offsetof(ConvertSetting, machine) == 293);
static_assert(offsetof(ConvertSetting, line192) == 300);
static_assert(offsetof(ConvertSetting, fillColor) == 312);
static_assert(std::endian::native == std::endian::little,
              "the record is stored in native order; a big-endian port needs byte swapping");
static_assert(std::is_trivially_copyable_v<ConvertSetting>);

constexpr std::size_t kSettingBytes = sizeof(ConvertSetting);

// The raw 316-byte image of a record and back.
std::array<std::uint8_t, kSettingBytes> SettingToBytes(const ConvertSetting& s);
// Copies min(bytes.size(), 316) bytes over the record; the rest stays as it is.
void OverlaySettingBytes(ConvertSetting& s, std::span<const std::uint8_t> bytes);

// Fills the record with the built-in defaults; pad bytes become zero.
void ResetSetting(ConvertSetting& s);
ConvertSetting DefaultSetting();

// --- Enumeration texts ---------------------------------------------------
// Each returns "" for a value outside its list.

const char* PaletteOutputText(int v);
const char* YjkAlgorithmText(int v);
const char* DitherPatternText(int v);
const char* OutputTargetText(int v);  // values 1..3
const char* ColorModeText(int v);
const char* SourceBitsText(int v);
const char* DitherSynthesisText(int v);
const char* ColorZeroModeText(int v);
const char* PaletteSortText(int v);
const char* SettingToUseText(int v);
const char* ResampleModeText(int v);
const char* AspectModeText(int v);
const char* MachineText(int v);

// The list of texts of an enumeration, in value order (OutputTarget starts at 1).
std::span<const char* const> PaletteOutputTexts();
std::span<const char* const> YjkAlgorithmTexts();
std::span<const char* const> DitherPatternTexts();
std::span<const char* const> OutputTargetTexts();
std::span<const char* const> ColorModeTexts();
std::span<const char* const> SourceBitsTexts();
std::span<const char* const> DitherSynthesisTexts();
std::span<const char* const> ColorZeroModeTexts();
std::span<const char* const> PaletteSortTexts();
std::span<const char* const> SettingToUseTexts();
std::span<const char* const> ResampleModeTexts();
std::span<const char* const> AspectModeTexts();
std::span<const char* const> MachineTexts();

// The thirteen-line summary shown over the preview, each line ended by '\n'.
std::string FormatSettingSummary(std::string_view title, const ConvertSetting& s);

// errorMultiply x 1000 in single precision, truncated toward zero (0 for NaN).
int MultiplyThousandths(float errorMultiply);

}  // namespace quorlin
