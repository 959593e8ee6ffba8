// The row kernels behind drawing and transforming against the per-pixel rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "gr/Bitmap32.h"
#include "gr/Blend.h"
#include "gr/PixelRuns.h"
#include "tests/TestBitmaps.h"

using namespace gr;

using mwtest::Noise;

// The 256 x 256 picture holds each pair of source and destination alpha once, so a shortcut for
// some alpha values cannot slip through.
TEST(DrawTo, EveryAlphaPairMatchesThePerPixelRules) {
  // Source alpha along x, destination alpha along y, colours from a generator.
  TBitmap32 src = Noise(256, 256, 3), dst0 = Noise(256, 256, 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      src.Pixel(x, y) = SetAlpha(src.Pixel(x, y), unsigned(x));
      dst0.Pixel(x, y) = SetAlpha(dst0.Pixel(x, y), unsigned(y));
    }
  src.SetDrawMode(TDrawMode::dmBlend);
  for (TCombineMode cm : {TCombineMode::cmBlend, TCombineMode::cmMerge})
    for (unsigned master : {255u, 254u, 128u, 1u, 0u}) {
      SCOPED_TRACE(testing::Message() << int(cm) << " " << master);
      src.SetCombineMode(cm);
      src.SetMasterAlpha(master);
      // Every round starts from the same destination; drawing on the result of the last one would
      // lose the known alpha pairs.
      TBitmap32 dst = dst0;
      src.DrawTo(dst, 0, 0);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          // The expected value needs the destination as it was before the draw, hence dst0 and not
          // dst.
          const TColor32 s = src.Pixel(x, y), d = dst0.Pixel(x, y);
          const TColor32 want = cm == TCombineMode::cmBlend ? BlendRegEx(s, d, master) : MergeRegEx(s, d, master);
          ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(DrawTo, RunsOfOpaqueAndClearPixelsMatchThePerPixelRules) {
  // Opaque and clear stretches longer and shorter than the kernels' blocks, cut by single
  // half-transparent pixels, drawn at an odd offset.
  TBitmap32 src = Noise(100, 3, 7), dst0 = Noise(110, 3, 8);
  for (int x = 0; x < 100; ++x) {
    // Row 0 has 37 opaque pixels, 24 clear ones, one of alpha 128, 18 opaque, one of alpha 1 and
    // 19 opaque. Rows 1 and 2 are clear and opaque throughout.
    const unsigned a = x < 37 ? 255 : x < 61 ? 0 : x == 61 ? 128 : x == 80 ? 1 : 255;
    src.Pixel(x, 0) = SetAlpha(src.Pixel(x, 0), a);
    src.Pixel(x, 1) = SetAlpha(src.Pixel(x, 1), 0);
    src.Pixel(x, 2) = SetAlpha(src.Pixel(x, 2), 255);
  }
  src.SetDrawMode(TDrawMode::dmBlend);
  for (TCombineMode cm : {TCombineMode::cmBlend, TCombineMode::cmMerge})
    for (unsigned master : {255u, 200u}) {
      SCOPED_TRACE(testing::Message() << int(cm) << " " << master);
      src.SetCombineMode(cm);
      // Master alpha 200 turns an opaque pixel into one of weight 200, so an opaque run may then
      // no longer be copied as it stands.
      src.SetMasterAlpha(master);
      TBitmap32 dst = dst0;
      // The source covers columns 3 to 102; the three columns before and the seven after must keep
      // their pixels.
      src.DrawTo(dst, 3, 0);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 110; ++x) {
          const TColor32 d = dst0.Pixel(x, y);
          TColor32 want = d;
          if (x >= 3 && x < 103) {
            const TColor32 s = src.Pixel(x - 3, y);
            want = cm == TCombineMode::cmBlend ? BlendRegEx(s, d, master) : MergeRegEx(s, d, master);
          }
          ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(PixelKernels, BilinearMatchesThePerChannelFormula) {
  // The fixed seed gives the same numbers in each run, so a failing index can be looked at again.
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; ++i) {
    const TColor32 p[4] = {TColor32(rng()), TColor32(rng()), TColor32(rng()), TColor32(rng())};
    // Extremes of the channels and of the weights matter most.
    const TColor32 q[4] = {i % 7 == 0 ? 0xFFFFFFFFu : p[0], p[1], p[2], i % 5 == 0 ? 0xFFFFFFFFu : p[3]};
    // Weights run from 0 to 256 inclusive, where 256 takes the second pixel alone; the remainder
    // is taken by 257 for that reason.
    const unsigned wx = i % 11 == 0 ? 256 : unsigned(rng() % 257), wy = i % 13 == 0 ? 256 : unsigned(rng() % 257);
    TColor32 want = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      auto ch = [&](int k) { return (q[k] >> sh) & 255; };
      const unsigned top = ch(0) * (256 - wx) + ch(1) * wx, bot = ch(2) * (256 - wx) + ch(3) * wx;
      // The weights add up to 256 * 256 = 65536, so adding 32768 before the shift rounds to
      // nearest. Rounding happens once, at the end; rounding the top and bottom sums first could
      // give a different value. The largest sum, 255 * 65536 + 32768, still fits in 32 bits.
      want |= ((top * (256 - wy) + bot * wy + 32768) >> 16) << sh;
    }
    ASSERT_EQ(detail::Bilinear(q[0], q[1], q[2], q[3], wx, wy), want) << i;
  }
}

TEST(DrawTo, LinearReductionsFollowTheBilinearFormula) {
  // Mild and strong reductions (the latter mix each pixel's own neighbours), offset and clipped.
  const TBitmap32 src = Noise(301, 203, 13);
  struct Case { TRect dst; TRect clip; };
  const Case cases[] = {
      {{-3, 2, 198, 150}, {0, 0, 120, 90}},  // 1.5 x 1.4
      {{5, -4, 86, 51}, {0, 0, 120, 90}},    // 3.7 x 3.6
      {{0, 0, 13, 9}, {0, 0, 120, 90}},      // 23 x 22
  };
  // Taps between pixel centres, edges clamped, weights in 1/256 steps rounded.
  auto tap = [](int d, int d0, int dn, int sn, int& i0, int& i1, unsigned& w) {
    // For column 0 in the first case this is 3.5 * 301 / 201 - 0.5 = 4.741, which gives source
    // columns 4 and 5 with weight 190.
    double f = (d - d0 + 0.5) * double(sn) / dn - 0.5;
    f = std::min(std::max(f, 0.0), double(sn - 1));
    i0 = int(f);
    w = unsigned((f - i0) * 256 + 0.5);
    // A fraction close to 1 rounds up to 256, which is the next pixel with weight 0.
    if (w == 256) { ++i0; w = 0; }
    // At the last pixel there is no neighbour, so both taps read the same one.
    i1 = std::min(i0 + 1, sn - 1);
  };
  for (const Case& c : cases) {
    TBitmap32 s = src;
    s.SetResampler(TResamplerKind::Linear);
    TBitmap32 dst = Noise(120, 90, 14);
    const TBitmap32 before = dst;
    // Clipping may limit which pixels are written but must not shift the mapping, which is counted
    // from the whole rectangle even where it starts at -3.
    dst.SetClipRect(c.clip);
    s.DrawTo(dst, c.dst);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        // Outside the target rectangle the noise must still be there.
        if (!c.dst.Contains(x, y)) {
          ASSERT_EQ(dst.Pixel(x, y), before.Pixel(x, y));
          continue;
        }
        int x0, x1, y0, y1;
        unsigned wx, wy;
        tap(x, c.dst.Left, c.dst.Width(), s.Width(), x0, x1, wx);
        tap(y, c.dst.Top, c.dst.Height(), s.Height(), y0, y1, wy);
        TColor32 want = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          auto ch = [&](int px, int py) { return (s.Pixel(px, py) >> sh) & 255; };
          const unsigned top = ch(x0, y0) * (256 - wx) + ch(x1, y0) * wx;
          const unsigned bot = ch(x0, y1) * (256 - wx) + ch(x1, y1) * wx;
          want |= ((top * (256 - wy) + bot * wy + 32768) >> 16) << sh;
        }
        ASSERT_EQ(dst.Pixel(x, y), want) << c.dst.Width() << ": " << x << "," << y;
      }
  }
}

// When source and destination are one bitmap, a plain loop could read pixels it has already
// overwritten. The expected picture is drawn from a separate copy, where that cannot happen.
TEST(DrawTo, OntoItselfDrawsFromTheUnchangedPicture) {
  for (TDrawMode dm : {TDrawMode::dmOpaque, TDrawMode::dmBlend}) {
    TBitmap32 b = Noise(40, 30, 12);
    b.SetDrawMode(dm);
    b.SetCombineMode(TCombineMode::cmMerge);
    const TBitmap32 copy = b;
    TBitmap32 want = b;
    copy.DrawTo(want, 3, 2);
    b.DrawTo(b, 3, 2);
    EXPECT_TRUE(mwtest::EqualBitmaps(b, want)) << int(dm);
    TBitmap32 s = copy, wantS = copy;
    // The same with stretching: 40 x 30 goes into 55 x 36, which also runs past the right and
    // bottom edges.
    copy.DrawTo(wantS, TRect{5, 5, 60, 41});
    s.DrawTo(s, TRect{5, 5, 60, 41});
    EXPECT_TRUE(mwtest::EqualBitmaps(s, wantS)) << int(dm);
  }
}
