// The Change Background and overlays panels on the real window: which collection opens, how
// the canvas and the layers follow a new background, and how Reset takes an overlay back.
#include <QComboBox>
#include <QtTest>

#include "app/panels/FeaturesUI.h"
#include "features/ImageListBox.h"
#include "features/ftChangeBackground.h"
#include "features/ftOverlay.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"
#include "tests/app/qtest_filecmds_fake.h"

using namespace app;
using layers::TDocument;
using features::TChangeBackground;
using features::TOverlay;
using gr::TBitmap32;
using gr::TFloatRect;
using layers::TLayer;

namespace {

// What a document is made of, to compare before and after.
struct Snapshot {
  int width = 0, height = 0;
  std::vector<TBitmap32> bitmaps;
  std::vector<TFloatRect> locations;
  TBitmap32 flat;
};

// The bitmaps are stored as copies, so later edits to the document cannot change a snapshot
// already taken. Items that are not document layers are skipped, which leaves the editor's helper
// layers out of the comparison.
Snapshot Take(TVantor& w) {
  Snapshot s;
  TDocument& d = w.Document();
  s.width = d.CanvasWidth();
  s.height = d.CanvasHeight();
  for (int i = 0; i < d.Layers().Count(); ++i)
    if (auto* l = dynamic_cast<TLayer*>(d.Layers().Items(i)); l && d.IsDocumentLayer(l)) {
      s.bitmaps.push_back(l->Bitmap());
      s.locations.push_back(l->Location());
    }
  // GetFlattenedImage hands back an owned image that dies at the end of this statement, so its
  // pixels are copied into the snapshot.
  s.flat = *d.GetFlattenedImage();
  return s;
}

// An overlay picture: opaque blue with a transparent window.
TBitmap32 OverlayPicture(int w, int h) {
  TBitmap32 b(w, h);
  b.Clear(0xFF2040A0u);
  // The window covers the middle half in each direction. For 800 x 1000 it runs from (200, 250) to
  // (600, 750), so a test can probe (10, 10) for the frame and (400, 500) for the hole.
  b.FillRect(w / 4, h / 4, 3 * w / 4, 3 * h / 4, 0x00000000u);
  return b;
}

}  // namespace

class BackgroundPanelsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  // This accessor and the ones below dereference f_, so they work only between init and cleanup.
  TVantor& W() { return *f_->Window; }
  TDocument& D() { return W().Document(); }
  TChangeBackground& Background() { return *W().Features().FeatureAs<TChangeBackground>(TPanelRole::Background); }
  TOverlay& Overlay() { return *W().Features().FeatureAs<TOverlay>(TPanelRole::Overlay); }

  // The astronaut with a 100 x 120 "face" layer at (200, 100).
  TLayer* OpenWithFace() {
    W().OpenImage(QString::fromStdString(mwtest::Fixture("astronaut.png")), 0);
    TBitmap32 face = mwtest::OpaqueLayerNoise(100, 120, 3);
    TLayer* layer = W().AddLayerFromBitmap(face, 0);
    // The rectangle is exactly as large as the bitmap, so the layer starts unscaled and a later
    // change of Location shows the panel's scale and shift directly.
    layer->SetLocation(TFloatRect{200, 100, 300, 220});
    return layer;
  }

  // Writes one picture into root/name/file under the fixture's folder, the layout the collections
  // expect: one subfolder for each collection. The folder has to exist before the save, hence
  // mkpath first.
  QString Collection(const QString& root, const QString& name, const QString& file, const TBitmap32& b) {
    const QString path = f_->Path(root + "/" + name + "/" + file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    storage::SaveToImageFile(b, path.toStdString());
    return path;
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    // The thumbnail cache is a singleton that outlives the window, so it is emptied to keep one
    // test's pictures from serving the next.
    features::TThumbnailCache::Instance().Clear();
  }
  void cleanup() { f_.reset(); }

  void theProgramShipsEveryCollectionWithFivePicturesOrMore() {
    const std::pair<TFeature*, QStringList> panels[] = {
        {&Background(), {"Face swap", "Head on body", "Photo backgrounds"}},
        {&Overlay(), {"Banknotes", "Default", "Magazine covers", "Posters"}}};
    for (const auto& [panel, names] : panels) {
      auto* combo = panel->findChild<QComboBox*>("cbCollection");
      QStringList items;
      for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
      // The comparison covers order as well as content: the collections come in the listed order
      // and "(all)" is last, which the next test uses to find it by index.
      QCOMPARE(items, names + QStringList{"(all)"});
      for (const QString& name : names) {
        auto* list = panel->findChild<features::TImageListBox*>("Images");
        // The list is loaded directly from the shipped folder, without going through the combo
        // box. The panel's address decides which of the two roots applies.
        list->LoadList(QString(features::GraphicsFolder(panel == &Background() ? "Backgrounds/" : "Overlays/")) + name);
        QVERIFY2(list->count() >= 5, qPrintable(name));
      }
    }
  }

  void theCollectionFollowsWhereThePanelWasOpenedFrom() {
    OpenWithFace();
    // The activation code picks the collection: 250 and 251 lead to the two face collections,
    // while 0 and a plain user activation both lead to the photo backgrounds.
    const std::pair<unsigned, const char*> cases[] = {
        {0, "Photo backgrounds"}, {250, "Face swap"}, {251, "Head on body"}, {kActivateByUser, "Photo backgrounds"}};
    for (const auto& [code, name] : cases) {
      Background().Activate(code);
      QCOMPARE(Background().Collections().cbCollection->currentText(), QString(name));
      QVERIFY(Background().Images()->count() >= 5);
      QVERIFY(Background().Images()->FileName(0).contains(QString("/Graphics/Backgrounds/") + name + "/"));
    }
    // "(all)" lists every collection, one after the other.
    const int all = Background().Collections().cbCollection->count() - 1;
    // The lower bound below is 15 because three collections with at least five pictures each are
    // joined.
    Background().Collections().Select(&W(), all);
    QVERIFY(Background().Images()->count() >= 15);
  }

  void aNewBackgroundGivesItsSizeAndTheLayersFollow() {
    TLayer* face = OpenWithFace();
    // This must be a copy, because the click below replaces the background and Reset is later
    // checked against the old pixels.
    const TBitmap32 astronaut = *D().BackgroundImage();
    TBitmap32 picture = mwtest::OpaqueLayerNoise(1024, 768, 5);
    Collection("bg", "Photo backgrounds", "wide.png", picture);
    // The root is changed before Activate, so that the activation fills the list from the test's
    // folder. The count of 1 shows that no shipped picture got in.
    Background().Collections().SetRoot(f_->Path("bg/"));
    Background().Activate(0);
    QCOMPARE(Background().Images()->count(), 1);
    // Selecting the row only marks the picture; ImagesClick then applies the current row, as a
    // mouse click would.
    Background().Images()->setCurrentRow(0);
    Background().ImagesClick();
    QCOMPARE(D().CanvasWidth(), 1024);
    QCOMPARE(D().CanvasHeight(), 768);
    MW_VERIFY_EQUAL_BITMAPS(*D().BackgroundImage(), picture);
    // S = min(1024 / 512, 768 / 512) = 1.5, moved right by (1024 - 768) / 2 and down by 0.
    QCOMPARE(face->Location(), (TFloatRect{428, 150, 578, 330}));

    // Reset fits the other way: S = 0.5, the layers sit on the bottom edge.
    Background().Reset();
    // The canvas goes back to 512 x 512, so the factor is min(512 / 1024, 512 / 768) = 0.5 and the
    // layers are fitted again from where the new background had put them.
    QCOMPARE(D().CanvasWidth(), 512);
    QCOMPARE(D().CanvasHeight(), 512);
    MW_VERIFY_EQUAL_BITMAPS(*D().BackgroundImage(), astronaut);
    // Across, 428 * 0.5 = 214 with no shift. Down, the scaled height is 384, so 512 - 384 = 128 is
    // added: 150 * 0.5 + 128 = 203 and 330 * 0.5 + 128 = 293. The face therefore does not return
    // to its first place at (200, 100).
    QCOMPARE(face->Location(), (TFloatRect{214, 203, 289, 293}));
  }

  void browsingTakesAnyPictureAndAMissingOneIsReported() {
    OpenWithFace();
    Background().Activate(0);
    const QString file = f_->Picture("any.jpg", 300, 200, 0xFF808000u);
    // The answers are used up in order, one for each press of the button: first a picture that
    // exists, then a path where no file was written.
    f_->UI.OpenAnswers = {file, f_->Path("gone.png")};
    Background().btnBrowseClick();
    QCOMPARE(D().CanvasWidth(), 300);
    Background().btnBrowseClick();
    // The width of 300 left by the first picture shows that the failed choice did not touch the
    // document.
    QCOMPARE(D().CanvasWidth(), 300);
    QCOMPARE(f_->BoxTexts(), QStringList{"File not found"});
  }

  void anOverlayAndResetGiveTheDocumentBack() {
    TLayer* face = OpenWithFace();
    // Taken before anything is placed, so the final comparison covers both overlays and not just
    // the last one.
    const Snapshot before = Take(W());
    const TBitmap32 astronaut = *D().BackgroundImage();
    Collection("ov", "Default", "frame.png", OverlayPicture(800, 1000));
    Overlay().Collections().SetRoot(f_->Path("ov/"));
    Overlay().Activate(0);
    // Activating the panel has already given the list a background picture, which the thumbnails
    // show through their transparent parts.
    QVERIFY(!Overlay().Images()->BGImage().Empty());
    Overlay().Images()->setCurrentRow(0);
    Overlay().ImagesClick();

    QCOMPARE(D().CanvasWidth(), 800);
    QCOMPARE(D().CanvasHeight(), 1000);
    // The heights decide: 1000 / 512, centred across.
    const float scale = 1000.0f / 512;
    // The larger ratio wins so that the photo covers the whole overlay: 800 / 512 = 1.5625 against
    // 1000 / 512 = 1.953125.
    QCOMPARE(Overlay().OverlayScale(), scale);
    // The scaled photo is 1000 wide on a canvas of 800, so the shift is (800 - 1000) / 2 = -100
    // and both sides hang over equally.
    QCOMPARE(Overlay().OverlayDX(), (800 - 512 * scale) / 2);
    QCOMPARE(Overlay().OverlayDY(), 0.0f);
    TLayer* image = Overlay().ImageLayer();
    TLayer* overlay = Overlay().OverlayLayer();
    // The order from bottom to top is background, photo, face, overlay. The face has to stay above
    // the photo and below the frame.
    QCOMPARE(image->Index(), D().BackgroundLayer()->Index() + 1);
    QVERIFY(overlay->Index() > face->Index());
    QCOMPARE(D().ActiveLayer(), image);
    QCOMPARE(W().Overlay(), overlay);
    // The photo has moved into its own layer, so the background itself is now fully transparent.
    // The layer keeps the photo's original pixels, because the scale is in the placement and not
    // in the bitmap.
    QCOMPARE(D().BackgroundImage()->Pixel(400, 500), 0x00FFFFFFu);
    MW_VERIFY_EQUAL_BITMAPS(image->Bitmap(), astronaut);
    // The overlay is on top; the picture shows through its window.
    const std::unique_ptr<TBitmap32> flat = D().GetFlattenedImage();
    QCOMPARE(flat->Pixel(10, 10), 0xFF2040A0u);

    // A second overlay replaces the first.
    Collection("ov", "Default", "small.gif", OverlayPicture(400, 300));
    // The same layer object is reused for the second overlay, so the pointer taken above stays
    // valid and is compared by address.
    Overlay().PlaceOverlay(f_->Path("ov/Default/small.gif"));
    QCOMPARE(D().CanvasWidth(), 400);
    QCOMPARE(Overlay().OverlayLayer(), overlay);

    Overlay().Reset();
    const Snapshot after = Take(W());
    QCOMPARE(after.width, before.width);
    QCOMPARE(after.height, before.height);
    // The counts are compared before the loop because a failed QCOMPARE leaves the test, and the
    // loop indexes both snapshots by the same number.
    QCOMPARE(after.bitmaps.size(), before.bitmaps.size());
    for (std::size_t i = 0; i < before.bitmaps.size(); ++i) {
      MW_VERIFY_EQUAL_BITMAPS(after.bitmaps[i], before.bitmaps[i]);
      QCOMPARE(after.locations[i], before.locations[i]);
    }
    MW_VERIFY_EQUAL_BITMAPS(after.flat, before.flat);
    QVERIFY(!Overlay().Active());
    // The window must drop its pointer to the overlay too, not only the panel.
    QCOMPARE(W().Overlay(), nullptr);
  }

  void aJpegOverlayOnlyTurnsThePictureIntoALayer() {
    OpenWithFace();
    const int layers = D().Layers().Count();
    // With a JPEG the canvas keeps its 512 pixels instead of taking 80, and the one added layer is
    // the photo. The panel still counts as active although OverlayLayer is null, so callers cannot
    // take Active as proof that an overlay layer exists.
    Overlay().PlaceOverlay(f_->Picture("cover.jpg", 80, 100, 0xFF000000u));
    QCOMPARE(D().CanvasWidth(), 512);
    QCOMPARE(D().Layers().Count(), layers + 1);
    QVERIFY(Overlay().Active());
    QCOMPARE(Overlay().OverlayLayer(), nullptr);
  }

  void resetBeforeAnyOverlayDoesNothing() {
    OpenWithFace();
    const Snapshot before = Take(W());
    // Reset runs here without any earlier PlaceOverlay, so it must cope with having no saved state
    // to go back to.
    Overlay().Reset();
    const Snapshot after = Take(W());
    QCOMPARE(after.bitmaps.size(), before.bitmaps.size());
    MW_VERIFY_EQUAL_BITMAPS(after.flat, before.flat);
  }
};

QTEST_MAIN(BackgroundPanelsTest)
#include "qtest_backgrounds.moc"
