#pragma once
#include <string>
#include <string_view>

#include "base/convert_setting.h"

namespace quorlin {

// Applies "FIELD=VALUE" to a scalar field of the record. VALUE is a number, a float for
// errorMultiply, #RRGGBB for colours, on/off/true/false for flags, or the text of an item
// of the field's list ("pattern of brick"). False with a message for anything else.
bool ApplySettingAssignment(ConvertSetting& setting, std::string_view assignment, std::string& error);

// The names of the fields ApplySettingAssignment knows, for the help text.
std::string SettingFieldNames();

}  // namespace quorlin
