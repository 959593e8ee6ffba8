/*
 * Plays brush strokes on noise layers the way mouse and timer events would. UpdateBrush builds the
 * maps for both buttons and must come before MouseDown, which places the brush and makes the first
 * application; after that MouseMove sets the target and TimerTick applies the brush until MouseUp.
 * Applications add up in a field of displacements, held in tiles where the brush has been, and the
 * layer is redrawn from a copy of its starting pixels. Prepare drops the field and the copy for a
 * new layer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/grComic.h"
#include "tests/TestBitmaps.h"

using namespace effects;
using gr::TBitmap32;
using gr::TFixedPoint;
using gr::TPoint;
using gr::TRect;
using gr::TVectorMap;

using mwtest::SameBytes;

namespace {

// Drawn blended and merged, as document layers are.
TBitmap32 Noise(int w, int h, std::uint32_t seed = 1) {
  TBitmap32 b = mwtest::OpaqueLayerNoise(w, h, seed);
  b.SetDrawMode(gr::TDrawMode::dmBlend);
  b.SetCombineMode(gr::TCombineMode::cmMerge);
  return b;
}

// Vectors are compared exactly, and maps of different sizes count as different.
bool SameMap(const TVectorMap& a, const TVectorMap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(a.At(x, y) == b.At(x, y))) return false;
  return true;
}

// The stroke's field over a layer of w x h as one map.
TVectorMap FieldOf(const TDistortionStroke& s, int w, int h) {
  TVectorMap m;
  m.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.At(x, y) = s.FieldAt(x, y);
  return m;
}

// A map without cells passes too, so tests that rely on this also check the map's size where it
// matters.
bool AllZero(const TVectorMap& m) {
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      if (!(m.At(x, y) == TFixedPoint{})) return false;
  return true;
}

// Has the pressure and feather that UpdateBrush gives the stroke's brush, with pinch left at 0.
TGenericBrush PanelBrush() {
  TGenericBrush b;
  b.SetPressure(0.5f);
  b.SetFeather(0.5f);
  return b;
}

// One expected vector: i is the column, j the row, and v is in 16.16 fixed point, so 32768 is half
// a pixel.
struct MapCell {
  const char* brush;
  TBrushToolMode mode;
  int i, j;
  TFixedPoint v;
};

// In a 5 x 5 map the half size is 2, so cell (3, 2) lies at d = 0.5 with weight 0.25. The left
// warp there shifts by 0.01 + 0.09 * 0.5 = 0.055, and 0.055 * 0.25 * 2 = 0.0275 pixel is 1802 in
// fixed point. The twirl turns the cell by 0.2 radians: 0.5 * sin(0.2) * 0.25 * 2 gives 3255 for
// Y.
TEST(DistortionMaps, CellsOfFiveByFiveMaps) {
  const auto L = TBrushToolMode::btmLeft, R = TBrushToolMode::btmRight;
  const MapCell cells[] = {
      {"putty", L, 2, 2, {32768, 32768}},  // weight 0.5 at the centre
      {"putty", L, 3, 2, {16384, 16384}},  // d = 0.5: 0.25
      {"putty", L, 0, 0, {0, 0}},          // outside the disc
      {"warp", L, 2, 2, {-655, 0}},        // r' = -0.01 at angle 0
      {"warp", R, 2, 2, {655, 0}},
      {"warp", L, 3, 2, {-1802, 0}},  // samples closer to the centre: the picture grows
      {"warp", R, 3, 2, {1802, 0}},
      {"warp", L, 3, 3, {-585, -585}},
      {"twirl", L, 2, 2, {0, 0}},
      {"twirl", L, 3, 2, {-327, 3255}},  // turned by 0.2 radians
      {"twirl", R, 3, 2, {-327, -3255}},
      {"twirl", L, 3, 3, {-1229, 1005}},
  };
  const TGenericBrush brush = PanelBrush();
  for (const auto& c : cells) {
    TVectorMap m;
    m.SetSize(5, 5);
    std::string name = c.brush;
    if (name == "putty") BuildPuttyMap(m, brush);
    if (name == "warp") BuildWarpMap(m, brush, c.mode);
    if (name == "twirl") BuildTwirlMap(m, brush, c.mode);
    EXPECT_EQ(m.At(c.i, c.j).X, c.v.X) << name << " " << int(c.mode) << " cell " << c.i << "," << c.j;
    EXPECT_EQ(m.At(c.i, c.j).Y, c.v.Y) << name << " " << int(c.mode) << " cell " << c.i << "," << c.j;
  }
}

TEST(DistortionMaps, WarpEffectMapsAreTheButtonMaps) {
  // r + (0.01 + 0.09 r) is the right button's warp, r - (0.01 + 0.09 r) the left one's.
  const TGenericBrush brush = PanelBrush();
  TVectorMap left, right, in, out;
  // All four maps need the same size, because SameMap rejects maps that differ in size.
  for (TVectorMap* m : {&left, &right, &in, &out}) m->SetSize(40, 40);
  BuildWarpMap(left, brush, TBrushToolMode::btmLeft);
  BuildWarpMap(right, brush, TBrushToolMode::btmRight);
  BuildWarpEffectMap(in, brush, true);
  BuildWarpEffectMap(out, brush, false);
  EXPECT_TRUE(SameMap(left, out));
  EXPECT_TRUE(SameMap(right, in));
}

TEST(DistortionStroke, UpdateBrushBuildsTheToolsMaps) {
  TDistortionStroke s;
  // The third argument is the pinch in percent, so -30 becomes -0.3.
  EXPECT_TRUE(s.UpdateBrush(ToolTwirl, 5, -30, true));
  EXPECT_FLOAT_EQ(s.GenericBrush().Pinch(), -0.3f);
  EXPECT_EQ(s.GenericBrush().Pressure(), 0.5f);
  EXPECT_EQ(s.GenericBrush().Feather(), 0.5f);
  EXPECT_EQ(s.BrushMap(TBrushToolMode::btmLeft).Width(), 5);
  EXPECT_EQ(s.BrushMap(TBrushToolMode::btmRight).Height(), 5);
  EXPECT_EQ(s.ComicMap().Width(), 5);
  EXPECT_EQ(s.ComicMap().Height(), 5);
  EXPECT_FALSE(AllZero(s.BrushMap(TBrushToolMode::btmRight)));

  // Another tool at the same size fills nothing: the maps keep their vectors.
  const TVectorMap left = s.BrushMap(TBrushToolMode::btmLeft);
  // The map is compared with a copy taken before this call, so a refill of any kind would show.
  EXPECT_TRUE(s.UpdateBrush(0, 5, 0, true));
  EXPECT_TRUE(SameMap(s.BrushMap(TBrushToolMode::btmLeft), left));
  // A new size starts from zero vectors.
  EXPECT_TRUE(s.UpdateBrush(0, 6, 0, true));
  // Resizing clears the vectors, so nothing of the twirl survives in the new size.
  EXPECT_TRUE(AllZero(s.BrushMap(TBrushToolMode::btmLeft)));
}

TEST(DistortionStroke, SizeZeroOrNoOutlineLeavesTheMaps) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolWarp, 9, 0, true));
  // Copies are needed: references would follow the stroke's maps, and the comparisons below would
  // hold whatever happened.
  const TVectorMap left = s.BrushMap(TBrushToolMode::btmLeft), right = s.BrushMap(TBrushToolMode::btmRight);
  EXPECT_FALSE(s.UpdateBrush(ToolTwirl, 0, 50, true));
  EXPECT_FALSE(s.UpdateBrush(ToolTwirl, -4, 50, true));
  // A valid size is refused as well when the last argument is false, and the map size stays 9.
  EXPECT_FALSE(s.UpdateBrush(ToolPutty, 12, 50, false));
  EXPECT_TRUE(SameMap(s.BrushMap(TBrushToolMode::btmLeft), left));
  EXPECT_TRUE(SameMap(s.BrushMap(TBrushToolMode::btmRight), right));
  EXPECT_EQ(s.ComicMap().Width(), 9);
  EXPECT_FLOAT_EQ(s.GenericBrush().Pinch(), 0.5f);  // the brush itself is always updated
}

// The radius is half the size times the zoom: 5 / 2 = 2.5 gives 2, 7 / 2 = 3.5 gives 4, and 30 *
// 2.25 / 2 = 33.75 gives 34.
TEST(DistortionStroke, OutlineRadiusRoundsHalfToEven) {
  EXPECT_EQ(TDistortionStroke::OutlineRadius(5, 1.0), 2);
  EXPECT_EQ(TDistortionStroke::OutlineRadius(7, 1.0), 4);
  EXPECT_EQ(TDistortionStroke::OutlineRadius(100, 0.5), 25);
  EXPECT_EQ(TDistortionStroke::OutlineRadius(30, 2.25), 34);
}

TEST(DistortionStroke, OneCellBrushMovesNothing) {
  for (int tool : {ToolPutty, ToolWarp, ToolTwirl}) {
    TDistortionStroke s;
    ASSERT_TRUE(s.UpdateBrush(tool, 1, 0, true));
    EXPECT_EQ(s.BrushMap(TBrushToolMode::btmLeft).Width(), 1);
    EXPECT_TRUE(AllZero(s.BrushMap(TBrushToolMode::btmLeft)));
    TBitmap32 layer = Noise(20, 20), before = layer;
    s.MouseDown(layer, true, false, TPoint{10, 10});
    // The move gives putty a drag to apply. Without it putty would have nothing to move, whatever
    // its map held.
    s.MouseMove(TPoint{13, 12});
    for (int k = 0; k < 3; ++k) s.TimerTick(layer);
    EXPECT_TRUE(mwtest::EqualBitmaps(layer, before)) << tool;
    EXPECT_TRUE(AllZero(FieldOf(s, 20, 20))) << tool;
  }
}

TEST(DistortionStroke, BrushHalfOffTheLayerChangesOnlyInside) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolWarp, 20, 0, true));
  TBitmap32 layer = Noise(40, 30), before = layer;
  const TRect r = s.MouseDown(layer, true, false, TPoint{0, 15});
  // The position is the top left corner of the brush square: (0 - 10, 15 - 10). The returned
  // rectangle is that square cut to the layer, so its left edge is 0 and its width 10.
  EXPECT_EQ(s.BrushPos(), (TPoint{-10, 5}));
  EXPECT_EQ(r, (TRect{0, 5, 10, 25}));
  int changed = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      if (layer.Pixel(x, y) == before.Pixel(x, y)) continue;
      EXPECT_TRUE(r.Contains(x, y)) << x << "," << y;
      ++changed;
    }
  EXPECT_GT(changed, 50);
}

TEST(DistortionStroke, BrushEntirelyOffTheLayerChangesNothing) {
  // Each centre puts the 20-pixel square one pixel beyond an edge: at x = -11 it covers -21 to -2,
  // and at x = 51 it starts at 41 on a layer 40 wide.
  for (TPoint p : {TPoint{-11, 15}, TPoint{51, 15}, TPoint{20, -11}, TPoint{20, 41}}) {
    TDistortionStroke s;
    ASSERT_TRUE(s.UpdateBrush(ToolTwirl, 20, 0, true));
    TBitmap32 layer = Noise(40, 30), before = layer;
    EXPECT_TRUE(s.MouseDown(layer, false, true, p).IsEmpty());
    s.TimerTick(layer);
    EXPECT_TRUE(mwtest::EqualBitmaps(layer, before)) << p.X << "," << p.Y;
    EXPECT_TRUE(AllZero(FieldOf(s, 40, 30)));
    // Missing the layer must not reserve any tiles.
    EXPECT_EQ(s.HeldBytes(), 0u);
  }
}

TEST(DistortionStroke, PuttyPressMovesNothingAndHeldTicksHalve) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolPutty, 11, 0, true));
  TBitmap32 layer = Noise(40, 30), before = layer;
  s.MouseDown(layer, true, false, TPoint{20, 15});
  EXPECT_TRUE(s.TimerEnabled());
  // A press has no movement yet, so putty's first application has a zero offset and leaves the
  // pixels alone.
  EXPECT_EQ(s.LastDelta(), (TFixedPoint{0, 0}));
  EXPECT_TRUE(mwtest::EqualBitmaps(layer, before));

  s.MouseMove(TPoint{24, 13});
  s.TimerTick(layer);
  // The mouse went (4, -2) pixels. One tick takes half of that with the sign turned, because
  // vectors point to the source: (-2, 1) pixels, or (-131072, 65536).
  EXPECT_EQ(s.LastDelta(), (TFixedPoint{-131072, 65536}));
  EXPECT_FALSE(SameBytes(layer, before));
  std::vector<int> xs;
  // With the mouse at rest each tick halves the remaining offset. From -131072 it takes 17 ticks
  // to reach -1, and the last two show that it stays at 0.
  for (int k = 0; k < 19; ++k) {
    s.TimerTick(layer);
    xs.push_back(s.LastDelta().X);
  }
  // Halving down to -1, then Round(-0.5) = 0 (ties to even) ends the drag.
  const std::vector<int> expected = {-65536, -32768, -16384, -8192, -4096, -2048, -1024, -512, -256, -128,
                                     -64,    -32,    -16,    -8,    -4,    -2,    -1,    0,    0};
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(s.LastDelta().Y, 0);

  s.MouseUp();
  EXPECT_FALSE(s.TimerEnabled());
  const TBitmap32 after = layer;
  // A tick that arrives after the button is released returns an empty rectangle and draws nothing.
  EXPECT_TRUE(s.TimerTick(layer).IsEmpty());
  EXPECT_TRUE(mwtest::EqualBitmaps(layer, after));
}

TEST(DistortionStroke, PuttyRightButtonDragsLikeTheLeft) {
  TBitmap32 results[2];
  for (int button = 0; button < 2; ++button) {
    TDistortionStroke s;
    // A twirl of the same size first leaves vectors in the right map; putty must not use them.
    ASSERT_TRUE(s.UpdateBrush(ToolTwirl, 15, 0, true));
    ASSERT_TRUE(s.UpdateBrush(ToolPutty, 15, 0, true));
    results[button] = Noise(40, 30);
    s.MouseDown(results[button], button == 0, button == 1, TPoint{15, 15});
    // The mode still names the pressed button, even though putty drags with the same vectors for
    // both.
    EXPECT_EQ(s.BrushMode(), button == 0 ? TBrushToolMode::btmLeft : TBrushToolMode::btmRight);
    for (int x : {18, 21, 24}) {
      s.MouseMove(TPoint{x, 15});
      s.TimerTick(results[button]);
    }
  }
  // Rules out that the two results agree merely because neither drag moved anything.
  EXPECT_FALSE(SameBytes(results[0], Noise(40, 30)));
  EXPECT_TRUE(mwtest::EqualBitmaps(results[0], results[1]));
}

TEST(DistortionStroke, MouseDownWithoutButtonOnlyPrepares) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolWarp, 10, 0, true));
  TBitmap32 layer = Noise(30, 20), before = layer;
  // With no button pressed the call returns false, and MouseDown then starts neither the timer nor
  // an application.
  EXPECT_FALSE(s.SetBrushMode(false, false));
  EXPECT_TRUE(s.MouseDown(layer, false, false, TPoint{15, 10}).IsEmpty());
  EXPECT_FALSE(s.TimerEnabled());
  EXPECT_TRUE(mwtest::EqualBitmaps(layer, before));
  // Nothing is held until a brush reaches the layer.
  EXPECT_EQ(s.HeldBytes(), 0u);
  // Both buttons: the left map.
  EXPECT_TRUE(s.SetBrushMode(true, true));
  EXPECT_EQ(s.BrushMode(), TBrushToolMode::btmLeft);
}

TEST(DistortionStroke, HeldStrokeComposesWithoutResampling) {
  // Twenty applications resample the start copy once: the same as one render of the whole
  // field, also where the brush crosses tile edges and the layer's border.
  struct Case {
    int tool, size, w, h;
    std::vector<TPoint> path;
  };
  // The twirl path ends at (149, 139), the last pixel of its layer, so most of the brush hangs
  // over the border there. The putty path runs across x = 64, where tiles meet.
  const std::vector<Case> cases = {
      {ToolWarp, 16, 40, 40, {{20, 20}}},
      {ToolTwirl, 30, 150, 140, {{60, 60}, {64, 66}, {70, 70}, {130, 128}, {149, 139}}},
      {ToolPutty, 25, 140, 70, {{50, 30}, {58, 34}, {66, 40}, {75, 45}, {82, 50}}},
  };
  for (const Case& c : cases) {
    TDistortionStroke s;
    ASSERT_TRUE(s.UpdateBrush(c.tool, c.size, 0, true));
    TBitmap32 layer = Noise(c.w, c.h);
    const TBitmap32 start = layer;
    s.MouseDown(layer, true, false, c.path.front());
    // The press and these 19 ticks make twenty applications. The index spreads the path evenly
    // over them: with five points, k = 4 is the first to reach point 1, and k = 18 gives 90 / 19 =
    // 4, the last one.
    for (int k = 0; k < 19; ++k) {
      s.MouseMove(c.path[std::size_t(k) * c.path.size() / 19]);
      s.TimerTick(layer);
    }
    TBitmap32 once = start;
    TBitmap32 source = start;
    // The source must replace pixels. In blend mode its translucent pixels would mix with those
    // already in the target.
    source.SetDrawMode(gr::TDrawMode::dmOpaque);
    gr::TRemapTransformation field;
    // The finished field is read back as one full-size map, so a gap or shift between tiles would
    // show as a differing pixel.
    field.VectorMap() = FieldOf(s, c.w, c.h);
    gr::Transform(once, source, field, once.BoundsRect());
    EXPECT_FALSE(SameBytes(layer, start)) << c.tool;
    EXPECT_TRUE(mwtest::EqualBitmaps(layer, once)) << c.tool;
  }
}

TEST(DistortionStroke, HoldsTilesOfTheBrushedAreaOnly) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolWarp, 40, 0, true));
  TBitmap32 layer = Noise(1000, 800);
  // Preparing a large layer costs nothing yet, because tiles are made when a brush first touches
  // them.
  s.Prepare(layer);
  EXPECT_EQ(s.HeldBytes(), 0u);
  // A brush of 40 across the corner of four tiles.
  s.MouseDown(layer, true, false, TPoint{64, 64});
  const std::size_t tile = std::size_t(TDistortionStroke::TileSize) * TDistortionStroke::TileSize;
  // Every cell of a tile costs one vector of the field and one 4-byte pixel of the start copy. The
  // 40-pixel brush covers 44 to 83 both ways and so needs four tiles.
  EXPECT_EQ(s.HeldBytes(), 4 * tile * (sizeof(TFixedPoint) + 4));
  s.Prepare(layer);
  // Preparing again releases all tiles, even for the same layer.
  EXPECT_EQ(s.HeldBytes(), 0u);
}

// Composing means new(p) = old(p + b) + b, where b is the brush vector at p. After the first
// application the field is the map itself, so the test can sample the map in place of the old
// field.
TEST(DistortionStroke, SecondApplicationSamplesTheFieldAtTheDisplacedPosition) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolTwirl, 16, 0, true));
  TBitmap32 layer = Noise(40, 40);
  s.MouseDown(layer, true, false, TPoint{20, 20});  // the map's cell (i, j) lands on (12 + i, 12 + j)
  s.TimerTick(layer);
  const TVectorMap& m = s.BrushMap(TBrushToolMode::btmLeft);
  for (TPoint c : {TPoint{8, 8}, TPoint{3, 11}, TPoint{12, 5}}) {
    const TFixedPoint b = m.At(c.X, c.Y);
    // The cell is turned into 16.16 fixed point before b is added, so the sample falls between
    // cells and is interpolated.
    const TFixedPoint v = m.FixedVectorX(c.X * 65536 + b.X, c.Y * 65536 + b.Y);
    EXPECT_EQ(s.FieldAt(12 + c.X, 12 + c.Y), (TFixedPoint{v.X + b.X, v.Y + b.Y}));
    // If the sampled vector were zero, a field that merely stored b would pass as well.
    EXPECT_NE(v, (TFixedPoint{}));
  }
}

TEST(DistortionStroke, LayerChangeStartsANewFieldAndCopy) {
  TDistortionStroke s;
  ASSERT_TRUE(s.UpdateBrush(ToolWarp, 12, 0, true));
  TBitmap32 a = Noise(30, 30, 1), b = Noise(30, 30, 2);
  s.MouseDown(a, true, false, TPoint{15, 15});
  s.TimerTick(a);
  // Kept to show that ticks after the change of layer leave the first layer alone.
  const TBitmap32 aAfter = a;
  s.Prepare(b);  // the active layer changed
  EXPECT_TRUE(AllZero(FieldOf(s, 30, 30)));
  EXPECT_EQ(s.HeldBytes(), 0u);
  // There is no new press: the stroke keeps its brush position and button, so this tick is the
  // first application on b.
  s.TimerTick(b);
  EXPECT_TRUE(mwtest::EqualBitmaps(a, aAfter));

  // One application on b, as if the stroke had begun there.
  TDistortionStroke fresh;
  ASSERT_TRUE(fresh.UpdateBrush(ToolWarp, 12, 0, true));
  TBitmap32 expected = Noise(30, 30, 2);
  fresh.MouseDown(expected, true, false, TPoint{15, 15});
  EXPECT_TRUE(mwtest::EqualBitmaps(b, expected));
}

// Both layers hold the same translucent pixels, but one is drawn opaque and the other blended at
// half opacity. If a redraw used the layer's own settings, the second would mix with its previous
// render and drift away from the first with each tick.
TEST(DistortionStroke, RenderIgnoresLayerOpacity) {
  // A half-transparent layer at 50 % opacity: re-rendering the square must not blend the
  // distorted picture over the previous render.
  TDistortionStroke opaque, faded;
  ASSERT_TRUE(opaque.UpdateBrush(ToolTwirl, 14, 0, true));
  ASSERT_TRUE(faded.UpdateBrush(ToolTwirl, 14, 0, true));
  TBitmap32 a = Noise(30, 30), b = Noise(30, 30);
  for (TBitmap32* l : {&a, &b})
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) l->Pixel(x, y) = gr::SetAlpha(l->Pixel(x, y), 128);
  a.SetDrawMode(gr::TDrawMode::dmOpaque);
  b.SetMasterAlpha(128);
  opaque.MouseDown(a, true, false, TPoint{15, 15});
  faded.MouseDown(b, true, false, TPoint{15, 15});
  for (int k = 0; k < 4; ++k) {
    opaque.TimerTick(a);
    faded.TimerTick(b);
  }
  EXPECT_TRUE(mwtest::EqualBitmaps(a, b));
  // The layer's own opacity must still be set after the stroke.
  EXPECT_EQ(b.MasterAlpha(), 128u);
}

}  // namespace
