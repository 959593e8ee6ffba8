#pragma once
// Row kernels shared by the bitmap drawing, transformation and line code of gr/.
// Internal to the module: callers outside gr/ use TBitmap32 and Transforms.h.
#include <cstdint>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr::detail {

// Combines a run of n source pixels onto n destination pixels with a draw mode, combine mode
// and master alpha; exactly BlendRegEx / MergeRegEx per pixel.
void CombineRun(const TColor32* s, TColor32* d, int n, TDrawMode dm, TCombineMode cm, unsigned master);

// Bilinear mix of the neighbours a b (upper row) and c d (lower row) with horizontal weight wx
// and vertical weight wy in 1/256 steps (0..256), per channel:
//   top = a * (256 - wx) + b * wx,  bottom = c * (256 - wx) + d * wx,
//   result = (top * (256 - wy) + bottom * wy + 32768) >> 16.
inline TColor32 Bilinear(TColor32 a, TColor32 b, TColor32 c, TColor32 d, unsigned wx, unsigned wy) {
  const unsigned wx0 = 256 - wx, wy0 = 256 - wy;
  TColor32 out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    unsigned top = ((a >> sh) & 255) * wx0 + ((b >> sh) & 255) * wx;
    unsigned bot = ((c >> sh) & 255) * wx0 + ((d >> sh) & 255) * wx;
    out |= ((top * wy0 + bot * wy + 32768) >> 16) << sh;
  }
  return out;
}

}  // namespace gr::detail
