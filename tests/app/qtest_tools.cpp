// The canvas tools driven through the real main window with pointer events on the view.
#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

#include "UserFolders.h"
#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/Options.h"
#include "app/window/PaintBox.h"
#include "app/window/frmMain.h"
#include "app/tools/Cursors.h"
#include "gr/Bitmap32.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;

using mwtest::SameBytes;

namespace {

// Drives the canvas tools by sending synthetic mouse, wheel, key and enter or leave events to a
// real window, then reads back pixels, layer places, cursors and the undo snapshot. Editor builds
// the window and a white picture, and its helpers turn canvas points into view points and events.
// The events go through sendEvent, so their handlers have finished when a helper returns and a
// test can check state between press, move and release. A tool is chosen before its strokes, since
// that choice sets the cursor and outline and takes the snapshot that undo returns to.
constexpr TColor32 kWhite = 0xFFFFFFFFu;
constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kGreen = 0xFF00FF00u;
constexpr TColor32 kBlue = 0xFF0000FFu;

// A shown window with a new white picture of the given size at the given zoom.
struct Editor {
  // Declared before window, so it is constructed first and destroyed last: the window lives
  // entirely within its scope.
  TScopedUserFolders folders;
  std::unique_ptr<TVantor> window;

  Editor(int width, int height, double zoom = 1) {
    // AppOptions is global, so it is reset before the window is built; otherwise settings changed
    // by one test would reach the next.
    AppOptions = TOptions{};
    window = std::make_unique<TVantor>();
    window->resize(1000, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    window->NewImage(width, height, kWhite);
    window->SetZoom(zoom);
  }

  layers::TDocument& doc() { return window->Document(); }
  TViewDecorations& view() { return window->Decorations(); }
  TCanvasTools& tools() { return window->Tools(); }
  QWidget* viewport() { return window->PaintBox()->viewport(); }
  layers::TLayer* background() { return doc().BackgroundLayer(); }

  // The view point of a canvas point (the pixel's top-left corner, nudged inside it).
  QPoint At(float x, float y) {
    // The quarter pixel absorbs float error: at zoom 1 a corner that maps to 49.9999 would floor
    // to 49, while 50.25 gives 50. Using floor rather than a bare cast also keeps negative view
    // positions from rounding toward zero, which matters for points outside the picture.
    const TFloatPoint p = doc().Layers().LocalToViewport({x + 0.25f, y + 0.25f}, true);
    return QPoint(int(std::floor(p.X)), int(std::floor(p.Y)));
  }

  // Qt's convention for the two button arguments: button is the one that caused the event, held is
  // the state after it. A press therefore names its button in both, a move has no causing button,
  // and a release reports nothing held.
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers keys = {}) {
    QMouseEvent e(type, QPointF(p), viewport()->mapToGlobal(QPointF(p)), button, held, keys);
    QApplication::sendEvent(viewport(), &e);
  }
  void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
    Mouse(QEvent::MouseButtonPress, p, b, b, keys);
  }
  void Move(QPoint p, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
    Mouse(QEvent::MouseMove, p, Qt::NoButton, held, keys);
  }
  void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
    Mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, keys);
  }
  // There is a single move between press and release, so a tool sees one jump and has to cover the
  // distance itself.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    Press(from, Qt::LeftButton, keys);
    Move(to, Qt::LeftButton, keys);
    Release(to, Qt::LeftButton, keys);
  }
  // One notch: +1 toward the user.
  void Wheel(int step, Qt::KeyboardModifiers keys) {
    const QPointF p(10, 10);
    // Only the sign of step counts: a positive one becomes an angle delta of -120, and anything
    // else +120, so larger values still mean one notch.
    QWheelEvent e(p, viewport()->mapToGlobal(p), QPoint(), QPoint(0, step > 0 ? -120 : 120), Qt::NoButton, keys,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &e);
  }
  void Trigger(const char* action) { window->Action(action)->trigger(); }

  // A picture layer of one colour at the canvas rectangle, made active.
  layers::TLayer* AddLayer(int w, int h, TColor32 c, TFloatRect at) {
    // The bitmap's size and the location are separate: w and h give the layer's own pixels, at
    // gives where they lie on the canvas. Activation goes through the window, so the tools used
    // next work on this layer.
    TBitmap32 b(w, h);
    b.Clear(c);
    layers::TLayer* l = doc().AddLayerFromBitmap(b, 0);
    l->SetLocation(at);
    window->SetActiveLayer(l);
    return l;
  }
};

}  // namespace

class ToolsTest : public QObject {
  Q_OBJECT

 private slots:
  // A color0 of 0 marks a tool without a brush outline, for which the outline colours and the
  // blank cursor are not checked.
  void choosingAToolSetsItsCursorAndOutline_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<uint>("color0");
    QTest::addColumn<uint>("color1");
    QTest::newRow("move") << "_GraphicMove" << 0 << int(crDefault) << 0u << 0u;
    QTest::newRow("crop") << "_GraphicCrop" << 2 << int(crCross) << 0u << 0u;
    QTest::newRow("eyedropper") << "_GraphicEyedropper" << 3 << crEyedropper << 0u << 0u;
    QTest::newRow("text") << "_GraphicText" << 4 << crText << 0u << 0u;
    QTest::newRow("brush") << "_GraphicBrush" << 176 << crNone << 0xA0000000u << 0xA0FFFFFFu;
    QTest::newRow("eraser") << "_GraphicEraser" << 177 << crNone << 0xA0008080u << 0xA000FFFFu;
    QTest::newRow("clone") << "_GraphicClone" << 178 << crNone << 0xA0800000u << 0xA0FF0000u;
  }
  void choosingAToolSetsItsCursorAndOutline() {
    QFETCH(QString, action);
    QFETCH(int, tool);
    QFETCH(int, cursor);
    QFETCH(uint, color0);
    QFETCH(uint, color1);
    Editor e(200, 100);
    e.Trigger(action.toLatin1().constData());
    QCOMPARE(e.view().ActiveTool(), tool);
    QCOMPARE(e.tools().ViewCursor(), cursor);
    // Layers receive the mouse themselves under the move tool alone among these rows; with the
    // others a click belongs to the tool.
    QCOMPARE(e.view().LayerMouseEvents(), tool == 0);
    if (color0 != 0) {
      QCOMPARE(e.view().BrushLayer()->Color(0), TColor32(color0));
      QCOMPARE(e.view().BrushLayer()->Color(1), TColor32(color1));
      QCOMPARE(e.viewport()->cursor().shape(), Qt::BlankCursor);
    }
    QCOMPARE(e.view().CropLayer()->Visible(), tool == 2);
  }

  void theOutlineShowsTheBrushAtTheZoomWhileTheDiscHasItsOwnPixels() {
    Editor e(400, 300, 0.5);
    e.Trigger("_GraphicBrush");
    QCOMPARE(e.tools().BrushSize(), 50);
    // The outline is in view pixels, so size 50 at zoom 0.5 gives 25, while the painted disc keeps
    // a radius of 50 layer pixels.
    QCOMPARE(e.view().BrushLayer()->Radius(), 25);
    e.tools().v56_CurrentColor = kRed;
    const QPoint p = e.At(200, 150);
    e.Press(p);
    e.Release(p);
    // At zoom 0.5 one view pixel covers two canvas pixels, so the disc's centre need not be
    // exactly (200, 150). It is computed back from the view point that was really pressed.
    const TPoint c = e.view().ControlToLayer(e.background(), TPoint{p.x(), p.y()});
    const TBitmap32& b = e.background()->Bitmap();
    QCOMPARE(b.Pixel(c.X + 50, c.Y), kRed);
    QCOMPARE(b.Pixel(c.X + 51, c.Y), kWhite);
    QCOMPARE(b.Pixel(c.X, c.Y - 50), kRed);
    QCOMPARE(b.Pixel(c.X, c.Y - 51), kWhite);
    // On the diagonal the disc ends between 35 and 36: 35² + 35² = 2450 is within 50² = 2500, and
    // 36² + 36² = 2592 is not.
    QCOMPARE(b.Pixel(c.X + 36, c.Y + 36), kWhite);
    QCOMPARE(b.Pixel(c.X + 35, c.Y + 35), kRed);
  }

  void paintingAContinuousStrokeOnlyWithTheLeftButtonWhileMoving() {
    Editor e(300, 100);
    e.Trigger("_GraphicBrush");
    // The disc reaches 5 pixels from its centre, so the sixth pixel stays white in the checks
    // below.
    e.tools().SetPanelBrushSize(5);
    e.tools().v56_CurrentColor = kBlue;
    const TBitmap32& b = e.background()->Bitmap();
    // The right button paints at the press, nothing while it moves.
    e.Press(e.At(20, 50), Qt::RightButton);
    e.Move(e.At(60, 50), Qt::RightButton);
    e.Release(e.At(60, 50), Qt::RightButton);
    QCOMPARE(b.Pixel(20, 50), kBlue);
    QCOMPARE(b.Pixel(60, 50), kWhite);
    // One fast move with the left button paints the whole way, about as wide as the brush
    // (its edge rows are scalloped by the discs).
    e.Press(e.At(10, 10));
    e.Move(e.At(200, 10));
    e.Release(e.At(200, 10));
    // Rows 6 to 14 lie within 4 pixels of the stroke's row 10 and must have no gaps. Row 16 is 6
    // away and must stay white. Rows 5 and 15 are the uneven edge and are left unchecked.
    for (int x = 10; x <= 200; ++x) {
      for (int y = 6; y <= 14; ++y)
        if (b.Pixel(x, y) != kBlue) QFAIL(qPrintable(QString("gap at %1,%2").arg(x).arg(y)));
      QCOMPARE(b.Pixel(x, 16), kWhite);
    }
    QCOMPARE(b.Pixel(205, 10), kBlue);
    QCOMPARE(b.Pixel(206, 10), kWhite);
    QCOMPARE(b.Pixel(4, 10), kWhite);
    // A click alone is still one disc.
    e.Press(e.At(250, 60));
    e.Release(e.At(250, 60));
    QCOMPARE(b.Pixel(255, 60), kBlue);
    QCOMPARE(b.Pixel(256, 60), kWhite);
    QCOMPARE(b.Pixel(250, 65), kBlue);
    QCOMPARE(b.Pixel(250, 66), kWhite);
  }

  void paintOnATurnedLayerShowsInItsDrawnPicture() {
    Editor e(400, 400);
    layers::TLayer* l = e.AddLayer(100, 100, kWhite, TFloatRect{150, 150, 250, 250});
    l->SetAngle(0.3f);
    // A turned layer is drawn from a separate, already turned picture. Painting changes the
    // layer's own bitmap, so the drawn one has to be renewed as well or the stroke would not show.
    QVERIFY(l->Cached());
    e.Trigger("_GraphicBrush");
    e.tools().SetPanelBrushSize(10);
    e.tools().v56_CurrentColor = kBlue;
    // Copied after the turn and before the press, so that the stroke is the only thing that can
    // make the two pictures differ.
    const TBitmap32 drawnBefore(l->DrawBitmap());
    const QPoint p = e.At(200, 200);
    e.Press(p);
    e.Release(p);
    // The view point has to be turned back into the layer's own coordinates, because its pixels no
    // longer line up with the canvas.
    const TPoint c = e.view().ControlToLayer(l, TPoint{p.x(), p.y()});
    QCOMPARE(l->Bitmap().Pixel(c.X, c.Y), kBlue);
    QVERIFY(!SameBytes(l->DrawBitmap(), drawnBefore));
  }

  void theEraserClearsToFullTransparency() {
    Editor e(100, 100);
    e.Trigger("_GraphicEraser");
    e.tools().SetPanelBrushSize(3);
    e.Press(e.At(50, 50));
    e.Release(e.At(50, 50));
    // Erasing sets alpha to 0 and leaves the colour channels at FF. The pixel 4 below lies outside
    // the size of 3 and keeps its full alpha.
    QCOMPARE(e.background()->Bitmap().Pixel(50, 50), TColor32(0x00FFFFFFu));
    QCOMPARE(e.background()->Bitmap().Pixel(50, 54), kWhite);
  }

  void threeStrokesLeaveTheSnapshotOfTheToolChoice() {
    Editor e(200, 100);
    // A deep copy taken before the tool is chosen, which is the moment the snapshot is made. The
    // strokes do not replace that snapshot, so one undo takes back all three.
    const TBitmap32 before(e.background()->Bitmap());
    e.Trigger("_GraphicBrush");
    e.tools().SetPanelBrushSize(4);
    for (int x : {30, 90, 150}) {
      e.Press(e.At(x, 40));
      e.Move(e.At(x + 10, 60));
      e.Release(e.At(x + 10, 60));
    }
    QVERIFY(!SameBytes(e.background()->Bitmap(), before));
    const layers::TUndoInfo& undo = e.doc().UndoInfo();
    QCOMPARE(undo.Layer, e.background());
    MW_VERIFY_EQUAL_BITMAPS(*undo.Bitmap, before);
    QVERIFY(e.window->Action("_DoUndo")->isEnabled());
  }

  void theMoveToolChosenAgainSnapshotsTheLayersPlace() {
    Editor e(400, 300);
    layers::TLayer* l = e.AddLayer(100, 80, kRed, TFloatRect{50, 50, 150, 130});
    e.Trigger("_GraphicMove");
    e.Drag(e.At(100, 90), e.At(130, 100));
    QCOMPARE(l->Location().Left, 80.f);
    QCOMPARE(l->Location().Top, 60.f);
    // Choosing the tool that is already active still takes a new snapshot, so undo returns to the
    // place between the two drags and not to the first one.
    e.Trigger("_GraphicMove");
    e.Drag(e.At(120, 100), e.At(220, 200));
    QCOMPARE(l->Location().Left, 180.f);
    const layers::TUndoInfo& undo = e.doc().UndoInfo();
    QCOMPARE(undo.Layer, l);
    // The place after the first drag: 50 + 30 = 80 and 50 + 10 = 60, with the right edge at 80 +
    // 100 = 180. That this equals the layer's new left edge is a coincidence of the numbers.
    QCOMPARE(undo.Location.Left, 80.f);
    QCOMPARE(undo.Location.Top, 60.f);
    QCOMPARE(undo.Location.Right, 180.f);
  }

  void croppingTheOnlyLayerMakesItTheCanvas() {
    Editor e(200, 100);
    e.background()->Bitmap().Pixel(60, 30) = kRed;
    e.Trigger("_GraphicCrop");
    QCOMPARE(e.view().ActiveTool(), 2);
    // The selection runs from (50, 20) to (150, 80), so the canvas becomes 100 x 60 and the red
    // pixel moves from (60, 30) to (10, 10). The release performs the crop and goes back to tool
    // 0.
    e.Drag(e.At(50, 20), e.At(150, 80));
    QCOMPARE(e.view().ActiveTool(), 0);
    QVERIFY(!e.view().CropLayer()->Visible());
    QCOMPARE(e.doc().CanvasWidth(), 100);
    QCOMPARE(e.doc().CanvasHeight(), 60);
    QCOMPARE(e.background()->Bitmap().Width(), 100);
    QCOMPARE(e.background()->Bitmap().Pixel(10, 10), kRed);
    // The snapshot of the crop's own tool switch holds the picture before the cut.
    QCOMPARE(e.doc().UndoInfo().Bitmap->Width(), 200);
    QCOMPARE(e.doc().UndoInfo().Bitmap->Height(), 100);
  }

  void theShadeIsClearOverTheSelectionOnly() {
    Editor e(200, 100);
    e.Trigger("_GraphicCrop");
    const TShadeLayer& shade = *e.view().CropLayer();
    // Before any drag the whole picture is under half-opaque black.
    QCOMPARE(shade.ShadeAt(5, 5), TColor32(0x7F000000u));
    e.Press(e.At(50, 20));
    e.Move(e.At(150, 80));
    QCOMPARE(shade.ShadeAt(50, 20), TColor32(0x00FFFFFFu));
    // The selection's right and bottom edges are exclusive: with a corner at (150, 80) the last
    // clear pixel is (149, 79).
    QCOMPARE(shade.ShadeAt(149, 79), TColor32(0x00FFFFFFu));
    QCOMPARE(shade.ShadeAt(150, 79), TColor32(0x7F000000u));
    e.Move(e.At(100, 50));
    // This point was inside the larger selection, so shrinking the drag has to shade it again.
    QCOMPARE(shade.ShadeAt(120, 60), TColor32(0x7F000000u));
    QCOMPARE(shade.ShadeAt(99, 49), TColor32(0x00FFFFFFu));
  }

  void aCropDragWithoutMovementOnlyReturnsToTheMoveTool() {
    Editor e(200, 100);
    e.Trigger("_GraphicCrop");
    // A press and release at one point select an empty area, which must leave the canvas as it is
    // rather than cut it to nothing.
    e.Press(e.At(50, 50));
    e.Release(e.At(50, 50));
    QCOMPARE(e.view().ActiveTool(), 0);
    QCOMPARE(e.doc().CanvasWidth(), 200);
    QCOMPARE(e.doc().CanvasHeight(), 100);
    QVERIFY(!e.view().CropLayer()->Visible());
  }

  void croppingALayerPartlyOutsideKeepsThePartInsideInPlace() {
    Editor e(300, 200);
    TBitmap32 b(100, 100);
    b.Clear(kRed);
    // The halves differ in colour to show which part survives. The layer spans -50 to 50 on the
    // canvas, so its columns 50 to 99 are the ones inside; red at (0, 0) after the crop would mean
    // the offset was ignored.
    b.FillRect(50, 0, 100, 100, kGreen);
    layers::TLayer* l = e.doc().AddLayerFromBitmap(b, 0);
    l->SetLocation(TFloatRect{-50, 0, 50, 100});
    l->SetOpacity(50);
    e.window->SetActiveLayer(l);
    e.Trigger("_GraphicCrop");
    QCOMPARE(e.view().ActiveTool(), 2);
    // The selection meets the layer in 0 to 50 both ways, hence a 50 x 50 bitmap. Only the layer
    // is cut, and the canvas keeps its 300 pixels.
    e.Drag(e.At(0, 0), e.At(100, 50));
    QCOMPARE(l->Bitmap().Width(), 50);
    QCOMPARE(l->Bitmap().Height(), 50);
    QCOMPARE(l->Bitmap().Pixel(0, 0), kGreen);
    QCOMPARE(l->Bitmap().Pixel(49, 49), kGreen);
    QCOMPARE(l->Location().Left, 0.f);
    QCOMPARE(l->Location().Top, 0.f);
    QCOMPARE(l->Location().Right, 50.f);
    QCOMPARE(l->Location().Bottom, 50.f);
    QCOMPARE(l->Opacity(), 50);
    QCOMPARE(e.doc().ActiveLayer(), l);
    QCOMPARE(e.doc().CanvasWidth(), 300);
  }

  void aSelectionBesideTheLayerLeavesItWhole() {
    Editor e(300, 200);
    layers::TLayer* l = e.AddLayer(50, 50, kRed, TFloatRect{0, 0, 50, 50});
    e.Trigger("_GraphicCrop");
    // The selection and the layer share no pixels. Nothing is cut, but the drag still ends the
    // crop tool.
    e.Drag(e.At(100, 100), e.At(200, 150));
    QCOMPARE(l->Bitmap().Width(), 50);
    QCOMPARE(l->Location().Right, 50.f);
    QCOMPARE(e.view().ActiveTool(), 0);
  }

  void theBackgroundIsNotCroppedBesideOtherLayers() {
    Editor e(300, 200);
    e.AddLayer(10, 10, kRed, TFloatRect{0, 0, 10, 10});
    // With no layer chosen and another one present the crop tool is refused at once, so the active
    // tool stays 0; a background that stands alone can be cropped to a new canvas.
    e.window->SetActiveLayer(nullptr);
    e.Trigger("_GraphicCrop");
    QCOMPARE(e.view().ActiveTool(), 0);
  }

  void ctrlWheelResizesTheBrushButNeverBelowThree() {
    Editor e(100, 100);
    e.Trigger("_GraphicBrush");
    e.tools().SetPanelBrushSize(5);  // the panel holds the size the wheel changes
    // Turning away from the user shrinks the brush by one, from 5 to 4 to 3, and the third notch
    // stops at the minimum.
    const int expected[] = {4, 3, 3};
    for (int size : expected) {
      e.Wheel(-1, Qt::ControlModifier);
      QCOMPARE(e.tools().BrushSize(), size);
    }
    e.Wheel(+1, Qt::ControlModifier);
    QCOMPARE(e.tools().BrushSize(), 4);
    QCOMPARE(e.view().BrushLayer()->Radius(), 4);
  }

  void theWheelZoomsAndScalesByModifiers() {
    Editor e(400, 300);
    layers::TLayer* l = e.AddLayer(100, 50, kRed, TFloatRect{0, 0, 100, 50});
    e.Wheel(+1, {});
    // A notch toward the user zooms in to 1.1, and the notch back lands on 1.0 again, not on 0.99
    // as taking off a tenth would.
    QCOMPARE(e.window->Zoom(), 1.1);
    e.Wheel(-1, {});
    QCOMPARE(e.window->Zoom(), 1.0);
    e.Wheel(+1, Qt::ShiftModifier);
    QCOMPARE(l->Location().Right - l->Location().Left, 110.f);
    // Shift alone scales the active layer, from 100 to 110 wide. Together with Ctrl neither the
    // zoom nor the layer changes.
    e.Wheel(+1, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(e.window->Zoom(), 1.0);
    QCOMPARE(l->Location().Right - l->Location().Left, 110.f);
  }

  void theEyedropperPicksFromTheActiveLayerAndHandsOverToTheBrush() {
    Editor e(200, 100, 1);
    e.background()->Bitmap().Pixel(20, 20) = 0x80123456u;
    e.tools().v56_CurrentColor = kBlue;
    e.Trigger("_GraphicEyedropper");
    // Outside the picture: the colour stays.
    e.Press(e.At(-30, -30));
    e.Release(e.At(-30, -30));
    QCOMPARE(e.tools().v56_CurrentColor, kBlue);
    // A pick that hits nothing still ends the eyedropper and hands over to the brush.
    QCOMPARE(e.view().ActiveTool(), 176);
    e.Trigger("_GraphicEyedropper");
    e.Press(e.At(20, 20));
    // The colour is taken at the press, alpha included, and the tool changes at the release, so
    // the two are checked on either side of it.
    QCOMPARE(e.tools().v56_CurrentColor, TColor32(0x80123456u));
    e.Release(e.At(20, 20));
    QCOMPARE(e.view().ActiveTool(), 176);
  }

  void clickingThroughTheFrameSelectsTheHigherLayer() {
    Editor e(400, 300);
    layers::TLayer* low = e.AddLayer(300, 200, kRed, TFloatRect{0, 0, 300, 200});
    layers::TLayer* high = e.AddLayer(50, 50, kGreen, TFloatRect{100, 100, 150, 150});
    e.window->SetActiveLayer(low);
    e.Trigger("_GraphicMove");
    // The frame lies above every layer and gets the click first, so it has to let a click through
    // when a higher picture layer is under the pointer.
    QCOMPARE(e.view().FrameLayer()->Index(), e.doc().Layers().Count() - 1);
    e.Press(e.At(120, 120));
    e.Release(e.At(120, 120));
    QCOMPARE(e.doc().ActiveLayer(), high);
    // Selecting through the frame must not count as a drag of the layer that was active before.
    QCOMPARE(low->Location().Left, 0.f);
    // Elsewhere over the frame the bound layer keeps the click; on the background it goes.
    e.Press(e.At(250, 50));
    e.Release(e.At(250, 50));
    QCOMPARE(e.doc().ActiveLayer(), low);
    e.Press(e.At(350, 250));
    e.Release(e.At(350, 250));
    QCOMPARE(e.doc().ActiveLayer(), e.background());
  }

  void dragsDrawWithTheFastResamplerUntilTheyEnd() {
    Editor e(400, 300);
    layers::TLayer* l = e.AddLayer(100, 100, kRed, TFloatRect{50, 50, 150, 150});
    e.Trigger("_GraphicMove");
    e.Press(e.At(100, 100));
    // From the press to the release both the dragged layer and the background use the fast
    // resampler, as both are redrawn while the pointer moves; the release must restore the smooth
    // one on each.
    QCOMPARE(l->ResamplerClassName(), std::string("TNearestResampler"));
    QCOMPARE(e.background()->ResamplerClassName(), std::string("TNearestResampler"));
    e.Move(e.At(110, 100));
    e.Release(e.At(110, 100));
    QCOMPARE(l->ResamplerClassName(), std::string("TLinearResampler"));
    QCOMPARE(e.background()->ResamplerClassName(), std::string("TLinearResampler"));
  }

  void ctrlDragOnAHandleTurnsTheLayerByThePointersAngle() {
    Editor e(400, 400);
    layers::TLayer* l = e.AddLayer(100, 100, kRed, TFloatRect{100, 100, 200, 200});
    e.Trigger("_GraphicMove");
    // Ctrl over a handle shows the rotate cursor.
    e.Move(e.At(200, 150), Qt::NoButton, Qt::ControlModifier);
    QCOMPARE(e.doc().Layers().ScreenCursor(), int(crRotate));
    // From the right-middle handle a quarter turn up about the centre (150, 150).
    e.Press(e.At(200, 150), Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(e.view().FrameLayer()->Rotating());
    QCOMPARE(l->ResamplerClassName(), std::string("TNearestResampler"));
    // From the right of the centre (150, 150) to straight above it is a quarter turn, and turning
    // this way makes the angle positive.
    e.Move(e.At(150, 100), Qt::LeftButton, Qt::ControlModifier);
    e.Release(e.At(150, 100), Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(!e.view().FrameLayer()->Rotating());
    QVERIFY(!l->Rotating());
    // View points are whole pixels, and one pixel at a radius of 50 is 1/50 = 0.02 radians, hence
    // the tolerance.
    QVERIFY(std::abs(l->Angle() - float(M_PI / 2)) < 0.02f);
    QCOMPARE(l->ResamplerClassName(), std::string("TLinearResampler"));
  }

  void theCloneStampPicksARoundFeatheredPatchThenStampsIt() {
    Editor e(200, 200);
    TBitmap32& b = e.background()->Bitmap();
    b.FillRect(20, 20, 60, 60, kRed);
    e.Trigger("_GraphicClone");
    QCOMPARE(e.tools().BrushSize(), 12);
    QCOMPARE(e.view().BrushLayer()->Radius(), 12);
    e.Press(e.At(40, 40));
    e.Release(e.At(40, 40));
    // State 1 means a patch is held: the first click only picks, and later ones stamp. The patch
    // is twice the brush size, 24 x 24, taken around (40, 40) and so wholly inside the red square.
    QCOMPARE(e.tools().ActiveToolState, 1);
    const TBitmap32& patch = e.tools().FCacheL1;
    QCOMPARE(patch.Width(), 24);
    QCOMPARE(patch.Height(), 24);
    QCOMPARE(patch.Pixel(12, 12), kRed);
    // The corner is about 17 pixels from the patch's centre, beyond the radius of 12, so it is
    // fully transparent.
    QCOMPARE(patch.Pixel(0, 0) >> 24, 0u);
    // The outline shows the tools' own bitmap by pointer, not a copy, so it must be let go when
    // the patch is dropped.
    QCOMPARE(e.view().BrushLayer()->Image(), &e.tools().FCacheL1);
    QCOMPARE(e.view().BrushLayer()->Color(0), TColor32(0xA0008000u));
    QCOMPARE(b.Pixel(140, 140), kWhite);
    e.Press(e.At(140, 140));
    e.Move(e.At(100, 140));
    e.Release(e.At(100, 140));
    QCOMPARE(b.Pixel(140, 140), kRed);
    // This is where the patch's transparent corner falls (140 - 12), so the white below remains.
    // The next check shows that moving with the button held does not stamp again.
    QCOMPARE(b.Pixel(128, 128), kWhite);
    QCOMPARE(b.Pixel(100, 140), kWhite);
    // Choosing the tool again drops the patch.
    e.Trigger("_GraphicClone");
    QCOMPARE(e.tools().ActiveToolState, 0);
    QCOMPARE(e.view().BrushLayer()->Image(), nullptr);
  }

  void theTextToolPlacesANewTextLayerAndEditsAnExistingOne() {
    Editor e(300, 200);
    e.Trigger("_GraphicText");
    // Counted after the tool is chosen, so that the difference is the new text layer alone.
    const int before = e.doc().Layers().Count();
    e.Press(e.At(100, 100));
    e.Release(e.At(100, 100));
    QCOMPARE(e.doc().Layers().Count(), before + 1);
    auto* text = dynamic_cast<layers::TTextLayer*>(e.doc().ActiveLayer());
    QVERIFY(text);
    QVERIFY(text->Editing());
    QCOMPARE(text->Location().Left, 100.f);
    // The text starts 8 pixels above the click, at 100 - 8 = 92.
    QCOMPARE(text->Location().Top, 92.f);
    QCOMPARE(e.view().CoverLayer()->Index(), e.doc().Layers().Count() - 1);
    text->SetText("Hello");
    // With the text no longer active, the next click has to find it by its place. Had it missed, a
    // second text layer would have been added and the count would differ.
    e.window->SetActiveLayer(nullptr);
    e.Press(e.At(102, 95));
    e.Release(e.At(102, 95));
    QCOMPARE(e.doc().Layers().Count(), before + 1);
    QCOMPARE(e.doc().ActiveLayer(), text);
    QVERIFY(text->Editing());
    // Another tool ends the editing.
    e.Trigger("_GraphicBrush");
    QVERIFY(!text->Editing());
  }

  void aWarpStrokeRepeatsOnTheTimerWhileTheButtonIsHeld() {
    Editor e(200, 200);
    TBitmap32& b = e.background()->Bitmap();
    // A checkerboard of 10-pixel squares, because warping a picture of one colour would change no
    // bytes.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) b.Pixel(x, y) = (x / 10 + y / 10) % 2 ? kRed : kWhite;
    const TBitmap32 before(b);
    e.window->SetActiveTool(193);
    QCOMPARE(e.view().BrushLayer()->Radius(), 50);
    QCOMPARE(e.tools().ViewCursor(), int(crNone));
    e.Press(e.At(100, 100));
    QVERIFY(e.tools().ToolTimer.isActive());
    QCOMPARE(e.tools().ToolTimer.interval(), 50);
    // Copied directly after the press, so it holds the first step alone; b is a reference and
    // keeps changing with each tick.
    const TBitmap32 once(b);
    QVERIFY(!SameBytes(once, before));
    // Long enough for two ticks of 50 ms while the pointer stays still, so any further change
    // comes from the timer.
    QTest::qWait(130);
    QVERIFY(!SameBytes(b, once));
    e.Release(e.At(100, 100));
    QVERIFY(!e.tools().ToolTimer.isActive());
    // Far from the brush nothing moved.
    QCOMPARE(b.Pixel(5, 5), before.Pixel(5, 5));
    MW_VERIFY_EQUAL_BITMAPS(*e.doc().UndoInfo().Bitmap, before);
  }

  void ctrlWheelWithADistortionBrushStepsItsSizeByThree() {
    Editor e(200, 200);
    e.window->SetActiveTool(192);
    e.Wheel(-1, Qt::ControlModifier);
    // A notch takes 3 off the size, 100 to 97, and the outline's radius is half of that in whole
    // pixels, 48.
    QCOMPARE(e.tools().DistortionSize(), 97);
    QCOMPARE(e.view().BrushLayer()->Radius(), 48);
  }

  void enteringAndLeavingTheViewShowsAndHidesTheOutline() {
    Editor e(200, 200);
    e.Trigger("_GraphicBrush");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(e.viewport(), &enter);
    QVERIFY(e.view().BrushLayer()->Visible());
    QVERIFY(e.tools().MouseIsIn());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(e.viewport(), &leave);
    QVERIFY(!e.view().BrushLayer()->Visible());
    e.Trigger("_GraphicMove");
    // Entering the view shows the outline only for a tool that has one, so the move tool leaves it
    // hidden.
    QApplication::sendEvent(e.viewport(), &enter);
    QVERIFY(!e.view().BrushLayer()->Visible());
  }

  void ctrlKeyDownShowsTheRotateCursorOverAHandleAndKeyUpPutsItBack() {
    Editor e(400, 400);
    e.AddLayer(100, 100, kRed, TFloatRect{100, 100, 200, 200});
    e.Trigger("_GraphicMove");
    // A key event carries no position, so the tools look up where the pointer is. The real cursor
    // has to be moved onto the handle before the key is pressed.
    QCursor::setPos(e.viewport()->mapToGlobal(e.At(200, 150)));
    QCOMPARE(e.tools().PointerPos(), (TPoint{e.At(200, 150).x(), e.At(200, 150).y()}));
    QTest::keyPress(e.window->PaintBox(), Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(e.doc().Layers().ScreenCursor(), int(crRotate));
    QCOMPARE(e.viewport()->cursor().pixmap().isNull(), false);
    QTest::keyRelease(e.window->PaintBox(), Qt::Key_Control, Qt::NoModifier);
    // Releasing Ctrl restores the handle's own resize cursor without any mouse movement.
    QCOMPARE(e.doc().Layers().ScreenCursor(), int(crSizeWE));
    // Away from the handles Ctrl changes nothing.
    QCursor::setPos(e.viewport()->mapToGlobal(e.At(150, 150)));
    e.Move(e.At(150, 150), Qt::NoButton);
    QTest::keyPress(e.window->PaintBox(), Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(e.doc().Layers().ScreenCursor() != int(crRotate));
  }

  void selectColorPresetsTheDialogAndTakesTheChoiceOpaque() {
    Editor e(100, 100);
    e.tools().v56_CurrentColor = 0x80102030u;
    QColor preset;
    // Queued before the action, since the dialog blocks in its own event loop and the callback has
    // to run there to read the preset and accept.
    QTimer::singleShot(0, [&preset] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      preset = dialog->currentColor();
      dialog->setCurrentColor(QColor(10, 20, 30));
      dialog->accept();
    });
    e.Trigger("_GraphicSelectColor");
    // The preset drops the current colour's alpha of 80. The choice 10, 20, 30 comes back as 0A,
    // 14, 1E with alpha FF.
    QCOMPARE(preset, QColor(0x10, 0x20, 0x30));
    QCOMPARE(e.tools().v56_CurrentColor, TColor32(0xFF0A141Eu));
    QCOMPARE(e.view().ActiveTool(), 0);
  }

  void theOutlineLeavesNothingBehindWhenItMoves() {
    Editor e(400, 300, 1);
    e.Trigger("_GraphicBrush");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(e.viewport(), &enter);
    const QPoint p = e.At(100, 150), q = e.At(300, 150);
    TBitmap32& view = e.window->PaintBox()->Buffer();
    // Darkest pixel around the outline's rightmost point at p.
    auto darkest = [&] {
      // The picture is white, with green at 255, so any trace of the outline lowers the minimum.
      // The 5 x 5 area allows for the outline lying a pixel or two off the exact radius of 50.
      unsigned m = 255;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) m = std::min(m, GreenComponent(view.Pixel(p.x() + 50 + dx, p.y() + dy)));
      return m;
    };
    QCoreApplication::processEvents();
    e.Move(p, Qt::NoButton);
    // The buffer is redrawn when pending paint events run, so it is read only after they are
    // processed.
    QCoreApplication::processEvents();
    QVERIFY(darkest() < 200);
    e.Move(q, Qt::NoButton);
    QCoreApplication::processEvents();
    // The outline around q begins 150 pixels right of p, well clear of this area, so a darker
    // pixel here could only be left from the old position.
    QCOMPARE(darkest(), 255u);
  }

  void zoomingKeepsTheOutlineAtTheBrushSize() {
    Editor e(400, 300, 1);
    e.Trigger("_GraphicBrush");
    e.Trigger("_ViewZoomIn");
    // Zooming in goes from 1 to 1.1, which makes the radius of 50 into 55; at zoom 2 the same 50
    // becomes 100.
    QCOMPARE(e.view().BrushLayer()->Radius(), 55);
    e.window->SetActiveTool(194);
    QCOMPARE(e.view().BrushLayer()->Radius(), 55);  // half of the caricature panel's 100
    e.window->SetZoom(2);
    QCOMPARE(e.view().BrushLayer()->Radius(), 100);
  }

  void mergingAndNewPicturesReturnToTheMoveTool() {
    Editor e(100, 100);
    e.Trigger("_GraphicEraser");
    e.Trigger("_LayersMerge");
    QCOMPARE(e.view().ActiveTool(), 0);
    e.Trigger("_GraphicClone");
    e.window->NewImage(50, 50, kRed);
    QCOMPARE(e.view().ActiveTool(), 0);
    // A new picture also drops the clone tool's state, so no patch from the old picture stays in
    // hand.
    QCOMPARE(e.tools().ActiveToolState, 0);
  }

  void toolsNeedADocument() {
    TScopedUserFolders folders;
    TVantor window;
    // The call returns true even though tool 0 stays active, so its result does not tell whether
    // the tool was chosen. Editor is not used here because it creates a picture.
    QVERIFY(window.SetActiveTool(176));
    QCOMPARE(window.Decorations().ActiveTool(), 0);
  }
};

QTEST_MAIN(ToolsTest)
#include "qtest_tools.moc"
