#pragma once
#include "base/color.h"
#include "base/user_interface.h"
#include "base/work_image.h"

namespace quorlin {

// Fitting the decoded picture into the screen-sized image `dst` (already filled with
// the fill colour). Each places the picture at the top-left corner, clipped to `dst`,
// leaves the rest of `dst` untouched, ANDs every pixel it writes with
// SourceBitsMask(sourceBits) and reports progress once per output row, before the row.
// A source or placed size of 0 draws nothing.

// Unscaled copy of min(w, W) x min(h, H) pixels; progress row x 100 / H.
void ResampleCopy(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui);

// Each output pixel is the truncated mean of two horizontally adjacent source pixels,
// min(W, w / 2) columns; rows are copied one to one; progress row x 100 / H.
void ResampleHalfWidth(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui);

// Nearest-neighbour stretch to pw x ph; progress row x 100 / ph.
void ResampleNormal(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                    UserInterface& ui);

// Weighted stretch to pw x ph in single precision: interpolation where it enlarges, a
// ramp-weighted mean over the covered source pixels where it shrinks; progress
// row x 100 / ph.
void ResampleAntialias(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                       UserInterface& ui);

}  // namespace quorlin
