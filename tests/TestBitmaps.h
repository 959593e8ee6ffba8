#pragma once
// Pictures and comparisons that the tests of every module share.
//
// Comparing: SameBytes is a plain predicate; in GoogleTest programs EXPECT_TRUE(EqualBitmaps(a, b))
// and in Qt Test programs MW_VERIFY_EQUAL_BITMAPS(a, b) fail with the first differing pixel and
// the number of differing pixels.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "gr/Bitmap32.h"

#ifdef MW_GTEST
#include <gtest/gtest.h>
#endif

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

// Gradients with a little noise and hard edges (a 7 x 5 checker), every alpha in use: smooth
// areas for the filters that look at neighbourhoods, edges for those that find them.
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

// Same size and the same bytes (two empty bitmaps are the same).
inline bool SameBytes(const gr::TBitmap32& a, const gr::TBitmap32& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         (a.Empty() || std::memcmp(a.Bits(), b.Bits(), std::size_t(a.Width()) * std::size_t(a.Height()) * 4) == 0);
}

// Empty when a and b are the same; otherwise what differs: the sizes, or the count of
// differing pixels and the first of them in row order with both ARGB values.
inline std::string BitmapDifference(const gr::TBitmap32& a, const gr::TBitmap32& b) {
  char text[160];
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    std::snprintf(text, sizeof text, "sizes differ: %d x %d and %d x %d", a.Width(), a.Height(), b.Width(), b.Height());
    return text;
  }
  if (SameBytes(a, b)) return {};
  long differing = 0;
  int fx = 0, fy = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && differing++ == 0) {
        fx = x;
        fy = y;
      }
  std::snprintf(text, sizeof text, "%ld of %ld pixels differ, the first at (%d, %d): %08X and %08X", differing,
                long(a.Width()) * a.Height(), fx, fy, unsigned(a.Pixel(fx, fy)), unsigned(b.Pixel(fx, fy)));
  return text;
}

#ifdef MW_GTEST
inline ::testing::AssertionResult EqualBitmaps(const gr::TBitmap32& a, const gr::TBitmap32& b) {
  const std::string d = BitmapDifference(a, b);
  if (d.empty()) return ::testing::AssertionSuccess() << "the bitmaps are the same";
  return ::testing::AssertionFailure() << d;
}
#endif

}  // namespace mwtest

// For Qt Test functions (QVERIFY2 returns from the calling test function on failure).
#define MW_VERIFY_EQUAL_BITMAPS(a, b)                                  \
  do {                                                                 \
    const std::string mw_difference_ = mwtest::BitmapDifference(a, b); \
    QVERIFY2(mw_difference_.empty(), mw_difference_.c_str());          \
  } while (false)
