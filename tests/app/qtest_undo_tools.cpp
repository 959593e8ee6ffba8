// Undo after real canvas tool work: strokes, moves and a crop, driven with pointer events.
#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>

#include "qtest_filecmds_fake.h"

#include "app/window/PaintBox.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;


// Synthetic pointer events go straight to the paint box's viewport, so the real tools do the
// painting, moving and cropping. Choosing a tool takes the snapshot, the drags that follow change
// the document, and Undo goes back to the moment of choosing, however many drags there were.
class UndoToolsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  layers::TDocument& D() { return f_->Doc(); }
  void Trigger(const char* action) { f_->Window->Action(action)->trigger(); }
  QWidget* Viewport() { return f_->Window->PaintBox()->viewport(); }

  QPoint At(float x, float y) {
    // The quarter pixel keeps the point inside its pixel: with the canvas at view x = 300 and
    // scale 1, 20 gives 320.25 and floors to 320, where a tiny rounding error below 320 would give
    // 319.
    const TFloatPoint p = D().Layers().LocalToViewport({x + 0.25f, y + 0.25f}, true);
    return QPoint(int(std::floor(p.X)), int(std::floor(p.Y)));
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), Viewport()->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    // sendEvent delivers at once, so the tool has handled the event when this returns.
    QApplication::sendEvent(Viewport(), &e);
  }
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    // The viewport needs its final layout before canvas points can be mapped to it.
    QVERIFY(QTest::qWaitForWindowExposed(f_->Window.get()));
    f_->Window->NewImage(200, 100, 0xFFFFFFFFu);
    f_->Window->SetZoom(1);
  }
  void cleanup() { f_.reset(); }

  void threeStrokesGoTogetherAndASecondUndoChangesNothing() {
    const TBitmap32 before = *D().BackgroundImage();
    Trigger("_GraphicBrush");
    Drag(At(20, 20), At(40, 20));
    Drag(At(100, 50), At(120, 60));
    Drag(At(170, 80), At(180, 90));
    // (110, 55) is the middle of the second stroke, so this proves that the brush painted before
    // Undo is tried.
    QCOMPARE(D().BackgroundImage()->Pixel(110, 55), 0xFF000000u);
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(*D().BackgroundImage(), before);
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(*D().BackgroundImage(), before);
  }

  void undoReturnsTheLayerToWhereTheMoveToolWasChosenAgain() {
    TBitmap32 red(40, 20);
    red.Clear(0xFFFF0000u);
    layers::TLayer* layer = D().AddLayerFromBitmap(red, 0);
    layer->SetLocation(TFloatRect{10, 10, 50, 30});
    f_->Window->SetActiveLayer(layer);
    Trigger("_GraphicMove");
    Drag(At(30, 20), At(60, 40));
    const TFloatRect second = layer->Location();
    // Without a real first move, the final comparison could pass with the starting place.
    QVERIFY(second.Left != 10);
    Trigger("_GraphicMove");
    // Starts 5 pixels inside the layer's new corner, so that the drag takes hold of the layer and
    // not of the background.
    Drag(At(second.Left + 5, second.Top + 5), At(second.Left + 55, second.Top + 25));
    QVERIFY(layer->Location().Left != second.Left);
    Trigger("_DoUndo");
    QCOMPARE(layer->Location(), second);
  }

  void undoOfACropOfTheOnlyLayerGivesTheCanvasItsSizeBack() {
    const TBitmap32 before = *D().BackgroundImage();
    Trigger("_GraphicCrop");
    Drag(At(20, 10), At(120, 60));
    QVERIFY(D().CanvasWidth() < 200);
    QVERIFY(D().CanvasHeight() < 100);
    Trigger("_DoUndo");
    QCOMPARE(D().CanvasWidth(), 200);
    QCOMPARE(D().CanvasHeight(), 100);
    MW_VERIFY_EQUAL_BITMAPS(*D().BackgroundImage(), before);
  }
};

QTEST_MAIN(UndoToolsTest)
#include "qtest_undo_tools.moc"
