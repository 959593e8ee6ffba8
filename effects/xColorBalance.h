#pragma once
// The colour balance adjustment: gamma, contrast and per-channel offsets.
#include "gr/Bitmap32.h"

namespace fx {

// Gamma of a brightness position: (p + 100) / 100 below 0, (6 p + 100) / 100 from 0 on.
long double GammaFromBrightness(int p);

// In place: each channel through the gamma table, then c + ((c - 127) * contrast) div 255,
// then plus its offset, each step kept in 0..255. Alpha is kept.
void AdjustColors(gr::TBitmap32& bmp, int contrast, int dR, int dG, int dB, long double gamma);

// The same adjustment of source written into target, which first becomes a copy of source
// (size and settings). One pass over both: a live slider redoes the whole picture from its
// master copy this way without copying it first.
void AdjustColorsFrom(const gr::TBitmap32& source, gr::TBitmap32& target, int contrast, int dR, int dG, int dB,
                      long double gamma);

}  // namespace fx
