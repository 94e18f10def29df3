#include "persist/setting_file.h"

#include <array>
#include <cstdint>

#include "base/file_stream.h"
#include "persist/file_kind.h"

namespace quorlin {

namespace {

// A stored value read as unsigned 32 bits, so a negative value wraps instead of keeping
// its sign through the modulo.
std::uint32_t Unsigned(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

void BringSettingIntoRange(ConvertSetting& s) {
  s.outputTarget = Signed(Unsigned(s.outputTarget) & 3u);
  if (s.outputTarget == 0) s.outputTarget = 1;  // file only
  s.ditherPattern = Signed(Unsigned(s.ditherPattern) % 9u);
  s.paletteSelectMode = Signed(Unsigned(s.paletteSelectMode) & 1u);
  s.yjkAlgorithm = Signed(Unsigned(s.yjkAlgorithm) % 5u);
  s.ditherSynthesis = Signed(Unsigned(s.ditherSynthesis) & 3u);
  s.screenMode = Signed(Unsigned(s.screenMode) % 14u);
  s.paletteOutput = Signed(Unsigned(s.paletteOutput) % 5u);
  s.sourceBits = Signed(Unsigned(s.sourceBits) % 5u);
  s.colorZeroMode = Signed(Unsigned(s.colorZeroMode) % 3u);
  if (Unsigned(s.errorIgnore) > 255u) s.errorIgnore = 255;  // every negative value too
  // Written as "not at least 0" so that a NaN from a damaged file ends at 0.0 like any
  // other value below the range; -0.0 is at least 0 and stays as stored.
  if (!(s.errorMultiply >= 0.0f)) s.errorMultiply = 0.0f;
  if (s.errorMultiply > 0.5f) s.errorMultiply = 0.5f;
  // SCREEN2/4 and SCREEN3 have no interlaced form.
  if (s.screenMode == 0 || s.screenMode == 1) s.interlace = 0;
}

bool LoadSettingFile(ConvertSetting& setting, const std::string& path) {
  // The defaults come first, so a failed load never leaves the previous contents.
  ResetSetting(setting);
  if (!IsRegularFile(path)) return false;
  FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) return false;
  // Read into a scratch buffer: a read that fails half-way reports 0 bytes, and then none
  // of what it may have placed in the buffer is taken.
  std::array<std::uint8_t, kSettingBytes> bytes{};
  const std::size_t got = ReadFileStream(file.get(), bytes.data(), bytes.size());
  CloseFileStream(file);
  OverlaySettingBytes(setting, std::span<const std::uint8_t>(bytes.data(), got));
  BringSettingIntoRange(setting);
  return true;
}

bool SaveSettingFile(const ConvertSetting& setting, const std::string& path) {
  if (!IsRegularFileOrAbsent(path)) return false;
  FileStreamPtr file = OpenFileStream(path, "wb");
  if (!file) return false;
  const auto bytes = SettingToBytes(setting);
  const std::size_t written = WriteFileStream(file.get(), bytes.data(), bytes.size());
  CloseFileStream(file);
  return written == bytes.size();
}

}  // namespace quorlin
