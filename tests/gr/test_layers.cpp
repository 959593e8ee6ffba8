/*
 * Checks the layer stack that sits above a bitmap: order and ownership in the collection,
 * painting, hit tests, mouse capture, and the rubber-band frame that moves and resizes another
 * layer. A layer's location is in image coordinates, and a scaled layer goes through the
 * collection's viewport to reach the view. Mouse events arrive in view coordinates and take the
 * opposite way before they change a location. The Probe layer stands in where the order of
 * painting or the answer to a hit test matters, and its paint record is shared by its instances.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "gr/Layers.h"
#include "gr/RubberbandLayer.h"

using namespace gr;

namespace {

// A layer that records the order of paints and answers hit tests as told.
struct Probe : TCustomLayer {
  explicit Probe(int id, bool hit = true) : id(id), hit(hit) {}
  void Paint(TBitmap32&) override { painted.push_back(id); }
  bool DoHitTest(int, int) override { return hit; }
  int id;
  bool hit;
  // One list serves the probes of every test, so a test clears it before painting.
  static inline std::vector<int> painted;
};

// The cast is unchecked: the collection may hold nothing but Probe layers.
std::vector<int> Order(const TLayerCollection& c) {
  std::vector<int> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(static_cast<Probe*>(c.Items(i))->id);
  return out;
}

}  // namespace

TEST(RoundHalfEven, TiesToEvenAndSaturatesOutsideTheIntRange) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Ties go to the even neighbour, values beyond int stop at its limits and NaN gives 0. The
  // lowest int is written as a difference because 2147483648 by itself does not fit an int.
  const std::pair<double, int> cases[] = {
      {0.5, 0},         {1.5, 2},         {2.5, 2},        {-0.5, 0},        {-1.5, -2},
      {2.4999, 2},      {-2.5001, -3},    {2147483646.5, 2147483646},       {2147483647.4, 2147483647},
      {3e9, 2147483647}, {1e300, 2147483647}, {inf, 2147483647}, {-2147483648.4, -2147483647 - 1},
      {-3e9, -2147483647 - 1}, {-inf, -2147483647 - 1}, {nan, 0},
  };
  for (auto [v, want] : cases) EXPECT_EQ(RoundHalfEven(v), want) << v;
  // The rectangle overload follows the same rules side by side, even when right ends up left of
  // left or bottom above top.
  EXPECT_EQ(RoundRect(TFloatRect{0.5f, 1.5f, 1e20f, -1e20f}), (TRect{0, 2, 2147483647, -2147483647 - 1}));
}

TEST(LayerCollection, OrderMovesAndClampedIndices) {
  TLayerCollection c;
  int lists = 0;
  c.OnListChange = [&] { ++lists; };
  Probe* a = c.Add<Probe>(0);
  Probe* b = c.Add<Probe>(1);
  Probe* d = c.Add<Probe>(2);
  EXPECT_EQ(lists, 3);
  EXPECT_EQ(Order(c), (std::vector<int>{0, 1, 2}));
  // Index 0 is the back and is painted first; the front is the last index.
  a->BringToFront();
  EXPECT_EQ(Order(c), (std::vector<int>{1, 2, 0}));
  a->SendToBack();
  EXPECT_EQ(Order(c), (std::vector<int>{0, 1, 2}));
  // Indices out of range are clamped: -5 means the back and 99 the front.
  d->SetIndex(-5);
  EXPECT_EQ(Order(c), (std::vector<int>{2, 0, 1}));
  d->SetIndex(99);
  EXPECT_EQ(Order(c), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(b->Index(), 1);
  c.Move(0, 1);
  EXPECT_EQ(Order(c), (std::vector<int>{1, 0, 2}));
  // The collection takes over the layer through the unique_ptr; an index of -3 counts as 0.
  c.Insert(-3, std::make_unique<Probe>(7));
  EXPECT_EQ(Order(c), (std::vector<int>{7, 1, 0, 2}));
  // Removing destroys the layer, so b must not be used from here on.
  c.Remove(b);
  EXPECT_EQ(Order(c), (std::vector<int>{7, 0, 2}));
  // Extracting hands the layer back to the caller alive, with no collection and index -1.
  auto kept = c.Extract(d);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->LayerCollection(), nullptr);
  EXPECT_EQ(kept->Index(), -1);
  EXPECT_EQ(Order(c), (std::vector<int>{7, 0}));
}

TEST(LayerCollection, PaintsVisibleLayersInOrderAndSignalsChanges) {
  TLayerCollection c;
  int changes = 0;
  c.OnChange = [&] { ++changes; };
  c.Add<Probe>(0);
  Probe* b = c.Add<Probe>(1);
  c.Add<Probe>(2);
  b->SetVisible(false);
  // Adding layers and hiding one may have signalled already, so the count starts afresh.
  changes = 0;
  b->SetVisible(false);  // unchanged: no signal
  EXPECT_EQ(changes, 0);
  Probe::painted.clear();
  TBitmap32 buf(4, 4);
  c.PaintTo(buf);
  EXPECT_EQ(Probe::painted, (std::vector<int>{0, 2}));
  // Four values change here, but one signal is sent.
  c.SetViewport(2, 2, 1, 1);
  EXPECT_EQ(changes, 1);
}

TEST(LayerCollection, FindLayerAtPosTakesTheTopmostMatchingLayer) {
  TLayerCollection c;
  Probe* a = c.Add<Probe>(0);
  Probe* b = c.Add<Probe>(1);
  Probe* top = c.Add<Probe>(2, false);
  a->SetMouseEvents(true);
  b->SetMouseEvents(true);
  top->SetMouseEvents(true);
  // The top layer takes mouse events but fails its hit test, so the search goes on to the one
  // below.
  EXPECT_EQ(c.FindLayerAtPos(0, 0), b);
  b->SetMouseEvents(false);
  EXPECT_EQ(c.FindLayerAtPos(0, 0), a);
  // The default search passes over layers without mouse events; LOB_ALL includes them.
  EXPECT_EQ(c.FindLayerAtPos(0, 0, LOB_ALL), b);
  // OnHitTest has the last word.
  top->OnHitTest = [](TCustomLayer*, int x, int, bool& passed) { passed = x > 5; };
  EXPECT_EQ(c.FindLayerAtPos(6, 0), top);
  EXPECT_EQ(c.FindLayerAtPos(5, 0), a);
}

TEST(LayerCollection, PressCapturesTheLayerUntilRelease) {
  TLayerCollection c;
  Probe* a = c.Add<Probe>(0);
  Probe* b = c.Add<Probe>(1);
  a->SetMouseEvents(true);
  b->SetMouseEvents(true);
  std::vector<int> got;
  a->OnMouseMove = [&](TCustomLayer*, TShiftState, int, int) { got.push_back(0); };
  b->OnMouseMove = [&](TCustomLayer*, TShiftState, int, int) { got.push_back(1); };
  EXPECT_EQ(c.MouseDown(TMouseButton::mbLeft, ssLeft, 0, 0), b);
  // From now on a fresh search would find a, so a move that still reaches b proves the capture.
  b->hit = false;
  c.MouseMove(ssLeft, 1, 1);  // still b: it holds the pointer
  EXPECT_EQ(c.MouseUp(TMouseButton::mbLeft, 0, 1, 1), b);
  // After the release the pointer is free again and the move goes to a.
  c.MouseMove(0, 1, 1);
  EXPECT_EQ(got, (std::vector<int>{1, 0}));
}

TEST(PositionedLayer, LocationGoesThroughTheHookAndMapsToTheView) {
  struct Hooked : TPositionedLayer {
    // The override notes the rectangle and then passes it on to the base, so the ordinary handling
    // still takes place.
    void DoSetLocation(const TFloatRect& r) override {
      calls.push_back(r);
      TPositionedLayer::DoSetLocation(r);
    }
    std::vector<TFloatRect> calls;
  };
  TLayerCollection c;
  Hooked* l = c.Add<Hooked>();
  std::vector<std::string> events;
  c.OnLayerChanging = [&](TCustomLayer*) { events.push_back("changing"); };
  l->OnChange = [&](TCustomLayer*) { events.push_back("changed"); };
  c.OnLayerChanged = [&](TCustomLayer* x) { events.push_back(x == l ? "collection told" : "other"); };
  l->SetLocation({10, 20, 30, 60});
  // The collection hears of the change beforehand; afterwards the layer's own handler runs before
  // the collection's.
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "changed", "collection told"}));
  ASSERT_EQ(l->calls.size(), 1u);
  c.SetViewport(0.5f, 2, 100, -10);
  EXPECT_EQ(l->GetAdjustedLocation(), (TFloatRect{10, 20, 30, 60}));  // not scaled
  l->SetScaled(true);
  // Scale first, then shift: x gives 10 * 0.5 + 100 = 105 and 30 * 0.5 + 100 = 115, y gives 20 * 2
  // - 10 = 30 and 60 * 2 - 10 = 110.
  EXPECT_EQ(l->GetAdjustedLocation(), (TFloatRect{105, 30, 115, 110}));
  // Without a collection there is no viewport to apply, so a scaled layer returns its location as
  // it is.
  TPositionedLayer loose;
  loose.SetScaled(true);
  loose.SetLocation({1, 2, 3, 4});
  EXPECT_EQ(loose.GetAdjustedLocation(), (TFloatRect{1, 2, 3, 4}));  // no collection
}

TEST(BitmapLayer, PaintsStretchedIntoTheRoundedViewRectangle) {
  TLayerCollection c;
  TBitmapLayer* l = c.Add<TBitmapLayer>();
  l->Bitmap().SetSize(2, 1);
  l->Bitmap().Pixel(0, 0) = 0xFFFF0000u;
  l->Bitmap().Pixel(1, 0) = 0xFF0000FFu;
  l->SetScaled(true);
  // Image (0.75, 0, 2.25, 1) at zoom 2 is view (1.5, 0, 4.5, 2): rounded half to even (2, 0, 4, 2).
  l->SetLocation({0.75f, 0, 2.25f, 1});
  c.SetViewport(2, 2, 0, 0);
  TBitmap32 buf(6, 2);
  buf.Clear(0xFF00FF00u);
  c.PaintTo(buf);
  const TColor32 g = 0xFF00FF00u, r = 0xFFFF0000u, b = 0xFF0000FFu;
  // The lower row is read, which also shows that the one-row bitmap was stretched over both view
  // rows.
  std::vector<TColor32> row(buf.ScanLine(1), buf.ScanLine(1) + 6);
  EXPECT_EQ(row, (std::vector<TColor32>{g, g, r, b, g, g}));
  // Master alpha and blending come from the layer's bitmap.
  l->Bitmap().SetDrawMode(TDrawMode::dmBlend);
  l->Bitmap().SetMasterAlpha(0);
  buf.Clear(g);
  c.PaintTo(buf);
  EXPECT_EQ(buf.Pixel(2, 0), g);
}

TEST(BitmapLayer, EmptyBitmapPaintsNothingAndCroppedLayersStayOnTheCanvas) {
  TLayerCollection c;
  TBitmapLayer* l = c.Add<TBitmapLayer>();
  l->SetLocation({0, 0, 4, 1});
  TBitmap32 buf(4, 1);
  buf.Clear(7);
  // A new layer's bitmap has no size; painting must skip it and not divide by its width.
  c.PaintTo(buf);
  EXPECT_EQ(buf.Pixel(0, 0), 7u);
  l->Bitmap().SetSize(1, 1);
  l->Bitmap().Clear(9);
  l->SetCropped(true);
  // The layer spans columns 0 to 3, but the canvas leaves columns 1 and 2.
  c.SetCanvasRect({1, 0, 3, 1});
  c.PaintTo(buf);
  std::vector<TColor32> row(buf.ScanLine(0), buf.ScanLine(0) + 4);
  EXPECT_EQ(row, (std::vector<TColor32>{7, 9, 9, 7}));
  // Cropping works through the buffer's clip rectangle, which has to be put back or later drawing
  // would be cut as well.
  EXPECT_EQ(buf.ClipRect(), buf.BoundsRect());
}

TEST(BitmapLayer, HitTestWithAndWithoutAlphaHit) {
  TLayerCollection c;
  TBitmapLayer* l = c.Add<TBitmapLayer>();
  l->Bitmap().SetSize(4, 2);
  l->Bitmap().Clear(0xFF000000u);
  // White colour with alpha 0: the hit depends on alpha alone.
  l->Bitmap().Pixel(1, 0) = 0x00FFFFFFu;
  l->SetLocation({10, 10, 18, 14});  // 2x: view x 12..13 shows bitmap column 1
  struct Case { int x, y; bool plain, alpha; };
  // Right and bottom are exclusive, so 17 is inside and 18 is not. At (17, 13) the halves round to
  // column 4 and row 2, one past the 4 x 2 bitmap, and a hit is still expected, so the position
  // must be held to the last pixel.
  const Case cases[] = {
      {10, 10, true, true},   {9, 10, false, false}, {17, 13, true, true}, {18, 13, false, false},
      {17, 14, false, false},
      // View x maps to bitmap column round((x - 10) / 2), ties to even: 11 -> 0, 12 -> 1, 13 -> 2.
      {11, 10, true, true},   {12, 12, true, true},  {12, 10, true, false}, {13, 10, true, true},
  };
  for (const Case& k : cases) {
    l->SetAlphaHit(false);
    EXPECT_EQ(l->HitTest(k.x, k.y), k.plain) << k.x << "," << k.y;
    l->SetAlphaHit(true);
    EXPECT_EQ(l->HitTest(k.x, k.y), k.alpha) << k.x << "," << k.y;
  }
}

TEST(RubberbandLayer, DragStateOfTheUnrotatedFrame) {
  TLayerCollection c;
  TRubberbandLayer* f = c.Add<TRubberbandLayer>();
  f->SetLocation({0, 0, 200, 100});
  struct Case { int x, y; TDragState ds; };
  // A corner reaches 4 pixels beyond the frame: -4 still hits and -5 misses. Inside the frame and
  // away from the handles a press means a move.
  const Case cases[] = {
      {199, 99, dsSizeBR}, {0, 99, dsSizeBL},  {203, 0, dsSizeTR}, {-4, -4, dsSizeTL}, {-5, -4, dsNone},
      {200, 50, dsSizeR},  {100, 103, dsSizeB}, {2, 50, dsSizeL},   {100, 3, dsSizeT},  {100, 50, dsMove},
      {100, 200, dsNone},
  };
  for (const Case& k : cases) EXPECT_EQ(f->GetDragState(k.x, k.y), k.ds) << k.x << "," << k.y;
  // With the corners gone, the bottom side catches (199, 99). With the right side switched off as
  // well, (199, 50) counts as the inside.
  f->SetHandles(rhCenter | rhSides | rhNotRightSide);
  EXPECT_EQ(f->GetDragState(199, 99), dsSizeB);
  EXPECT_EQ(f->GetDragState(199, 50), dsMove);
}

TEST(RubberbandLayer, MovesAndResizesItsChild) {
  TLayerCollection c;
  TBitmapLayer* child = c.Add<TBitmapLayer>();
  child->SetScaled(true);
  child->SetLocation({0, 0, 200, 100});
  TRubberbandLayer* f = c.Add<TRubberbandLayer>();
  f->SetChildLayer(child);
  c.SetViewport(2, 2, 10, 10);  // image x -> 2x + 10
  // The frame takes the scaled setting from its child, so both go through the same viewport.
  EXPECT_TRUE(f->Scaled());
  int user = 0;
  f->OnUserChange = [&](TCustomLayer*) { ++user; };
  // Move: press at view (110, 60) = image (50, 25), release at image (60, 30).
  f->MouseDown(TMouseButton::mbLeft, ssLeft, 110, 60);
  EXPECT_EQ(f->DragState(), dsMove);
  f->MouseMove(ssLeft, 130, 70);
  f->MouseUp(TMouseButton::mbLeft, 0, 130, 70);
  EXPECT_EQ(child->Location(), (TFloatRect{10, 5, 210, 105}));
  EXPECT_EQ(user, 1);
  // Right side to image x 260 with the aspect kept: 250 x 125, grown evenly up and down.
  f->SetOptions(roProportional);
  // View x 430 is image 210, the right edge after the move. View y 120 is image 55, halfway
  // between 5 and 105, where the side handle sits.
  f->MouseDown(TMouseButton::mbLeft, ssLeft, 430, 120);
  EXPECT_EQ(f->DragState(), dsSizeR);
  f->MouseMove(ssLeft, 530, 120);
  f->MouseUp(TMouseButton::mbLeft, 0, 530, 120);
  // The height follows from the starting shape, 250 * 100 / 200 = 125. The extra 25 is shared, so
  // 5 becomes -7.5 and 105 becomes 117.5.
  EXPECT_EQ(child->Location(), (TFloatRect{10, -7.5f, 260, 117.5f}));
  // A press and release without a move changes nothing.
  f->MouseDown(TMouseButton::mbLeft, ssLeft, 300, 120);
  f->MouseUp(TMouseButton::mbLeft, 0, 300, 120);
  // The count is still 2, one for each of the two drags that changed something.
  EXPECT_EQ(user, 2);
}

TEST(RubberbandLayer, ResizeLimits) {
  // A maximum width of 0 sets no limit, as the first two cases have it.
  struct Case { TRBOptions opt; float maxW; int toX, toY; TFloatRect want; };
  const Case cases[] = {
      // Bottom-right corner dragged past the opposite corner.
      {0, 0, -100, -100, {0, 0, 10, 10}},
      {roProportional, 0, -100, -100, {0, 0, 10, 5}},
      // Maximum width only counts when above the minimum.
      {0, 150, 400, 50, {0, 0, 150, 50}},
      {0, 5, 400, 50, {0, 0, 400, 50}},
  };
  for (const Case& k : cases) {
    TLayerCollection c;
    TRubberbandLayer* f = c.Add<TRubberbandLayer>();
    f->SetLocation({0, 0, 200, 100});
    f->SetOptions(k.opt);
    f->SetMaxWidth(k.maxW);
    f->MouseDown(TMouseButton::mbLeft, ssLeft, 199, 99);
    ASSERT_EQ(f->DragState(), dsSizeBR);
    // The edge goes to the pointer itself: pressed at 199 and dragged to 400 the width is 400,
    // without the one pixel between pointer and edge added.
    f->MouseMove(ssLeft, k.toX, k.toY);
    EXPECT_EQ(f->Location(), k.want);
  }
}

TEST(RubberbandLayer, ForgetsADestroyedChild) {
  TLayerCollection c;
  TBitmapLayer* child = c.Add<TBitmapLayer>();
  TRubberbandLayer* f = c.Add<TRubberbandLayer>();
  f->SetChildLayer(child);
  // The child is destroyed here, and a frame that kept its pointer would use freed memory on the
  // next change.
  c.Remove(child);
  EXPECT_EQ(f->ChildLayer(), nullptr);
  f->SetLocation({0, 0, 5, 5});  // no child to forward to
}

TEST(RubberbandLayer, PaintsDashedOutlineAndHandles) {
  TLayerCollection c;
  TRubberbandLayer* f = c.Add<TRubberbandLayer>();
  f->SetLocation({4, 4, 24, 14});
  f->SetHandleSize(1);
  // Three of the four corners are switched off, which leaves the top-left handle and lets the rest
  // of the outline be read undisturbed.
  f->SetHandles(rhFrame | rhCorners | rhNotTRCorner | rhNotBLCorner | rhNotBRCorner);
  TBitmap32 buf(30, 20);
  buf.Clear(0x11223344u);
  c.PaintTo(buf);
  // Top edge alternates white and black from the top-left; the handle covers (3..4, 3..4).
  EXPECT_EQ(buf.Pixel(5, 4), 0xFF000000u);
  EXPECT_EQ(buf.Pixel(6, 4), 0xFFFFFFFFu);
  EXPECT_EQ(buf.Pixel(7, 4), 0xFF000000u);
  EXPECT_EQ(buf.Pixel(3, 3), 0xFF000000u);  // handle outline
  // Counting the top-left pixel as step 1, there are 20 pixels along the top and 9 more down the
  // right side. Odd steps are white.
  EXPECT_EQ(buf.Pixel(23, 13), 0xFFFFFFFFu);  // bottom-right pixel of the outline: step 29
  // The inside of the frame is left unpainted.
  EXPECT_EQ(buf.Pixel(10, 8), 0x11223344u);
  EXPECT_EQ(buf.Pixel(24, 4), 0x11223344u);  // right edge is drawn one pixel in
}
