#pragma once
#include "base/convert_setting.h"
#include "base/screen_mode.h"
#include "engine/palette_list.h"

namespace quorlin {

// The 9-bit ordering key of a palette entry: the bits of the red, green and blue levels
// interleaved, r2 g2 b2 r1 g1 b1 r0 g0 b0 (levels taken AND 7).
int PaletteSortKey(const PaletteEntry& entry);

// Sorts palette, colorMode and the colour list together as paletteSort asks, so that
// position i of all three still describes the same entry, among the entries of `mode` (the
// entry of setting.screenMode). paletteSort 0 or an unknown value changes nothing.
void OrderPalette(ConvertSetting& setting, const ScreenModeFacts& mode, PaletteList& list);

// Lists the plain colours and the 50%:50% mixes the quantiser may draw as a checkerboard
// of two entries, one pair per distinct mix; returns the count (at most kMaxTilePairs).
// Entries marked "no use" take no part, nor entry 0 unless entryZeroUsable; the entries are
// those of `mode`.
int BuildTilePairs(const ConvertSetting& setting, bool entryZeroUsable, TilePairTable& table,
                   const ScreenModeFacts& mode);

}  // namespace quorlin
