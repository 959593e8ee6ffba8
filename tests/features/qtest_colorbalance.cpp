// The colour balance panel: live from the master copy, back to the master exactly at 0.
#include <QSlider>
#include <QtTest>

#include "app/panels/VantorFeature.h"
#include "effects/xColorBalance.h"
#include "features/ftColorBalance.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"
#include "tests/layers/TestController.h"

using namespace features;

namespace {

class Window : public layers::test::TestController {
 public:
  bool editable = true;
  // The answer can be switched after the panel has been activated, so a test can refuse the edit
  // at the moment a slider moves.
  bool CanEditActiveImage() override { return editable; }
};

// The panel is declared last and so destroyed first, while the window and the layer it works on
// still exist.
struct Panel {
  Window window;
  layers::TLayer layer;
  gr::TBitmap32 photo;
  TColorBalance panel;
  Panel() {
    storage::LoadFromImageFile(photo, mwtest::Fixture("coffee.png"));
    photo.Pixel(0, 0) = 0x40102030u;  // a translucent pixel keeps its alpha
    // The layer gets its own copy and photo stays untouched, so it can serve as the expected
    // master in every test.
    layer.Bitmap().Assign(photo);
    // The layer has to hold its picture and be the active one before the panel is activated below,
    // as the panel then works from that picture.
    window.activeLayer = &layer;
    panel.SetController(&window);
    panel.SetState(app::stateEnabled);
    panel.Activate(app::kActivateByUser);
  }
  gr::TBitmap32& image() { return layer.Bitmap(); }
};

}  // namespace

class ColorBalanceTest : public QObject {
  Q_OBJECT

 private slots:
  void slidersHaveTheirRangesAndStartAtZero() {
    Panel p;
    const struct { QSlider* bar; int min, max; } bars[] = {
        {p.panel.barR(), -255, 255}, {p.panel.barG(), -255, 255}, {p.panel.barB(), -255, 255},
        {p.panel.barBrightness(), -100, 100}, {p.panel.barContrast(), -255, 255}};
    for (const auto& b : bars) {
      QCOMPARE(b.bar->minimum(), b.min);
      QCOMPARE(b.bar->maximum(), b.max);
      QCOMPARE(b.bar->value(), 0);
    }
  }

  void everySettingIsRedoneFromTheMaster() {
    Panel p;
    p.panel.barR()->setValue(40);
    p.panel.barBrightness()->setValue(30);
    p.panel.barContrast()->setValue(-60);
    gr::TBitmap32 want = p.photo;
    // The expected picture is made in a single pass from the photo with all three settings. If the
    // panel applied each slider to the last result instead, clipping and rounding would add up and
    // the bytes would differ.
    fx::AdjustColors(want, -60, 40, 0, 0, fx::GammaFromBrightness(30));
    MW_VERIFY_EQUAL_BITMAPS(p.image(), want);
  }

  void eachExtremeAndBackToZeroGivesTheMasterBack() {
    Panel p;
    for (QSlider* bar : {p.panel.barR(), p.panel.barG(), p.panel.barB(), p.panel.barBrightness(),
                         p.panel.barContrast()}) {
      for (int v : {bar->minimum(), bar->maximum()}) {
        bar->setValue(v);
        // First the extreme must really change the picture; otherwise the return to the master
        // below would pass even with a slider that does nothing.
        QVERIFY2(!mwtest::SameBytes(p.image(), p.photo), qPrintable(bar->objectName()));
        bar->setValue(0);
        // An extreme clips channels to 0 or 255 and loses their values, so the exact bytes can
        // come back only from the stored master and not by applying the opposite setting.
        MW_VERIFY_EQUAL_BITMAPS(p.image(), p.photo);
      }
    }
    // All at their extremes together, then Reset.
    for (QSlider* bar : {p.panel.barR(), p.panel.barG(), p.panel.barB(), p.panel.barBrightness(),
                         p.panel.barContrast()})
      bar->setValue(bar->maximum());
    // Five sliders go back in one call, and no leftover of the combined settings may stay in the
    // picture.
    p.panel.Reset();
    MW_VERIFY_EQUAL_BITMAPS(p.image(), p.photo);
    QCOMPARE(p.panel.barContrast()->value(), 0);
  }

  void brightnessAtItsLowestBlackensButContrastLiftsTo127() {
    Panel p;
    p.panel.barBrightness()->setValue(-100);
    QCOMPARE(p.image().Pixel(5, 5), gr::Color32(0, 0, 0, 255));
    // The colour goes to black but the alpha of 0x40 stays, so only the three colour channels are
    // adjusted.
    QCOMPARE(p.image().Pixel(0, 0), 0x40000000u);
    // Brightness is still at -100 here, so the grey of 127 is made from values that are already
    // black.
    p.panel.barContrast()->setValue(-255);
    QCOMPARE(p.image().Pixel(5, 5), gr::Color32(127, 127, 127, 255));
  }

  void aPictureThatCannotBeEditedStaysAsItIs() {
    Panel p;
    // The permission is taken away after activation, so the panel has to ask at each change and
    // not just once at the start.
    p.window.editable = false;
    p.panel.barG()->setValue(-255);
    MW_VERIFY_EQUAL_BITMAPS(p.image(), p.photo);
  }

  void anotherLayerBecomesTheMaster() {
    Panel p;
    p.panel.barB()->setValue(-255);
    // The first layer keeps its adjustment when the panel moves on, and this copy is what it is
    // compared with from here on.
    gr::TBitmap32 adjusted = p.image();
    layers::TLayer other;
    other.Bitmap().Assign(mwtest::Noisy(31, 17));
    const gr::TBitmap32 otherPicture = other.Bitmap();
    p.window.activeLayer = &other;
    // The notice puts the sliders back to 0 for the new layer. That must not count as a user's
    // change: neither the new picture nor the old one may be written.
    p.panel.Notify(app::msgLayerChanged);
    QCOMPARE(p.panel.barB()->value(), 0);
    MW_VERIFY_EQUAL_BITMAPS(other.Bitmap(), otherPicture);
    MW_VERIFY_EQUAL_BITMAPS(p.image(), adjusted);
    p.panel.barR()->setValue(255);
    // Adding 255 lifts any red value to the limit, so the red byte is 0xFF whatever the noise
    // held. It shows that the new layer is now the one being edited.
    QCOMPARE(other.Bitmap().Pixel(3, 3) & 0x00FF0000u, 0x00FF0000u);
    MW_VERIFY_EQUAL_BITMAPS(p.image(), adjusted);
  }
};

QTEST_MAIN(ColorBalanceTest)
#include "qtest_colorbalance.moc"
