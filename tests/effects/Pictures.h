#pragma once
// Small pictures the effect tests share.
#include <cstdint>

#include "gr/Bitmap32.h"

namespace testpics {

// A deterministic picture with gradients, noise and hard edges, every alpha in use.
inline gr::TBitmap32 Noisy(int w, int h, std::uint32_t seed = 1) {
  gr::TBitmap32 b(w, h);
  std::uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const unsigned n = (s >> 24) & 63;
      const unsigned edge = ((x / 7 + y / 5) & 1) * 120;
      b.Pixel(x, y) = gr::Color32((x * 3 + n + edge) & 255, (y * 5 + n) & 255, (x + y + edge) & 255, (s >> 8) & 255);
    }
  return b;
}

inline gr::TBitmap32 Filled(int w, int h, gr::TColor32 c) {
  gr::TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

inline bool SameBytes(const gr::TBitmap32& a, const gr::TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

}  // namespace testpics
