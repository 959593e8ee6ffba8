/*
 * Checks the brush layer, a circle of chords in two alternating colours with an optional picture
 * inside. Centre and radius together fix a square that places the layer, and the chords follow
 * from the same two values in 16.16 fixed point. Change notifications are counted to see which
 * setters signal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layers/Brushes.h"

using namespace gr;
using namespace layers;

TEST(BrushLayer, CircleIsMadeOfAnEvenNumberOfAlternatingChords) {
  struct Case { int radius; int chords; };
  // The counts are even so that the colours still alternate where the last chord meets the first.
  const Case cases[] = {{10, 14}, {11, 16}, {1, 6}};
  TBrushLayer b;
  b.SetCenter({50, 40});
  for (const Case& k : cases) {
    b.SetRadius(k.radius);
    const auto chords = b.Chords();
    ASSERT_EQ(int(chords.size()), k.chords + 1);
    // The first line starts and ends at (C.X + R, C.Y): zero length.
    EXPECT_EQ(chords[0].From, chords[0].To);
    EXPECT_EQ(chords[0].From, (TFixedPoint{(50 + k.radius) * 65536, 40 * 65536}));
    for (int i = 1; i <= k.chords; ++i) {
      EXPECT_NE(chords[i].From, chords[i].To);
      EXPECT_EQ(chords[i].Color, i % 2 ? 0xA0000000u : 0xA0FFFFFFu);
    }
    EXPECT_EQ(chords.back().To, chords[0].From);  // the circle closes
  }
}

TEST(BrushLayer, ColoursAlwaysGetAlphaA0) {
  TBrushLayer b;
  EXPECT_EQ(b.Color(0), 0xA0FFFFFFu);
  EXPECT_EQ(b.Color(1), 0xA0000000u);
  int changes = 0;
  b.OnChange = [&](TCustomLayer*) { ++changes; };
  b.SetColors(0xFF00FF00u, 0x12345678u);
  EXPECT_EQ(b.Color(0), 0xA000FF00u);
  // The alpha passed in, 0x12, is replaced: only the lower 24 bits are kept.
  EXPECT_EQ(b.Color(1), 0xA0345678u);
  EXPECT_EQ(changes, 1);
}

TEST(BrushLayer, CentreAndRadiusPlaceTheSquare) {
  TBrushLayer b;
  b.SetRadius(5);
  b.SetCenter({20, 30});
  EXPECT_EQ(b.Location(), (TFloatRect{15, 25, 25, 35}));
  int changes = 0;
  b.OnChange = [&](TCustomLayer*) { ++changes; };
  b.SetCenter({20, 30});  // same centre: nothing
  EXPECT_EQ(changes, 0);
  b.SetRadius(5);  // same radius still signals
  EXPECT_GT(changes, 0);
  b.SetRadius(8);
  EXPECT_EQ(b.Location(), (TFloatRect{12, 22, 28, 38}));
}

TEST(BrushLayer, PaintsTheRingAndThePictureInside) {
  TBrushLayer b;
  b.SetRadius(10);
  b.SetCenter({20, 20});
  TBitmap32 stamp(2, 2);
  stamp.Clear(0xFF112233u);
  b.SetImage(&stamp);
  TBitmap32 view(40, 40);
  view.Clear(0xFF808080u);
  // The 2 x 2 stamp is stretched over the square from 10 to 30, and the ring has to be painted
  // after it, or the stamp would cover the ring.
  b.Paint(view);
  EXPECT_EQ(view.Pixel(20, 20), 0xFF112233u);  // the stamp fills the square
  EXPECT_EQ(view.Pixel(9, 20), 0xFF808080u);   // outside the circle
  EXPECT_NE(view.Pixel(20, 30), 0xFF112233u);  // the ring is drawn over the stamp's edge
  EXPECT_EQ(view.Pixel(20, 35), 0xFF808080u);
}
