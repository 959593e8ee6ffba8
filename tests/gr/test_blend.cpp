/*
 * Pins down the per-pixel colour arithmetic with values worked out by hand. DivRound255 is the
 * rounding step; BlendReg moves every channel towards the source by its alpha, while MergeReg
 * composes two pixels that may both be transparent. The Ex forms first scale the source alpha by a
 * master alpha. The bitmap drawing tests take these functions as their reference, so a change in
 * rounding here shows there as well.
 */
#include <gtest/gtest.h>

#include "gr/Blend.h"

using namespace gr;

TEST(Blend, DivRound255RoundsToNearestBothSigns) {
  struct { int v, want; } cases[] = {{0, 0}, {127, 0}, {128, 1}, {255, 1}, {382, 1}, {383, 2},
                                     {-127, 0}, {-128, -1}, {-383, -2}, {65025, 255}, {-65025, -255}};
  for (auto c : cases) EXPECT_EQ(DivRound255(c.v), c.want) << c.v;
}

TEST(Blend, BlendMixesEveryChannelAlphaIncluded) {
  // D + (S - D) * Sa / 255 on every channel: S = (a 128, r 255, g 0, b 100), D = opaque (0, 255, 200).
  TColor32 s = Color32(255, 0, 100, 128), d = Color32(0, 255, 200, 255);
  TColor32 r = BlendReg(s, d);
  EXPECT_EQ(RedComponent(r), 128u);    // 0 + 255*128/255 = 128
  EXPECT_EQ(GreenComponent(r), 127u);  // 255 - 255*128/255 = 127
  EXPECT_EQ(BlueComponent(r), 150u);   // 200 - 100*128/255 = 149.8 -> 150
  EXPECT_EQ(AlphaComponent(r), 191u);  // 255 - 127*128/255 = 191.25 -> 191
}

TEST(Blend, BlendExtremesAndMasterAlpha) {
  TColor32 d = Color32(10, 20, 30, 40);
  // Weight 0 must return the destination exactly, and weight 255 the source exactly, alpha
  // included.
  EXPECT_EQ(BlendReg(Color32(1, 2, 3, 0), d), d);
  EXPECT_EQ(BlendReg(Color32(1, 2, 3, 255), d), Color32(1, 2, 3, 255));
  EXPECT_EQ(BlendRegEx(Color32(1, 2, 3, 255), d, 0), d);
  // Master alpha 128 halves an opaque source: weight 128.
  TColor32 r = BlendRegEx(Color32(255, 255, 255, 255), Color32(0, 0, 0, 255), 128);
  EXPECT_EQ(r, Color32(128, 128, 128, 255));
}

TEST(Blend, MergeIsNonPremultipliedOver) {
  struct Case { TColor32 s, d, want; } cases[] = {
      {Color32(1, 2, 3, 0), Color32(9, 9, 9, 9), Color32(9, 9, 9, 9)},        // transparent source
      {Color32(1, 2, 3, 255), Color32(9, 9, 9, 9), Color32(1, 2, 3, 255)},    // opaque source
      {Color32(1, 2, 3, 77), Color32(9, 9, 9, 0), Color32(1, 2, 3, 77)},      // empty destination keeps colour
      // Half over opaque: Ra = 255, Rc = (255*128*255 + 0) / 65025 = 128.
      {Color32(255, 0, 0, 128), Color32(0, 0, 255, 255), Color32(128, 0, 127, 255)},
      // Half over half: A255 = 128*255 + 128*127 = 48896, Ra = 192; red = 255*32640/48896 = 170.2.
      {Color32(255, 0, 0, 128), Color32(0, 0, 255, 128), Color32(170, 0, 85, 192)},
  };
  // In the last case blue takes the remaining weight: 255 * 16256 / 48896 = 84.8, rounded to 85.
  for (auto& c : cases) EXPECT_EQ(MergeReg(c.s, c.d), c.want) << std::hex << c.s << " over " << c.d;
}

TEST(Blend, MergeMasterAlphaScalesSourceAlpha) {
  // Source alpha 255 * 128 / 255 = 128, so this equals the half over opaque case above.
  EXPECT_EQ(MergeRegEx(Color32(255, 0, 0, 255), Color32(0, 0, 255, 255), 128), Color32(128, 0, 127, 255));
  EXPECT_EQ(MergeRegEx(Color32(255, 0, 0, 255), Color32(0, 0, 255, 255), 0), Color32(0, 0, 255, 255));
}
