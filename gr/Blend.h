#pragma once
// Pixel combination rules. Project files and effects rely on these bit for bit.
//
// Integer rounding: every division by 255 below rounds to the nearest integer. An exact tie
// can never occur (255 is odd), so the result is unambiguous; DivRound255 rounds symmetrically
// for negative values.
//
// Blend (cmBlend), with weight w = DivRound255(Sa * M) for master alpha M (w = Sa when M = 255):
//   every channel c, alpha included:  Dc := Dc + DivRound255((Sc - Dc) * w)
//   so w = 0 leaves D and w = 255 replaces D by S.
//
// Merge (cmMerge), the non-premultiplied "over" operator, with a = DivRound255(Sa * M):
//   A255 := a * 255 + Da * (255 - a)                    (the result alpha times 255)
//   Ra   := DivRound255(A255)
//   Rc   := (Sc * a * 255 + Dc * Da * (255 - a) + A255 div 2) div A255   (nearest, ties up)
//   a = 0 leaves D; a = 255 or Da = 0 gives (S colour, alpha a); A255 = 0 gives 0.
#include <cstdint>

#include "gr/Color32.h"

namespace gr {

constexpr int DivRound255(int v) { return (v + (v >= 0 ? 127 : -127)) / 255; }

constexpr TColor32 BlendRegEx(TColor32 s, TColor32 d, unsigned master) {
  int w = DivRound255(int(AlphaComponent(s)) * int(master));
  if (w == 0) return d;
  if (w == 255) return s;
  TColor32 r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int sc = int((s >> sh) & 255), dc = int((d >> sh) & 255);
    r |= TColor32(dc + DivRound255((sc - dc) * w)) << sh;
  }
  return r;
}
constexpr TColor32 BlendReg(TColor32 s, TColor32 d) { return BlendRegEx(s, d, 255); }

constexpr TColor32 MergeRegEx(TColor32 s, TColor32 d, unsigned master) {
  unsigned a = unsigned(DivRound255(int(AlphaComponent(s)) * int(master)));
  if (a == 0) return d;
  unsigned da = AlphaComponent(d);
  if (a == 255 || da == 0) return SetAlpha(s, a);
  unsigned wd = da * (255 - a);             // destination weight, 0..65025
  unsigned ws = a * 255;                    // source weight
  unsigned a255 = ws + wd;                  // > 0 here
  unsigned half = a255 / 2;
  TColor32 r = TColor32(DivRound255(int(a255))) << 24;
  for (int sh = 0; sh < 24; sh += 8) {
    unsigned sc = (s >> sh) & 255, dc = (d >> sh) & 255;
    r |= TColor32((sc * ws + dc * wd + half) / a255) << sh;
  }
  return r;
}
constexpr TColor32 MergeReg(TColor32 s, TColor32 d) { return MergeRegEx(s, d, 255); }

}  // namespace gr
