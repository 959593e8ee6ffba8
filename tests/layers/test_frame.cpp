/*
 * Drives the selection frame with simulated mouse events and checks what happens to the picture
 * layer bound to it. A press on a handle or inside starts a drag, moves resize or shift the layer
 * along with the frame, and the release ends it; with Ctrl on a handle the same sequence rotates.
 * Callbacks write their names to a shared list, so the order of events can be compared too. Tests
 * call Make first, since it creates the layer and the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gr/Out.h"
#include "layers/LayerSystem.h"
#include "layers/VantorGlobals.h"

using namespace gr;
using namespace layers;

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr TMouseButton L = TMouseButton::mbLeft;

// Turned rectangles come out of sine and cosine, so their edges are compared with a tolerance.
void ExpectRectNear(const TFloatRect& got, const TFloatRect& want, float eps = 1e-3f) {
  EXPECT_NEAR(got.Left, want.Left, eps);
  EXPECT_NEAR(got.Top, want.Top, eps);
  EXPECT_NEAR(got.Right, want.Right, eps);
  EXPECT_NEAR(got.Bottom, want.Bottom, eps);
}

// A document with one w x h picture layer at (0, 0) and the frame bound to it; the frame's
// events are logged by name.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the keyboard query, so that a key held on the machine cannot affect a test; Alt
    // comes only from the shift state passed in.
    LayerSystem().AltKeyDown = [] { return false; };
  }
  // The hook lives in global state, which has to be restored for the tests that follow.
  void TearDown() override { ResetLayerSystem(); }

  // Can be called again after c.Clear(); it then renews `layer` and `frame`, whose old values no
  // longer point to usable objects. The layer is positioned before BindTo, so the frame picks up
  // its place and angle.
  void Make(int w, int h, float angle = 0) {
    layer = c.Add<TLayer>();
    TBitmap32 b(w, h);
    b.Clear(0xFFFF0000u);
    layer->SetBitmap(b);
    layer->Init(false);
    layer->Position({0, 0, float(w), float(h)}, angle);
    frame = c.Add<TRubberbandLayerEx>();
    frame->BindTo(layer);
    // Builds a callback for each event name. Keeping the bare pointer works because the names are
    // string literals, which last for the whole run.
    auto log = [this](const char* name) { return [this, name](TCustomLayer*) { events.push_back(name); }; };
    frame->OnStartDrag = log("start drag");
    frame->OnEndDrag = log("end drag");
    frame->OnUserChange = log("user change");
    frame->OnStartRotate = log("start rotate");
    frame->OnEndRotate = [this](TCustomLayer*) {
      events.push_back("end rotate");
      // Ending a rotation is up to this handler: both the layer and the frame have to leave the
      // rotating state.
      layer->SetRotating(false);
      frame->SetRotating(false);
    };
    frame->OnMouseDown = [this](TCustomLayer*, TMouseButton, TShiftState, int, int) { events.push_back("mouse down"); };
    // The main window's rotation handler.
    frame->OnRotate = [this](TCustomLayer*, TShiftState, TFloatPoint center, TFloatPoint source, TFloatPoint cursor,
                             float sourceAngle) {
      // The centre comes in image coordinates but the mouse points in view pixels, so it is
      // converted before the two are subtracted.
      const TFloatPoint cv = c.LocalToViewport(center, frame->Scaled());
      // Screen y grows downwards; the minus makes counter-clockwise angles positive.
      auto A = [](float dx, float dy) { return -std::atan2(dy, dx); };
      // Adds the change since the press to the starting angle, so the layer does not jump when the
      // handle is grabbed off its centre.
      frame->SetAngle(sourceAngle + A(cursor.X - cv.X, cursor.Y - cv.Y) - A(source.X - cv.X, source.Y - cv.Y));
    };
  }

  // The left button is in the shift state for press and move but no longer for the release.
  void Drag(TShiftState shift, int x0, int y0, int x1, int y1) {
    frame->MouseDown(L, shift | ssLeft, x0, y0);
    frame->MouseMove(shift | ssLeft, x1, y1);
    frame->MouseUp(L, shift, x1, y1);
  }

  TLayerCollection c;
  TLayer* layer = nullptr;
  TRubberbandLayerEx* frame = nullptr;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(Frame, RightMiddleHandleKeepsTheAspectUnlessAltIsHeld) {
  struct Case { TShiftState shift; TFloatRect want; };
  const Case cases[] = {
      {0, {0, -12.5f, 250, 112.5f}},
      {ssAlt, {0, 0, 250, 100}},
  };
  for (const Case& k : cases) {
    events.clear();
    c.Clear();
    Make(200, 100);
    Drag(k.shift, 200, 50, 250, 50);
    EXPECT_EQ(frame->Location(), k.want);
    EXPECT_EQ(layer->Location(), k.want);
    // The scale is the box divided by the bitmap size, which stays 200 x 100.
    EXPECT_EQ(layer->Scale(), (TFloatPoint{k.want.Width() / 200, k.want.Height() / 100}));
    EXPECT_EQ(events, (std::vector<std::string>{"mouse down", "start drag", "user change", "end drag"}));
  }
}

// Both sides are first held at 10. Without Alt the height then follows the 2:1 aspect and becomes
// 5, below that limit.
TEST_F(Frame, CornerDraggedPastTheOppositeCornerStopsAtTheMinimum) {
  struct Case { TShiftState shift; TFloatRect want; };
  const Case cases[] = {
      {ssAlt, {0, 0, 10, 10}},
      {0, {0, 0, 10, 5}},  // limits before the aspect step
  };
  for (const Case& k : cases) {
    c.Clear();
    Make(200, 100);
    Drag(k.shift, 199, 99, -300, -300);
    EXPECT_EQ(frame->Location(), k.want);
  }
}

// (100, 50) is the middle of the frame, away from all handles. The press is dropped completely:
// not even the mouse-down event is passed on.
TEST_F(Frame, CtrlWithoutAHandleDoesNothing) {
  Make(200, 100);
  frame->MouseDown(L, ssCtrl | ssLeft, 100, 50);
  EXPECT_FALSE(frame->IsDragging());
  EXPECT_FALSE(frame->Rotating());
  EXPECT_FALSE(layer->Rotating());
  EXPECT_TRUE(events.empty());
}

TEST_F(Frame, CtrlPausesARunningDragUntilReleased) {
  Make(200, 100);
  // An arbitrary value, so any cursor change made while Ctrl is down would be noticed.
  c.SetScreenCursor(123);
  frame->MouseDown(L, ssLeft, 100, 50);
  frame->MouseMove(ssLeft | ssCtrl, 130, 60);
  EXPECT_EQ(frame->Location(), (TFloatRect{0, 0, 200, 100}));
  EXPECT_EQ(c.ScreenCursor(), 123);
  // The whole distance from the press at (100, 50) is applied at once: 30 to the right and 10
  // down.
  frame->UpdateDisplay(ssLeft, 130, 60);  // Ctrl released: the drag catches up
  ExpectRectNear(frame->Location(), {30, 10, 230, 110});
  frame->MouseUp(L, 0, 130, 60);
  // Hovering sets the cursor of the handle under the pointer.
  frame->MouseMove(0, 230, 60);
  EXPECT_EQ(c.ScreenCursor(), crSizeWE);
  // This point is on the top-middle handle, yet the cursor keeps its earlier shape while Ctrl is
  // held.
  frame->MouseMove(ssCtrl, 130, 10);
  EXPECT_EQ(c.ScreenCursor(), crSizeWE);
  frame->MouseMove(0, 130, 10);
  EXPECT_EQ(c.ScreenCursor(), crSizeNS);
}

TEST_F(Frame, PressAndReleaseWithoutMovingChangesNothing) {
  Make(200, 100);
  frame->MouseDown(L, ssLeft, 100, 50);
  frame->MouseUp(L, 0, 100, 50);
  EXPECT_EQ(frame->Location(), (TFloatRect{0, 0, 200, 100}));
  // A drag starts and ends, but no user change is reported.
  EXPECT_EQ(events, (std::vector<std::string>{"mouse down", "start drag", "end drag"}));
}

TEST_F(Frame, RotatedChildDragStateUsesItsNodes) {
  Make(100, 50, kHalfPi);
  EXPECT_FLOAT_EQ(frame->Angle(), kHalfPi);
  // The centre (50, 25) stays and the sides swap: 50 wide and 100 high gives 25..75 across and
  // -25..75 down.
  ExpectRectNear(frame->Location(), {25, -25, 75, 75});
  // Nodes: TL (25, 75), TR (25, -25), BL (75, 75), BR (75, -25), TM (25, 25), MR (50, -25).
  struct Case { int x, y; TDragState ds; };
  // A handle reaches 3 pixels from its node: (28, -22) still hits the one at (25, -25), (29, -25)
  // does not. Everything else counts as a move, even a point far outside.
  const Case cases[] = {
      {25, 75, dsSizeTL}, {28, -22, dsSizeTR}, {78, 75, dsSizeBL}, {75, -25, dsSizeBR}, {25, 25, dsSizeT},
      {75, 25, dsSizeB},  {50, 75, dsSizeL},   {50, -25, dsSizeR}, {29, -25, dsMove}, {50, 25, dsMove},
      {500, 500, dsMove},
  };
  for (const Case& k : cases) EXPECT_EQ(frame->GetDragState(k.x, k.y), k.ds) << k.x << "," << k.y;
  EXPECT_TRUE(frame->HandleHitTest(25, 75));
  EXPECT_FALSE(frame->HandleHitTest(50, 25));
}

TEST_F(Frame, RotatedSideHandleKeepsTheAspectEvenWithAlt) {
  Make(100, 50, kHalfPi);
  // A copy and not a reference, so the comparison at the end still has the size from before the
  // drag.
  const TBitmap32 cache = layer->DrawBitmap();
  // The picture's right edge (TR-BR, at y = -25 on screen) pulled 25 pixels further up.
  Drag(ssAlt, 50, -25, 50, -50);
  // Width along the picture 100 -> 125, height 50 -> 62.5: a 62.5 x 125 box that keeps its
  // right edge and grows evenly up and down.
  ExpectRectNear(layer->Location(), {12.5f, -37.5f, 75, 87.5f});
  EXPECT_NEAR(layer->Scale().X, 1.25, 1e-5);
  EXPECT_NEAR(layer->Scale().Y, 1.25, 1e-5);
  ExpectRectNear(frame->Location(), layer->Location());
  // The box has grown, but the turned bitmap kept for drawing has its old width.
  EXPECT_EQ(layer->DrawBitmap().Width(), cache.Width());
}

TEST_F(Frame, CtrlDragOnAHandleTurnsTheLayer) {
  Make(100, 50);
  // Ctrl on the right-middle handle (100, 25); the centre is (50, 25). Pull it straight up:
  // a quarter turn counter-clockwise.
  frame->MouseDown(L, ssCtrl | ssLeft, 99, 25);
  EXPECT_TRUE(frame->Rotating());
  EXPECT_TRUE(layer->Rotating());
  EXPECT_EQ(frame->RotationCenter(), (TFloatPoint{50, 25}));
  EXPECT_EQ(frame->RotationSource(), (TFloatPoint{99, 25}));
  // Seen from the centre (50, 25), the press at (99, 25) has angle 0 and this point, straight
  // above, a quarter turn.
  frame->MouseMove(ssCtrl | ssLeft, 50, -24);
  EXPECT_NEAR(layer->Angle(), kHalfPi, 1e-6);
  EXPECT_TRUE(layer->Cached());
  ExpectRectNear(frame->Location(), {0, 0, 100, 50});  // follows the home rectangle
  frame->MouseUp(L, 0, 50, -24);
  EXPECT_FALSE(frame->Rotating());
  EXPECT_FALSE(layer->Rotating());
  // Only after the release does the frame switch from the unrotated rectangle to the box around
  // the turned picture.
  ExpectRectNear(layer->Location(), {25, -25, 75, 75});
  ExpectRectNear(frame->Location(), {25, -25, 75, 75});
  EXPECT_EQ(layer->DrawBitmap().Width(), 50);
  EXPECT_EQ(events, (std::vector<std::string>{"start rotate", "end rotate"}));
}

TEST_F(Frame, BindingAnUnrotatedLayerResetsTheAngle) {
  Make(100, 50, 0.3f);
  EXPECT_FLOAT_EQ(frame->Angle(), 0.3f);
  TLayer* plain = c.Add<TLayer>();
  plain->Bitmap().SetSize(10, 10);
  plain->Init(false);
  plain->Position({5, 5, 15, 15}, 0);
  // The frame must drop the 0.3 of the layer it was bound to before.
  frame->BindTo(plain);
  EXPECT_EQ(frame->Angle(), 0);
  EXPECT_EQ(frame->Location(), (TFloatRect{5, 5, 15, 15}));
  frame->BindTo(nullptr);
  EXPECT_EQ(frame->ChildLayer(), nullptr);
}

TEST_F(Frame, MovingTheFrameMovesTheLayerAndFiresOnMove) {
  Make(100, 50);
  int moves = 0;
  frame->OnMove = [&](TCustomLayer*) { ++moves; };
  // Scale 2 and offset (10, 20): view x 110 is (110 - 10) / 2 = 50 in the image.
  c.SetViewport(2, 2, 10, 20);
  // View (110, 70) is image (50, 25); dragged by 40 view pixels = 20 image pixels right.
  Drag(0, 110, 70, 150, 70);
  EXPECT_EQ(layer->Location(), (TFloatRect{20, 0, 120, 50}));
  EXPECT_EQ(moves, 1);
}

TEST_F(Frame, PaintsTheOutlineOfATurnedChild) {
  Make(40, 20, kHalfPi);
  c.SetViewport(1, 1, 20, 30);
  TBitmap32 view(80, 80);
  view.Clear(0xFF00FF00u);
  // Hidden so that only the frame is painted and untouched pixels keep the green.
  layer->SetVisible(false);
  c.PaintTo(view);
  // Turned picture: view x 30..50, y 20..60. Handles span node - 3 to node + 3 (exclusive),
  // white inside a black outline.
  EXPECT_EQ(view.Pixel(30, 60), 0xFFFFFFFFu);  // TL node (30, 60)
  EXPECT_EQ(view.Pixel(27, 57), 0xFF000000u);
  EXPECT_EQ(view.Pixel(26, 56), 0xFF00FF00u);
  EXPECT_EQ(view.Pixel(40, 40), 0xFF00FF00u);  // inside stays
  // The dashed outline runs along x = 30 between the handles.
  EXPECT_NE(view.Pixel(30, 50), 0xFF00FF00u);
  EXPECT_EQ(view.Pixel(35, 50), 0xFF00FF00u);
}

TEST_F(Frame, TracesLocationAndAngleChanges) {
  Make(100, 50);
  std::vector<std::string> lines;
  {
    // Lines are collected only while this object lives, so the inner block limits the capture to
    // the two calls.
    TraceCapture cap([&](const std::string& s) { lines.push_back(s); });
    frame->SetLocation({1, 2, 101, 52});
    // The angle is already 0; the call has to be traced all the same.
    frame->SetAngle(0);
  }
  // Returns the first line that contains the text, or -1 for none.
  auto index = [&](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return int(i);
    return -1;
  };
  const int enter = index("\xC2\xBB\xC2\xBB frame::DoSetLocation (1,2) - (101,52)");
  ASSERT_GE(enter, 0);
  // Also fails when the second line is missing, since -1 is never greater than `enter`.
  EXPECT_LT(enter, index("   location:  (1,2) - (101,52)"));
  EXPECT_LT(index("   location:  (1,2) - (101,52)"), index("\xC2\xAB\xC2\xAB adjusted:  (1,2) - (101,52)"));
  EXPECT_GE(index("frame::SetAngle"), 0);
}
