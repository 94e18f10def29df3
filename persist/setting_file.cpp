#include "persist/setting_file.h"
#include "base/setting_values.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/atomic_file.h"
#include "base/file_stream.h"
#include "base/setting_fields.h"
#include "persist/file_kind.h"

namespace quorlin {

void BringSettingIntoRange(ConvertSetting& s) {
  auto* record = reinterpret_cast<std::uint8_t*>(&s);
  for (const SettingField& field : SettingFields()) {
    if (field.loadRule == LoadRule::kNone) continue;
    std::uint32_t v;
    std::memcpy(&v, record + field.offset, sizeof v);
    // A value the field takes stays; for the design's values every rule keeps them anyway,
    // and values appended after the design's are kept this way.
    const auto value = static_cast<std::int32_t>(v);
    if (value >= field.min && value <= field.max) continue;
    switch (field.loadRule) {
      case LoadRule::kMask: v &= field.operand; break;
      case LoadRule::kModulo: v %= field.operand; break;
      case LoadRule::kUnsignedMax:
        if (v > field.operand) v = field.operand;
        break;
      case LoadRule::kNone: break;
    }
    std::memcpy(record + field.offset, &v, sizeof v);
  }
  if (s.outputTarget == kNoOutput) s.outputTarget = static_cast<std::int32_t>(OutputFlag::kFile);
  // Written as "not at least 0" so that a NaN from a damaged file ends at 0.0 like any
  // other value below the range; -0.0 is at least 0 and stays as stored.
  if (!(s.errorMultiply >= 0.0f)) s.errorMultiply = 0.0f;
  if (s.errorMultiply > 0.5f) s.errorMultiply = 0.5f;
  // SCREEN2/4 and SCREEN3 have no interlaced form.
  if (ScreenModeOf(s.screenMode).tileMode) s.interlace = 0;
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

bool SaveSettingFile(const ConvertSetting& setting, const std::string& path, std::string* failure) {
  if (!IsRegularFileOrAbsent(path)) {
    if (failure != nullptr) *failure = path + ": not a regular file";
    return false;
  }
  const auto bytes = SettingToBytes(setting);
  return WriteFileAtomically(path, bytes, failure);
}

}  // namespace quorlin
