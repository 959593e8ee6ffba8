#pragma once
// Small pictures and comparisons that tests of several modules share.
#include <cstdint>
#include <cstring>
#include <random>

#include "gr/Bitmap32.h"

namespace mwtest {

inline gr::TBitmap32 Uniform(int w, int h, gr::TColor32 c) {
  gr::TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

// Every channel random, alpha included.
inline gr::TBitmap32 Noise(int w, int h, unsigned seed) {
  gr::TBitmap32 b(w, h);
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) b.Bits()[i] = gr::TColor32(rng());
  return b;
}

// Opaque, every neighbouring pixel different, with linear resampling as document layers have.
inline gr::TBitmap32 OpaqueLayerNoise(int w, int h, std::uint32_t seed) {
  gr::TBitmap32 b(w, h);
  std::uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      b.Pixel(x, y) = 0xFF000000u | (s >> 8);
    }
  b.SetResampler(gr::TResamplerKind::Linear);
  return b;
}

// Same size and the same bytes (two empty bitmaps are the same).
inline bool SameBytes(const gr::TBitmap32& a, const gr::TBitmap32& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         (a.Empty() || std::memcmp(a.Bits(), b.Bits(), std::size_t(a.Width()) * std::size_t(a.Height()) * 4) == 0);
}

}  // namespace mwtest
