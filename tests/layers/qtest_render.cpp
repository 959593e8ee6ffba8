// A document composed into the view buffer, compared with a stored picture. Regenerate the
// picture on purpose only: MW_REGENERATE=1 qtest_render.
#include <QImage>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <numbers>

#include "TestController.h"
#include "layers/LayerSystem.h"
#include "layers/VantorGlobals.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;

namespace {

const QString kFixture = QStringLiteral(MW_SOURCE_DIR "/tests/layers/fixtures/compose.png");

// QImage only wraps the given memory, so the copy is what lets the result outlive the bitmap.
QImage ToImage(const TBitmap32& b) {
  return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4, QImage::Format_ARGB32)
      .copy();
}

TBitmap32 FromImage(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TBitmap32 b(argb.width(), argb.height());
  // Rows are copied one at a time so that no row stride of the QImage is assumed.
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(b.ScanLine(y), argb.constScanLine(y), std::size_t(argb.width()) * 4);
  return b;
}

// Background, a turned picture with a transparent hole, a half-transparent text and the frame.
void Compose(TBitmap32& view) {
  TLayerCollection c;
  test::TestController ctl;
  TLayer* bg = c.Add<TLayer>();
  TBitmap32 pic(240, 180);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 240; ++x) pic.Pixel(x, y) = Color32(x, y, 128);
  bg->SetBitmap(pic);
  bg->Init(false);
  bg->Position({0, 0, 240, 180}, 0);

  TLayer* photo = c.Add<TLayer>();
  TBitmap32 p(120, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      // Squares of 10 pixels alternate, and a circle of radius 15 about (60, 40) is fully
      // transparent, so the background shows through the turned picture.
      const bool dark = ((x / 10) + (y / 10)) % 2 != 0;
      const int dx = x - 60, dy = y - 40;
      p.Pixel(x, y) = dx * dx + dy * dy < 15 * 15 ? 0x00000000u : dark ? 0xFF204080u : 0xFFF0E0A0u;
    }
  photo->SetBitmap(p);
  photo->SetController(&ctl);
  photo->Init(false);
  // This angle is in radians, so 30 degrees is converted first, unlike the degrees that
  // TAffineTransformation takes.
  photo->Position({70, 30, 190, 110}, 30 * std::numbers::pi_v<float> / 180);

  TTextLayer* text = c.Add<TTextLayer>();
  text->SetController(&ctl);
  TFontSpec f;
  f.Name = "DejaVu Sans";
  f.Size = 16;
  f.Color = 0xFFC00000u;
  f.Style = fsBold;
  text->SetFont(f);
  text->SetText("Mugwright\r\nlayers");
  text->Init(false);
  text->MoveTo(12, 110);
  text->SetOpacity(80);

  TRubberbandLayerEx* frame = c.Add<TRubberbandLayerEx>();
  // The frame gets no position of its own; binding it to the photo ties it to that layer.
  frame->BindTo(photo);

  // At 1.5 times, the 240 x 180 background covers 360 x 270 of the 380 x 280 view, so some of the
  // clear colour stays visible.
  c.SetViewport(1.5f, 1.5f, 10, 5);
  view.Clear(0xFF404040u);
  c.PaintTo(view);
}

}  // namespace

class RenderTest : public QObject {
  Q_OBJECT

 private slots:
  void composedViewMatchesTheStoredPicture() {
    ResetLayerSystem();
    TBitmap32 view(380, 280);
    Compose(view);
    const QImage got = ToImage(view);
    // A regenerating run skips instead of passing, so it cannot be mistaken for a comparison.
    if (qEnvironmentVariableIntValue("MW_REGENERATE") == 1) {
      QVERIFY(got.save(kFixture));
      QSKIP("fixture regenerated");
    }
    const QImage want(kFixture);
    // Without this check a missing file would be compared as an empty bitmap.
    QVERIFY2(!want.isNull(), "missing fixture");
    MW_VERIFY_EQUAL_BITMAPS(view, FromImage(want));
  }
};

QTEST_MAIN(RenderTest)
#include "qtest_render.moc"
