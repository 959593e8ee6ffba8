/*
 * Small bitmaps of one or two flat colours go through the drawing, filling and copying helpers,
 * and the results are compared pixel by pixel, often as rows of '#' and '.'. The expected values
 * pin down edge behaviour: whether right and bottom edges are included, what happens outside the
 * bitmap, and whether colours are stored or blended. The geometry tests do the same with plain
 * numbers, and with layers placed in a collection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "storage/BitmapHelpers.h"
#include "storage/Geometry.h"
#include "storage/grFloodFill.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace storage;

namespace {

// Looks at alpha alone, so a change of colour goes unnoticed; tests that care about colour compare
// whole pixels.
std::vector<unsigned> AlphaRow(const TBitmap32& b, int y) {
  std::vector<unsigned> r;
  for (int x = 0; x < b.Width(); ++x) r.push_back(AlphaComponent(b.Pixel(x, y)));
  return r;
}

// '#' where the pixel is `on`, '.' elsewhere.
std::vector<std::string> Art(const TBitmap32& b, TColor32 on) {
  // A pixel counts only if its four channels equal `on`, alpha included, so a blended or nearly
  // right colour shows as '.'.
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string s;
    for (int x = 0; x < b.Width(); ++x) s += b.Pixel(x, y) == on ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

constexpr TColor32 kInk = 0xFF336699u;
// Same colour as kInk but with alpha 0. Feathering that touches only alpha therefore gives
// SetAlpha(kInk, n) on both sides of an edge.
constexpr TColor32 kClearInk = 0x00336699u;

}  // namespace

// ---- FeatherEdges ----

TEST(FeatherEdges, WidthZeroChangesNothing) {
  TBitmap32 b = mwtest::Uniform(12, 12, kClearInk);
  b.FillRect(4, 4, 8, 8, kInk);
  const TBitmap32 before(b);
  // The empty rectangle means an offset of 0,0, and the master is opaque everywhere, so neither
  // restricts the result. The same pair is used below wherever the master is not the subject.
  FeatherEdges(b, 0, mwtest::Uniform(12, 12, clWhite32), TRect{});
  for (int y = 0; y < 12; ++y) EXPECT_EQ(AlphaRow(b, y), AlphaRow(before, y));
}

TEST(FeatherEdges, WidthOneGivesOneOuterRingOf254AndNoInnerRing) {
  TBitmap32 b = mwtest::Uniform(12, 12, kClearInk);
  b.FillRect(4, 4, 8, 8, kInk);
  FeatherEdges(b, 1, mwtest::Uniform(12, 12, clWhite32), TRect{});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
      // The square covers 4 to 7 and the ring 3 to 8 both ways, corners included: 36 - 16 = 20
      // pixels go from alpha 0 to 254.
      const bool ring = !inside && x >= 3 && x < 9 && y >= 3 && y < 9;
      EXPECT_EQ(b.Pixel(x, y), inside ? kInk : ring ? SetAlpha(kInk, 254) : kClearInk) << x << "," << y;
    }
}

TEST(FeatherEdges, WidthFiveRampsAcrossTheEdge) {
  // Opaque left half; the ramp runs 255 255 254 190 | 64 1 0 with the old edge between x 9 and 10.
  TBitmap32 b = mwtest::Uniform(20, 12, kClearInk);
  // The opaque half reaches the top and bottom of the bitmap, so the only edge is the vertical one
  // and the rows between the borders must come out alike.
  b.FillRect(0, 0, 10, 12, kInk);
  FeatherEdges(b, 5, mwtest::Uniform(20, 12, clWhite32), TRect{});
  const std::vector<unsigned> ramp{255, 255, 255, 255, 255, 255, 255, 255, 254, 190, 64, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<unsigned> untouched{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Rows 0, 1, 10 and 11 keep the hard edge because the two outermost rows are left alone. In the
  // others x 8 to 11 become 254, 190, 64 and 1.
  for (int y = 0; y < 12; ++y) EXPECT_EQ(AlphaRow(b, y), (y < 2 || y >= 10) ? untouched : ramp) << "row " << y;
  EXPECT_EQ(b.Pixel(10, 5), SetAlpha(kInk, 64));  // colour kept
}

TEST(FeatherEdges, TwoOutermostRowsAndColumnsNeverChange) {
  // Opaque columns 2 and 7 and rows 2 and 7 of a 10 x 10: their outer neighbours lie in the border.
  TBitmap32 b = mwtest::Uniform(10, 10, kClearInk);
  // FillRect leaves out its right and bottom, so this is column 2 over rows 2 to 7. The four calls
  // together draw a frame one pixel thick.
  b.FillRect(2, 2, 3, 8, kInk);
  b.FillRect(7, 2, 8, 8, kInk);
  b.FillRect(2, 2, 8, 3, kInk);
  b.FillRect(2, 7, 8, 8, kInk);
  FeatherEdges(b, 1, mwtest::Uniform(10, 10, clWhite32), TRect{});
  for (int i = 0; i < 10; ++i)
    for (int e : {0, 1, 8, 9}) {
      EXPECT_EQ(b.Pixel(e, i), kClearInk) << e << "," << i;
      EXPECT_EQ(b.Pixel(i, e), kClearInk) << i << "," << e;
    }
  EXPECT_EQ(b.Pixel(3, 3), SetAlpha(kInk, 254));  // the inside ring does change
  EXPECT_EQ(b.Pixel(6, 6), SetAlpha(kInk, 254));
}

TEST(FeatherEdges, OnlyWhereTheOffsetMasterIsFullyOpaque) {
  TBitmap32 b = mwtest::Uniform(12, 12, kClearInk);
  b.FillRect(4, 4, 8, 8, kInk);
  // b's (x, y) is the master's (x + 3, y + 2); master column 11 (b's column 8) is 254, and the
  // master ends below b's row 7.
  TBitmap32 master = mwtest::Uniform(20, 10, clWhite32);
  // 254 is the nearest value to opaque, so it shows that the master must have exactly 255 for a
  // pixel to change.
  master.FillRect(11, 0, 12, 10, SetAlpha(clWhite32, 254));
  FeatherEdges(b, 1, master, TRect{3, 2, 99, 99});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
      // Column 8 drops out because 8 + 3 = 11 is the master's 254 column, and row 8 because 8 + 2
      // = 10 is past its last row. Of the 20 ring pixels 9 are left, along the top and left.
      const bool ring = !inside && x >= 3 && x < 9 && y >= 3 && y < 9 && x != 8 && y + 2 < 10;
      EXPECT_EQ(b.Pixel(x, y), inside ? kInk : ring ? SetAlpha(kInk, 254) : kClearInk) << x << "," << y;
    }
}

// ---- BoundaryFill ----

TEST(BoundaryFill, FillsExactlyTheOutsideOfAClosedOutline) {
  constexpr TColor32 red = 0xFFFF0000u;
  TBitmap32 b = mwtest::Uniform(10, 9, clWhite32);
  // Columns and rows are drawn in one loop: i - 1 turns 3..7 into rows 2..6. The outline has no
  // gap, and it encloses 3 x 3 pixels.
  for (int i = 3; i <= 7; ++i) {
    b.Pixel(i, 2) = b.Pixel(i, 6) = red;
    b.Pixel(3, i - 1) = b.Pixel(7, i - 1) = red;
  }
  // One colour is both paint and boundary: the fill stops at pixels that already have it. The
  // white pixels inside the outline are never reached.
  BoundaryFill(b, 1, 1, red);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x > 3 && x < 7 && y > 2 && y < 6;
      EXPECT_EQ(b.Pixel(x, y), inside ? clWhite32 : red) << x << "," << y;
    }
}

TEST(BoundaryFill, PartialChannelMatchesDoNotStopTheFill) {
  constexpr TColor32 fill = 0xFF102030u;
  // A wall across the picture that matches the fill colour in all channels but one.
  for (TColor32 wall : {0x00102030u, 0xFF112030u, 0xFF102130u, 0xFF102031u}) {
    TBitmap32 b = mwtest::Uniform(7, 5, clBlack32);
    b.FillRect(3, 0, 4, 5, wall);
    BoundaryFill(b, 0, 0, fill);
    EXPECT_EQ(Art(b, fill), std::vector<std::string>(5, "#######")) << std::hex << wall;
  }
}

TEST(BoundaryFill, StartPixelIsPaintedOnlyWhenReachedFromANeighbour) {
  constexpr TColor32 red = 0xFFFF0000u;
  TBitmap32 walled = mwtest::Uniform(3, 1, red);
  walled.Pixel(1, 0) = clWhite32;
  // Both neighbours are already the boundary colour, so nothing spreads and nothing comes back to
  // paint the start. In the open strip below, the neighbours are painted first and the start is
  // then reached from them.
  BoundaryFill(walled, 1, 0, red);
  EXPECT_EQ(walled.Pixel(1, 0), clWhite32);

  TBitmap32 open = mwtest::Uniform(3, 1, clWhite32);
  BoundaryFill(open, 1, 0, red);
  EXPECT_EQ(Art(open, red), std::vector<std::string>{"###"});
}

TEST(BoundaryFill, LargeRegionPastTheOldQueueCapacity) {
  // 360000 pixels: far more positions than the old fixed queue held over the fill's life.
  TBitmap32 b = mwtest::Uniform(600, 600, clWhite32);
  // The wall covers x 0 to 598 of row 300, so the lower half can be reached only through the
  // single pixel at x 599.
  b.FillRect(0, 300, 599, 301, clBlack32);  // a wall with a gap at the right end
  BoundaryFill(b, 0, 0, clBlack32);
  int white = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) white += b.Pixel(x, y) != clBlack32;
  EXPECT_EQ(white, 0);
}

// ---- FillCircle ----

TEST(FillCircle, RadiusZeroSetsTheCentreOnly) {
  TBitmap32 b = mwtest::Uniform(3, 3, clWhite32);
  FillCircle(b, 1, 1, 0, 0x80112233u);
  EXPECT_EQ(Art(b, 0x80112233u), (std::vector<std::string>{"...", ".#.", "..."}));
}

TEST(FillCircle, WritesTheDiscUnblendedClipsAndAnnouncesItsSquare) {
  TBitmap32 b = mwtest::Uniform(5, 5, clWhite32);
  b.SetCombineMode(TCombineMode::cmMerge);
  std::vector<TRect> changes;
  b.AddChangeListener([&](const TBitmap32&, const TRect& r) { changes.push_back(r); });
  FillCircle(b, 2, 2, 2, 0x40FF0000u);
  // A pixel belongs to the disc when dx² + dy² is at most r²: (2, 0) gives 4 and is in, (1, 0)
  // gives 5 and is out. The half-transparent colour is stored as it is, without mixing in the
  // white.
  EXPECT_EQ(Art(b, 0x40FF0000u), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));
  // The call has a side effect: a bitmap that was in cmMerge is left in cmBlend.
  EXPECT_EQ(b.CombineMode(), TCombineMode::cmBlend);
  ASSERT_FALSE(changes.empty());
  // The announced square is centre minus and plus radius, 2 - 2 = 0 to 2 + 2 = 4, so here right
  // and bottom name the last pixel touched, not one past it.
  EXPECT_EQ(changes.back(), (TRect{0, 0, 4, 4}));

  TBitmap32 corner = mwtest::Uniform(3, 3, clWhite32);
  FillCircle(corner, 0, 0, 1, clBlack32);
  EXPECT_EQ(Art(corner, clBlack32), (std::vector<std::string>{"##.", "#..", "..."}));
}

// ---- DrawEllipseOutline ----

TEST(DrawEllipseOutline, TwoPixelOutlineWithRightAndBottomAsGiven) {
  const std::vector<std::string> wide{"..#######..", ".#########.", "##.......##", "##.......##",
                                      "##.......##", ".#########.", "..#######.."};
  TBitmap32 b = mwtest::Uniform(11, 7, clWhite32);
  // Right 10 and bottom 6 are themselves drawn on, so the outline needs a bitmap of 11 x 7.
  DrawEllipseOutline(b, TRect{0, 0, 10, 6}, clBlack32);
  EXPECT_EQ(Art(b, clBlack32), wide);

  // In a bitmap 10 wide the pixels at x = 10 are skipped.
  TBitmap32 narrow = mwtest::Uniform(10, 7, clWhite32);
  DrawEllipseOutline(narrow, TRect{0, 0, 10, 6}, clBlack32);
  std::vector<std::string> cut;
  for (const auto& row : wide) cut.push_back(row.substr(0, 10));
  EXPECT_EQ(Art(narrow, clBlack32), cut);

  // A tall rectangle puts the long axis vertical: the same outline transposed.
  TBitmap32 tall = mwtest::Uniform(7, 11, clWhite32);
  DrawEllipseOutline(tall, TRect{0, 0, 6, 10}, clBlack32);
  std::vector<std::string> transposed(11, std::string(7, '.'));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) transposed[x][y] = wide[y][x];
  EXPECT_EQ(Art(tall, clBlack32), transposed);
}

TEST(DrawEllipseOutline, EmptyRectangleDrawsNothing) {
  // One rectangle has no width, the other no height. Because right and bottom are drawn on
  // elsewhere, a line of pixels would be the easy wrong result here.
  for (TRect r : {TRect{2, 1, 2, 5}, TRect{1, 3, 6, 3}}) {
    TBitmap32 b = mwtest::Uniform(8, 8, clWhite32);
    DrawEllipseOutline(b, r, clBlack32);
    EXPECT_EQ(Art(b, clBlack32), std::vector<std::string>(8, "........"));
  }
}

// ---- FillCheckerboard ----

TEST(FillCheckerboard, OddSizeAlternatesEvenSizeKeepsParity) {
  constexpr TColor32 a = 0xFF000001u, c = 0xFF000002u;
  TBitmap32 b(26, 13);
  // The colour follows the parity of the XOR of a square's left and top: 0^0 is even and gives a,
  // 13^0 is odd and gives c.
  FillCheckerboard(b, 13, a, TRect{0, 0, 26, 13}, c);
  EXPECT_EQ(b.Pixel(0, 0), a);
  EXPECT_EQ(b.Pixel(12, 12), a);
  EXPECT_EQ(b.Pixel(13, 0), c);
  EXPECT_EQ(b.Pixel(25, 12), c);

  TBitmap32 even(4, 4);
  FillCheckerboard(even, 2, a, c);
  // With size 2 the corners lie at 0 and 2, whose XOR is always even, so the whole bitmap gets the
  // first colour and no pattern appears.
  EXPECT_EQ(Art(even, a), std::vector<std::string>(4, "####"));
}

TEST(FillCheckerboard, SquaresStartAtTheRectangleAndAreCutAtItsEdges) {
  constexpr TColor32 a = 0xFF000001u, c = 0xFF000002u;
  TBitmap32 b = mwtest::Uniform(7, 4, clWhite32);
  // Squares at x 1 and 4 (cut to 2 wide), y 0 and 3 (cut to 1 high): 1^0 odd, 4^0 even, 1^3 even, 4^3 odd.
  FillCheckerboard(b, 3, a, TRect{1, 0, 6, 4}, c);
  EXPECT_EQ(Art(b, a), (std::vector<std::string>{"....##.", "....##.", "....##.", ".###..."}));
  EXPECT_EQ(Art(b, c), (std::vector<std::string>{".###...", ".###...", ".###...", "....##."}));
}

// ---- Copies ----

TEST(Copies, CopyToClipsToTheTargetOrResizesIt) {
  TBitmap32 src = mwtest::Uniform(3, 3, 0x80FF0000u);
  TBitmap32 target = mwtest::Uniform(2, 4, clWhite32);
  // Without resizing the target stays 2 x 4: the source's third column is dropped and the target's
  // fourth row keeps its white. With resizing it becomes 3 x 3.
  CopyTo(src, target, false);
  EXPECT_EQ(Art(target, 0x80FF0000u), (std::vector<std::string>{"##", "##", "##", ".."}));
  CopyTo(src, target, true);
  EXPECT_EQ(Art(target, 0x80FF0000u), std::vector<std::string>(3, "###"));
}

TEST(Copies, CopyRectTakesSizeDrawModeAndResampler) {
  TBitmap32 src(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) src.Pixel(x, y) = Color32(x, y, 0, 200);
  src.SetDrawMode(TDrawMode::dmBlend);
  src.SetResampler(TResamplerKind::Linear);
  // The rectangle starts one column left of the source, so part's (0, 0) stands for (-1, 1) and is
  // 0, while (1, 0) is the source's (0, 1). The pixels arrive unblended although the source is in
  // dmBlend.
  auto part = CopyRect(src, TRect{-1, 1, 2, 3});
  ASSERT_EQ(part->Width(), 3);
  ASSERT_EQ(part->Height(), 2);
  EXPECT_EQ(part->Pixel(0, 0), 0u);
  EXPECT_EQ(part->Pixel(1, 0), Color32(0, 1, 0, 200));
  EXPECT_EQ(part->Pixel(2, 1), Color32(1, 2, 0, 200));
  EXPECT_EQ(part->DrawMode(), TDrawMode::dmBlend);
  EXPECT_EQ(part->ResamplerClassName(), "TLinearResampler");

  TBitmap32 reused = mwtest::Uniform(3, 2, clWhite32);  // same size: old pixels must not survive
  CopyRectTo(src, TRect{-1, 1, 2, 3}, reused);
  EXPECT_EQ(reused.Pixel(0, 0), 0u);
}

TEST(Copies, Color32WithAlphaFromAWindowsColour) {
  // A Windows colour is laid out as 0x00BBGGRR, so red and blue change places: 0x332211 becomes
  // 0x112233 under the given alpha.
  EXPECT_EQ(Color32WithAlpha(0x00332211u, 0x80), 0x80112233u);
}

// ---- Geometry ----

TEST(Geometry, CenterRect) {
  struct Case {
    TRect r;
    int w, h;
    TRect want;
  };
  // The offset is half the spare space, cut towards zero: (11 - 4) / 2 = 3 and (10 - 5) / 2 = 2. A
  // size larger than the rectangle sticks out, (4 - 7) / 2 = -1, where rounding down would give
  // -2.
  for (const Case& c : {Case{{0, 0, 11, 11}, 4, 4, {3, 3, 7, 7}}, Case{{10, 20, 20, 30}, 4, 5, {13, 22, 17, 27}},
                        Case{{0, 0, 4, 4}, 7, 7, {-1, -1, 6, 6}}})
    EXPECT_EQ(CenterRect(c.r, c.w, c.h), c.want);
}

TEST(Geometry, DistanceAngleAndRectangles) {
  EXPECT_FLOAT_EQ(DistanceToLine({3, 4}, TLine{1, 0, -1}), 2.0f);
  // The line is given by the coefficients of ax + by + c = 0 and need not be normalised: (3·3 +
  // 4·4) / 5 = 5, where 5 is the length of (3, 4).
  EXPECT_FLOAT_EQ(DistanceToLine({3, 4}, TLine{3, 4, 0}), 5.0f);
  EXPECT_FLOAT_EQ(AngleAround({1, 1}, {1, 2}), 0.0f);  // straight below
  // The centre comes first. With y growing downwards, zero points down, a point to the right is at
  // -π/2 and one to the left at +π/2.
  EXPECT_FLOAT_EQ(AngleAround({1, 1}, {2, 1}), -std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(AngleAround({1, 1}, {0, 1}), std::numbers::pi_v<float> / 2);
  EXPECT_EQ(ScaleFloatRect({1, 2, 3, 4}, 1.5f), (TFloatRect{1.5f, 3, 4.5f, 6}));
  EXPECT_EQ(RectSize({2, 3, 7, 11}), (TSize{5, 8}));
  EXPECT_EQ(RectAroundPoint({5, 6}, 2), (TRect{3, 4, 7, 8}));
}

TEST(Geometry, LayerPointToViewUsesTheViewportOfScaledLayers) {
  TLayerCollection c;
  c.SetViewport(2, 3, 10, 20);
  auto* scaled = c.Add<TPositionedLayer>();
  scaled->SetScaled(true);
  auto* plain = c.Add<TPositionedLayer>();
  TPositionedLayer loose;
  loose.SetScaled(true);
  // The viewport is scale 2, 3 and shift 10, 20: 1·2 + 10 = 12 and 1.5·3 + 20 = 24.5. A layer that
  // is not scaled, or is in no collection, gets its point back unchanged.
  EXPECT_EQ(LayerPointToView(*scaled, {1, 1.5f}), (TFloatPoint{12, 24.5f}));
  EXPECT_EQ(LayerPointToView(*plain, {1, 1.5f}), (TFloatPoint{1, 1.5f}));
  EXPECT_EQ(LayerPointToView(loose, {1, 1.5f}), (TFloatPoint{1, 1.5f}));
}

TEST(Geometry, LayerAtPosFindsTheTopmostLayerOfAnyKind) {
  TLayerCollection c;
  auto* bottom = c.Add<TPositionedLayer>();
  bottom->SetLocation({0, 0, 10, 10});
  auto* top = c.Add<TPositionedLayer>();
  top->SetLocation({5, 5, 8, 8});
  ASSERT_FALSE(top->MouseEvents());  // the mouse routing's own lookup would pass over both
  EXPECT_EQ(c.FindLayerAtPos(6, 6), nullptr);
  // (6, 6) lies in both layers, and the one added later wins.
  EXPECT_EQ(LayerAtPos(c, 6, 6), top);
  EXPECT_EQ(LayerAtPos(c, 2, 2), bottom);
  EXPECT_EQ(LayerAtPos(c, 12, 2), nullptr);
}
