#include <gtest/gtest.h>

#include "effects/xComicEffect.h"
#include "gr/ThreadPool.h"
#include "tests/Errors.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
TColor32 Grey(unsigned v, unsigned a = 255) { return Color32(v, v, v, a); }

// Uniform pictures are only posterized: (channel in, step) -> channel out.
TColor32 Posterized(TColor32 c, int step) {
  TBitmap32 b = mwtest::Uniform(12, 12, c), ref = b;
  ApplyComicFilter(b, ref, 44, 6, 2, step);
  return b.Pixel(6, 6);
}
}  // namespace

TEST(ComicFilter, UniformColourIsOnlyPosterized) {
  EXPECT_EQ(Posterized(Grey(100, 30), 21), Grey(105, 30));  // Round(5.26) * 21
  EXPECT_EQ(Posterized(Color32(40, 60, 0), 20), Color32(40, 80, 0));  // Round(2.5) = 2, Round(3.5) = 4
  EXPECT_EQ(Posterized(Color32(7, 8, 255), 1), Color32(8, 8, 255));   // odd values go up by one, clamped
  EXPECT_EQ(Posterized(Color32(250, 0, 1), 150), Color32(255, 0, 150));
  EXPECT_EQ(Posterized(Grey(100), 0), Grey(100));  // a step below 1 counts as 1
}

TEST(ComicFilter, BorderAndSmallPicturesAreKept) {
  const TBitmap32 pic = mwtest::Noisy(100, 100);
  TBitmap32 b = pic;
  ApplyComicFilter(b, pic, 44, 6, 2, 21);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool kept = x < 4 || y < 4 || x > 96 || y > 96;
      if (kept) {
        ASSERT_EQ(b.Pixel(x, y), pic.Pixel(x, y)) << x << "," << y;
      }
    }
  EXPECT_NE(b.Pixel(4, 4), pic.Pixel(4, 4));
  EXPECT_NE(b.Pixel(96, 96), pic.Pixel(96, 96));
  for (auto [w, h] : {std::pair{7, 100}, std::pair{100, 7}}) {
    const TBitmap32 small = mwtest::Noisy(w, h);
    TBitmap32 s = small;
    ApplyComicFilter(s, small, 44, 6, 2, 21);
    EXPECT_TRUE(mwtest::EqualBitmaps(s, small));
  }
}

TEST(ComicFilter, BrighterNeighboursOfTheReferenceBlueDarken) {
  // Target grey 100 everywhere; in the reference, below and right of (10, 10) are 10 and 11
  // brighter in blue only (red and green are ignored): count 2, sum 21.
  TBitmap32 ref = mwtest::Uniform(20, 20, Color32(255, 0, 100));
  ref.Pixel(10, 11) = Color32(0, 255, 110);
  ref.Pixel(11, 10) = Color32(0, 255, 111);
  struct Case { int F; unsigned want; } cases[] = {{1, 90}, {-1, 110}, {4, 58}, {0, 100}};  // 21 div 2 = 10, -21 div 2 = -10
  for (const Case& c : cases) {
    TBitmap32 b = mwtest::Uniform(20, 20, Grey(100, 77));
    ApplyComicFilter(b, ref, 50, c.F, 1, 1);
    EXPECT_EQ(b.Pixel(10, 10), Grey(c.want, 77)) << c.F;
    EXPECT_EQ(b.Pixel(9, 10), Grey(100, 77));  // (10, 10) is not brighter than base 100
  }
}

TEST(ComicFilter, ReachAndDiagonals) {
  // A brighter blue column at x = 10: pixels 1, 2 or 3 to its left see it depending on the width.
  TBitmap32 ref = mwtest::Uniform(24, 24, Color32(0, 0, 100));
  for (int y = 0; y < 24; ++y) ref.Pixel(10, y) = Color32(0, 0, 130);
  auto at = [&](const TBitmap32& r, int lineWidth, int x, int y) {
    TBitmap32 b = mwtest::Uniform(24, 24, Grey(100));
    ApplyComicFilter(b, r, 44, 1, lineWidth, 21);  // base 106: the column is 24 above it
    return b.Pixel(x, y);
  };
  struct Case { int lineWidth, x; unsigned want; } cases[] = {
      {1, 9, 81}, {1, 8, 105}, {2, 8, 81}, {3, 7, 81}, {3, 6, 105}, {9, 7, 81}, {9, 6, 105},
      {4, 9, 81},  // three hits (right and two diagonals), 24 * 3 div 3
      {4, 11, 81},
  };
  for (const Case& c : cases) EXPECT_EQ(at(ref, c.lineWidth, c.x, 12), Grey(c.want)) << c.lineWidth << " " << c.x;
  // Only three diagonals are looked at: (+1, +1), (-1, -1) and (+1, -1), never (-1, +1).
  TBitmap32 dot = mwtest::Uniform(24, 24, Color32(0, 0, 100));
  dot.Pixel(9, 13) = Color32(0, 0, 130);
  EXPECT_EQ(at(dot, 4, 8, 12), Grey(81));
  EXPECT_EQ(at(dot, 4, 10, 14), Grey(81));
  EXPECT_EQ(at(dot, 4, 8, 14), Grey(81));
  EXPECT_EQ(at(dot, 4, 10, 12), Grey(105));
}

TEST(ComicFilter, SameBitmapAsReferenceActsOnAnUnchangedCopy) {
  const TBitmap32 pic = mwtest::Noisy(40, 30);
  TBitmap32 a = pic, b = pic;
  ApplyComicFilter(a, pic, 30, 8, 4, 15);
  ApplyComicFilter(b, b, 30, 8, 4, 15);
  EXPECT_TRUE(mwtest::EqualBitmaps(a, b));
  TBitmap32 wrong(40, 31);
  EXPECT_EQ(mwtest::ErrorOf<std::invalid_argument>([&] { ApplyComicFilter(a, wrong, 44, 6, 2, 21); }),
            "The comic filter needs a reference of the picture's size");
}

TEST(ComicFilter, ExtremeOffsetsDarkenFlatAreasOrNothing) {
  // A mask radius above 50 makes the offset negative: a flat area darkens by F * -T.
  TBitmap32 b = mwtest::Uniform(12, 12, Grey(100)), ref = b;
  ApplyComicFilter(b, ref, 53, 2, 2, 1);
  EXPECT_EQ(b.Pixel(6, 6), Grey(94));  // 100 - 2 * 3
  TBitmap32 c = mwtest::Uniform(12, 12, Grey(100)), cref = c;
  ApplyComicFilter(c, cref, -2000000000, 2000000000, 2, 1);
  EXPECT_EQ(c.Pixel(6, 6), Grey(100));
  ApplyComicFilter(c, cref, 2000000000, 2000000000, 2, 1);
  EXPECT_EQ(c.Pixel(6, 6), Grey(0));
}

