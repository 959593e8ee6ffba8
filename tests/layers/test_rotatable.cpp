/*
 * Exercises layers that can be turned: where they lie, which bitmap they draw, how they answer hit
 * tests, and how opacity, double clicks and pixel changes behave. A turned layer keeps its source
 * and home rectangle and draws a cached, already turned copy; an unturned one draws the source
 * itself. Between SetRotating(true) and SetRotating(false) the angle can change live, and the
 * cache is settled at the end. The fixture resets the shared LayerSystem around each test, and the
 * layers live in its collection c.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gr/Out.h"
#include "layers/LayerSystem.h"
#include "layers/VantorGlobals.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// The tolerance absorbs float rounding from sine and cosine; callers widen it where a rectangle is
// worked out through several steps.
void ExpectRectNear(const TFloatRect& got, const TFloatRect& want, float eps = 1e-3f) {
  EXPECT_NEAR(got.Left, want.Left, eps);
  EXPECT_NEAR(got.Top, want.Top, eps);
  EXPECT_NEAR(got.Right, want.Right, eps);
  EXPECT_NEAR(got.Bottom, want.Bottom, eps);
}

// A picture layer with a w x h source: opaque red with a blue left column.
TLayer* MakeLayer(TLayerCollection& c, int w, int h) {
  TLayer* l = c.Add<TLayer>();
  TBitmap32 b(w, h);
  b.Clear(0xFFFF0000u);
  // Marks the left edge, so that a test can see where a turn has carried it. The right bound is
  // exclusive, so this is column 0 alone.
  b.FillRect(0, 0, 1, h, 0xFF0000FFu);
  l->SetBitmap(b);
  l->Init(false);
  return l;
}

// Counts the changes of the bitmap a layer paints (a re-rendered cache announces some).
struct DrawChanges {
  // Watches the bitmap drawn at this moment. Turning a layer can switch it from source to cache,
  // so create this after Position. The listener holds this object's address, so the object must
  // not be copied, and the layer has to outlive it.
  explicit DrawChanges(TStaticLayer* l) : bitmap(&l->DrawBitmap()) {
    id = bitmap->AddChangeListener([this](const TBitmap32&, const TRect&) { ++count; });
  }
  ~DrawChanges() { bitmap->RemoveChangeListener(id); }
  TBitmap32* bitmap;
  int id = 0;
  int count = 0;
};

class Rotatable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are shared by all layers, and some tests install lambdas that refer to their own
    // locals, hence the reset before and after. The Alt stub keeps the real keyboard from
    // influencing hit tests.
    ResetLayerSystem();
    LayerSystem().AltKeyDown = [] { return false; };
  }
  void TearDown() override { ResetLayerSystem(); }
  TLayerCollection c;
};

}  // namespace

TEST_F(Rotatable, PositionWithoutAngleStaysUncached) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({10, 20, 210, 70}, 0);
  EXPECT_FALSE(l->Cached());
  EXPECT_EQ(l->HomeBitmap(), nullptr);
  EXPECT_EQ(l->Location(), (TFloatRect{10, 20, 210, 70}));
  EXPECT_EQ(l->HomeLocation(), (TFloatRect{10, 20, 210, 70}));
  // 200 / 100 across and 50 / 50 down.
  EXPECT_EQ(l->Scale(), (TFloatPoint{2, 1}));
  EXPECT_EQ(l->Angle(), 0);
  EXPECT_EQ(l->Mode(), opUser);
  EXPECT_EQ(l->DrawBitmap().Width(), 100);
  EXPECT_EQ(l->DrawBitmap().Pixel(0, 0), 0xFF0000FFu);
}

TEST_F(Rotatable, QuarterTurnCountsCounterClockwise) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, kHalfPi);
  EXPECT_TRUE(l->Cached());
  ASSERT_NE(l->HomeBitmap(), nullptr);
  EXPECT_EQ(l->HomeBitmap()->Width(), 100);
  EXPECT_EQ(l->HomeLocation(), (TFloatRect{0, 0, 100, 50}));
  // Turning 100 x 50 about its centre (50, 25) gives a box 50 wide and 100 high: x 25..75, y
  // -25..75.
  ExpectRectNear(l->Location(), {25, -25, 75, 75});
  EXPECT_NEAR(l->Center().X, 50, 1e-3);
  EXPECT_NEAR(l->Center().Y, 25, 1e-3);
  // The top right corner lies (50, -25) from the centre. With y pointing down, a counter-clockwise
  // quarter turn maps (x, y) to (y, -x), giving (-25, -50) and so the point (25, -25).
  EXPECT_NEAR(l->FrameNodes().TR.X, 25, 1e-3);
  EXPECT_NEAR(l->FrameNodes().TR.Y, -25, 1e-3);
  EXPECT_NEAR(l->FrameNodes().TL.X, 25, 1e-3);
  EXPECT_NEAR(l->FrameNodes().TL.Y, 75, 1e-3);
  // The cache is the source turned at scale 1; the blue left column is now the bottom row.
  const TBitmap32& cache = l->DrawBitmap();
  ASSERT_EQ(cache.Width(), 50);
  ASSERT_EQ(cache.Height(), 100);
  EXPECT_EQ(cache.Pixel(25, 99), 0xFF0000FFu);
  EXPECT_EQ(cache.Pixel(25, 98), 0xFFFF0000u);
  EXPECT_EQ(cache.Pixel(0, 0), 0xFFFF0000u);
}

TEST_F(Rotatable, TurnedCacheHasTransparentCornersAndRoundedSize) {
  TLayer* l = MakeLayer(c, 100, 50);
  const float a = 30 * std::numbers::pi_v<float> / 180;
  l->Position({0, 0, 100, 50}, a);
  // Bounds of 100 x 50 turned by 30 degrees: x -5.80 .. 105.80, y -21.65 .. 71.65.
  const TFloatRect& b = l->CachedBounds();
  // The edges are rounded, not the size: 106 - (-6) = 112 and 72 - (-22) = 94, while the exact
  // height of 93.30 would round to 93.
  const int w = RoundHalfEven(b.Right) - RoundHalfEven(b.Left), h = RoundHalfEven(b.Bottom) - RoundHalfEven(b.Top);
  EXPECT_EQ(l->DrawBitmap().Width(), w);
  EXPECT_EQ(l->DrawBitmap().Height(), h);
  EXPECT_EQ(w, 112);
  EXPECT_EQ(h, 94);
  EXPECT_EQ(AlphaComponent(l->DrawBitmap().Pixel(0, 0)), 0u);
  EXPECT_EQ(l->DrawBitmap().Pixel(w / 2, h / 2), 0xFFFF0000u);
  // The location keeps the exact extent, 111.60 x 93.30, although the cache is 112 x 94 pixels.
  ExpectRectNear(l->Location(), {50 - 55.801f, 25 - 46.651f, 50 + 55.801f, 25 + 46.651f}, 2e-3f);
}

TEST_F(Rotatable, MovingAndDoublingARotatedLayerKeepsItsCache) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, kHalfPi);
  // A copy, to be compared with the layer's bitmap after the moves.
  const TBitmap32 cache = l->DrawBitmap();
  DrawChanges changes(l);
  const TFloatRect box = l->Location();
  l->SetLocation({box.Left + 7, box.Top - 3, box.Right + 7, box.Bottom - 3});
  ExpectRectNear(l->HomeLocation(), {7, -3, 107, 47});
  EXPECT_NEAR(l->Scale().X, 1, 1e-5);
  EXPECT_NEAR(l->Scale().Y, 1, 1e-5);
  // Twice the size about the same centre (57, 22).
  l->SetLocation({57 - 50, 22 - 100, 57 + 50, 22 + 100});
  // The box is now 100 x 200, but the home rectangle is 200 x 100: under a quarter turn the box's
  // height belongs to the home width.
  ExpectRectNear(l->HomeLocation(), {57 - 100, 22 - 50, 57 + 100, 22 + 50});
  EXPECT_NEAR(l->Scale().X, 2, 1e-5);
  EXPECT_NEAR(l->Scale().Y, 2, 1e-5);
  ExpectRectNear(l->DrawLocation(), {7, -78, 107, 122});
  // Neither moving nor scaling in proportion may render the cache again; the larger size comes
  // from stretching it when it is drawn.
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(std::memcmp(cache.Bits(), l->DrawBitmap().Bits(), 50 * 100 * 4), 0);
  EXPECT_FLOAT_EQ(l->Angle(), kHalfPi);
  EXPECT_TRUE(l->Cached());
}

TEST_F(Rotatable, MoveToMovesTheHomeRectangleOfATurnedLayer) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, kHalfPi);
  // MoveTo places the corner of the turned box, not of the home rectangle. The box goes from (25,
  // -25) to (0, 0), and home is shifted by the same (-25, 25).
  l->MoveTo(0, 0);
  ExpectRectNear(l->Location(), {0, 0, 50, 100});
  ExpectRectNear(l->HomeLocation(), {-25, 25, 75, 75});
}

TEST_F(Rotatable, SettingTheSameAngleDoesNothing) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, 0.5f);
  DrawChanges changes(l);
  int changeSignals = 0;
  // Attached after Position, so the signals of the setup are not counted.
  l->OnChange = [&](TCustomLayer*) { ++changeSignals; };
  l->SetAngle(0.5f);
  EXPECT_EQ(changeSignals, 0);
  EXPECT_EQ(changes.count, 0);
}

TEST_F(Rotatable, LiveRotationWithoutTurningChangesNothing) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({10, 10, 310, 160}, 0.5f);
  const TFloatRect loc = l->Location(), home = l->HomeLocation();
  const TFloatPoint scale = l->Scale();
  l->SetRotating(true);
  EXPECT_EQ(l->Mode(), opRotate);
  // During live rotation Location gives the unturned home rectangle; the turned box comes back
  // once the mode ends.
  ExpectRectNear(l->Location(), home);
  l->SetRotating(false);
  EXPECT_EQ(l->Mode(), opUser);
  // Wider tolerance, because the box has been worked out anew from the home rectangle.
  ExpectRectNear(l->Location(), loc, 1e-2f);
  ExpectRectNear(l->HomeLocation(), home, 1e-2f);
  EXPECT_NEAR(l->Scale().X, scale.X, 1e-4);
  EXPECT_NEAR(l->Scale().Y, scale.Y, 1e-4);
}

TEST_F(Rotatable, AngleChangeOutsideLiveRotationReRendersAndRefits) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, 0);
  // The home rectangle stays 100 x 50; the new cache has the sides exchanged.
  l->SetAngle(kHalfPi);
  EXPECT_TRUE(l->Cached());
  EXPECT_EQ(l->DrawBitmap().Width(), 50);
  EXPECT_EQ(l->DrawBitmap().Height(), 100);
  // Turned back to 0 the source is drawn again, not a stale cache.
  l->SetAngle(0);
  EXPECT_FALSE(l->Cached());
  EXPECT_EQ(l->DrawBitmap().Width(), 100);
  EXPECT_EQ(l->DrawBitmap().Pixel(0, 10), 0xFF0000FFu);
}

TEST_F(Rotatable, LiveRotationBackToZeroRestoresTheSource) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, kHalfPi);
  l->SetRotating(true);
  // Within live rotation, so the old cache is dropped when SetRotating(false) finds the angle at
  // 0.
  l->SetAngle(0);
  l->SetRotating(false);
  EXPECT_FALSE(l->Cached());
  ASSERT_EQ(l->DrawBitmap().Width(), 100);
  ASSERT_EQ(l->DrawBitmap().Height(), 50);
  EXPECT_EQ(l->DrawBitmap().Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(l->DrawBitmap().Pixel(1, 0), 0xFFFF0000u);
  ExpectRectNear(l->Location(), {0, 0, 100, 50});
}

TEST_F(Rotatable, LiveRotationHitTestFollowsTheTurnedPicture) {
  TLayer* l = MakeLayer(c, 100, 50);
  // Cleared before the layer is placed and turned, so the hit test must find its way back from the
  // view to this source pixel.
  l->Bitmap().Pixel(50, 2) = 0x00000000u;  // one transparent source pixel
  l->Position({0, 0, 100, 50}, 0);
  l->SetRotating(true);
  l->SetAngle(kHalfPi);
  // (50, 70) lies in the turned picture (x 25..75, y -25..75) but not in the home rectangle.
  l->SetAlphaHit(false);
  EXPECT_TRUE(l->HitTest(50, 70));
  EXPECT_TRUE(l->HitTest(50, -20));
  EXPECT_FALSE(l->HitTest(10, 25));  // in the home rectangle, outside the turned picture
  EXPECT_FALSE(l->HitTest(80, 25));
  // Source (50, 2) turned by 90 degrees about (50, 25) lands at view pixel (27, 24).
  l->SetAlphaHit(true);
  // Traced through the pixel's middle: (50.5, 2.5) lies (0.5, -22.5) from the centre, is turned to
  // (-22.5, -0.5) and lands at (27.5, 24.5), inside pixel (27, 24). The neighbours at (27, 25) and
  // (28, 24) come from opaque source pixels.
  EXPECT_FALSE(l->HitTest(27, 24));
  EXPECT_TRUE(l->HitTest(27, 25));
  EXPECT_TRUE(l->HitTest(28, 24));
  l->SetAlphaHit(false);
  EXPECT_TRUE(l->HitTest(27, 24));
}

TEST_F(Rotatable, LivePaintAndCachedPaintAgree) {
  TLayer* l = MakeLayer(c, 100, 50);
  l->Position({0, 0, 100, 50}, 0);
  // Nearest sampling mixes no neighbouring colours, which lets the two paintings be compared byte
  // for byte.
  l->SetResamplerClassName(kNearestResampler);
  l->SetRotating(true);
  l->SetAngle(kHalfPi);
  TBitmap32 live(100, 100);
  live.Clear(0xFF00FF00u);
  // Shifts the view down by 30, bringing the box's top from -25 to 5. The blue row ends up at y
  // 104, below the 100 pixel view, so the last visible row is still red.
  c.SetViewport(1, 1, 0, 30);
  c.PaintTo(live);
  l->SetRotating(false);
  TBitmap32 cached(100, 100);
  cached.Clear(0xFF00FF00u);
  c.PaintTo(cached);
  // Picture at view x 25..75, y 5..105; blue column at its bottom.
  for (const TBitmap32* b : {&live, &cached}) {
    EXPECT_EQ(b->Pixel(24, 50), 0xFF00FF00u);
    EXPECT_EQ(b->Pixel(25, 50), 0xFFFF0000u);
    EXPECT_EQ(b->Pixel(74, 50), 0xFFFF0000u);
    EXPECT_EQ(b->Pixel(75, 50), 0xFF00FF00u);
    EXPECT_EQ(b->Pixel(50, 4), 0xFF00FF00u);
    EXPECT_EQ(b->Pixel(50, 5), 0xFFFF0000u);
    EXPECT_EQ(b->Pixel(50, 99), 0xFFFF0000u);
  }
  EXPECT_EQ(std::memcmp(live.Bits(), cached.Bits(), 100 * 100 * 4), 0);
}

TEST_F(Rotatable, TracesItsSteps) {
  std::vector<std::string> lines;
  TLayer* l = MakeLayer(c, 4, 2);
  {
    TraceCapture cap([&](const std::string& s) { lines.push_back(s); });
    // MakeLayer runs before the capture, so the lines come from Position alone. Their order is not
    // checked here, just that each text occurs somewhere.
    l->Position({0, 0, 4, 2}, 0);
  }
  auto has = [&](const std::string& prefix) {
    for (const auto& s : lines)
      if (s.find(prefix) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("SetRotating 1"));
  EXPECT_TRUE(has("SetRotating 0"));
  EXPECT_TRUE(has("RBL::InvalidateCache"));
  EXPECT_TRUE(has("layer:DoSetLocation (0,0) - (4,2) (mode = 1)"));
  EXPECT_TRUE(has("\xC2\xBB\xC2\xBB SetupTransform"));
}

TEST_F(Rotatable, OpacityRoundTripsThroughWholePercent) {
  TLayer* l = MakeLayer(c, 4, 4);
  struct Case { unsigned master; int percent; unsigned back; };
  const Case cases[] = {{200, 78, 199}, {100, 39, 99}, {255, 100, 255}, {128, 50, 128}, {0, 0, 0}};
  for (const Case& k : cases) {
    l->Bitmap().SetMasterAlpha(k.master);
    EXPECT_EQ(l->Opacity(), k.percent);
    // Writing back the rounded percentage can move the master alpha: 200 is 78.4 percent, read as
    // 78, and 78 percent of 255 is 198.9, set as 199.
    l->SetOpacity(l->Opacity());
    EXPECT_EQ(l->Bitmap().MasterAlpha(), k.back);
  }
  // Values above 100 are limited to full opacity.
  l->SetOpacity(150);
  EXPECT_EQ(l->Bitmap().MasterAlpha(), 255u);
}

TEST_F(Rotatable, OpacityOfATurnedLayerIsAppliedOnce) {
  TLayer* l = MakeLayer(c, 20, 20);
  l->Bitmap().Clear(0xFFFF0000u);
  l->Position({0, 0, 20, 20}, kHalfPi);
  l->SetOpacity(50);  // master alpha 128
  TBitmap32 view(20, 20);
  view.Clear(0xFF0000FFu);
  c.PaintTo(view);
  // Red 255 * 128 / 255 is 128, or 0x80, and the blue below keeps 127, or 0x7F. Fading in both the
  // cache and the painting would leave about 64 red.
  const TColor32 once = 0xFF80007Fu;  // half red over blue
  EXPECT_EQ(view.Pixel(10, 10), once);
  // This time the cache is rendered while the opacity is already 50, so it would show if the
  // fading were worked into the cached pixels as well.
  l->SetAngle(-kHalfPi);  // re-rendered cache
  view.Clear(0xFF0000FFu);
  c.PaintTo(view);
  EXPECT_EQ(view.Pixel(10, 10), once);
}

TEST_F(Rotatable, AltSwapsTransparentHits) {
  TLayer* l = MakeLayer(c, 4, 4);
  l->Bitmap().Pixel(2, 2) = 0;
  l->Position({0, 0, 4, 4}, 0);
  bool alt = false;
  LayerSystem().AltKeyDown = [&] { return alt; };
  EXPECT_FALSE(l->HitTest(2, 2));
  alt = true;
  EXPECT_TRUE(l->HitTest(2, 2));
  EXPECT_TRUE(l->AlphaHit());  // only for the test
  l->Init(true);
  // Alt is still held here, so Init(true) has turned the answer round once more.
  EXPECT_FALSE(l->HitTest(2, 2));
}

TEST_F(Rotatable, DoubleClickOnTheDesktopDoubleClickTime) {
  struct Clicky : TLayer {
    void DoubleClick(TMouseButton, TShiftState, int, int) override { ++doubles; }
    int doubles = 0;
  };
  Clicky* l = c.Add<Clicky>();
  std::uint32_t now = 100000;
  LayerSystem().TickCount = [&] { return now; };
  LayerSystem().DoubleClickTime = [] { return 500u; };
  int presses = 0;
  l->OnMouseDown = [&](TCustomLayer*, TMouseButton, TShiftState, int, int) { ++presses; };
  // Gaps of 500, 400, 1100 and 501 ms: the first two count as double clicks. The second of them
  // shows that a double click also serves as the first press of the next pair.
  const std::uint32_t times[] = {100000, 100500, 100900, 102000, 102501};
  for (std::uint32_t t : times) {
    now = t;
    l->MouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
  }
  // 500 ms counts, 501 does not; a triple click counts twice.
  EXPECT_EQ(l->doubles, 2);
  // The handler runs for every press, those that make a double click included.
  EXPECT_EQ(presses, 5);
}

TEST_F(Rotatable, PixelsChangedRendersATurnedCacheAndAnnouncesAnUnturnedArea) {
  // What a layer draws whose source had the green column from the start.
  TLayer* fresh = MakeLayer(c, 100, 50);
  // Coloured before Position, so its cache is rendered with the green column and serves as the
  // model for the turned pass.
  fresh->Bitmap().FillRect(0, 0, 1, 50, 0xFF00FF00u);
  fresh->Position({0, 0, 100, 50}, kHalfPi);
  for (const float angle : {0.0f, kHalfPi}) {
    SCOPED_TRACE(angle);
    TLayer* l = MakeLayer(c, 100, 50);
    l->Position({0, 0, 100, 50}, angle);
    std::vector<TRect> areas;
    const int id = l->DrawBitmap().AddChangeListener([&](const TBitmap32&, const TRect& r) { areas.push_back(r); });
    int layerChanges = 0;
    l->OnChange = [&](TCustomLayer*) { ++layerChanges; };
    // The blue column turns green in the source; a turned layer draws it only after the call.
    l->Bitmap().BeginUpdate();
    // The fill is enclosed in BeginUpdate and EndUpdate so that it announces no area. At angle 0
    // the listener sits on this same bitmap, and the check below accepts exactly one area, the one
    // from PixelsChanged.
    l->Bitmap().FillRect(0, 0, 1, 50, 0xFF00FF00u);
    l->Bitmap().EndUpdate();
    // A copy of the cache before the call; differing from fresh shows that the turned picture was
    // still the old one and that the call did the work.
    const TBitmap32 drawnBefore = l->DrawBitmap();
    const TRect column{0, 0, 1, 50};
    l->PixelsChanged(column);
    EXPECT_GE(layerChanges, 1);
    ASSERT_FALSE(areas.empty());
    if (angle == 0) {
      EXPECT_EQ(areas, std::vector<TRect>{column});
    } else {
      EXPECT_TRUE(mwtest::SameBytes(l->DrawBitmap(), fresh->DrawBitmap()));
      EXPECT_FALSE(mwtest::SameBytes(drawnBefore, fresh->DrawBitmap()));
    }
    // The layers stay in c until the test ends, while areas and layerChanges end with this pass,
    // so both callbacks must be detached here.
    l->DrawBitmap().RemoveChangeListener(id);
    l->OnChange = nullptr;
  }
}
