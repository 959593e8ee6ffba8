// The caricature wizard: the face rectangle on the view, the selector's two ways in (and the
// face found by itself), the previews computed on a worker, Ok, Cancel and Undo.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/Options.h"
#include "app/window/PaintBox.h"
#include "app/window/frmMain.h"
#include "dialogs/PreviewImage.h"
#include "dialogs/frmCaricatureWizard.h"
#include "dialogs/frmCaricatureWizardSelector.h"
#include "effects/grComic.h"
#include "faces/FaceFinder.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"
#include "tests/app/UserFolders.h"

using namespace app;
using namespace gr;
using dialogs::TCaricatureWizard;
using dialogs::TCaricatureWizardSelector;
using mwtest::SameBytes;

namespace {

// Whether the dialog waits for the user: the wizard once its first preview is done (a check
// must not run inside the wait for the worker).
bool Ready(QDialog&) { return true; }
// WhenShown calls Ready with the type it was given, so overload resolution picks this one at
// compile time for the wizard alone; the selector gets the QDialog version and is answered as soon
// as it is visible.
bool Ready(TCaricatureWizard& w) { return w.CurrStep() == 0 && !w.ControlsDisabled(); }

// Runs f on the next modal dialog of type T once it is up.
template <class T>
void WhenShown(std::function<void(T&)> f) {
  // A modal dialog blocks the code that opens it, so the answer has to be queued before the call
  // that opens it; the timer then fires from the dialog's own event loop. It has no parent and
  // frees itself once it has found its dialog.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, f] {
    // The cast gives null for a modal dialog of another type, so a poll for the wizard can be
    // started while the selector is still on top and simply waits until the wizard replaces it.
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || !Ready(*d)) return;
    // Stopped before f runs, because f may itself enter an event loop (the next dialog, the wait
    // for a worker), and a further tick there would call f a second time. deleteLater, since this
    // code runs inside the timer's own signal.
    poll->stop();
    poll->deleteLater();
    f(*d);
    // A failed check returns early: the dialog must not stay open.
    if (d->isVisible()) d->done(QDialog::Rejected);
  });
  poll->start();
}

template <class T>
T* Child(QWidget& w, const char* name) {
  // A missing control ends the program through qFatal, so callers can use the result without a
  // null check.
  T* c = w.findChild<T*>(name);
  if (!c) qFatal("no child %s", name);
  return c;
}

TBitmap32 Photo() {
  TBitmap32 b;
  storage::LoadFromImageFile(b, mwtest::Fixture("astronaut.png"));
  return b;
}

struct Editor {
  // Declared before the window, so the user folders are in place when the window is built and are
  // still there while it is destroyed.
  TScopedUserFolders folders;
  std::unique_ptr<TVantor> window;

  Editor() {
    // AppOptions is global: it goes back to its defaults before the window is built, so options
    // changed earlier in the run do not carry over.
    AppOptions = TOptions{};
    window = std::make_unique<TVantor>();
    window->resize(1000, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->OpenImage(QString::fromStdString(mwtest::Fixture("astronaut.png")), 0);
    QCoreApplication::processEvents();
  }
  layers::TDocument& doc() { return window->Document(); }
  QWidget* viewport() { return window->PaintBox()->viewport(); }
  // The quarter pixel keeps the point off the pixel's corner before flooring. At scale 1 without
  // an offset, 165 becomes 165.25 and floors to 165, where a rounding error on a whole 165 could
  // give 164.
  QPoint At(float x, float y) {
    const TFloatPoint p = doc().Layers().LocalToViewport({x + 0.25f, y + 0.25f}, true);
    return QPoint(int(std::floor(p.X)), int(std::floor(p.Y)));
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    // button is the one that changed and held the ones still down after the event, so a move
    // passes NoButton with the left held and a release passes the left with none held.
    QMouseEvent e(type, QPointF(p), viewport()->mapToGlobal(QPointF(p)), button, held, {});
    QApplication::sendEvent(viewport(), &e);
  }
  // Drags the face rectangle from a to b (canvas pixels); returns it in layer pixels.
  TRect DragFace(QPoint a, QPoint b) {
    window->Action("_CaricatureWizard")->trigger();
    // a and b go into the mouse events unchanged, so they are viewport positions as At returns
    // them, not canvas pixels.
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    // Worked out before the release: the release opens the selector and sendEvent returns only
    // after the dialogs have closed, when the layer may already be changed. For the same reason
    // callers queue their WhenShown before calling this.
    const TRect face = window->Decorations().ControlToLayerRect(doc().BackgroundLayer(), TRect{a.x(), a.y(), b.x(), b.y()});
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    return face;
  }
};

}  // namespace

class CaricatureWizardTest : public QObject {
  Q_OBJECT

 private slots:
  void okWritesTheTemplateShownAndUndoGivesThePhotoBack() {
    Editor e;
    // A copy, not a reference, because the wizard writes into the layer's own bitmap.
    const TBitmap32 photo = e.doc().BackgroundLayer()->Bitmap();
    WhenShown<TCaricatureWizardSelector>([](TCaricatureWizardSelector& s) {
      QVERIFY(Child<QRadioButton>(s, "RadioItem0")->isChecked());
      QVERIFY(Child<QPushButton>(s, "btnContinue")->isEnabled());
      QVERIFY(!Child<QPushButton>(s, "btnNext")->isEnabled());
      // Queued before Continue is clicked, since the wizard opens within that click.
      WhenShown<TCaricatureWizard>([](TCaricatureWizard& w) {
        QCOMPARE(Child<QComboBox>(w, "cbxTemplate")->count(), 14);
        QCOMPARE(Child<QComboBox>(w, "cbxTemplate")->itemText(0), QString("Original"));
        QCOMPARE(Child<QComboBox>(w, "cbxTemplate")->itemText(13), QString("Template 13"));
        QCOMPARE(w.ThumbnailCount(), 0);
        // Each click has to return with its preview finished: three in a row must reach step 3
        // with one thumbnail for each template computed, and step 0, the original, adds none.
        for (int i = 0; i < 3; ++i) Child<QPushButton>(w, "btnNext")->click();
        QCOMPARE(w.CurrStep(), 3);
        QCOMPARE(w.ThumbnailCount(), 3);
        Child<QPushButton>(w, "btnOk")->click();
      });
      Child<QPushButton>(s, "btnContinue")->click();
    });
    const TRect face = e.DragFace(e.At(165, 50), e.At(290, 200));
    QCOMPARE(e.window->Decorations().ActiveTool(), 0);
    // The expected picture is made without the wizard: the template at the index of the step
    // shown, the same face rectangle, and linear resampling set before Apply so that the bytes can
    // match exactly.
    TBitmap32 expected = photo;
    expected.SetResampler(TResamplerKind::Linear);
    effects::CreateAutoFaceFeatureTemplates()[3]->Apply(expected, effects::AutoMapEvent(face));
    const TBitmap32& now = e.doc().BackgroundLayer()->Bitmap();
    QVERIFY(SameBytes(now, expected));
    // Without this a template that changed nothing would pass the comparison above.
    QVERIFY(!SameBytes(now, photo));
    e.window->Action("_DoUndo")->trigger();
    QVERIFY(SameBytes(e.doc().BackgroundLayer()->Bitmap(), photo));
  }

  void cancelInEitherDialogLeavesTheLayer() {
    for (bool inWizard : {false, true}) {
      Editor e;
      const TBitmap32 photo = e.doc().BackgroundLayer()->Bitmap();
      WhenShown<TCaricatureWizardSelector>([inWizard](TCaricatureWizardSelector& s) {
        if (!inWizard) {
          Child<QPushButton>(s, "btnCancel")->click();
          return;
        }
        WhenShown<TCaricatureWizard>([](TCaricatureWizard& w) {
            // Computes a preview before cancelling, which shows that previews are made away from
            // the layer.
            w.ShowTemplate(5);
          Child<QPushButton>(w, "btnCancel")->click();
        });
        Child<QPushButton>(s, "btnContinue")->click();
      });
      e.DragFace(e.At(165, 50), e.At(290, 200));
      QVERIFY(SameBytes(e.doc().BackgroundLayer()->Bitmap(), photo));
      // The undo bitmap is compared too, so a cancelled run may not leave a changed picture there
      // either.
      QVERIFY(SameBytes(*e.doc().UndoInfo().Bitmap, photo));
    }
  }

  void fiveClicksPlaceTheFeaturesAndTheSixthIsIgnored() {
    TCaricatureWizardSelector s;
    const TBitmap32 photo = Photo();
    WhenShown<TCaricatureWizardSelector>([](TCaricatureWizardSelector& s) {
      Child<QRadioButton>(s, "RadioItem1")->click();
      // With the features chosen the two buttons swap roles against the rectangle choice: Next
      // leads to the clicking page, and Continue stays off until the points are placed.
      QVERIFY(Child<QPushButton>(s, "btnNext")->isEnabled());
      QVERIFY(!Child<QPushButton>(s, "btnContinue")->isEnabled());
      Child<QPushButton>(s, "btnNext")->click();
      auto* header = Child<QLabel>(s, "lblHeader");
      QCOMPARE(header->text(), QString("Please click left eye"));
      auto* preview = Child<dialogs::TPreviewImage>(s, "imgPreview");
      // Outside the picture: ignored.
      s.PreviewClick(preview->PictureRect().topLeft() - QPointF(5, 5));
      QCOMPARE(int(s.CurrFeature()), 0);
      // Four names serve five clicks: click i asks for next[i], and the fifth shows the closing
      // text instead, so next[4] is not read.
      const char* next[] = {"right eye", "nose", "left mouth corner", "right mouth corner"};
      for (int i = 0; i < 5; ++i) {
        // The half aims at the middle of the bitmap pixel, so scaling to the control and back
        // lands in the same pixel. The clicks fall on x = 10, 30, 50, 70 and 90 at y = 30.
        s.PreviewClick(preview->BitmapToControl(QPointF(10 + 20 * i + 0.5, 30 + 0.5)));
        QCOMPARE(header->text(), i < 4 ? QString("Please click ") + next[i]
                                       : QString("Face features selection completed. Please click Continue."));
      }
      // If this sixth click counted, one of the points compared after Run would be 5, 5.
      s.PreviewClick(preview->BitmapToControl(QPointF(5.5, 5.5)));
      QVERIFY(Child<QPushButton>(s, "btnContinue")->isEnabled());
      QVERIFY(Child<QPushButton>(s, "btnBack")->isEnabled());
      Child<QPushButton>(s, "btnContinue")->click();
    });
    TRect rect{100, 40, 300, 240};
    bool useFeatures = false;
    effects::TFaceFeaturePoints points{};
    QVERIFY(s.Run(photo, rect, useFeatures, points));
    QVERIFY(useFeatures);
    // The points come back in pixels of the preview picture, without the rectangle's 100, 40
    // added, and placing them leaves the rectangle as it was.
    for (int i = 0; i < 5; ++i) QCOMPARE(points[i], (TPoint{10 + 20 * i, 30}));
    QCOMPARE(rect, (TRect{100, 40, 300, 240}));
  }

  void findFacePlacesTheRectangleAndTheFeatures() {
    TCaricatureWizardSelector s;
    const TBitmap32 photo = Photo();
    WhenShown<TCaricatureWizardSelector>([](TCaricatureWizardSelector& s) {
      Child<QPushButton>(s, "btnFindFace")->click();
      QVERIFY(Child<QPushButton>(s, "btnContinue")->isEnabled());
      Child<QPushButton>(s, "btnContinue")->click();
    });
    TRect rect{0, 0, 50, 50};
    bool useFeatures = false;
    effects::TFaceFeaturePoints points{};
    QVERIFY(s.Run(photo, rect, useFeatures, points));
    // The finder is called directly for the expected values; at(0) relies on the photo having a
    // face.
    const faces::TFoundFace f = faces::FindFaces(photo).at(0);
    QVERIFY(useFeatures);
    QCOMPARE(rect, f.Rect);
    // Feature points count from the corner of the face rectangle, while the finder gives them in
    // photo pixels. Index 0 is the left eye and 4 the right mouth corner, the same order as the
    // clicks.
    QCOMPARE(points[0], (TPoint{f.LeftEye.X - f.Rect.Left, f.LeftEye.Y - f.Rect.Top}));
    QCOMPARE(points[4], (TPoint{f.RightMouth.X - f.Rect.Left, f.RightMouth.Y - f.Rect.Top}));
  }

  void theWindowAnswersWhileATemplateIsComputed() {
    TCaricatureWizard w;
    // Large enough for the template to outlast the probe's 10 ms interval. The pattern stays below
    // 2^15, so it does not touch the alpha byte and the picture remains opaque.
    TBitmap32 big(2000, 2000);
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 2000; ++x) big.Pixel(x, y) = 0xFF000000u | ((x * 7) ^ (y * 13));
    const TBitmap32 before = big;
    int ticksWhileDisabled = 0;
    QTimer probe;
    probe.setInterval(10);
    // The flag adds 0 or 1 for each tick. A tick can count only if events are handled while the
    // controls are disabled, that is, during the wait for the worker.
    connect(&probe, &QTimer::timeout, [&] { ticksWhileDisabled += w.ControlsDisabled(); });
    WhenShown<TCaricatureWizard>([&](TCaricatureWizard& w) {
      // The probe runs around this one call, so ticks from the first preview, which Ready has
      // already waited for, are not counted.
      probe.start();
      w.ShowTemplate(7);
      probe.stop();
      QVERIFY(!w.ControlsDisabled());
      QCOMPARE(w.ThumbnailCount(), 1);
      // The same template again computes nothing and adds no thumbnail; the preview was clipped
      // to the bitmap.
      w.ShowTemplate(7);
      QCOMPARE(w.ThumbnailCount(), 1);
      QCOMPARE(w.PreviewRect(), (TRect{0, 0, 2000, 2000}));
      w.reject();
    });
    // Execute returns once the callback rejects the dialog; the ticks are checked afterwards,
    // outside the callback.
    QVERIFY(!w.Execute(big, TRect{200, 200, 1800, 1800}, {}, false));
    QVERIFY2(ticksWhileDisabled > 0, "no event was handled while the worker ran");
    QVERIFY(SameBytes(big, before));
  }
};

QTEST_MAIN(CaricatureWizardTest)
#include "qtest_caricaturewizard.moc"
