/*
 * Checks the arithmetic behind changing the canvas and the image size, without a document. An
 * anchor and a size difference give an offset; that offset moves the background layer or decides
 * which part of a picture is kept. Scaling, by contrast, touches the place of every layer. The
 * last test bakes a moved background into a bitmap of canvas size and compares the drawing before
 * and after.
 */
#include <gtest/gtest.h>

#include "layers/DocumentResize.h"
#include "layers/ProjectLayers.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;

namespace {

TLayer* AddPicture(TLayerCollection& c, const TBitmap32& b, TFloatRect home) {
  TLayer* l = c.Add<TLayer>();
  l->SetBitmap(b);
  l->Init(false);
  l->Position(home, 0);
  return l;
}

}  // namespace

// Anchors run row by row from 1 at the top-left to 9 at the bottom-right. Anchor 8 with (41, 21)
// takes half the width, 41 / 2 = 20, and the full height, 21. For -41 the half is -20, where
// rounding down would give -21.
TEST(DocumentResize, AnchorOffsetsMoveByNoneHalfOrAllOfTheDifference) {
  struct Case {
    int anchor, dW, dH;
    TPoint offset;
  };
  const Case cases[] = {
      {1, 41, 21, {0, 0}},    {2, 41, 21, {20, 0}},   {3, 41, 21, {41, 0}},
      {4, 41, 21, {0, 10}},   {5, 41, 21, {20, 10}},  {6, 41, 21, {41, 10}},
      {7, 41, 21, {0, 21}},   {8, 41, 21, {20, 21}},  {9, 41, 21, {41, 21}},
      // Cutting: halves truncate toward zero, not down.
      {5, -41, -21, {-20, -10}}, {9, -100, -100, {-100, -100}}, {5, 200, 0, {100, 0}},
      // Anything outside the nine counts as the top-left.
      {0, 40, 40, {0, 0}},    {10, 40, 40, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnchorOffset(c.anchor, c.dW, c.dH), c.offset) << "anchor " << c.anchor << " " << c.dW << "," << c.dH;
}

TEST(DocumentResize, OnlyTheBackgroundFollowsTheAnchor) {
  TLayerCollection c;
  TLayer* background = AddPicture(c, mwtest::OpaqueLayerNoise(800, 600, 1), {0, 0, 800, 600});
  TLayer* picture = AddPicture(c, mwtest::OpaqueLayerNoise(50, 40, 2), {10, 20, 60, 60});
  // The canvas gains 200 pixels of width; anchor 5 shifts the background by half, 100. The picture
  // layer must stay where it is.
  MoveBackgroundForCanvas(*background, 800, 600, 1000, 600, 5);
  EXPECT_EQ(background->Location(), (TFloatRect{100, 0, 900, 600}));
  EXPECT_EQ(picture->Location(), (TFloatRect{10, 20, 60, 60}));
  // Now both sides lose 100 and anchor 9 takes all of it, so the top edge becomes -100. A
  // background may reach outside the canvas.
  MoveBackgroundForCanvas(*background, 1000, 600, 900, 500, 9);
  EXPECT_EQ(background->Location(), (TFloatRect{0, -100, 800, 500}));
}

TEST(DocumentResize, ScalingMultipliesEveryEdgeOfEveryLayer) {
  TLayerCollection c;
  TLayer* background = AddPicture(c, mwtest::OpaqueLayerNoise(100, 60, 1), {0, 0, 100, 60});
  TLayer* picture = AddPicture(c, mwtest::OpaqueLayerNoise(10, 10, 2), {15, 5, 35, 25});
  // The factor is 50 / 100 = 0.5. Edges are not rounded: 15 becomes 7.5.
  ScaleLayerLocations(c, ImageSizeFactor(100, 50));
  EXPECT_EQ(background->Location(), (TFloatRect{0, 0, 50, 30}));
  EXPECT_EQ(picture->Location(), (TFloatRect{7.5f, 2.5f, 17.5f, 12.5f}));
  // The pixels stay; only the place changes.
  EXPECT_EQ(picture->Bitmap().Width(), 10);
}

TEST(DocumentResize, CuttingForThePrintPictureKeepsTheAnchoredPart) {
  const TBitmap32 picture = mwtest::Noise(10, 6, 3);
  struct Case {
    int anchor, w, h;
    TPoint from;  // where (0, 0) of the result lies in the old picture
  };
  // `from` is the anchor offset with its sign reversed. Cutting 10 x 6 to 4 x 2 at anchor 5 gives
  // offset (-3, -2), so the result starts at (3, 2); a larger canvas gives negative starts.
  const Case cases[] = {{1, 4, 2, {0, 0}}, {5, 4, 2, {3, 2}}, {9, 4, 2, {6, 4}}, {5, 14, 10, {-2, -2}},
                        {3, 14, 6, {-4, 0}}};
  for (const Case& c : cases) {
    const TBitmap32 cut = CutToCanvas(picture, c.w, c.h, c.anchor);
    ASSERT_EQ(cut.Width(), c.w);
    ASSERT_EQ(cut.Height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int sx = x + c.from.X, sy = y + c.from.Y;
        // Where the new canvas reaches past the old picture, the result must be fully transparent.
        const bool inside = sx >= 0 && sy >= 0 && sx < 10 && sy < 6;
        ASSERT_EQ(cut.Pixel(x, y), inside ? picture.Pixel(sx, sy) : 0u) << c.anchor << " at " << x << "," << y;
      }
  }
}

TEST(DocumentResize, AFlattenedBackgroundCoversTheCanvasAndDrawsTheSame) {
  TLayerCollection c;
  TLayer* background = AddPicture(c, mwtest::Noise(20, 10, 4), {0, 0, 20, 10});
  background->SetOpacity(60);
  MoveBackgroundForCanvas(*background, 20, 10, 30, 16, 5);
  // Taken before flattening, which replaces the pixels it is compared with.
  const std::unique_ptr<TBitmap32> before = FlattenLayersUpTo(c, 30, 16, 0);
  FlattenBackgroundToCanvas(*background, 30, 16, 0);
  EXPECT_EQ(background->Location(), (TFloatRect{0, 0, 30, 16}));
  // Opacity 60 is now part of the pixels, so it has to return to 100 or it would be applied twice.
  EXPECT_EQ(background->Opacity(), 100);
  EXPECT_TRUE(mwtest::SameBytes(*FlattenLayersUpTo(c, 30, 16, 0), *before));
  // With a colour under it, the new area takes the colour.
  TLayerCollection d;
  TLayer* red = AddPicture(d, mwtest::OpaqueLayerNoise(4, 4, 5), {0, 0, 4, 4});
  // Anchor 3 moves the picture right by the full 2 pixels, leaving columns 0 and 1 to the colour;
  // the old (0, 0) is now at (2, 0).
  MoveBackgroundForCanvas(*red, 4, 4, 6, 4, 3);
  FlattenBackgroundToCanvas(*red, 6, 4, 0xFFFF0000u);
  EXPECT_EQ(red->Bitmap().Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(red->Bitmap().Pixel(1, 3), 0xFFFF0000u);
  EXPECT_EQ(red->Bitmap().Pixel(2, 0), mwtest::OpaqueLayerNoise(4, 4, 5).Pixel(0, 0));
}
