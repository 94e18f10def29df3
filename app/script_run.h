#pragma once
#include <cstddef>

#include "app/command_result.h"
#include "base/convert_setting.h"

namespace quorlin {

// What one run of a script did.
struct ScriptRun {
  std::size_t position = 0;  // the byte position where the run stopped
  bool failed = false;       // it ended on an error
  ConvertSetting setting{};  // the script setting as the run left it
  CommandResult result;      // its conversions' files, previews and messages
};

}  // namespace quorlin
