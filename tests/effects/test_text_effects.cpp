/*
 * Checks the layer effects of text (shadow, glow, stroke, bevel) and the colour blur, mostly
 * through exact pixel values. An effect used alone gets its source, then its margins, and only
 * then builds its own bitmap. TBlendingEffects instead works out common margins for the enabled
 * effects, enlarges the target by them and draws source and effects there. Many expected values
 * rest on two things: where the margins place the source, and how opacity falls off from ring to
 * ring.
 */
#include <gtest/gtest.h>

#include "effects/grText.h"
#include "gr/Blend.h"
#include "tests/Errors.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
TBitmap32 LayerBitmap(int w, int h, TColor32 c) {
  TBitmap32 b = mwtest::Uniform(w, h, c);
  b.SetDrawMode(TDrawMode::dmBlend);
  b.SetCombineMode(TCombineMode::cmMerge);
  return b;
}
}  // namespace

TEST(DropShadow, DefaultsOffsetsMarginsAndRingAlphas) {
  TBEDropShadow s;
  // Each margin is the ring size 5 plus or minus the offset, and not below 0. An X of -7 casts to
  // the right, so the right needs 5 + 7 = 12 while the left would be -2 and becomes 0.
  EXPECT_EQ(s.GetDeltaSize(), (TDeltaSize{0, 0, 12, 12}));  // top, left, right, bottom
  EXPECT_EQ(s.X(), -7);
  EXPECT_EQ(s.Y(), 7);
  // The values match a quarter circle, 225 * sqrt(1 - (i / 5)^2) truncated: i = 3 gives 225 * 0.8
  // = 180 and i = 4 gives 225 * 0.6 = 135.
  EXPECT_EQ(RingAlphas(5, 225), (std::vector<std::uint8_t>{225, 220, 206, 180, 135}));
  s.SetAngle(0);
  EXPECT_EQ(s.GetDeltaSize(), (TDeltaSize{5, 15, 0, 5}));
}

TEST(DropShadow, SilhouetteIsOffsetAndRingsFadeOutward) {
  const TBitmap32 src = LayerBitmap(100, 40, Color32(200, 10, 10));
  TBEDropShadow s;
  s.SetSrc(&src);
  // The margins set here size the bitmap and place the silhouette, so they must be known before it
  // is made. The 100 x 40 shape then covers (7, 7) to (106, 46).
  s.SetGeneralDeltaSize(s.GetDeltaSize());
  s.MakeDropShadow();
  const TBitmap32& d = *s.Dst();
  ASSERT_EQ(d.Width(), 112);
  ASSERT_EQ(d.Height(), 52);
  EXPECT_EQ(s.AntiAliasingAlfa(), (std::vector<std::uint8_t>{225, 220, 206, 180, 135}));
  EXPECT_EQ(d.Pixel(7, 7), 0xE1000000u);
  EXPECT_EQ(d.Pixel(106, 46), 0xE1000000u);
  // Left of the silhouette and above it, one ring per pixel.
  const unsigned rings[] = {225, 220, 206, 180, 135};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.Pixel(6 - i, 20), TColor32(rings[i]) << 24) << i;
    EXPECT_EQ(d.Pixel(50, 6 - i), TColor32(rings[i]) << 24) << i;
  }
  // The fifth ring ends at x = 2, so this column is already empty.
  EXPECT_EQ(d.Pixel(1, 20), 0u);
  EXPECT_EQ(d.Pixel(0, 0), 0u);
}

TEST(BlendingEffects, TextShadowEnlargesAndShowsABandRightAndBelow) {
  TBitmap32 pic = LayerBitmap(100, 40, Color32(200, 10, 10));
  ApplyTextShadow(pic);
  ASSERT_EQ(pic.Width(), 112);
  ASSERT_EQ(pic.Height(), 52);
  EXPECT_EQ(pic.Pixel(0, 0), Color32(200, 10, 10));
  EXPECT_EQ(pic.Pixel(99, 39), Color32(200, 10, 10));
  // The shadow at full opacity blends onto transparent: alpha 225 * 225 / 255.
  const TColor32 full = BlendReg(0xE1000000u, 0);
  // 225 * 225 / 255 = 198.5 is rounded up to 199, which is 0xC7.
  EXPECT_EQ(full, 0xC7000000u);
  EXPECT_EQ(pic.Pixel(105, 20), full);
  EXPECT_EQ(pic.Pixel(50, 45), full);
  EXPECT_EQ(pic.Pixel(103, 3), BlendReg(TColor32(180) << 24, 0));  // the fourth ring above the silhouette
  EXPECT_EQ(pic.Pixel(103, 1), 0u);                                // beyond the fifth
}

TEST(BlendingEffects, TransparentSourceGetsNoShadow) {
  TBitmap32 pic = LayerBitmap(20, 10, Color32(9, 9, 9, 0));
  ApplyTextShadow(pic);
  // The margins depend on the settings and not on the pixels, so the picture grows even though
  // there is nothing to cast a shadow.
  ASSERT_EQ(pic.Width(), 32);
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x) ASSERT_EQ(AlphaComponent(pic.Pixel(x, y)), 0u) << x << "," << y;
}

TEST(BlendingEffects, AngleZeroCastsTheShadowLeft) {
  const TBitmap32 src = LayerBitmap(30, 10, clWhite32);
  TBitmap32 dst;
  TBlendingEffects fx;
  fx.CheckedDropShadow = true;
  fx.DropShadow().SetAngle(0);
  fx.SetSrc(&src);
  fx.SetDst(&dst);
  fx.MakeBlendingEffects();
  // The margins are 15 on the left, 0 on the right and 5 above and below, giving 30 + 15 and 10 +
  // 5 + 5. The silhouette starts at x = 5, and x = 14 is its last column not covered by the
  // source.
  ASSERT_EQ(dst.Width(), 45);
  ASSERT_EQ(dst.Height(), 20);
  EXPECT_EQ(dst.Pixel(15, 5), clWhite32);      // the source at (15, 5)
  EXPECT_EQ(dst.Pixel(5, 5), 0xC7000000u);     // its shadow 10 pixels to the left
  EXPECT_EQ(dst.Pixel(14, 10), 0xC7000000u);
}

TEST(BlendingEffects, NothingEnabledGivesTheSourceAloneWhateverDstHeld) {
  const TBitmap32 src = LayerBitmap(7, 5, Color32(1, 2, 3, 128));
  // The target already has the final size, so resizing alone would not clear it. Its white must
  // not show through the half-transparent source.
  TBitmap32 dst = mwtest::Uniform(7, 5, clWhite32);
  TBlendingEffects fx;
  fx.SetSrc(&src);
  fx.SetDst(&dst);
  EXPECT_EQ(fx.DSize(), TDeltaSize{});
  fx.MakeBlendingEffects();
  EXPECT_TRUE(mwtest::EqualBitmaps(dst, src));
  TBlendingEffects none;
  EXPECT_EQ(mwtest::ErrorOf<std::invalid_argument>([&] { none.MakeBlendingEffects(); }), "The blending effects need a source bitmap");
}

TEST(BlendingEffects, CombinedMarginsAreTheLastCandidateCoveringEverySide) {
  TBlendingEffects fx;
  fx.CheckedDropShadow = true;  // 0, 0, 12, 12
  // Margins are taken or rejected as a whole set: 5 exceeds 0 at the top and left but not 12 on
  // the other sides, so the shadow's set stays. At size 12 the glow covers each side and replaces
  // it.
  fx.CheckedOuterGlow = true;   // 5 on every side: not above 12 on the right
  EXPECT_EQ(fx.DSize(), (TDeltaSize{0, 0, 12, 12}));
  fx.OuterGlow().SetSize(12);
  EXPECT_EQ(fx.DSize(), (TDeltaSize{12, 12, 12, 12}));
  fx.CheckedStroke = true;  // 2 on every side does not cover 12; the glow's stays
  EXPECT_EQ(fx.DSize(), (TDeltaSize{12, 12, 12, 12}));
  fx.CheckedDropShadow = false;
  fx.CheckedOuterGlow = false;
  fx.Stroke().SetPosition(TBEStrokePosition::bspCenter);
  fx.Stroke().SetSize(5);
  EXPECT_EQ(fx.DSize(), (TDeltaSize{2, 2, 2, 2}));  // round(2.5) = 2
}

TEST(BlendingEffects, OuterGlowRingsAroundTheShape) {
  const TBitmap32 src = LayerBitmap(4, 4, clWhite32);
  TBitmap32 dst;
  TBlendingEffects fx;
  fx.CheckedOuterGlow = true;
  fx.OuterGlow().SetColor(Color32(0, 0, 255));
  fx.SetSrc(&src);
  fx.SetDst(&dst);
  fx.MakeBlendingEffects();
  // 4 + 5 + 5 = 14, and the source starts at (5, 5). Row 6 therefore crosses the shape, with the
  // first ring at x = 4 and the fifth at x = 0.
  ASSERT_EQ(dst.Width(), 14);
  EXPECT_EQ(dst.Pixel(5, 5), clWhite32);
  EXPECT_EQ(dst.Pixel(4, 6), BlendReg(0xE10000FFu, 0));      // first ring, opacity 225
  EXPECT_EQ(dst.Pixel(0, 6), BlendReg(0x870000FFu, 0));      // fifth ring, 135
}

TEST(Stroke, OutsideRingsOfTheGivenWidth) {
  const TBitmap32 src = LayerBitmap(4, 4, Color32(0, 0, 0));
  TBEStroke s;
  s.SetSrc(&src);
  s.SetGeneralDeltaSize(s.GetDeltaSize());
  s.MakeStroke();
  const TBitmap32& d = *s.Dst();
  ASSERT_EQ(d.Width(), 8);
  EXPECT_EQ(d.Pixel(2, 2), Color32(0, 0, 0));
  // 225 * 3 div 4 = 168, or 0xA8. At the default width of 2 the two rings are the first and the
  // last, and both are weakened this way.
  EXPECT_EQ(d.Pixel(1, 1), 0xA8FFFFFFu);  // 225 * 3 div 4, first ring
  EXPECT_EQ(d.Pixel(0, 0), 0xA8FFFFFFu);  // the last ring, also three quarters
  EXPECT_EQ(d.Pixel(0, 4), 0xA8FFFFFFu);
  s.SetSize(4);
  // The margins are not updated by SetSize. They must be set again, 4 instead of 2, before the
  // stroke is rebuilt, and the source then starts at x = 4.
  s.SetGeneralDeltaSize(s.GetDeltaSize());
  s.MakeStroke();
  const unsigned want[] = {0xA8, 0xE0, 0xDF, 0xA7};  // 168, 224, 223, 223 * 3 div 4
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Dst()->Pixel(3 - i, 5), (TColor32(want[i]) << 24) | 0xFFFFFFu) << i;
}

TEST(Stroke, InsideAndCentre) {
  const TBitmap32 src = LayerBitmap(6, 6, Color32(0, 0, 0));
  TBEStroke s;
  s.SetPosition(TBEStrokePosition::bspInside);
  s.SetSrc(&src);
  s.SetGeneralDeltaSize(s.GetDeltaSize());
  s.MakeStroke();
  // An inside stroke needs no margin, so the size stays 6 and the stroke covers the outermost two
  // pixels of the shape itself.
  ASSERT_EQ(s.Dst()->Width(), 6);
  EXPECT_EQ(s.Dst()->Pixel(0, 3), 0xA8FFFFFFu);
  EXPECT_EQ(s.Dst()->Pixel(1, 3), 0xA8FFFFFFu);
  EXPECT_EQ(s.Dst()->Pixel(2, 3), Color32(0, 0, 0));
  s.SetPosition(TBEStrokePosition::bspCenter);
  s.SetGeneralDeltaSize(s.GetDeltaSize());
  s.MakeStroke();
  // A centred stroke of 2 puts one ring outside and one inside. The margin is 1, so x = 0 is
  // outside the shape and x = 1 is its first column.
  ASSERT_EQ(s.Dst()->Width(), 8);
  EXPECT_EQ(s.Dst()->Pixel(0, 4), 0xA8FFFFFFu);
  EXPECT_EQ(s.Dst()->Pixel(1, 4), 0xA8FFFFFFu);
  EXPECT_EQ(s.Dst()->Pixel(2, 4), Color32(0, 0, 0));
}

TEST(BevelAndEmboss, LightsTheEdgesFacingTheLightAndShadesTheOthers) {
  const TBitmap32 src = LayerBitmap(20, 20, Color32(128, 128, 128));
  TBitmap32 dst;
  TBlendingEffects fx;
  fx.CheckedBevelAndEmboss = true;
  fx.SetSrc(&src);
  fx.SetDst(&dst);
  fx.MakeBlendingEffects();
  ASSERT_EQ(dst.Width(), 20);
  // The samples lie near opposite corners, and the expected order puts the light at the top left.
  // The flat centre has no slope and must keep its colour exactly.
  const TColor32 centre = dst.Pixel(10, 10), lit = dst.Pixel(1, 1), shaded = dst.Pixel(18, 18);
  EXPECT_EQ(centre, Color32(128, 128, 128));
  EXPECT_GT(RedComponent(lit), 128u);
  EXPECT_LT(RedComponent(shaded), 128u);
  EXPECT_EQ(AlphaComponent(lit), 255u);
  EXPECT_EQ(AlphaComponent(shaded), 255u);
}

TEST(BlurColors, AveragesTheFourDiagonalSamplesInPlace) {
  TBitmap32 b(3, 3);
  b.Clear(Color32(0, 0, 0, 7));
  b.Pixel(2, 2) = Color32(0, 0, 200, 9);
  // Samples outside the bitmap are clamped to the border, so (2, 2) counts itself as one of its
  // four. Alpha is not averaged: the pixels keep 7 and 9. Writing in place makes the scan order,
  // row by row from the left, part of the result.
  BlurColors(b, 1);
  // (0,0): samples (1,1), (1,0), (0,1), (0,0): all 0. (1,1): (2,2) = 200, others 0 -> 50.
  EXPECT_EQ(b.Pixel(1, 1), Color32(0, 0, 50, 7));
  // Later pixels read the new values above and to the left: (2,1) became 50, (0,2) 12,
  // (1,2) (200 + 50 + 12 + 0) / 4 = 65, so (2,2) is (200 + 50 + 65 + 50) / 4 = 91.
  EXPECT_EQ(b.Pixel(1, 2), Color32(0, 0, 65, 7));
  EXPECT_EQ(b.Pixel(2, 2), Color32(0, 0, 91, 9));
}
