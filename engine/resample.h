#pragma once
#include "engine/user_interface.h"
#include "engine/work_image.h"

namespace quorlin {

// Fitting the decoded picture into the screen-sized image `dst` (already filled with
// the fill colour). Each places the picture at the top-left corner, applies the
// sourceBits mask and reports progress once per output row.
void ResampleCopy(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui);
void ResampleHalfWidth(const WorkImage& src, WorkImage& dst, int sourceBits, UserInterface& ui);
void ResampleNormal(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                    UserInterface& ui);
void ResampleAntialias(const WorkImage& src, WorkImage& dst, int pw, int ph, int sourceBits,
                       UserInterface& ui);

}  // namespace quorlin
