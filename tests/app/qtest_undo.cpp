// The single undo snapshot and Restore Image on the real window.
#include <QtTest>

#include "qtest_filecmds_fake.h"

#include "layers/VantorCore.h"
#include "layers/VantorGlobals.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;
using layers::TLayer;

using mwtest::Uniform;

// Commands run through the window's own actions, and the checks look at the document afterwards.
// Choosing a tool fills the snapshot with the active layer, its bitmap and its location, and so
// does a new image with its background. Undo copies these back and keeps the snapshot, so it can
// be repeated. Restore Image works from the document's file name instead, and the message boxes it
// raises are recorded and answered by the fixture.
class UndoTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  layers::TDocument& D() { return F().Doc(); }
  // Files are read and written on a worker: the command is done once its file is.
  void Trigger(const char* action) {
    F().Window->Action(action)->trigger();
    // Waiting here lets the checks follow the trigger directly, even when the command reads a
    // picture from disk.
    F().Commands().WaitForFile();
  }

  // A 40 × 30 white document with a 10 × 8 red layer at (5, 6), active, the move tool chosen.
  TLayer* DocumentWithLayer() {
    D().NewImage(40, 30, 0xFFFFFFFFu);
    TBitmap32 red = Uniform(10, 8, 0xFFFF0000u);
    TLayer* layer = D().AddLayerFromBitmap(red, 0);
    // The rectangle has the bitmap's own size, 15 - 5 = 10 by 14 - 6 = 8, so the layer starts
    // unscaled.
    layer->SetLocation(TFloatRect{5, 6, 15, 14});
    D().SetActiveLayer(layer);
    // Choosing the tool comes last so that the snapshot holds the layer at (5, 6, 15, 14).
    F().Window->SetActiveTool(0);
    return layer;
  }

 private slots:
  // Runs before each test function, so no snapshot or recorded box carries over from the one
  // before.
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  void choosingAToolTakesTheSnapshotOfTheActiveLayer() {
    QVERIFY(!F().Window->Action("_DoUndo")->isEnabled());
    TLayer* layer = DocumentWithLayer();
    QCOMPARE(D().UndoInfo().Layer, layer);
    QCOMPARE(D().UndoInfo().Location, (TFloatRect{5, 6, 15, 14}));
    QVERIFY(F().Window->Action("_DoUndo")->isEnabled());
  }

  void undoTwiceEqualsOnce() {
    TLayer* layer = DocumentWithLayer();
    // Held by value, since the next lines paint into the layer's own bitmap.
    const TBitmap32 before = layer->Bitmap();
    layer->Bitmap().FillRectS(TRect{0, 0, 4, 4}, 0xFF00FF00u);
    layer->SetLocation(TFloatRect{20, 10, 30, 18});
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
    QCOMPARE(layer->Location(), (TFloatRect{5, 6, 15, 14}));
    QCOMPARE(D().ActiveLayer(), layer);
    // Undo also puts the selection frame back around the restored rectangle.
    QVERIFY(F().View().FrameLayer()->Visible());
    QCOMPARE(F().View().FrameLayer()->Location(), (TFloatRect{5, 6, 15, 14}));
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
    QCOMPARE(layer->Location(), (TFloatRect{5, 6, 15, 14}));
    // The snapshot stays: a change after an Undo is undone again.
    layer->Bitmap().FillRectS(TRect{0, 0, 4, 4}, 0xFF0000FFu);
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
  }

  void layerCommandsTakeNoSnapshot() {
    TLayer* layer = DocumentWithLayer();
    const TBitmap32 before = layer->Bitmap();
    // A mark that the turns and the flip move around.
    layer->Bitmap().SetPixelS(0, 0, 0xFF000000u);
    Trigger("_DoFlipHorz");
    Trigger("_DoRotate90CW");
    Trigger("_LayerScaleUp");
    Trigger("_LayerSendToBack");
    // Had one of the four commands taken a snapshot, Undo would bring back the marked or turned
    // layer instead of the plain red one.
    QCOMPARE(D().UndoInfo().Layer, layer);
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
    QCOMPARE(layer->Location(), (TFloatRect{5, 6, 15, 14}));
  }

  void reChoosingTheToolMovesTheSnapshot() {
    TLayer* layer = DocumentWithLayer();
    layer->SetLocation(TFloatRect{1, 1, 11, 9});
    // The same tool again still takes a new snapshot, now at (1, 1, 11, 9), so Undo returns there
    // and not to (5, 6, 15, 14).
    F().Window->SetActiveTool(0);
    layer->SetLocation(TFloatRect{25, 20, 35, 28});
    Trigger("_DoUndo");
    QCOMPARE(layer->Location(), (TFloatRect{1, 1, 11, 9}));
  }

  void undoOfTheBackgroundGivesTheCanvasItsSizeBack() {
    D().NewImage(40, 30, 0xFF808080u);
    QCOMPARE(D().UndoInfo().Layer, D().BackgroundLayer());
    // As a crop leaves it: a smaller background.
    D().SetBackgroundBitmap(Uniform(20, 10, 0xFF000000u), 1, 0, 0);
    QCOMPARE(D().CanvasWidth(), 20);
    Trigger("_DoUndo");
    QCOMPARE(D().CanvasWidth(), 40);
    QCOMPARE(D().CanvasHeight(), 30);
    // The last pixel of the 40 × 30 canvas lies outside the 20 × 10 background, so its grey shows
    // that the pixels came back with the size.
    QCOMPARE(D().BackgroundImage()->Pixel(39, 29), 0xFF808080u);
    QCOMPARE(D().UndoInfo().Bitmap->Width(), 40);
  }

  void deletingTheSnapshotsLayerMakesUndoDoNothing() {
    TLayer* layer = DocumentWithLayer();
    (void)layer;
    Trigger("_LayerDelete");
    QCOMPARE(D().DocumentLayers().size(), size_t(1));
    D().BackgroundImage()->SetPixelS(3, 3, 0xFF0000FFu);
    TBitmap32 red = Uniform(10, 8, 0xFF123456u);
    // This layer has the size of the deleted one, and the snapshot's red pixels must not land in
    // it.
    TLayer* other = D().AddLayerFromBitmap(red, 0);
    Trigger("_DoUndo");
    QCOMPARE(D().DocumentLayers().size(), size_t(2));
    QCOMPARE(D().BackgroundImage()->Pixel(3, 3), 0xFF0000FFu);
    QCOMPARE(other->Bitmap().Pixel(0, 0), 0xFF123456u);
    QCOMPARE(D().CanvasWidth(), 40);
  }

  void restoreRightAfterStartUpWarns() {
    // A new image is all there is: no file to go back to.
    D().NewImage(10, 10, 0xFF000000u);
    Trigger("_DoReload");
    // The file name follows the trailing space, and here there is none.
    QCOMPARE(F().BoxTexts(), QStringList{"File Not Found "});
    QCOMPARE(F().Boxes.Records[0].Flags, MB_ICONWARNING);
    QCOMPARE(D().CanvasWidth(), 10);
  }

  void restoreReopensTheDocumentsFile() {
    const QString pic = F().Picture("photo.png", 16, 9, 0xFF202020u);
    D().OpenImage(pic, 0);
    D().BackgroundImage()->SetPixelS(0, 0, 0xFFFFFFFFu);
    // Reports the direct pixel write as a change, which the save question below depends on.
    D().BackgroundImage()->Changed();
    F().Boxes.Answers = {IDNO};  // discard the change
    Trigger("_DoReload");
    QCOMPARE(D().CanvasWidth(), 16);
    QCOMPARE(D().BackgroundImage()->Pixel(0, 0), 0xFF202020u);
    QCOMPARE(D().DocumentLayers().size(), size_t(1));
    QCOMPARE(F().BoxTexts(), QStringList{"Save changes to \"photo.png\"?"});
  }

  void restoreAfterANewImageHasNoFileToGoBackTo() {
    const QString pic = F().Picture("photo.png", 16, 9, 0xFF202020u);
    D().OpenImage(pic, 0);
    // The new picture drops the name of photo.png, so the reload warns and leaves the 50 pixel
    // wide canvas alone.
    D().NewImage(50, 50, 0xFF000000u);
    Trigger("_DoReload");
    QCOMPARE(F().BoxTexts(), QStringList{"File Not Found "});
    QCOMPARE(D().CanvasWidth(), 50);
  }

  void restoreOfAVanishedFileWarnsWithItsName() {
    const QString pic = F().Picture("gone.png", 4, 4, 0xFF202020u);
    D().OpenImage(pic, 0);
    // The picture is already in memory, so the failed reload must keep the 4 pixel wide document.
    QFile::remove(pic);
    Trigger("_DoReload");
    QCOMPARE(F().BoxTexts(), QStringList{"File Not Found " + pic});
    QCOMPARE(D().CanvasWidth(), 4);
  }
};

QTEST_MAIN(UndoTest)
#include "qtest_undo.moc"
