#pragma once
#include "engine/convert_setting.h"
#include "engine/palette_list.h"
#include "engine/user_interface.h"
#include "engine/work_image.h"

namespace quorlin {

// Completes the palette of `setting` from the fitted picture and fills `list`
// (list.count = 16, 4, 256 or 0). False after it has shown its own message.
bool CreatePalette(ConvertSetting& setting, const WorkImage& fitted, PaletteList& list,
                   UserInterface& ui);

}  // namespace quorlin
