/*
 * Checks the pixel filters behind the comic effect: luminance, masks, levels, brightness,
 * blending, Gaussian blur, general matrices and edge detection. Small cases are compared with
 * hand-computed values, which also fix where results are truncated and clamped. The fast path of
 * each filter, ComputeImage, is compared with a loop over ComputePixel, so the two must agree bit
 * for bit, borders included. Setter tests cover the limits of kernel size, sigma, line size and
 * shift.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "effects/xImageFilters.h"
#include "tests/TestBitmaps.h"

using namespace effects;
using gr::Color32;

using mwtest::Uniform;
using mwtest::Noise;

namespace {

// Squares of patch x patch pixels of one random colour.
TBitmap32 Patches(int w, int h, int patch, unsigned seed) {
  // Dividing and multiplying by the patch size finds the patch's top-left pixel: with patch 6, x =
  // 8 reads column 6. Patch 1 returns the noise unchanged.
  const TBitmap32 n = Noise(w, h, seed);
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = n.Pixel(x / patch * patch, y / patch * patch);
  return b;
}

// Every pixel through the per-pixel definition, for comparison with the row kernels.
TBitmap32 PixelByPixel(const TImageEffect& e, const TBitmap32& src) {
  // The source stays separate from the target, so later pixels never read filtered values. Note
  // that ComputePixel takes the height before the width.
  TBitmap32 dst(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) e.ComputePixel(x, y, src.Height(), src.Width(), src.Bits(), dst.Bits());
  return dst;
}

std::vector<std::int64_t> Kernel(const TGausianBlur& g) { return g.Matrix().Val; }

}  // namespace

// The weights 0.3, 0.59 and 0.11 add up to 1, but rounding can leave the sum just below a whole
// number, and truncation then drops one. For 7 the terms 2.1 + 4.13 + 0.77 end slightly under 7
// and give 6.
TEST(PrintLum, GreysThatLoseOneInExtendedPrecision) {
  for (int v : {7, 14, 15, 21, 27, 253}) EXPECT_EQ(Lum(Color32(v, v, v)), v - 1) << v;
  for (int v : {0, 1, 6, 8, 100, 128, 254, 255}) EXPECT_EQ(Lum(Color32(v, v, v)), v) << v;
  // Pure channels show the truncation: 76.5 gives 76, 150.45 gives 150 and 28.05 gives 28.
  EXPECT_EQ(Lum(Color32(255, 0, 0)), 76);
  EXPECT_EQ(Lum(Color32(0, 255, 0)), 150);
  EXPECT_EQ(Lum(Color32(0, 0, 255)), 28);
  EXPECT_EQ(Lum(Color32(0, 0, 0, 0)), 0);
}

TEST(PrintLum, MatchesExtendedArithmeticForEveryColour) {
  int wrong = 0;
  for (unsigned r = 0; r < 256; ++r)
    for (unsigned g = 0; g < 256; ++g)
      for (unsigned b = 0; b < 256; ++b) {
        // The L suffix matters: double literals would already be rounded before the sum and could
        // move borderline colours across a whole number.
        const long double x = 0.3L * r + 0.59L * g + 0.11L * b;
        const int expect = std::min(255, int(x));
        // The counter rises only on a mismatch, and only the first four are reported, so a broken
        // Lum does not print millions of lines.
        if (Lum(Color32(r, g, b)) != expect && ++wrong < 5) ADD_FAILURE() << r << " " << g << " " << b;
      }
  EXPECT_EQ(wrong, 0);
}

TEST(PrintPixels, ThresholdMaskInvertAndCopyAlpha) {
  TBitmap32 b(4, 1);
  // 14.7 + 29.5 + 5.5 = 49.7 is truncated to 49, just under the threshold of 50 used below.
  b.Pixel(0, 0) = Color32(49, 50, 50, 200);  // Lum 49
  b.Pixel(1, 0) = Color32(50, 50, 50, 10);   // Lum 50
  b.Pixel(2, 0) = Color32(21, 21, 21);       // Lum 20
  b.Pixel(3, 0) = Color32(255, 255, 255, 0);
  TBitmap32 mask(b);
  // Lum equal to the threshold counts as white. The mask has alpha 0 whatever alpha the picture
  // had.
  ThresholdMask(mask, 50);
  EXPECT_EQ(mask.Pixel(0, 0), 0u);
  EXPECT_EQ(mask.Pixel(1, 0), 0x00FFFFFFu);
  EXPECT_EQ(mask.Pixel(2, 0), 0u);
  EXPECT_EQ(mask.Pixel(3, 0), 0x00FFFFFFu);
  ThresholdMask(mask = b, 21);  // grey 21 has Lum 20
  EXPECT_EQ(mask.Pixel(2, 0), 0u);

  TBitmap32 inv(b);
  InvertColors(inv);
  EXPECT_EQ(inv.Pixel(0, 0), Color32(206, 205, 205, 200));
  EXPECT_EQ(inv.Pixel(3, 0), Color32(0, 0, 0, 0));

  TBitmap32 t = Uniform(4, 1, Color32(1, 2, 3, 99));
  CopyAlpha(b, t);
  EXPECT_EQ(t.Pixel(0, 0), Color32(1, 2, 3, 200));
  EXPECT_EQ(t.Pixel(3, 0), Color32(1, 2, 3, 0));
  // With different sizes the pixels do not correspond, so the target keeps its own alpha.
  TBitmap32 other = Uniform(3, 1, Color32(1, 2, 3, 99));
  CopyAlpha(b, other);
  EXPECT_EQ(other.Pixel(0, 0), Color32(1, 2, 3, 99));
}

TEST(PrintPixels, AutoLevelsStretchesEachChannel) {
  // Red covers the general case: (100 - 50) * 255 div 100 = 127. Green has a range of 0, which
  // would be a division by zero, so a constant channel must skip the formula. The alphas 1, 2 and
  // 3 show that alpha is not stretched.
  TBitmap32 b(3, 1);
  b.Pixel(0, 0) = Color32(50, 7, 0, 1);
  b.Pixel(1, 0) = Color32(100, 7, 128, 2);
  b.Pixel(2, 0) = Color32(150, 7, 255, 3);
  AutoLevels(b);
  // red 50..150: (v - 50) * 255 div 100; green constant stays; blue already full range.
  EXPECT_EQ(b.Pixel(0, 0), Color32(0, 7, 0, 1));
  EXPECT_EQ(b.Pixel(1, 0), Color32(127, 7, 128, 2));
  EXPECT_EQ(b.Pixel(2, 0), Color32(255, 7, 255, 3));
}

TEST(PrintPixels, LogBrightnessWithScale148) {
  TBitmap32 b(5, 1);
  b.Pixel(0, 0) = Color32(0, 0, 0, 17);
  // The factor is proportional to the logarithm of Lum, so Lum 1 multiplies by 0 and turns the
  // pixel black. Lum 0 has no logarithm, and black has to stay black.
  b.Pixel(1, 0) = Color32(1, 1, 2);     // Lum 1: log 0
  b.Pixel(2, 0) = Color32(100, 100, 100);
  b.Pixel(3, 0) = Color32(255, 255, 255);
  // One factor serves the three channels, each clamped and truncated separately: 250 goes past
  // 255, 10 * 1.16578 = 11.66 gives 11, and 200 * 1.16578 = 233.2 gives 233.
  b.Pixel(4, 0) = Color32(250, 10, 200);  // Lum 102
  LogBrightness(b, 10, 148);
  EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0, 17));
  EXPECT_EQ(b.Pixel(1, 0), Color32(0, 0, 0));
  EXPECT_EQ(b.Pixel(2, 0), Color32(116, 116, 116));  // f = 148 * 2 / 255
  EXPECT_EQ(b.Pixel(3, 0), Color32(255, 255, 255));  // 1.397 times, clamped
  // f = 148 * log10(102) / 255 = 1.16578...
  EXPECT_EQ(b.Pixel(4, 0), Color32(255, 11, 233));
}

TEST(PrintPixels, BlendWithBase) {
  // The result keeps its own alpha 77, and the base's 10 is ignored. Percentages outside 0 to 100
  // act like the nearer end.
  const TBitmap32 base = Uniform(2, 1, Color32(200, 0, 255, 10));
  struct Case { int percent; TColor32 expect; } cases[] = {
      {40, Color32(160, 40, 255, 77)},  // 60 % base + 40 % result
      {0, Color32(200, 0, 255, 77)},
      {-5, Color32(200, 0, 255, 77)},
      {100, Color32(100, 100, 255, 77)},
      {150, Color32(100, 100, 255, 77)},
      {33, Color32(167, 33, 255, 77)},  // (67 * 200 + 33 * 100) div 100 = 167
  };
  for (const Case& c : cases) {
    TBitmap32 r = Uniform(2, 1, Color32(100, 100, 255, 77));
    BlendWithBase(base, r, c.percent);
    EXPECT_EQ(r.Pixel(1, 0), c.expect) << c.percent;
  }
  // A target of another size is left as it was.
  TBitmap32 small = Uniform(1, 1, Color32(100, 100, 255, 77));
  BlendWithBase(base, small, 40);
  EXPECT_EQ(small.Pixel(0, 0), Color32(100, 100, 255, 77));
}

TEST(PrintGauss, KernelsOfSigma14) {
  TGausianBlur g;
  g.SetSigma(1.4);
  g.SetSize(3);
  // Weights follow the Gaussian relative to a corner of 10, rounded: the edge is 10 * exp(1 /
  // 3.92) = 12.9, so 13, and the centre 10 * exp(2 / 3.92) = 16.7, so 17. Mul is the reciprocal of
  // their sum, 4 * 10 + 4 * 13 + 17 = 109.
  EXPECT_EQ(Kernel(g), (std::vector<std::int64_t>{10, 13, 10, 13, 17, 13, 10, 13, 10}));
  EXPECT_DOUBLE_EQ(g.Matrix().Mul, 1.0 / 109);
  g.SetSize(5);
  EXPECT_EQ(Kernel(g), (std::vector<std::int64_t>{10, 21, 28, 21, 10, 21, 46, 60, 46, 21, 28, 60, 77, 60, 28,
                                                   21, 46, 60, 46, 21, 10, 21, 28, 21, 10}));
  EXPECT_DOUBLE_EQ(g.Matrix().Mul, 1.0 / 821);
}

TEST(PrintGauss, SizeAndSigmaClamp) {
  TGausianBlur g;
  EXPECT_EQ(g.Size(), 5);
  EXPECT_EQ(g.Sigma(), 1.0);
  EXPECT_EQ(g.Matrix().Size, 5);
  // Even sizes move up to the next odd one, since a kernel needs a centre pixel, and the range is
  // 3 to 13. The matrix is checked after each call because it must be rebuilt along with the size.
  struct { int set, get; } sizes[] = {{4, 5}, {12, 13}, {1, 3}, {3, 3}, {100, 13}, {-3, 3}};
  for (auto s : sizes) {
    g.SetSize(s.set);
    EXPECT_EQ(g.Size(), s.get) << s.set;
    EXPECT_EQ(g.Matrix().Size, s.get) << s.set;
  }
  g.SetSigma(0.2);
  EXPECT_EQ(g.Sigma(), 1.0);
  g.SetSigma(9);
  EXPECT_EQ(g.Sigma(), 5.0);
}

TEST(PrintGauss, UniformStaysOrLosesOne) {
  for (int size : {3, 5, 7, 11}) {
    TGausianBlur g;
    g.SetSigma(1.4);
    g.SetSize(size);
    // The weighted sum times 1 / sum can land just below the whole value, and truncation then
    // takes one off. The result must still be the same at each pixel, including the borders, where
    // edge pixels repeat.
    TBitmap32 b = Uniform(9, 7, Color32(200, 100, 1, 33));
    g.Effect(b);
    const TColor32 c = b.Pixel(0, 0);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(b.Bits()[i], c);
    EXPECT_EQ(gr::AlphaComponent(c), 33u);
    EXPECT_GE(int(gr::RedComponent(c)), 199);
    EXPECT_GE(int(gr::GreenComponent(c)), 99);
    EXPECT_LE(gr::RedComponent(c), 200u);
    EXPECT_LE(gr::GreenComponent(c), 100u);
    EXPECT_LE(gr::BlueComponent(c), 1u);
  }
}

TEST(PrintGauss, KernelsBeyond32BitsStayExact) {
  // Sigma 1 at size 13: the centre weight is about e^36 times the corner's.
  TGausianBlur g;
  g.SetSize(13);
  // e^36 is about 4.3e15, above the bound of roughly 2.1e15, so neither this weight nor its
  // products with a channel fit in 32 bits.
  ASSERT_GT(g.Matrix().At(6, 6), std::int64_t(INT_MAX) * 1000000);
  EXPECT_EQ(g.Matrix().At(0, 0), 1);
  TBitmap32 b = Uniform(15, 14, Color32(255, 128, 3, 200));
  b.Pixel(0, 0) = Color32(0, 0, 0, 7);
  g.Effect(b);
  // Far from the dark corner the weights there are negligible: the colour stays or loses one.
  const TColor32 c = b.Pixel(14, 13);
  EXPECT_GE(gr::RedComponent(c), 254u);
  EXPECT_GE(gr::GreenComponent(c), 127u);
  EXPECT_GE(gr::BlueComponent(c), 2u);
  EXPECT_LE(gr::BlueComponent(c), 3u);
  EXPECT_EQ(gr::AlphaComponent(c), 200u);
  // At the corner the dark pixel repeats over a quarter of the kernel, the centre included.
  EXPECT_LT(gr::RedComponent(b.Pixel(0, 0)), 255u);
  EXPECT_EQ(gr::AlphaComponent(b.Pixel(0, 0)), 200u);  // alpha of the bottom-right neighbour
}

TEST(PrintGauss, RowKernelMatchesThePixelDefinition) {
  // Float sums up to size 9, 32-bit integers at 11, 64-bit at 13 (sigma 1 at 13 exceeds 2^54).
  for (auto [size, sigma] : {std::pair{3, 1.4}, {5, 1.4}, {7, 1.4}, {9, 1.4}, {11, 1.4}, {13, 1.4}, {13, 1.0},
                             {5, 5.0}}) {
    TGausianBlur g;
    g.SetSigma(sigma);
    g.SetSize(size);
    // Several sizes are narrower or lower than the kernel, so one window can reach past both
    // opposite borders at once.
    for (auto [w, h] : {std::pair{37, 23}, {1, 1}, {2, 9}, {12, 1}, {5, 5}, {40, 31}}) {
      // Noise, and flat patches whose sums are exact multiples of the kernel sum.
      for (int patch : {1, 6}) {
        const TBitmap32 src = Patches(w, h, patch, unsigned(size * 100 + w + int(sigma * 10)));
        TBitmap32 fast(w, h);
        g.ComputeImage(src, fast);
        EXPECT_TRUE(mwtest::EqualBitmaps(fast, PixelByPixel(g, src))) << size << " " << sigma << " " << w << "x" << h << " " << patch;
      }
    }
  }
}

TEST(PrintMatrix, SymmetricKernelWithNegativeWeights) {
  TMatrixEffect e;
  TMatrixE m;
  m.Size = 3;
  // The weights add up to 5 - 4 = 1, so with Mul 1 flat areas keep their colour. The negative ones
  // can push a sum below 0, which a blur never does.
  m.Val = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  m.Mul = 1.0;
  e.SetMatrix(m);
  const TBitmap32 src = Noise(19, 11, 5);
  TBitmap32 fast(19, 11);
  e.ComputeImage(src, fast);
  EXPECT_TRUE(mwtest::EqualBitmaps(fast, PixelByPixel(e, src)));
  // A lone bright pixel is sharpened to 255 and darkens its four neighbours to 0.
  TBitmap32 b = Uniform(3, 3, Color32(40, 40, 40));
  b.Pixel(1, 1) = Color32(100, 100, 100);
  e.Effect(b);
  EXPECT_EQ(b.Pixel(1, 1), Color32(255, 255, 255));  // 5 * 100 - 4 * 40 = 340
  EXPECT_EQ(b.Pixel(1, 0), Color32(0, 0, 0));        // 5 * 40 - 100 - 40 - 40 - 40 = -20
  // The bright centre is diagonal to the corner and has weight 0 there. The repeated edges give 5
  // * 40 - 4 * 40 = 40.
  EXPECT_EQ(b.Pixel(0, 0), Color32(40, 40, 40));
}

TEST(PrintPrewitt, LineSizeAndShiftClamp) {
  TPrevittEdges p;
  EXPECT_EQ(p.LineSize(), 3);
  EXPECT_EQ(p.Shift(), 3);
  // Line sizes stay odd between 3 and 15, with even values moving up.
  struct { int set, get; } lines[] = {{14, 15}, {1, 3}, {4, 5}, {99, 15}};
  for (auto l : lines) {
    p.SetLineSize(l.set);
    EXPECT_EQ(p.LineSize(), l.get) << l.set;
  }
  p.SetShift(0);
  EXPECT_EQ(p.Shift(), 1);
  p.SetShift(16);
  EXPECT_EQ(p.Shift(), 15);
}

TEST(PrintPrewitt, UniformIsBlackAndStepIsWhiteWithinTheShift) {
  TPrevittEdges p;
  TBitmap32 u = Uniform(8, 6, Color32(90, 20, 200, 150));
  p.Effect(u);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(u.Bits()[i], Color32(0, 0, 0, 150));

  TBitmap32 step(20, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 20; ++x) step.Pixel(x, y) = x < 10 ? Color32(0, 0, 0) : Color32(255, 255, 255);
  // The default shift is 3, so a pixel compares columns x - 3 and x + 3. These lie on different
  // sides of the step at 10 exactly for x from 7 to 12.
  p.Effect(step);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(step.Pixel(x, y), x >= 7 && x <= 12 ? Color32(255, 255, 255) : Color32(0, 0, 0)) << x << "," << y;
}

TEST(PrintPrewitt, RowKernelMatchesThePixelDefinition) {
  for (int line : {3, 5, 15})
    for (int shift : {1, 3, 15}) {
      TPrevittEdges p;
      p.SetLineSize(line);
      p.SetShift(shift);
      // With shift 15 the samples for the small pictures fall outside on both sides, which tests
      // the clamping of coordinates in the row kernel.
      for (auto [w, h] : {std::pair{41, 29}, {1, 1}, {3, 2}, {1, 17}}) {
        const TBitmap32 src = Noise(w, h, unsigned(line * 1000 + shift * 10 + w));
        TBitmap32 fast(w, h);
        p.ComputeImage(src, fast);
        EXPECT_TRUE(mwtest::EqualBitmaps(fast, PixelByPixel(p, src))) << line << " " << shift << " " << w << "x" << h;
      }
    }
}

TEST(PrintPrewitt, EdgeGreyIsTheTruncatedRoot) {
  // The root is truncated and capped: 65024 is one short of 255 * 255 and gives 254, while 2 * 765
  // * 765 = 1170450 is far beyond and still gives 255.
  struct { std::int32_t sq; int grey; } cases[] = {{0, 0}, {3, 1}, {4, 2}, {65024, 254}, {65025, 255}, {2 * 765 * 765, 255}};
  for (auto c : cases) EXPECT_EQ(detail::EdgeGrey(c.sq), c.grey) << c.sq;
  // Checks both sides of each grey's lower limit: v * v is the first value to give v, and one less
  // still gives v - 1. Rounding instead of truncating would fail here.
  for (int v = 1; v < 255; ++v) {
    ASSERT_EQ(detail::EdgeGrey(v * v), v);
    ASSERT_EQ(detail::EdgeGrey(v * v - 1), v - 1);
  }
}

TEST(PrintEffects, ComputeImageSizesTheTarget) {
  const TBitmap32 src = Noise(23, 17, 8);
  TGausianBlur g;
  TPrevittEdges p;
  TMatrixEffect asymmetric;
  TMatrixE m;
  m.Size = 3;
  // Mul is left at its default, and the checks at the end rely on colours coming through unscaled.
  // The lone off-centre weight also exposes a kernel that is mirrored or transposed.
  m.Val = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  asymmetric.SetMatrix(m);
  // The casts give the braced list a single element type; pointers to three different classes
  // would not deduce one.
  for (const TImageEffect* e : {static_cast<const TImageEffect*>(&g), static_cast<const TImageEffect*>(&p),
                                static_cast<const TImageEffect*>(&asymmetric)}) {
    // One target is too small and one too large, so both growing and shrinking to 23 x 17 are
    // covered.
    TBitmap32 small(3, 2), big(40, 40);
    e->ComputeImage(src, small);
    e->ComputeImage(src, big);
    EXPECT_TRUE(mwtest::EqualBitmaps(small, PixelByPixel(*e, src)));
    EXPECT_TRUE(mwtest::EqualBitmaps(big, small));
  }
  // The top-left weight alone copies each pixel's upper-left neighbour (edges repeat).
  TBitmap32 shifted;
  asymmetric.ComputeImage(src, shifted);
  // Colour and alpha come from opposite sides: colour follows the weight to (4, 3), while alpha is
  // taken from the lower-right neighbour (6, 5), whatever the kernel.
  EXPECT_EQ(shifted.Pixel(5, 4) & 0x00FFFFFFu, src.Pixel(4, 3) & 0x00FFFFFFu);
  EXPECT_EQ(shifted.Pixel(0, 0) & 0x00FFFFFFu, src.Pixel(0, 0) & 0x00FFFFFFu);
  EXPECT_EQ(gr::AlphaComponent(shifted.Pixel(5, 4)), gr::AlphaComponent(src.Pixel(6, 5)));
}
