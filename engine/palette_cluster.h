#pragma once
#include "base/color.h"
#include "base/work_image.h"
#include "engine/palette_list.h"

namespace quorlin {

// The CLUSTER selection: chooses colours for list positions c .. k-1 (the c custom colours
// are at positions 0 .. c-1 and stay; they pull pixels towards them but never move).
//
// 1. The picture's colours, counted on a 5-bit grid, are clustered in CIELAB (weighted
//    k-means, started from the most populated colour and then, one by one, the colour that
//    is heaviest times farthest from every centre so far; at most 24 rounds).
// 2. Each centre, the most populated first, takes the nearest colour of the 512-colour
//    grid (3 bits a component) that no other entry has.
// 3. The entries are refined by the quality measure: on the picture reduced to about 6000
//    pixels (86 x 71 for a 256 x 212 screen), drawn with a full Floyd-Steinberg spread, each
//    automatic entry is moved one level up or down in each component in turn, and a move is
//    kept when the blurred CIEDE2000 mean (QualityScorer's quick estimate) falls; at most
//    three rounds, the later ones only for the entries the round before moved.
//
// Deterministic. With colorZeroForced, pixels equal to colorZeroColor take no part. When
// the picture has no more grid colours than there are entries to fill, those colours are
// taken as they are (most frequent first) and the rest become 0, as with the other
// selections. Returns false when k is outside 2..16, c is not smaller than k, or memory
// runs out; the list is then untouched.
[[nodiscard]] bool ClusterPaletteColors(const WorkImage& image, PaletteList& list, int k, int c,
                                        bool colorZeroForced, ColorValue colorZeroColor);

}  // namespace quorlin
