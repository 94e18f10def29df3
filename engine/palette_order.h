#pragma once
#include "engine/convert_setting.h"
#include "engine/palette_list.h"

namespace quorlin {

// Sorts palette, colorMode and the colour list together as paletteSort asks.
void OrderPalette(ConvertSetting& setting, PaletteList& list);

// Lists plain colours and 50%:50% mixes the quantiser may draw; returns the count.
int BuildTilePairs(const ConvertSetting& setting, bool entryZeroUsable, TilePairTable& table,
                   int mode);

}  // namespace quorlin
