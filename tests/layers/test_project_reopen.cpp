// Saving a document as a project and opening it again shows the same flattened picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "layers/Document.h"
#include "layers/DocumentResize.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;

namespace {

// Text layers measure and draw through Qt Gui.
class ReopenGui : public ::testing::Environment {
 public:
  // Runs once before the first test. If an application already exists, app_ stays empty and
  // TearDown leaves that one alone.
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // Declared before app_ because the application refers to these for as long as it lives; members
  // are destroyed in reverse order.
  int argc_ = 1;
  char name_[12] = "test_reopen";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// The variable exists for its initializer, which registers the environment before the tests start.
[[maybe_unused]] ::testing::Environment* const reopenGui = ::testing::AddGlobalTestEnvironment(new ReopenGui);

// Smooth colours with alpha falling off towards the right: partial transparency everywhere.
TBitmap32 Soft(int w, int h) {
  // Alpha is integer arithmetic and stays above 0: at width 20 it runs from 255 in column 0 to 255
  // - 242 = 13 in column 19.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(20 + 7 * x, 200 - 5 * y, (x * y) & 255, 255 - 255 * x / w);
  return b;
}

// Fully opaque, with the channels wrapping at 256 so that neighbouring areas differ.
TBitmap32 Photo(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32((3 * x + y) & 255, (x * 5) & 255, (7 * y) & 255, 255);
  return b;
}

TTextLayer* AddText(TDocument& d, const QString& text) {
  auto* t = d.Layers().Add<TTextLayer>();
  t->SetFont(TFontSpec{"DejaVu Sans", 14, 0xFF2040C0u, fsBold});
  t->SetText(text);
  t->Init(false);
  return t;
}

// make edits a document that already holds the opaque 64 x 48 background.
struct Case {
  const char* name;
  std::function<void(TDocument&)> make;
};

}  // namespace

TEST(ProjectReopen, FlattenedPictureSurvivesSavingAndOpening) {
  const Case cases[] = {
      {"picture with partial alpha at 60 percent, scaled to a fractional place",
       [](TDocument& d) {
         TBitmap32 b = Soft(23, 17);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         // Stretches 23 x 17 to 36.6 x 22.5, so neither the edges nor the size fall on whole
         // pixels and a rounded place in the file would show.
         l->SetLocation(TFloatRect{5.3f, 7.7f, 41.9f, 30.2f});
         l->SetOpacity(60);
       }},
      {"turned and scaled picture",
       [](TDocument& d) {
         TBitmap32 b = Soft(20, 12);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         l->Position(TFloatRect{10.5f, 12.25f, 50.5f, 36.25f}, 0.4f);
         l->SetOpacity(80);
       }},
      {"turned picture scaled up afterwards, in proportion and not",
       [](TDocument& d) {
         TBitmap32 b = Soft(20, 12);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         l->Position(TFloatRect{10, 12, 30, 24}, 0.4f);
         d.SetActiveLayer(l);
         d.ScaleUp();
         TLayer* m = d.AddLayerFromBitmap(b, 0);
         m->Position(TFloatRect{30, 5, 50, 17}, -1.1f);
         const TFloatRect r = m->Location();
         // Widens the box around the turned picture by 7 but heightens it by 2, which changes its
         // proportions.
         m->SetLocation(TFloatRect{r.Left, r.Top, r.Right + 7, r.Bottom + 2});
       }},
      {"text, plain and turned",
       [](TDocument& d) {
         AddText(d, QStringLiteral("Hello\r\nthere"))->MoveTo(4, 6);
         TTextLayer* t = AddText(d, QStringLiteral("turned"));
         t->Position(TFloatRect{20, 30, 80, 50}, -0.7f);
         t->SetOpacity(70);
       }},
      {"canvas grown about the centre: the background moved",
       [](TDocument& d) {
         TBitmap32 b = Soft(10, 10);
         d.AddLayerFromBitmap(b, 0)->MoveTo(2, 3);
         // Must come before ResizeCanvas, as it is passed the old canvas size. Centred, 64 x 48 in
         // 90 x 70 leaves margins of 13 and 11, so the background no longer starts at the canvas
         // corner.
         MoveBackgroundForCanvas(*d.BackgroundLayer(), d.CanvasWidth(), d.CanvasHeight(), 90, 70, 5);
         d.ResizeCanvas(90, 70);
       }},
      {"overlay: background replaced by a larger transparent one, layers scaled into it",
       [](TDocument& d) {
         // Copied first, because SetBackgroundBitmap below replaces the background's picture.
         TBitmap32 copy = d.BackgroundLayer()->Bitmap();
         TLayer* image = d.AddLayerFromBitmap(copy, 0);
         image->SetIndex(d.BackgroundLayer()->Index() + 1);
         TBitmap32 clear(75, 66);
         clear.Clear(0x00FFFFFFu);
         clear.SetDrawMode(TDrawMode::dmBlend);
         // The factor 75 / 64 is 1.171875. The old width then fills 75 exactly, with offset 0,
         // while the height becomes 56.25 and leaves (66 - 56.25) / 2 = 4.875 above it.
         d.SetBackgroundBitmap(clear, 75.f / 64, (75 - 64 * (75.f / 64)) / 2, (66 - 48 * (75.f / 64)) / 2);
         TBitmap32 frame = Soft(75, 66);
         d.AddLayerFromBitmap(frame, 0);
       }},
      {"a layer's picture replaced by one of another combine mode",
       [](TDocument& d) {
         TBitmap32 b = Photo(30, 20);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         l->MoveTo(3, 4);
         TBitmap32 face = Soft(30, 20);  // cmBlend, as a fresh bitmap
         face.SetDrawMode(TDrawMode::dmBlend);
         l->ReplaceBitmap(face);
       }},
      {"image size: the background's height no longer a whole number",
       [](TDocument& d) {
         TBitmap32 b = Soft(10, 10);
         d.AddLayerFromBitmap(b, 0)->MoveTo(2, 3);
         ScaleLayerLocations(d.Layers(), ImageSizeFactor(64, 70));
         d.ResizeCanvas(70, 53);  // the background ends at 48 * 70 / 64 = 52.5
       }},
      {"a layer sent behind an opaque background",
       [](TDocument& d) {
         TBitmap32 b = Soft(12, 9);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         // SendToBack takes no layer, so the one to move has to be made active first.
         d.SetActiveLayer(l);
         d.SendToBack();
       }},
      {"a layer sent behind a transparent background",
       [](TDocument& d) {
         TBitmap32 clear(64, 48);
         // With alpha 0 in the background, the turned layer sent behind it still shows and has to
         // survive being stored.
         clear.Clear(0x00FFFFFFu);
         d.SetBackgroundBitmap(clear, 1, 0, 0);
         TBitmap32 b = Soft(12, 9);
         d.AddLayerFromBitmap(b, 0)->MoveTo(30, 20);
         TLayer* l = d.AddLayerFromBitmap(b, 0);
         l->Position(TFloatRect{3.5f, 4, 27.5f, 22}, 0.25f);
         d.SetActiveLayer(l);
         d.SendToBack();
       }},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    TDocument saved;
    // The cases count on this size: the factors 75 / 64 and 70 / 64 and the heights worked out
    // from 48 depend on it.
    TBitmap32 background = Photo(64, 48);
    saved.NewDocument(background);
    c.make(saved);
    // Taken before saving, so that a change SaveProject made to the layers could not hide in both
    // pictures.
    const std::unique_ptr<TBitmap32> before = saved.GetFlattenedImage();
    // Every case writes the same file again; the directory goes when dir is destroyed.
    const QString file = dir.filePath(QStringLiteral("reopen.qvp"));
    saved.SaveProject(file);
    // A fresh document, so the file is what links it to the saved one.
    TDocument opened;
    opened.OpenProject(file);
    EXPECT_TRUE(mwtest::EqualBitmaps(*before, *opened.GetFlattenedImage())) << c.name;
  }
}
