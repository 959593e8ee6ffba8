#pragma once
// One-step effects, in place on a bitmap; alpha is always kept.
#include "gr/Bitmap32.h"

namespace fx {

// Grey g = (r + g + b) div 3; blue g, green g + depth, red g + 2 depth, each kept in 0..255.
void SepiaTone(gr::TBitmap32& bmp, int depth);
// Grey Round(0.3 r + 0.59 g + 0.11 b) in 80-bit extended precision, ties to even.
void GrayscaleImage(gr::TBitmap32& bmp);
// Anti-alias: inner pixels, rows from the top and pixels from the left, become the average of
// their four neighbours, the upper and left ones already smoothed. Needs at least 3 x 3.
void SmoothImage(gr::TBitmap32& bmp);
// Each channel (c + 255 - n) div 2 against a neighbour three to the right in the row below
// (the row above for the last row; straight below or above for the last three columns). A
// single row is embossed against its own unchanged pixels.
void EmbossImage(gr::TBitmap32& bmp);
// Red, green and blue become 255 minus themselves.
void InvertImage(gr::TBitmap32& bmp);
// Black and white by a 4 x 4 ordered threshold with error diffusion.
void DitherHalftone(gr::TBitmap32& bmp);

}  // namespace fx
