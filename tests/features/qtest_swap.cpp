// Face swap and head on body on the real window: the selection tools draw on the picture and
// leave it clean, the cut becomes a layer with a soft edge, and Change Background opens on the
// mode's collection.
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QtTest>

#include "app/panels/FeaturesUI.h"
#include "app/Options.h"
#include "features/ftChangeBackground.h"
#include "features/ftOverlay.h"
#include "features/ftSwap.h"
#include "layers/VantorGlobals.h"
#include "storage/BitmapHelpers.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"
#include "tests/app/qtest_filecmds_fake.h"

using namespace app;
using layers::TDocument;
using features::TSwap;
using gr::TBitmap32;
using gr::TPoint;
using layers::TLayer;

class SwapTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TBitmap32 photo_;
  TVantor& W() { return *f_->Window; }
  TDocument& D() { return W().Document(); }
  TSwap& Swap() { return *W().Features().FeatureAs<TSwap>(TPanelRole::Swap); }

  // View control pixels of a canvas pixel, at zoom 1.
  TPoint Control(int x, int y) { return TPoint{W().Decorations().CanvasViewRect().Left + x, W().Decorations().CanvasViewRect().Top + y}; }
  void Down(int x, int y) {
    const TPoint p = Control(x, y);
    W().PaintBoxMouseDown(gr::TMouseButton::mbLeft, gr::ssLeft, p.X, p.Y, nullptr);
  }
  void Move(int x, int y, gr::TShiftState s = gr::ssLeft) {
    const TPoint p = Control(x, y);
    W().PaintBoxMouseMove(s, p.X, p.Y, nullptr);
  }
  void Up(int x, int y) {
    const TPoint p = Control(x, y);
    W().PaintBoxMouseUp(gr::TMouseButton::mbLeft, 0, p.X, p.Y, nullptr);
  }
  void Click(int x, int y) {
    Move(x, y, 0);
    Down(x, y);
    Up(x, y);
  }

  // Alpha along a row of the face layer, from a column outside the cut inward.
  std::vector<unsigned> AlphaRow(const TLayer& face, int y, int from, int to) {
    std::vector<unsigned> a;
    for (int x = from; from < to ? x <= to : x >= to; x += from < to ? 1 : -1) a.push_back(face.Bitmap().Pixel(x, y) >> 24);
    return a;
  }

  static void VerifyRamp(const std::vector<unsigned>& a) {
    QCOMPARE(a.front(), 0u);
    QCOMPARE(a.back(), 255u);
    QVERIFY(std::is_sorted(a.begin(), a.end()));
    // A ramp, not a step: values between.
    QVERIFY(std::count_if(a.begin(), a.end(), [](unsigned v) { return v > 0 && v < 255; }) >= 5);
  }

  // The face layer's pixel and the photo's under it agree in colour, and fully opaque inside.
  void VerifyInside(const TLayer& face, const gr::TRect& inside) {
    const gr::TFloatRect at = face.Location();
    for (int y = inside.Top; y < inside.Bottom; ++y)
      for (int x = inside.Left; x < inside.Right; ++x) {
        const gr::TColor32 p = face.Bitmap().Pixel(x - int(at.Left), y - int(at.Top));
        if (p != photo_.Pixel(x, y))
          QFAIL(qPrintable(QString("pixel (%1, %2): %3, photo %4").arg(x).arg(y).arg(p, 8, 16).arg(photo_.Pixel(x, y), 8, 16)));
      }
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    storage::LoadFromImageFile(photo_, mwtest::Fixture("astronaut.png"));
    W().OpenImage(QString::fromStdString(mwtest::Fixture("astronaut.png")), 0);
    W().SetZoom(1);
    QCoreApplication::processEvents();
  }
  void cleanup() { f_.reset(); }

  void anEllipseCutIsALayerWithASoftEdge() {
    W().Action("_CaricatureFS")->trigger();
    QCOMPARE(W().Decorations().ActiveTool(), 250);
    QCOMPARE(Swap().GaugeBar1()->value(), 15);
    Swap().GaugeBar1()->setValue(10);
    QCOMPARE(Swap().Label1()->text(), QString("10%"));

    Down(150, 30);
    Move(250, 150);
    // The outline shows on the picture while dragging.
    QCOMPARE(D().BackgroundImage()->Pixel(200, 30), 0xFF00FFFFu);
    Move(310, 230);
    Up(310, 230);

    QCOMPARE(W().Decorations().ActiveTool(), 0);
    TLayer* face = Swap().FaceLayer();
    QVERIFY(face && face != D().BackgroundLayer());
    QCOMPARE(D().ActiveLayer(), face);
    // The crop: the selection grown by 50, cut at the picture's top.
    QCOMPARE(Swap().CropRect(), (gr::TRect{100, 0, 360, 280}));
    QCOMPARE(face->Location(), (gr::TFloatRect{100, 0, 360, 280}));
    // Across the left edge of the ellipse (x = 150) at its middle row (y = 130).
    VerifyRamp(AlphaRow(*face, 130, 150 - 100 - 15, 150 - 100 + 15));
    VerifyRamp(AlphaRow(*face, 130, 310 - 100 + 15, 310 - 100 - 15));
    QCOMPARE(face->Bitmap().Pixel(0, 0) >> 24, 0u);
    VerifyInside(*face, gr::TRect{200, 80, 260, 180});
    // The background becomes a dark checkerboard of 13-pixel squares.
    QCOMPARE(D().BackgroundImage()->Pixel(0, 0), 0xFF202020u);
    QCOMPARE(D().BackgroundImage()->Pixel(13, 0), 0xFF000000u);
    // Undo brings back the photo without the selection's outline.
    QVERIFY(D().UndoInfo().Bitmap);
    MW_VERIFY_EQUAL_BITMAPS(*D().UndoInfo().Bitmap, photo_);

    // Change Background opens on "Face swap" and the swap panel stays open.
    QVERIFY(W().Features().IsPanelExpanded(TPanelRole::Background));
    QVERIFY(W().Features().IsPanelExpanded(TPanelRole::Swap));
    auto* background = W().Features().FeatureAs<features::TChangeBackground>(TPanelRole::Background);
    QCOMPARE(background->Collections().cbCollection->currentText(), QString("Face swap"));
  }

  void aFreeOutlineClosedOnItsFirstPointCutsTheHead() {
    W().Action("_CaricatureHOB")->trigger();
    QCOMPARE(W().Decorations().ActiveTool(), 251);
    QCOMPARE(Swap().GaugeBar1()->value(), 8);
    Swap().GaugeBar1()->setValue(10);
    Click(170, 40);
    QCOMPARE(D().BackgroundImage()->Pixel(170, 40), 0xFF00FFFFu);  // the square at the first point
    Click(300, 50);
    Move(290, 200, 0);
    QCOMPARE(D().BackgroundImage()->Pixel(295, 125), 0xFF00FFFFu);  // the rubber band
    Click(290, 200);
    Click(180, 210);
    QCOMPARE(W().Decorations().ActiveTool(), 251);
    Click(173, 43);  // within 5 pixels of the first point: closed

    QCOMPARE(W().Decorations().ActiveTool(), 0);
    TLayer* face = Swap().FaceLayer();
    QVERIFY(face && face != D().BackgroundLayer());
    QCOMPARE(Swap().CropRect(), (gr::TRect{120, 0, 350, 260}));
    VerifyRamp(AlphaRow(*face, 120, 172 - 120 - 15, 172 - 120 + 15));
    VerifyInside(*face, gr::TRect{200, 80, 260, 180});
    MW_VERIFY_EQUAL_BITMAPS(*D().UndoInfo().Bitmap, photo_);
    auto* background = W().Features().FeatureAs<features::TChangeBackground>(TPanelRole::Background);
    QCOMPARE(background->Collections().cbCollection->currentText(), QString("Head on body"));
  }

  void aDoubleClickClosesTheOutline() {
    W().Action("_CaricatureHOB")->trigger();
    Click(170, 40);
    Click(300, 50);
    Click(290, 200);
    QCOMPARE(W().Decorations().ActiveTool(), 251);
    W().Tools().Tool(251)->DoubleClick();
    QCOMPARE(W().Decorations().ActiveTool(), 0);
    QVERIFY(Swap().FaceLayer());
  }

  void edgeWidthZeroLeavesAHardEdgeAndTheSliderReworksIt() {
    W().Action("_CaricatureFS")->trigger();
    Swap().GaugeBar1()->setValue(0);
    Down(150, 30);
    Move(310, 230);
    Up(310, 230);
    TLayer* face = Swap().FaceLayer();
    for (unsigned a : AlphaRow(*face, 130, 0, 259)) QVERIFY(a == 0 || a == 255);

    Swap().GaugeBar1()->setValue(40);
    Swap().GaugeBar1UserChange();
    Swap().GaugeBar1MouseUp();
    QCOMPARE(AppOptions.AlphaFace, 40);
    VerifyRamp(AlphaRow(*face, 130, 150 - 100 - 15, 150 - 100 + 15));
  }

  // A layer drawn at twice its size, offset and at 60 % opacity: the face keeps the scale and
  // the opacity, so inside the cut the picture looks as it did.
  void aCutOnAScaledLayerLiesOverItself() {
    TBitmap32 piece;
    storage::CopyRectTo(photo_, gr::TRect{150, 100, 350, 260}, piece);
    TLayer* layer = D().AddLayerFromBitmap(piece, 0);
    layer->SetLocation(gr::TFloatRect{20, 10, 420, 330});
    layer->SetOpacity(60);
    D().SetActiveLayer(layer);
    QCoreApplication::processEvents();
    const std::unique_ptr<TBitmap32> before = D().GetFlattenedImage();

    W().Action("_CaricatureFS")->trigger();
    Swap().GaugeBar1()->setValue(10);
    // Canvas (200, 150)-(300, 250) is layer pixels (90, 70)-(140, 120).
    Down(200, 150);
    Move(250, 200);
    Move(300, 250);
    Up(300, 250);

    QCOMPARE(Swap().FaceLayer(), layer);
    QCOMPARE(Swap().CropRect(), (gr::TRect{40, 20, 190, 160}));
    QCOMPARE(layer->Location(), (gr::TFloatRect{20 + 2 * 40, 10 + 2 * 20, 20 + 2 * 190, 10 + 2 * 160}));
    QCOMPARE(layer->Opacity(), 60);
    const std::unique_ptr<TBitmap32> after = D().GetFlattenedImage();
    // Inside the soft edge: the ellipse's centre is canvas (250, 200), its radius 50.
    for (int y = 180; y < 220; ++y)
      for (int x = 230; x < 270; ++x)
        if (after->Pixel(x, y) != before->Pixel(x, y))
          QFAIL(qPrintable(QString("pixel (%1, %2): %3, was %4").arg(x).arg(y).arg(after->Pixel(x, y), 8, 16).arg(before->Pixel(x, y), 8, 16)));
    // Outside the cut the layer is gone and the photo shows.
    QCOMPARE(after->Pixel(30, 20), photo_.Pixel(30, 20));
  }

  // The overlay leaves a transparent background with the photo scaled above it; the cut's soft
  // edge then lies over nothing, where the way the layer is drawn shows most.
  void aFaceSwappedInAnOverlayReopensTheSame() {
    TBitmap32 frame(600, 500);
    frame.Clear(0xFF2040A0u);
    frame.FillRect(100, 80, 500, 420, 0x00000000u);
    const QString framePath = f_->Path("frame.png");
    storage::SaveToImageFile(frame, framePath.toStdString());
    auto& overlay = *W().Features().FeatureAs<features::TOverlay>(TPanelRole::Overlay);
    overlay.PlaceOverlay(framePath);
    QCOMPARE(D().ActiveLayer(), overlay.ImageLayer());
    W().SetZoom(1);
    QCoreApplication::processEvents();

    W().Action("_CaricatureFS")->trigger();
    Down(220, 90);
    Move(300, 200);
    Move(380, 330);
    Up(380, 330);
    QCOMPARE(Swap().FaceLayer(), overlay.ImageLayer());

    const std::unique_ptr<TBitmap32> shown = D().GetFlattenedImage();
    const QString file = f_->Path("swapped.qvp");
    D().SaveProject(file);
    TDocument reopened;
    reopened.OpenProject(file);
    MW_VERIFY_EQUAL_BITMAPS(*reopened.GetFlattenedImage(), *shown);
  }
};

QTEST_MAIN(SwapTest)
#include "qtest_swap.moc"
