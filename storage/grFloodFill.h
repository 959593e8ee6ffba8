#pragma once
// Boundary fill: the mask maker of the cut-out tools.
#include "gr/Bitmap32.h"

namespace storage {

// Breadth-first fill of the 4-connected region around (x, y): every reachable pixel that
// differs from `color` in any channel becomes `color`, so pixels already of that colour are the
// boundary. The start pixel is painted only when it is reached from a neighbour.
void BoundaryFill(gr::TBitmap32& b, int x, int y, gr::TColor32 color);

}  // namespace storage
