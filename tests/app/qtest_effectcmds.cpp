// The one-step and pop-art commands of the Effects menu on the real window.
#include <QtTest>

#include <QGuiApplication>

#include <functional>
#include <stdexcept>

#include "qtest_filecmds_fake.h"

#include "app/commands/EffectCommands.h"
#include "effects/grText.h"
#include "effects/xImageEffects.h"
#include "effects/xWarhol.h"
#include "layers/VantorCore.h"
#include "layers/VantorGlobals.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;
using layers::TLayer;
using mwtest::SameBytes;

namespace {

using Routine = std::function<void(TBitmap32&)>;

// What each command must do to the picture it finds.
const std::vector<std::pair<const char*, Routine>>& Commands() {
  // Built on the first call and kept. The test table refers to the entries by index. The Warhol
  // routines read from one bitmap and write to another, so their entries copy the picture first.
  static const std::vector<std::pair<const char*, Routine>> commands = {
      {"_EffectEmboss", [](TBitmap32& b) { fx::EmbossImage(b); }},
      {"_EffectInvert", [](TBitmap32& b) { fx::InvertImage(b); }},
      {"_EffectAntiAlias", [](TBitmap32& b) { fx::SmoothImage(b); }},
      {"_EffectTextShadow", [](TBitmap32& b) { fx::ApplyTextShadow(b); }},
      {"_EffectSepia", [](TBitmap32& b) { fx::SepiaTone(b, 21); }},
      {"_EffectBW", [](TBitmap32& b) { fx::GrayscaleImage(b); }},
      {"_EffectHalftone", [](TBitmap32& b) { fx::DitherHalftone(b); }},
      {"_EffectWarholP", [](TBitmap32& b) { const TBitmap32 s = b; fx::PosterizeImage(s, b); }},
      {"_EffectWarholC", [](TBitmap32& b) { const TBitmap32 s = b; fx::PaintWarhol(s, b, 0, 5); }},
  };
  return commands;
}

}  // namespace

// A test gets a fixture of its own: init() makes it and cleanup() destroys it, so a document or
// undo snapshot does not reach the next test. The helpers put a known picture into the document
// and return the layer that the commands will work on.
class EffectCommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  layers::TDocument& D() { return F().Doc(); }
  void Trigger(const char* action) { F().Window->Action(action)->trigger(); }

  // A 21 × 15 opaque noise picture as the document, the move tool chosen.
  TLayer* Background() {
    TBitmap32 picture = mwtest::OpaqueLayerNoise(21, 15, 7);
    F().Window->OpenImage(picture, 0);
    F().Window->SetActiveTool(0);
    return D().BackgroundLayer();
  }

  // Over that background, a 13 × 9 layer of noise with every alpha at (4, 3), selected.
  TLayer* SelectedLayer() {
    Background();
    TBitmap32 noise = mwtest::Noise(13, 9, 11);
    TLayer* layer = D().AddLayerFromBitmap(noise, 0);
    // From 4 to 17 is 13 and from 3 to 12 is 9, the size of the bitmap, so the layer starts out
    // unscaled.
    layer->SetLocation(TFloatRect{4, 3, 17, 12});
    // The effect commands work on the active layer, so the new one has to be selected.
    D().SetActiveLayer(layer);
    F().Window->SetActiveTool(0);
    return layer;
  }

 private slots:
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  // Nine commands on two kinds of layer give 18 rows.
  void commandChangesTheActiveLayerLikeItsRoutineAndUndoRestoresIt_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("onLayer");
    for (int i = 0; i < int(Commands().size()); ++i) {
      QTest::newRow(QByteArray(Commands()[i].first).append(" background").constData()) << i << false;
      QTest::newRow(QByteArray(Commands()[i].first).append(" layer").constData()) << i << true;
    }
  }
  // The routine, run directly on a copy, gives the expected picture, and the command must match it
  // byte for byte. After that the undo snapshot and Undo itself are checked against the picture
  // from before.
  void commandChangesTheActiveLayerLikeItsRoutineAndUndoRestoresIt() {
    QFETCH(int, command);
    QFETCH(bool, onLayer);
    const auto& [action, routine] = Commands()[command];
    TLayer* layer = onLayer ? SelectedLayer() : Background();
    QCOMPARE(D().ActiveLayer(), layer);
    // These are copies, because the command changes the layer's own bitmap.
    const TBitmap32 before = layer->Bitmap();
    const TBitmap32 backgroundBefore = D().BackgroundLayer()->Bitmap();
    const TFloatRect location = layer->Location();
    TBitmap32 expected = before;
    routine(expected);
    // If the routine left this noise unchanged, a command that does nothing would pass as well.
    QVERIFY(!SameBytes(expected, before));

    Trigger(action);
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), expected);
    // This holds even for the effects that enlarge the bitmap.
    QCOMPARE(layer->Location(), location);
    // On the background rows the background is the changed layer itself, so there is nothing to
    // compare.
    if (onLayer) MW_VERIFY_EQUAL_BITMAPS(D().BackgroundLayer()->Bitmap(), backgroundBefore);
    QCOMPARE(D().UndoInfo().Layer, layer);
    MW_VERIFY_EQUAL_BITMAPS(*D().UndoInfo().Bitmap, before);
    QVERIFY(F().Window->Action("_DoUndo")->isEnabled());

    Trigger("_DoUndo");
    // The background is asked for again after Undo, so the check does not rely on the old pointer.
    TLayer* restored = onLayer ? layer : D().BackgroundLayer();
    MW_VERIFY_EQUAL_BITMAPS(restored->Bitmap(), before);
    if (onLayer) QCOMPARE(layer->Location(), location);
    // Classic Warhol turns the background into 42 × 30 pixels, and Undo must leave the canvas at
    // its first size.
    QCOMPARE(D().CanvasWidth(), 21);
    QCOMPARE(D().CanvasHeight(), 15);
  }

  // The second effect takes a snapshot of its own, so one Undo gives the sepia picture and not the
  // noise before it.
  void undoReturnsToTheStateBeforeTheLastEffectOnly() {
    TLayer* layer = SelectedLayer();
    TBitmap32 sepia = layer->Bitmap();
    fx::SepiaTone(sepia, 21);
    Trigger("_EffectSepia");
    Trigger("_EffectEmboss");
    QVERIFY(!SameBytes(layer->Bitmap(), sepia));
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), sepia);
  }

  // The expected growth is asked from the shadow settings themselves, so the test follows the
  // margins if their size is changed.
  void textShadowGrowsTheLayerByTheShadowsMarginsInPlace() {
    TLayer* layer = SelectedLayer();
    fx::TBlendingEffects shadow;
    shadow.CheckedDropShadow = true;
    const fx::TDeltaSize d = shadow.DSize();
    // With no margin to the right or below, the size checks could pass on an unchanged layer.
    QVERIFY(d.dRight + d.dBottom > 0);
    Trigger("_EffectTextShadow");
    QCOMPARE(layer->Bitmap().Width(), 13 + d.dLeft + d.dRight);
    QCOMPARE(layer->Bitmap().Height(), 9 + d.dTop + d.dBottom);
    QCOMPARE(layer->Location(), (TFloatRect{4, 3, 17, 12}));
  }

  // 13 × 9 becomes 26 × 18, while the rectangle on the canvas stays 13 × 9.
  void warholCommandsDoubleTheBitmapAndKeepTheLocation() {
    TLayer* layer = SelectedLayer();
    Trigger("_EffectWarholC");
    QCOMPARE(layer->Bitmap().Width(), 26);
    QCOMPARE(layer->Bitmap().Height(), 18);
    QCOMPARE(layer->Location(), (TFloatRect{4, 3, 17, 12}));
  }

  // The answers Yes, Yes, No make three runs, with the seeds 101, 102 and 103. If a run painted
  // from the grid before it, the width would double again, from 26 to 52 and then 104; it has to
  // stay at 26.
  void warholRandomRepaintsFromTheSnapshotWhileTheAnswerIsYes() {
    TLayer* layer = SelectedLayer();
    const TBitmap32 before = layer->Bitmap();
    std::vector<TBitmap32> seen;  // the layer as each run finds it
    std::vector<bool> busy;
    std::uint32_t seed = 100;
    // The hook is asked for a seed before a run paints, so it can also note what the layer holds
    // and whether the wait cursor is set at that moment.
    F().Window->EffectCommands().WarholSeed = [&]() -> std::optional<std::uint32_t> {
      seen.push_back(layer->Bitmap());
      const QCursor* c = QGuiApplication::overrideCursor();
      busy.push_back(c && c->shape() == Qt::WaitCursor);
      return ++seed;
    };
    F().Boxes.Answers = {IDYES, IDYES, IDNO};
    Trigger("_EffectWarholR");

    QCOMPARE(F().Boxes.Records.size(), std::size_t(3));
    for (const auto& r : F().Boxes.Records) {
      QCOMPARE(r.Caption, QStringLiteral("Warhol effect"));
      QCOMPARE(r.Text, QStringLiteral("Generate once again?"));
      QCOMPARE(r.Flags, MB_YESNO | MB_ICONQUESTION);
    }
    QCOMPARE(seen.size(), std::size_t(3));
    QCOMPARE(busy, (std::vector<bool>{true, true, true}));
    QVERIFY(!QGuiApplication::overrideCursor());
    // Every grid is painted from the picture as it was before the command.
    std::vector<TBitmap32> grids;
    for (std::uint32_t s : {101u, 102u, 103u}) {
      TBitmap32 grid = before;
      fx::PaintWarhol(before, grid, 2, 5, s);
      grids.push_back(grid);
    }
    // A run finds what the one before it painted: first the picture itself, then grid 101, then
    // grid 102. Grid 103 is what remains.
    MW_VERIFY_EQUAL_BITMAPS(seen[0], before);
    MW_VERIFY_EQUAL_BITMAPS(seen[1], grids[0]);
    MW_VERIFY_EQUAL_BITMAPS(seen[2], grids[1]);
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), grids[2]);
    QCOMPARE(layer->Bitmap().Width(), 26);
    QVERIFY(!SameBytes(grids[0], grids[1]) && !SameBytes(grids[1], grids[2]));

    // One Undo goes back past the three grids, so the repeats count as a single step.
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
  }

  void warholRandomStopsAtTheFirstNo() {
    TLayer* layer = SelectedLayer();
    const TBitmap32 before = layer->Bitmap();
    int runs = 0;
    // The fixed seed makes the expected grid repeatable.
    F().Window->EffectCommands().WarholSeed = [&]() -> std::optional<std::uint32_t> { ++runs; return 5u; };
    F().Boxes.Answers = {IDNO};
    Trigger("_EffectWarholR");
    QCOMPARE(runs, 1);
    QCOMPARE(F().Boxes.Records.size(), std::size_t(1));
    TBitmap32 expected = before;
    fx::PaintWarhol(before, expected, 2, 5, 5u);
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), expected);
  }

  // The seed hook runs while the wait cursor is set, so throwing from it shows whether the cursor
  // is restored on the way out.
  void busyCursorIsGivenBackWhenTheEffectFails() {
    SelectedLayer();
    F().Window->EffectCommands().WarholSeed = []() -> std::optional<std::uint32_t> {
      throw std::runtime_error("Out of memory");
    };
    // The handler is called directly, because Qt does not support exceptions that pass through its
    // signals.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, F().Window->EffectCommands()._EffectWarholRExecute());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(F().Boxes.Records.empty());
  }

  void turnedLayerDrawsTheChangedPicture() {
    TLayer* layer = SelectedLayer();
    layer->SetAngle(0.3f);
    // The test needs a picture in the cache: without one there would be nothing that could go
    // stale.
    QVERIFY(layer->Cached());
    const TBitmap32 turnedBefore = layer->DrawBitmap();
    Trigger("_EffectInvert");
    const TBitmap32 drawn = layer->DrawBitmap();
    QVERIFY(!SameBytes(drawn, turnedBefore));
    // Forces a fresh drawing from the bitmap. If it equals the earlier one, the effect had already
    // renewed the cache.
    layer->InvalidateCache();
    MW_VERIFY_EQUAL_BITMAPS(drawn, layer->DrawBitmap());
  }

  void sketchChangesNothing() {
    TLayer* layer = SelectedLayer();
    const TBitmap32 before = layer->Bitmap();
    QVERIFY(F().Window->Action("_EffectISketch")->isEnabled());
    // Painted straight into the bitmap. Had the sketch command taken a snapshot, it would hold
    // this green corner and Undo would stop there.
    layer->Bitmap().FillRectS(TRect{0, 0, 2, 2}, 0xFF00FF00u);
    const TBitmap32 painted = layer->Bitmap();
    Trigger("_EffectISketch");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), painted);
    // No snapshot was taken: Undo still reaches back past the painting.
    Trigger("_DoUndo");
    MW_VERIFY_EQUAL_BITMAPS(layer->Bitmap(), before);
  }
};

QTEST_MAIN(EffectCommandsTest)
#include "qtest_effectcmds.moc"
