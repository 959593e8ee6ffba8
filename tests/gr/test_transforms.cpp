/*
 * Checks drawing through affine transformations and through per-pixel vector fields, first the
 * coordinate maths alone and then the pixels that Transform writes. An affine test sets the source
 * rectangle, adds turns, scales and shifts in call order, and renders by mapping destination pixel
 * centres back into the source. A remap test fills a grid of 16.16 fixed-point offsets that say
 * where each destination pixel reads. The source bitmap supplies resampler, outer colour and
 * blending, the destination its clip rectangle.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "gr/Bitmap32.h"
#include "gr/Transforms.h"
#include "tests/TestBitmaps.h"

using namespace gr;

using mwtest::Noise;
using mwtest::SameBytes;

namespace {

// Channels encode the position, so a misplaced pixel shows up: (3, 1) holds (30, 10, 4). Sizes
// must stay small enough for 10 * x to fit a byte.
TBitmap32 Numbered(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(10 * x, 10 * y, x + y, 255);
  return b;
}

void ExpectNear(TFloatPoint p, double x, double y) {
  EXPECT_NEAR(p.X, x, 1e-4);
  EXPECT_NEAR(p.Y, y, 1e-4);
}

}  // namespace

TEST(AffineTransformation, QuarterTurnOfARectangleTurnsCounterClockwise) {
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, 100, 50});
  t.Rotate(50, 25, 90);
  // A quarter turn about (50, 25) swaps the half sizes 50 and 25, so the bounds become 50 - 25 to
  // 50 + 25 across and 25 - 50 to 25 + 50 down.
  TFloatRect b = t.GetTransformedBounds();
  EXPECT_NEAR(b.Left, 25, 1e-4);
  EXPECT_NEAR(b.Top, -25, 1e-4);
  EXPECT_NEAR(b.Right, 75, 1e-4);
  EXPECT_NEAR(b.Bottom, 75, 1e-4);
  ExpectNear(t.Transform(TFloatPoint{100, 0}), 25, -25);  // top-right corner goes up-left
  ExpectNear(t.Transform(TFloatPoint{50, 25}), 50, 25);   // the centre stays
  // A source point (x, y) about the centre goes to (x cos a + y sin a, -x sin a + y cos a).
  TAffineTransformation r;
  r.Rotate(0, 0, 30);
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  ExpectNear(r.Transform(TFloatPoint{3, 2}), 3 * c + 2 * s, -3 * s + 2 * c);
}

TEST(AffineTransformation, OperationsComposeInCallOrder) {
  struct Case {
    const char* name;
    void (*build)(TAffineTransformation&);
    double x, y;
  };
  // Each case maps (1, 1) by hand. Scaling first gives (2, 3) and then (12, 3); translating first
  // gives (11, 1) and then (22, 3). A quarter turn sends (x, y) to (y, -x), so turning before
  // scaling gives (1, -1) and then (2, -3). Clear drops the factor 5, leaving only the shift.
  const Case cases[] = {
      {"scale then translate", [](TAffineTransformation& t) { t.Scale(2, 3); t.Translate(10, 0); }, 12, 3},
      {"translate then scale", [](TAffineTransformation& t) { t.Translate(10, 0); t.Scale(2, 3); }, 22, 3},
      {"rotate then scale", [](TAffineTransformation& t) { t.Rotate(0, 0, 90); t.Scale(2, 3); }, 2, -3},
      {"scale then rotate", [](TAffineTransformation& t) { t.Scale(2, 3); t.Rotate(0, 0, 90); }, 3, -2},
      {"cleared", [](TAffineTransformation& t) { t.Scale(5, 5); t.Clear(); t.Translate(1, 1); }, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAffineTransformation t;
    c.build(t);
    ExpectNear(t.Transform(TFloatPoint{1, 1}), c.x, c.y);
    // The reverse undoes the forward.
    ExpectNear(t.ReverseTransform(TFloatPoint{float(c.x), float(c.y)}), 1, 1);
  }
}

TEST(AffineTransformation, IntegerReverseGivesTheSourcePixelUnderTheCentre) {
  TAffineTransformation id;
  EXPECT_EQ(id.ReverseTransform(TPoint{3, 4}), (TPoint{3, 4}));
  TAffineTransformation t;
  t.Scale(2, 2);
  t.Translate(10, 0);
  EXPECT_EQ(t.ReverseTransform(TPoint{15, 5}), (TPoint{2, 2}));    // centre (15.5, 5.5) -> (2.75, 2.75)
  // Centre (9.5, 0.5) maps to (-0.25, 0.25). The result has to be rounded down, since cutting off
  // the fraction would give column 0 and claim a hit on the source.
  EXPECT_EQ(t.ReverseTransform(TPoint{9, 0}), (TPoint{-1, 0}));    // left of the source
  TAffineTransformation q;
  q.Rotate(50, 25, 90);  // the 100 x 50 turn: view pixel (25, -25) is under source (99, 0)
  EXPECT_EQ(q.ReverseTransform(TPoint{25, -25}), (TPoint{99, 0}));
  TAffineTransformation flat;
  flat.Scale(0, 1);
  // A zero scale has no inverse. The integer form reports INT_MIN in both coordinates and the
  // floating-point form NaN, so neither can be taken for a real source position.
  EXPECT_EQ(flat.ReverseTransform(TPoint{1, 1}), (TPoint{INT_MIN, INT_MIN}));
  EXPECT_TRUE(std::isnan(flat.ReverseTransform(TFloatPoint{1, 1}).X));
}

TEST(AffineRender, IdentityCopiesAndQuarterTurnMovesWholePixels) {
  // Both kinds must agree here because each destination centre lands exactly on a source pixel
  // centre, where linear filtering gives that pixel full weight.
  for (TResamplerKind k : {TResamplerKind::Nearest, TResamplerKind::Linear}) {
    SCOPED_TRACE(int(k));
    TBitmap32 src = Numbered(4, 2);
    src.SetResampler(k);
    TAffineTransformation id;
    id.SetSrcRect(TFloatRect{0, 0, 4, 2});
    TBitmap32 copy(4, 2);
    Transform(copy, src, id);
    EXPECT_TRUE(mwtest::EqualBitmaps(copy, src));

    TAffineTransformation t;
    t.SetSrcRect(TFloatRect{0, 0, 4, 2});
    t.Rotate(2, 1, 90);
    TFloatRect b = t.GetTransformedBounds();
    // The turn about (2, 1) leaves the bounds at (1, -1) to (3, 3); shifting by (-1, 1) brings
    // them to the origin, so the result fills the 2 x 4 bitmap.
    t.Translate(-b.Left, -b.Top);
    TBitmap32 dst(2, 4);
    Transform(dst, src, t);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 2; ++i) EXPECT_EQ(dst.Pixel(i, j), src.Pixel(3 - j, i)) << i << "," << j;
  }
}

TEST(AffineRender, OnlyPixelsOverTheSourceChangeAndEdgesReadTheOuterColour) {
  TBitmap32 src(2, 1);
  src.Pixel(0, 0) = Color32(200, 0, 0, 255);
  src.Pixel(1, 0) = Color32(0, 200, 0, 255);
  src.SetOuterColor(Color32(0, 0, 100, 55));
  src.SetResampler(TResamplerKind::Linear);
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, 2, 1});
  t.Translate(0.5, 0);
  TBitmap32 dst(4, 1);
  dst.Clear(0xFF123456u);
  Transform(dst, src, t);
  // Centre 0.5 maps to 0 (on the source, left edge inclusive): half outer colour, half pixel 0.
  EXPECT_EQ(dst.Pixel(0, 0), Color32(100, 0, 50, 155));
  EXPECT_EQ(dst.Pixel(1, 0), Color32(100, 100, 0, 255));
  // Centre 2.5 maps to 2, the right edge: not on the source.
  EXPECT_EQ(dst.Pixel(2, 0), 0xFF123456u);
  EXPECT_EQ(dst.Pixel(3, 0), 0xFF123456u);
}

TEST(AffineRender, CombinesWithTheSourcesModesAndHonoursTheClip) {
  TBitmap32 src(2, 2);
  src.Clear(Color32(255, 0, 0, 128));
  src.SetDrawMode(TDrawMode::dmBlend);
  src.SetCombineMode(TCombineMode::cmMerge);
  src.SetMasterAlpha(200);
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, 2, 2});
  t.Translate(1, 1);
  TBitmap32 dst(4, 4);
  dst.Clear(Color32(0, 0, 255, 255));
  // Only row 1 of the shifted 2 x 2 picture survives, as the bottom bound is exclusive. Draw mode,
  // combine mode and master alpha come from the source, the clip from the destination.
  dst.SetClipRect(TRect{0, 0, 4, 2});
  Transform(dst, src, t);
  // Source alpha 128 * 200 / 255 = 100.4 -> 100 over an opaque destination: red 100, blue 155.
  const TColor32 mixed = Color32(100, 0, 155, 255);
  EXPECT_EQ(dst.Pixel(1, 1), mixed);
  EXPECT_EQ(dst.Pixel(2, 1), mixed);
  EXPECT_EQ(dst.Pixel(0, 1), Color32(0, 0, 255, 255));
  EXPECT_EQ(dst.Pixel(1, 2), Color32(0, 0, 255, 255));  // below the clip rectangle
}

TEST(AffineRender, ResultIsIndependentOfClipping) {
  TBitmap32 src = Noise(301, 203, 7);
  for (TResamplerKind k : {TResamplerKind::Nearest, TResamplerKind::Linear}) {
    SCOPED_TRACE(int(k));
    src.SetResampler(k);
    src.SetDrawMode(TDrawMode::dmBlend);
    src.SetCombineMode(TCombineMode::cmMerge);
    TAffineTransformation t;
    t.SetSrcRect(TFloatRect{0, 0, 301, 203});
    // A turn, unequal scales and a shift keep samples off the pixel grid, so source coordinates
    // that depended on where the clip begins could show up as differing pixels.
    t.Rotate(150.5, 101.5, 30);
    t.Scale(1.3, 0.9);
    t.Translate(20, 40);
    TBitmap32 base = Noise(420, 330, 9);
    TBitmap32 one = base, clipped = base;
    Transform(one, src, t);
    EXPECT_FALSE(SameBytes(one, base));
    const TRect part{37, 51, 203, 299};
    clipped.SetClipRect(part);
    Transform(clipped, src, t);
    for (int y = 0; y < 330; ++y)
      for (int x = 0; x < 420; ++x)
        ASSERT_EQ(clipped.Pixel(x, y), part.Contains(x, y) ? one.Pixel(x, y) : base.Pixel(x, y)) << x << "," << y;
  }
}

TEST(VectorMap, BilinearInterpolationCountsOutsideCellsAsZero) {
  TVectorMap m;
  m.SetSize(2, 2);
  // Vectors are 16.16 fixed point, so 65536 is one pixel.
  m.At(0, 0) = TFixedPoint{65536, -65536};
  m.At(1, 0) = TFixedPoint{3 * 65536, 0};
  m.At(0, 1) = TFixedPoint{1, -1};
  m.At(1, 1) = TFixedPoint{4 * 65536, 8 * 65536};
  const TFixed H = 32768, Q = 16384;
  struct Case { TFixed x, y; TFixedPoint want; };
  // The wanted values are weighted sums of up to four cells. At (1.25, 1.25) only cell (1, 1)
  // contributes, with weight 3/4 * 3/4, so 4 * 65536 becomes 147456 and 8 * 65536 becomes 294912.
  // At (-0.5, 0) cell (0, 0) has weight 1/2.
  const Case cases[] = {
      {0, 0, {65536, -65536}},                     // a cell itself
      {H, 0, {2 * 65536, -H}},                     // between two cells
      {65536 + Q, 65536 + Q, {147456, 294912}},     // 9/16 of the corner cell, the rest outside
      {-H, 0, {H, -H}},                            // half outside on the left
      {-65536, 0, {0, 0}},                         // wholly outside
      {5 * 65536, -7 * 65536, {0, 0}},
      {0, H, {H + 1, -H}},                         // exact halves: 32768.5 -> 32769, -32768.5 -> -32768
  };
  for (const Case& c : cases) {
    TFixedPoint v = m.FixedVectorX(c.x, c.y);
    EXPECT_EQ(v.X, c.want.X) << c.x << "," << c.y;
    EXPECT_EQ(v.Y, c.want.Y) << c.x << "," << c.y;
  }
  TVectorMap one;
  one.SetSize(1, 1);
  one.At(0, 0) = TFixedPoint{1, -1};
  EXPECT_EQ(one.FixedVectorX(H, 0), (TFixedPoint{1, 0}));  // 0.5 rounds up, -0.5 rounds up
  TVectorMap big;  // extreme vectors interpolate without overflow
  big.SetSize(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) big.At(x, y) = TFixedPoint{INT32_MIN, INT32_MAX};
  EXPECT_EQ(big.FixedVectorX(H, H), (TFixedPoint{INT32_MIN, INT32_MAX}));
  EXPECT_EQ(big.FixedVectorX(0, 0), (TFixedPoint{INT32_MIN, INT32_MAX}));
  m.SetSize(2, 2);  // same size keeps the vectors
  EXPECT_EQ(m.At(1, 1), (TFixedPoint{4 * 65536, 8 * 65536}));
  m.SetSize(3, 2);
  EXPECT_EQ(m.At(1, 1), (TFixedPoint{}));
}

TEST(RemapRender, ZeroFieldCopiesAndAConstantFieldShifts) {
  for (TResamplerKind k : {TResamplerKind::Nearest, TResamplerKind::Linear}) {
    SCOPED_TRACE(int(k));
    TBitmap32 src = Numbered(5, 3);
    src.SetResampler(k);
    src.SetOuterColor(0x11223344u);
    TRemapTransformation t;
    t.VectorMap().SetSize(5, 3);
    TBitmap32 dst(5, 3);
    Transform(dst, src, t, dst.BoundsRect());
    EXPECT_TRUE(mwtest::EqualBitmaps(dst, src));
    // The vector is added to the destination position to find the source position, so (1, -1)
    // moves the picture left and down.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) t.VectorMap().At(x, y) = TFixedPoint{65536, -65536};
    Transform(dst, src, t, dst.BoundsRect());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst.Pixel(x, y), x + 1 < 5 && y >= 1 ? src.Pixel(x + 1, y - 1) : 0x11223344u) << x << "," << y;
  }
}

TEST(RemapRender, FractionalVectorsInterpolateAndNearestRoundsHalvesUp) {
  TBitmap32 src(3, 1);
  src.Pixel(0, 0) = Color32(0, 0, 0, 255);
  src.Pixel(1, 0) = Color32(100, 200, 40, 255);
  src.Pixel(2, 0) = Color32(200, 0, 80, 255);
  TRemapTransformation t;
  t.VectorMap().SetSize(3, 1);
  t.VectorMap().At(0, 0) = TFixedPoint{32768, 0};  // 0.5 px
  t.VectorMap().At(1, 0) = TFixedPoint{16384, 0};  // 0.25 px
  TBitmap32 dst(3, 1);
  src.SetResampler(TResamplerKind::Linear);
  Transform(dst, src, t, dst.BoundsRect());
  // 0 + 0.5 lies midway between pixels 0 and 1; 1 + 0.25 takes three quarters of pixel 1 and a
  // quarter of pixel 2, so red is 75 + 50 = 125.
  EXPECT_EQ(dst.Pixel(0, 0), Color32(50, 100, 20, 255));
  EXPECT_EQ(dst.Pixel(1, 0), Color32(125, 150, 50, 255));
  src.SetResampler(TResamplerKind::Nearest);
  Transform(dst, src, t, dst.BoundsRect());
  // Position 0.5 rounds up to 1 and 1.25 rounds down to 1, so both read pixel 1.
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(1, 0));
  EXPECT_EQ(dst.Pixel(1, 0), src.Pixel(1, 0));
}

TEST(RemapRender, RendersOnlyTheRectangleAndCombines) {
  TBitmap32 src(6, 6);
  src.Clear(Color32(255, 255, 255, 100));
  src.SetDrawMode(TDrawMode::dmBlend);
  TRemapTransformation t;
  t.VectorMap().SetSize(6, 6);
  TBitmap32 dst(6, 6);
  dst.Clear(clBlack32);
  std::vector<TRect> changed;
  dst.AddChangeListener([&](const TBitmap32&, const TRect& r) { changed.push_back(r); });
  Transform(dst, src, t, TRect{4, -2, 9, 3});  // clipped to the bitmap
  // No merge mode is set here, so alpha is mixed with the same weights as colour: (100 * 100 + 255
  // * 155) / 255 is about 194. The merge test above stays at 255.
  const TColor32 mixed = Color32(100, 100, 100, 194);  // white at alpha 100 over black
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.Pixel(x, y), x >= 4 && y < 3 ? mixed : clBlack32) << x << "," << y;
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], (TRect{4, 0, 6, 3}));
  Transform(dst, src, t, TRect{7, 7, 9, 9});  // wholly outside: nothing, no announcement
  EXPECT_EQ(changed.size(), 1u);
}

TEST(AffineRender, PixelsOutsideTheSourceClipReadTheOuterColour) {
  TBitmap32 src = Numbered(4, 1);
  // The source's clip also limits reading: columns 0 and 3 exist and lie within the source
  // rectangle, yet they count as outside and are replaced by the outer colour.
  src.SetClipRect(TRect{1, 0, 3, 1});
  src.SetOuterColor(0x80FF00FFu);
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, 4, 1});
  TBitmap32 dst(4, 1);
  Transform(dst, src, t);
  EXPECT_EQ(dst.Pixel(0, 0), 0x80FF00FFu);
  EXPECT_EQ(dst.Pixel(1, 0), src.Pixel(1, 0));
  EXPECT_EQ(dst.Pixel(2, 0), src.Pixel(2, 0));
  EXPECT_EQ(dst.Pixel(3, 0), 0x80FF00FFu);
}
