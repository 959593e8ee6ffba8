/*
 * Adjusts small uniform bitmaps and compares one resulting pixel with colours worked out by hand,
 * then checks on a noisy picture that neutral settings change nothing. A brightness position
 * reaches AdjustColors as a gamma from GammaFromBrightness, which has its own test.
 */
#include <gtest/gtest.h>

#include "effects/xColorBalance.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
// Reads the last pixel of the 3 x 2 bitmap, so an adjustment that stops short of the last row or
// column shows up.
TColor32 Adjusted(TColor32 c, int contrast, int r, int g, int b, int brightness) {
  TBitmap32 bmp = mwtest::Uniform(3, 2, c);
  AdjustColors(bmp, contrast, r, g, b, GammaFromBrightness(brightness));
  return bmp.Pixel(2, 1);
}
}  // namespace

TEST(ColorBalance, GammaOfTheBrightnessPosition) {
  EXPECT_EQ(GammaFromBrightness(-100), 0.0L);
  EXPECT_EQ(GammaFromBrightness(-50), 0.5L);
  EXPECT_EQ(GammaFromBrightness(0), 1.0L);
  EXPECT_EQ(GammaFromBrightness(100), 7.0L);
}

// The third case fixes the order of the steps: gamma 0 first takes 200 to 0, then contrast -255
// takes 0 to 0 + 127 = 127. With contrast first the result would be 0. Alpha passes through
// unchanged.
TEST(ColorBalance, Cases) {
  struct Case { TColor32 in; int contrast, r, g, b, brightness; TColor32 want; } cases[] = {
      {Color32(200, 100, 0, 9), 255, 0, 0, 0, 0, Color32(255, 73, 0, 9)},   // 200 + 73, 100 - 27
      {Color32(200, 100, 3, 0), 0, 0, 0, 0, -100, Color32(0, 0, 0, 0)},      // gamma 0: all black
      {Color32(200, 100, 3, 5), -255, 0, 0, 0, -100, Color32(127, 127, 127, 5)},
      {Color32(200, 100, 3), 0, -255, 0, 300, 0, Color32(0, 100, 255)},
      {Color32(200, 100, 3), 0, 10, -50, 1, 0, Color32(210, 50, 4)},
      {Color32(128, 64, 1), 0, 0, 0, 0, 100, Color32(231, 209, 116)},        // 255 (c / 255)^(1/7)
      {Color32(128, 64, 1), 0, 0, 0, 0, -50, Color32(64, 16, 0)},            // 255 (c / 255)^2
      {Color32(130, 120, 127), 10, 0, 0, 0, 0, Color32(130, 120, 127)},      // 3*10 div 255 = 0, -7*10 div 255 = 0
      {Color32(160, 90, 127), 10, 0, 0, 0, 0, Color32(161, 89, 127)},        // 33*10 div 255 = 1, -37*10 div 255 = -1
  };
  for (const Case& c : cases)
    EXPECT_EQ(Adjusted(c.in, c.contrast, c.r, c.g, c.b, c.brightness), c.want) << std::hex << c.want;
}

TEST(ColorBalance, AllZeroGivesThePictureBack) {
  const TBitmap32 pic = mwtest::Noisy(211, 97);
  TBitmap32 b = pic;
  AdjustColors(b, 0, 0, 0, 0, GammaFromBrightness(0));
  EXPECT_TRUE(mwtest::EqualBitmaps(b, pic));
}
