/*
 * Checks the weight a brush gives to a point of the unit disc, and that out-of-range settings are
 * limited before they reach that weight. Pressure scales the result, pinch bends the profile
 * between centre and rim, and feather fades the rim.
 */
#include <gtest/gtest.h>

#include "effects/GenericBrush.h"

using effects::TGenericBrush;

namespace {

struct WeightCase {
  float pressure, pinch, feather, x, y, weight;
};

TEST(GenericBrush, WeightTable) {
  const WeightCase cases[] = {
      // a new brush: the cone 1 - d
      {1, 0, 0, 0, 0, 1},
      {1, 0, 0, 0.5f, 0, 0.5f},
      {1, 0, 0, 1, 0, 0},
      {1, 0, 0, 0.8f, 0.8f, 0},  // outside the disc
      // pressure 0.5, feather 0.5
      {0.5f, 0, 0.5f, 0, 0, 0.5f},
      {0.5f, 0, 0.5f, 0.5f, 0, 0.25f},     // f = 1, p = 0.5
      {0.5f, 0, 0.5f, 0.75f, 0, 0.0625f},  // f = 0.5, p = 0.25
      // a hard disc and a spike
      {1, 1, 0, 0.99f, 0, 1},
      {1, -1, 0, 0, 0, 1},
      {1, -1, 0, 0.001f, 0, 0},
      // pinch 0.5: e = 2, p = sqrt(1 - d^2)
      {1, 0.5f, 0, 0.6f, 0, 0.8f},
      // pinch -0.5: e = 0.5, p = (1 - sqrt d)^2
      {1, -0.5f, 0, 0.25f, 0, 0.25f},
  };
  // The weight is the product pressure * f * p. At d = 0.75 with feather 0.5, f = (1 - 0.75) / 0.5
  // = 0.5 and p = 1 - 0.75 = 0.25, which gives 0.5 * 0.5 * 0.25 = 0.0625.
  for (const auto& c : cases) {
    TGenericBrush b;
    b.SetPressure(c.pressure);
    b.SetPinch(c.pinch);
    b.SetFeather(c.feather);
    EXPECT_NEAR(b.Weight(c.x, c.y), c.weight, 1e-6f)
        << "pressure " << c.pressure << " pinch " << c.pinch << " feather " << c.feather << " at " << c.x << "," << c.y;
  }
}

TEST(GenericBrush, NewBrushDefaults) {
  TGenericBrush b;
  EXPECT_EQ(b.Pressure(), 1.0f);
  EXPECT_EQ(b.Pinch(), 0.0f);
  EXPECT_EQ(b.Feather(), 0.0f);
}

TEST(GenericBrush, SettersClampToRange) {
  TGenericBrush b;
  b.SetPinch(2);
  EXPECT_EQ(b.Pinch(), 1.0f);
  // Pinch 1 makes the profile flat, so the weight is exactly 1 right up to the rim.
  for (float d : {0.0f, 0.3f, 0.9f, 0.999f}) EXPECT_EQ(b.Weight(d, 0), 1.0f) << d;
  b.SetPinch(-3);
  EXPECT_EQ(b.Pinch(), -1.0f);
  b.SetPressure(1.5f);
  EXPECT_EQ(b.Pressure(), 1.0f);
  b.SetPressure(-0.2f);
  EXPECT_EQ(b.Pressure(), 0.0f);
  EXPECT_EQ(b.Weight(0, 0), 0.0f);
  b.SetFeather(7);
  EXPECT_EQ(b.Feather(), 1.0f);
  b.SetFeather(-1);
  EXPECT_EQ(b.Feather(), 0.0f);
}

}  // namespace
