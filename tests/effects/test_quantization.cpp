#include <gtest/gtest.h>

#include <vector>

#include "effects/xColorQuantization.h"
#include "effects/xWarhol.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
TArrayOfColor32Entry PaletteOf(const std::vector<TColor32>& pixels, int maxColors, int bits = 8) {
  TBitmap32 b(int(pixels.size()), 1);
  for (int x = 0; x < int(pixels.size()); ++x) b.Pixel(x, 0) = pixels[std::size_t(x)];
  TOctreeColorQuantizer q(maxColors, bits);
  EXPECT_TRUE(q.ProcessImage(b));
  TArrayOfColor32Entry p = q.GetPaletteArray();
  EXPECT_EQ(int(p.size()), q.ColorCount());
  return p;
}
}  // namespace

TEST(Octree, PaletteFollowsTheTreeWalkBlackBeforeWhite) {
  EXPECT_EQ(PaletteOf({clWhite32, clBlack32, clWhite32}, 8),
            (TArrayOfColor32Entry{Color32(0, 0, 0, 0), Color32(255, 255, 255, 0)}));
}

TEST(Octree, FoldsTheNewestDeepestNodeFirst) {
  // Three leaves for two colours: the white branch folds first (nothing changes), then the
  // node holding black and (0, 0, 1), whose average is black.
  EXPECT_EQ(PaletteOf({clBlack32, clWhite32, Color32(0, 0, 1)}, 2),
            (TArrayOfColor32Entry{Color32(0, 0, 0, 0), Color32(255, 255, 255, 0)}));
}

TEST(Octree, MergesTheSmallestChildIntoTheLargestWhenFoldingLeavesTooFew) {
  // Three siblings and two colours wanted: (0,0,1) (one pixel, first among the smallest)
  // joins black (three pixels); (0,1,0) arrives again afterwards and stays.
  const TColor32 a = Color32(0, 0, 0), b = Color32(0, 0, 1), c = Color32(0, 1, 0);
  EXPECT_EQ(PaletteOf({a, a, a, b, c, c}, 2), (TArrayOfColor32Entry{Color32(0, 0, 0, 0), Color32(0, 1, 0, 0)}));
  // Averages use integer division: four pixels with blue sum 1 give blue 0, as above; with
  // three blue-1 pixels and one blue-0 the average is 0 as well.
  EXPECT_EQ(PaletteOf({b, b, b, a, c}, 2), (TArrayOfColor32Entry{Color32(0, 0, 0, 0), Color32(0, 1, 0, 0)}));
}

TEST(Octree, ColorBitsAreKeptInRange) {
  // One bit: everything below 128 in each channel is one leaf.
  EXPECT_EQ(PaletteOf({Color32(0, 0, 0), Color32(100, 100, 101)}, 8, 0), (TArrayOfColor32Entry{Color32(50, 50, 50, 0)}));
  EXPECT_EQ(PaletteOf({Color32(0, 0, 0), Color32(0, 0, 1)}, 8, 9).size(), 2u);
  EXPECT_TRUE(PaletteOf({}, 8).empty());
}

TEST(Octree, NeverHoldsMoreThanMaxColors) {
  TBitmap32 pic = mwtest::Noisy(97, 61);
  for (int maxColors : {1, 3, 7, 8, 32}) {
    TOctreeColorQuantizer q(maxColors, 8);
    q.ProcessImage(pic);
    EXPECT_EQ(q.ColorCount(), maxColors);
    EXPECT_EQ(int(q.GetPaletteArray().size()), maxColors);
  }
}

TEST(IndexedImage, NearestEntryLowerIndexOnTiesAndWeights) {
  TBitmap32 b(4, 1);
  b.Pixel(0, 0) = Color32(5, 0, 0);    // 30*25 from both entries: index 0
  b.Pixel(1, 0) = Color32(0, 0, 0);    // index 1
  b.Pixel(2, 0) = Color32(0, 9, 0);    // green weighs 59: 59*81 to (0,0,0) vs 30*100+59*81 -> 1
  b.Pixel(3, 0) = Color32(9, 0, 40);   // 30+11*1600 vs 30*81+11*1600 -> 0
  TIndexedImage img(b, {Color32(10, 0, 0, 0), Color32(0, 0, 0, 0)});
  const int* row = img.ImageIndexes().Row(0);
  EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(img.PalleteWeights(), (std::vector<std::int64_t>{2, 2}));

  TBitmap32 out(4, 1);
  out.Clear(0x12345678u);
  img.SetPalettedBitmap(out, {0xFFABCDEFu});  // index 1 has no colour here: left alone
  EXPECT_EQ(out.Pixel(0, 0), 0xFFABCDEFu);
  EXPECT_EQ(out.Pixel(1, 0), 0x12345678u);
  img.SetPalettedBitmap(out);
  EXPECT_EQ(out.Pixel(1, 0), Color32(0, 0, 0, 0));
}

TEST(IndexedImage, EmptyPaletteGivesMinusOneAndWritesNothing) {
  TBitmap32 b = mwtest::Uniform(3, 2, clWhite32);
  TIndexedImage img(b, {});
  for (int i : img.ImageIndexes().Indexes) EXPECT_EQ(i, -1);
  TBitmap32 out = mwtest::Uniform(3, 2, 0x11223344u);
  img.SetPalettedBitmap(out);
  EXPECT_TRUE(mwtest::EqualBitmaps(out, mwtest::Uniform(3, 2, 0x11223344u)));
}

TEST(OrderByWeight, HeaviestFirstBySwapsAsTheyFall) {
  EXPECT_EQ(OrderByWeight({5, 3, 9, 3}), (std::vector<int>{2, 0, 1, 3}));
  // Equal weights never swap with each other but may be reordered through a heavier one.
  EXPECT_EQ(OrderByWeight({1, 1, 2}), (std::vector<int>{2, 1, 0}));
  EXPECT_TRUE(OrderByWeight({}).empty());
}
