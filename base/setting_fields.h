#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/convert_setting.h"

namespace quorlin {

// Int is a 32-bit integer, Byte a one-byte one (machine), Flag a one-byte 0/1.
enum class SettingKind { Int, Flag, Float, Color, Byte };

// How loading a setting file brings a stored value into range (the file may come from
// anywhere): kMask keeps the bits of `operand`, kModulo takes the unsigned value modulo
// `operand`, kUnsignedMax turns every value above `operand` as unsigned (every negative
// value too) into `operand`.
enum class LoadRule { kNone, kMask, kModulo, kUnsignedMax };

// One scalar field of ConvertSetting: its name, where it lies in the record, its type, the
// values a user may give it, the texts of its list and how a loaded value is brought into
// range. The settings summary, --set, the setting-file loader and the settings dialog all
// read this one table.
struct SettingField {
  const char* name;
  std::size_t offset;
  SettingKind kind;
  long long min;
  long long max;
  std::span<const char* const> (*texts)();  // item texts of the list; nullptr for none
  int firstValue;                           // value of the first text
  LoadRule loadRule;
  std::uint32_t operand;
  // A number given for the field is an MSX SCREEN number, read as the script's SCREEN command
  // reads it (8 is SCREEN8), and a name may drop one number of its slash form ("SCREEN10").
  bool screenNumber = false;
};

// How many bytes of the record the field takes: 1 for flags and byte fields, else 4.
constexpr std::size_t FieldWidth(const SettingField& f) {
  return f.kind == SettingKind::Flag || f.kind == SettingKind::Byte ? 1 : 4;
}
// The integer value of a Flag, Byte or Int field (the bits of the others).
std::int32_t ReadFieldInteger(const ConvertSetting& s, const SettingField& f);
void WriteFieldInteger(ConvertSetting& s, const SettingField& f, std::int32_t v);

// Every scalar field in record order (the palette and the colour modes are arrays, not here).
std::span<const SettingField> SettingFields();
// The field of that name (letter case ignored); null when there is none.
const SettingField* FindSettingField(std::string_view name);

// Applies "FIELD=VALUE" to a scalar field of the record. VALUE is a number, a float for
// errorMultiply, #RRGGBB for colours, on/off/true/false for flags, or the text of an item
// of the field's list ("pattern of brick"), letter case ignored; for screenMode a SCREEN
// number or a mode name. False with a message for anything else.
[[nodiscard]] bool ApplySettingAssignment(ConvertSetting& setting, std::string_view assignment,
                                          std::string& error);

// The names of the fields ApplySettingAssignment knows, for the help text.
std::string SettingFieldNames();

// Every field with its type, the values it takes (the texts of its list with their numbers)
// and its built-in default, a few lines each, for a listing of what --set accepts.
std::string FormatSettingFieldList();

}  // namespace quorlin
