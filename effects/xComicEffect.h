#pragma once
// The comic drawing: posterized channels with dark outlines where a neighbourhood is brighter.
#include "gr/Bitmap32.h"

namespace fx {

// Changes target in place; reference (the same size, usually an unchanged copy) decides where
// outlines go through its blue channel. Offset 50 - MaskRadius, darkening factor F, neighbours
// at distances 1 .. min(LineWidth, 3) (three diagonals from LineWidth 4), posterize step
// Posterize (below 1 counts as 1). The 4-pixel border at the top and left and the 3-pixel
// border at the bottom and right are kept; pictures under 8 x 8 are left alone.
// Throws std::invalid_argument when the sizes differ.
void ApplyComicFilter(gr::TBitmap32& target, const gr::TBitmap32& reference, int MaskRadius, int F, int LineWidth,
                      int Posterize);

}  // namespace fx
