// What the window draws over the document and how its view maps to it: the frame, the
// brush outline, the crop shade and the cover, the tool switch's part in them, coordinates
// and the view's paint stage.
#include "TestEnv.h"

#include <QFile>

#include <cstring>

#include "app/Commons.h"
#include "app/window/PaintBox.h"
#include "app/Startup.h"
#include "app/window/ViewDecorations.h"
#include "storage/_GR32.h"

using namespace app;
using namespace gr;
using layers::TLayer;

namespace {

// Colours are written as alpha, red, green, blue, so 0xFF0000FF is opaque blue.
TBitmap32 Filled(int w, int h, TColor32 c) {
  TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

class DecorationsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Errors are recorded instead of opening a dialog that would block the test. The call returns
    // the previous handler, which TearDown needs.
    previous_ = SetMessageBoxes(&boxes_);
    // The decorations take the document's host steps as the window passes them on.
    doc_.SetHost(&view_);
  }
  // The recorder is a member of the fixture, so it must be taken out of use before the fixture is
  // destroyed.
  void TearDown() override { SetMessageBoxes(previous_); }

  TRecordingMessageBoxes boxes_;
  // Declared before the view, which is constructed with a reference to it.
  layers::TDocument doc_;
  TViewDecorations view_{doc_};
  // The topmost layer of the view's stack and its index.
  gr::TCustomLayer* Top() const { return doc_.Layers().Items(TopIndex()); }
  // Layers are stacked by index, with the highest drawn last and so on top.
  int TopIndex() const { return doc_.Layers().Count() - 1; }

 private:
  IMessageBoxes* previous_ = nullptr;
};

}  // namespace

TEST_F(DecorationsTest, StartsWithTheFourDecorationsAndNoDocument) {
  // The decorations sit in the same stack as the document's own layers, so the stack holds four
  // although DocumentLayers is empty. The checks below give their order from the bottom up.
  EXPECT_EQ(doc_.Layers().Count(), 4);
  EXPECT_FALSE(doc_.HasDocument());
  EXPECT_TRUE(doc_.DocumentLayers().empty());
  EXPECT_EQ(doc_.Layers().Items(0), view_.FrameLayer());
  EXPECT_EQ(doc_.Layers().Items(1), view_.BrushLayer());
  EXPECT_EQ(doc_.Layers().Items(2), view_.CropLayer());
  EXPECT_EQ(doc_.Layers().Items(3), view_.CoverLayer());
  EXPECT_FALSE(view_.FrameLayer()->Visible());
  // The cover must let the mouse through, or it would catch clicks meant for the layers under it.
  EXPECT_FALSE(view_.CoverLayer()->HitTest(0, 0));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(view_.IsDecoration(doc_.Layers().Items(i)));
  // Switching tools without a document changes nothing.
  view_.SelectTool(176);
  // The request for tool 176 is dropped without a document, so the tool stays 0.
  EXPECT_EQ(view_.ActiveTool(), 0);
}

TEST_F(DecorationsTest, OpeningPutsTheCoverOnTopAndTheMoveToolTakesTheSnapshot) {
  TBitmap32 picture = Filled(30, 20, 0xFF102030u);
  doc_.OpenImage(picture, 0);
  TLayer* bg = doc_.BackgroundLayer();
  EXPECT_EQ(Top(), view_.CoverLayer());
  EXPECT_FALSE(view_.IsDecoration(bg));
  EXPECT_FALSE(view_.FrameLayer()->Visible());
  EXPECT_EQ(view_.ActiveTool(), 0);
  // With tool 0 active, opening already prepares the undo information for the background.
  EXPECT_EQ(doc_.UndoInfo().Layer, bg);
  // The crop shade covers the canvas.
  EXPECT_EQ(view_.CropLayer()->Location(), (TFloatRect{0, 0, 30, 20}));
  // Pictures added as layers bring the brush outline above everything.
  TBitmap32 pic = Filled(5, 5, 0xFF0000FFu);
  doc_.AddLayerFromBitmap(pic, 0);
  EXPECT_EQ(Top(), view_.BrushLayer());
  // The cover is still above the document's layers, just one place below the brush outline.
  EXPECT_EQ(doc_.Layers().Items(TopIndex() - 1), view_.CoverLayer());
}

TEST_F(DecorationsTest, TheFrameFollowsTheActiveLayer) {
  TBitmap32 bg = Filled(100, 80, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = Filled(10, 10, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // The layer is shown at 20 by 20, twice the size of its bitmap.
  layer->SetLocation({20, 30, 40, 50});
  doc_.SetActiveLayer(layer);
  EXPECT_TRUE(view_.FrameLayer()->Visible());
  // A new background moves the layers, and the frame with them.
  TBitmap32 wider = Filled(200, 80, 0xFF00FF00u);
  doc_.SetBackgroundBitmap(wider, 0, 0, 0);
  // The canvas grows from 100 to 200 wide and its old content is centred, so the layer moves right
  // by (200 - 100) / 2 = 50, from 20 to 70. The height is unchanged, and so are top and bottom.
  EXPECT_EQ(view_.FrameLayer()->Location(), (TFloatRect{70, 30, 90, 50}));
  doc_.ScaleUp();
  EXPECT_EQ(view_.FrameLayer()->Location(), layer->Location());
  // One step up enlarges by a tenth: 20 becomes 22.
  EXPECT_FLOAT_EQ(view_.FrameLayer()->Location().Width(), 22);
  doc_.Rotate90(false);
  EXPECT_EQ(view_.FrameLayer()->Location(), layer->Location());
  EXPECT_EQ(view_.FrameLayer()->ChildLayer(), layer);
  doc_.DeleteActiveLayer();
  EXPECT_FALSE(view_.FrameLayer()->Visible());
  // The frame must let go of the deleted layer, or it would keep a pointer to freed memory.
  EXPECT_EQ(view_.FrameLayer()->ChildLayer(), nullptr);
}

TEST_F(DecorationsTest, LayerOrderCommandsKeepTheFrameInItsPlaceForTheTool) {
  TBitmap32 bg = Filled(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = Filled(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  TLayer* b = doc_.AddLayerFromBitmap(pic, 0);
  // Layer a was added first, so it starts below b.
  doc_.SetActiveLayer(a);
  doc_.BringUp();
  EXPECT_GT(a->Index(), b->Index());
  // Reordering the layers must not leave the frame buried: for tool 0 it returns to the top.
  EXPECT_EQ(view_.FrameLayer()->Index(), TopIndex());
  // Document layers stay under the cover.
  EXPECT_LT(a->Index(), view_.CoverLayer()->Index());
  // With another tool the frame belongs directly under the active layer, so it has to follow that
  // layer when SendDown moves it.
  view_.SelectTool(176);
  doc_.SendDown();
  EXPECT_LT(a->Index(), b->Index());
  EXPECT_EQ(view_.FrameLayer()->Index(), a->Index() - 1);
  view_.SelectTool(0);
  doc_.SendToBack();
  // The back is really the bottom of the document: the layer goes even below the background.
  EXPECT_LT(a->Index(), doc_.BackgroundLayer()->Index());
  EXPECT_EQ(view_.FrameLayer()->Index(), TopIndex());
}

TEST_F(DecorationsTest, FrameSitsOnTopForTheMoveToolAndBelowTheLayerOtherwise) {
  TBitmap32 bg = Filled(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = Filled(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  TLayer* b = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(a);
  EXPECT_EQ(view_.FrameLayer()->Index(), TopIndex());
  EXPECT_EQ(view_.FrameLayer()->ChildLayer(), a);
  view_.SelectTool(176);
  EXPECT_EQ(view_.FrameLayer()->Index(), a->Index() - 1);
  // Layers react to the mouse only while tool 0 is active; other tools turn this off, and
  // returning to 0 turns it on again.
  EXPECT_FALSE(view_.LayerMouseEvents());
  view_.SelectTool(0);
  EXPECT_TRUE(view_.LayerMouseEvents());
  // Changing the active layer rebinds the frame without a tool switch.
  doc_.SetActiveLayer(b);
  EXPECT_EQ(view_.FrameLayer()->ChildLayer(), b);
  // The background is never bound to the frame.
  doc_.SetActiveLayer(doc_.BackgroundLayer());
  EXPECT_FALSE(view_.FrameLayer()->Visible());
  EXPECT_EQ(view_.FrameLayer()->ChildLayer(), nullptr);
  // The background still becomes the active layer; it just gets no frame.
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
}

TEST_F(DecorationsTest, ControlToCanvasAndLayerCoordinates) {
  TBitmap32 bg = Filled(100, 100, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = Filled(10, 20, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({10, 10, 30, 50});  // twice the bitmap's size
  // The view is scaled by 2 and its origin moved to (10, 20), so a canvas point is ((x - 10) / 2,
  // (y - 20) / 2).
  doc_.Layers().SetViewport(2, 2, 10, 20);
  EXPECT_EQ(view_.ControlToBitmap({10, 20}), (TPoint{0, 0}));
  // The exact result is (1.5, 2.5), which is rounded down.
  EXPECT_EQ(view_.ControlToBitmap({13, 25}), (TPoint{1, 2}));
  // Here -0.5 becomes -1, not 0, so a point just outside the canvas isn't mistaken for its first
  // pixel.
  EXPECT_EQ(view_.ControlToBitmap({9, 19}), (TPoint{-1, -1}));
  // Each corner is converted like a point: (30 - 10) / 2 = 10 and (60 - 20) / 2 = 20.
  EXPECT_EQ(view_.ControlToBitmapRect({30, 40, 50, 60}), (TRect{10, 10, 20, 20}));
  // Canvas (20, 30) is layer ((20 - 10) / 2, (30 - 10) / 2).
  EXPECT_EQ(view_.ControlToLayer(layer, {50, 80}), (TPoint{5, 10}));
  // Canvas (11, 11): 0.5 rounds to even.
  EXPECT_EQ(view_.ControlToLayer(layer, {32, 42}), (TPoint{0, 0}));
  // The corners are canvas (10, 10) and (20, 30). Taking off the layer's position and halving
  // gives (0, 0) and (5, 10).
  EXPECT_EQ(view_.ControlToLayerRect(layer, {30, 40, 50, 80}), (TRect{0, 0, 5, 10}));
}

TEST_F(DecorationsTest, CoverDimsEverythingOutsideTheCanvas) {
  TBitmap32 bg = Filled(10, 10, 0xFFFFFFFFu);
  view_.SetViewColor(0xFF808080u);
  doc_.OpenImage(bg, 0);
  // At scale 2 the 10 by 10 canvas fills x from 5 to 24 and y from 6 to 25 in the view.
  doc_.Layers().SetViewport(2, 2, 5, 6);
  view_.SetViewSize(40, 30);
  // The cover is built from the viewport, the view size and the view colour, so all three have to
  // be set first.
  view_.UpdateSystemLayers();
  const TBitmap32& cover = view_.CoverLayer()->Bitmap();
  EXPECT_EQ(view_.CoverLayer()->Location(), (TFloatRect{0, 0, 40, 30}));
  EXPECT_EQ(cover.Width(), 40);
  // The pixels checked lie on both sides of the canvas edges. Outside, the cover has the view
  // colour at alpha F8, nearly opaque; inside, it is fully transparent.
  EXPECT_EQ(cover.Pixel(4, 6), 0xF8808080u);
  EXPECT_EQ(cover.Pixel(5, 6), 0x00FFFFFFu);
  EXPECT_EQ(cover.Pixel(24, 25), 0x00FFFFFFu);
  EXPECT_EQ(cover.Pixel(25, 25), 0xF8808080u);
  EXPECT_EQ(cover.Pixel(24, 26), 0xF8808080u);
}

TEST(PaintView, ChequersTheCanvasAndFillsTheRestWithTheViewColour) {
  // With no layers, nothing but the backdrop is painted.
  TLayerCollection layers;
  TBitmap32 buffer(80, 60);
  // The right and bottom edges are exclusive, so the last canvas pixel is (59, 54) and column 60
  // already has the view colour.
  const TRect canvas{10, 20, 60, 55};
  PaintView(buffer, buffer.BoundsRect(), layers, canvas, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(9, 30), 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(60, 30), 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(20, 55), 0xFF808080u);
  // The squares are 13 pixels wide and start at the canvas corner. The parity of a square's left
  // and top, in view pixels, picks its colour.
  EXPECT_EQ(buffer.Pixel(10, 20), kCheckerWhite);  // 10 xor 20 is even
  EXPECT_EQ(buffer.Pixel(22, 32), kCheckerWhite);
  EXPECT_EQ(buffer.Pixel(23, 20), kCheckerGrey);   // 23 xor 20 is odd
  EXPECT_EQ(buffer.Pixel(10, 33), kCheckerGrey);
  EXPECT_EQ(buffer.Pixel(23, 33), kCheckerWhite);
  // Counting from the corner, 10 + 3 * 13 = 49 and 20 + 2 * 13 = 46 give the square that holds
  // this pixel.
  EXPECT_EQ(buffer.Pixel(59, 54), kCheckerGrey);   // square (49, 46): odd
}

TEST(PaintView, SquaresFollowTheCanvasWhenItIsScrolledOff) {
  TLayerCollection layers;
  TBitmap32 buffer(30, 30);
  // The canvas starts 13 pixels above and left of the view: (-13, -13) is a white square.
  PaintView(buffer, buffer.BoundsRect(), layers, TRect{-13, -13, 100, 100}, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(0, 0), kCheckerWhite);  // square (0, 0)
  EXPECT_EQ(buffer.Pixel(12, 12), kCheckerWhite);
  EXPECT_EQ(buffer.Pixel(13, 0), kCheckerGrey);
  TBitmap32 odd(30, 30);
  // Moving the canvas by one pixel moves the square edges to -12, 1 and 14 across, while down they
  // stay at -13, 0 and 13.
  PaintView(odd, odd.BoundsRect(), layers, TRect{-12, -13, 100, 100}, 0xFF808080u);
  EXPECT_EQ(odd.Pixel(0, 0), kCheckerWhite);     // square (-12, 0): even
  EXPECT_EQ(odd.Pixel(1, 0), kCheckerGrey);      // square (1, 0): odd
  EXPECT_EQ(odd.Pixel(1, 13), kCheckerWhite);    // square (1, 13): even
}

TEST(PaintView, PaintsOnlyTheAreaAndDrawsTheLayers) {
  TLayerCollection layers;
  auto* l = layers.Add<TBitmapLayer>();
  l->Bitmap().SetSize(10, 10);
  l->Bitmap().Clear(0xFF0000FFu);
  l->SetLocation({0, 0, 10, 10});
  TBitmap32 buffer(20, 20);
  // An unusual colour marks the buffer, so pixels that were not painted can be recognised.
  buffer.Clear(0x12345678u);
  PaintView(buffer, TRect{5, 5, 15, 15}, layers, TRect{0, 0, 20, 20}, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(4, 4), 0x12345678u);
  // The area's far corner is exclusive, so (15, 15) must stay untouched.
  EXPECT_EQ(buffer.Pixel(15, 15), 0x12345678u);
  // The layer is drawn over the chequers, which show again beyond its edge at 10.
  EXPECT_EQ(buffer.Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(buffer.Pixel(12, 12), kCheckerWhite);  // square (0, 0) ends at 12; (13, 13) is white too
  EXPECT_EQ(buffer.Pixel(14, 5), kCheckerGrey);
  // Painting has to be limited to the area, but the buffer must come back with its clip covering
  // the whole bitmap.
  EXPECT_EQ(buffer.ClipRect(), buffer.BoundsRect());
}

TEST(Zoom, LimitsAndFit) {
  // The zoom is held between 0.2 and 5: a step up to 5.05 gives 5, and a step down to 0.15 gives
  // 0.2.
  EXPECT_DOUBLE_EQ(ClampZoom(4.95 + 0.1), 5);
  EXPECT_DOUBLE_EQ(ClampZoom(0.25 - 0.1), 0.2);
  EXPECT_DOUBLE_EQ(ClampZoom(5), 5);
  EXPECT_DOUBLE_EQ(ClampZoom(0.2), 0.2);
  EXPECT_DOUBLE_EQ(ClampZoom(1.3), 1.3);
  // The smaller ratio wins so that the whole picture fits: 1000 / 4000 = 0.25 against 800 / 1000 =
  // 0.8.
  EXPECT_DOUBLE_EQ(FitZoom(1000, 800, 4000, 1000), 0.25);
  // Both ratios, 10 and 8, are beyond the limit, so a tiny picture stops at 5.
  EXPECT_DOUBLE_EQ(ClampZoom(FitZoom(1000, 800, 100, 100)), 5);
  EXPECT_DOUBLE_EQ(FitZoom(1000, 800, 500, 800), 1);
}

TEST_F(DecorationsTest, LeavingOutTheCoverNeverChangesThePicture) {
  TBitmap32 bg = Filled(20, 20, 0xFF336699u);
  view_.SetViewColor(0xFF808080u);
  doc_.OpenImage(bg, 0);
  doc_.Layers().SetViewport(1, 1, 6, 6);
  view_.SetViewSize(40, 40);
  view_.UpdateSystemLayers();
  TBitmap32 pic = Filled(5, 5, 0xFFFF0000u);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // Adding the layer left the brush outline above the cover, so the cover is put on top again.
  view_.CoverLayer()->BringToFront();
  // The first place is wholly inside the canvas; the second hangs over the left edge, where the
  // cover has something to dim.
  for (const TFloatRect& where : {TFloatRect{2, 2, 7, 7}, TFloatRect{-3, 2, 2, 7}}) {
    layer->SetLocation(where);
    TBitmap32 fast(40, 40), full(40, 40);
    // Naming the cover lets PaintView leave it out, and the result must equal the full painting
    // below byte for byte.
    PaintView(fast, fast.BoundsRect(), doc_.Layers(), view_.CanvasViewRect(), view_.ViewColor(), view_.CoverLayer());
    PaintView(full, full.BoundsRect(), doc_.Layers(), view_.CanvasViewRect(), view_.ViewColor());
    EXPECT_EQ(std::memcmp(fast.Bits(), full.Bits(), 40 * 40 * 4), 0);
    EXPECT_EQ(AlphaComponent(full.Pixel(0, 0)), 255u);
  }
  // The part outside the canvas is dimmed towards the view colour.
  TBitmap32 shown(40, 40);
  PaintView(shown, shown.BoundsRect(), doc_.Layers(), view_.CanvasViewRect(), view_.ViewColor(), view_.CoverLayer());
  // The layer is still in its second place, from x = 3 to 7 in the view, and the canvas starts at
  // 6.
  EXPECT_EQ(shown.Pixel(7, 10), 0xFFFF0000u);  // inside the canvas
  EXPECT_NE(shown.Pixel(4, 10), 0xFFFF0000u);
  // Grey 0x80 at alpha F8 over full red leaves about 131 of red, below the limit of 0x90 = 144.
  EXPECT_LT(RedComponent(shown.Pixel(4, 10)), 0x90u);
}

TEST_F(DecorationsTest, FilesThatCannotBeReadReachTheErrorDisplay) {
  TBitmap32 bg = Filled(8, 8, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.SetFileName("kept.png");
  const QString unknown = Path("notes.xyz");
  WriteAll(unknown, "not a picture");
  // The failed opening throws past the return, and HandleEventErrors turns that into one recorded
  // message and the result false.
  EXPECT_FALSE(HandleEventErrors([&] {
    doc_.OpenImage(unknown, 0);
    return true;
  }));
  // The record is indexed next, so a missing one has to end the test here.
  ASSERT_EQ(boxes_.Records.size(), 1u);
  EXPECT_EQ(boxes_.Records[0].Caption, QString("Mugwright 6"));
  EXPECT_EQ(boxes_.Records[0].Text, QString("Unknown file type"));
  EXPECT_EQ(boxes_.Records[0].Flags, MB_ICONERROR);
  // The name is taken only once the file was read: the document and its name stay.
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
  EXPECT_EQ(doc_.CanvasWidth(), 8);

  const QString damaged = Path("broken.qvp");
  // The lengths are given because the data contains zero bytes, at which a plain C string would
  // end.
  WriteAll(damaged, QByteArray("\0\0\0\3", 4) + QByteArray(16, '\0'));
  EXPECT_FALSE(HandleEventErrors([&] {
    doc_.OpenImage(damaged, 0);
    return true;
  }));
  ASSERT_EQ(boxes_.Records.size(), 2u);
  EXPECT_EQ(boxes_.Records[1].Text, QString("Invalid file format"));
  // A project that cannot be read leaves the open document as it was.
  EXPECT_EQ(doc_.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc_.CanvasWidth(), 8);
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
  // Without an error the callback's own result is passed on.
  EXPECT_TRUE(HandleEventErrors([] { return true; }));
}
