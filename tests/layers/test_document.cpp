// The document without a window: opening, the large-picture rule, background replacement, the
// layer commands, flattening, the modified flag and the questions it asks its host.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <sstream>
#include <stdexcept>

#include "layers/Document.h"
#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;
using storage::TProjectData;

namespace {

// Stands in for the window. Each notification appends to a public list or raises a counter, so a
// test can compare the whole call history, including calls that should not have happened.
struct RecordingHost : IDocumentHost {
  void DocumentOpened(const QString& name) override { opened.push_back(name); }
  void FitToWindow() override { ++fits; }
  void ActiveLayerChanged(TLayer* layer) override { activated.push_back(layer); }
  void ActiveLayerMoved(TLayer* layer) override { moved.push_back(layer); }
  void ActiveLayerPlaced(TLayer* layer) override { placed.push_back(layer); }
  void FileSaved(const QString& fileName) override { saved.push_back(fileName); }
  // The question is logged before an answer is looked up, so it shows in `questions` even when
  // none was queued. An empty queue means no; the check must come first, because front() on an
  // empty deque is undefined.
  bool Ask(const QString& question, TQuestionIcon icon) override {
    questions.push_back({question, icon});
    if (answers.empty()) return false;
    // The value is copied out before pop_front() destroys the element.
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void Warn(const QString& text) override { warnings.push_back(text); }
  TLargePictureMode LargePictureMode() override { return mode; }

  std::vector<QString> opened, saved, warnings;
  // The pointers are only compared, never dereferenced, so an entry may outlive the layer it
  // names.
  std::vector<TLayer*> activated, moved, placed;
  std::vector<std::pair<QString, TQuestionIcon>> questions;
  // Used up from the front, one answer for each question.
  std::deque<bool> answers;
  // Off by default, so only tests that choose another mode see pictures shrunk or questions asked.
  TLargePictureMode mode = TLargePictureMode::Off;
  int fits = 0;
};

// Every pixel carries its own position: (2, 1) becomes red 20, green 10, blue 7, alpha 253.
// Swapped columns or rows, or a lost alpha, therefore show up in a comparison. Keep the sizes
// small: from x = 26 on, 10 * x no longer fits in a byte.
TBitmap32 Numbered(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(10 * x, 10 * y, 7, 255 - x);
  return b;
}

// Builds a layer in three steps: pixels, Init, then the place with angle 0. `home` need not have
// the bitmap's size or whole-number edges.
TLayer* AddPicture(TLayerCollection& c, const TBitmap32& b, TFloatRect home) {
  TLayer* l = c.Add<TLayer>();
  l->SetBitmap(b);
  l->Init(false);
  l->Position(home, 0);
  return l;
}

// Through the file's bytes and back.
TProjectData ThroughFile(const TProjectData& p) {
  std::ostringstream out;
  storage::WriteProject(out, p);
  // The bytes need a named string: str() returns a temporary, and a pointer into it would dangle
  // before ReadProject runs.
  const std::string s = out.str();
  return storage::ReadProject(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Sizes are compared first, because the loop reads both bitmaps with the bounds of `a`. ASSERT
// leaves only this helper at the first difference; the calling test carries on.
void ExpectSamePixels(const TBitmap32& a, const TBitmap32& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

// Compared character for character with what the host was asked, including the bare \r between the
// sentences.
const QString kQuestion = QStringLiteral(
    "Your image is very large. Some effects may not function properly.\r"
    "It is recommended to reduce the image size in order to achieve the best results.\r"
    "Would you like to automatically resize now?");

// Each test gets a new directory, host and document, so nothing recorded or written by one test
// reaches another.
class DocumentTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Returns void because ASSERT_TRUE needs a plain return. The QFile destructor closes the file,
  // so the bytes are on disk before the document opens it.
  static void WriteAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  // An error raised by the call, or "" when it raised none.
  template <class F>
  static std::string ErrorOf(F&& f) {
    // Only errors derived from std::exception are turned into text; anything else leaves the
    // helper and fails the test. An exception with an empty message would look like no error.
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  QTemporaryDir dir_;
  RecordingHost host_;
  // Must stay below host_: members are built in order and destroyed in reverse, so the pointer
  // given here is valid for the document's whole life, its destructor included.
  TDocument doc_{nullptr, &host_};
};

}  // namespace

// Before anything is opened, the layer and image getters return nullptr, so callers have to check
// before dereferencing.
TEST_F(DocumentTest, StartsEmpty) {
  EXPECT_FALSE(doc_.HasDocument());
  EXPECT_TRUE(doc_.DocumentLayers().empty());
  EXPECT_EQ(doc_.ActiveLayer(), nullptr);
  EXPECT_EQ(doc_.ActiveImage(), nullptr);
  EXPECT_EQ(doc_.BackgroundImage(), nullptr);
}

TEST_F(DocumentTest, OpeningAPictureMakesItTheBackgroundAndCanvas) {
  TBitmap32 picture = mwtest::Uniform(30, 20, 0xFF102030u);
  // Name and flag are set beforehand so that the checks below prove opening resets them, instead
  // of merely finding the defaults.
  doc_.SetFileName("/pictures/a.png");
  doc_.SetModified(true);
  doc_.OpenImage(picture, 0);
  TLayer* bg = doc_.BackgroundLayer();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(doc_.DocumentLayers(), (std::vector<TLayer*>{bg}));
  EXPECT_EQ(doc_.ActiveLayer(), bg);
  // The background is listed by DocumentLayers() yet IsDocumentLayer() denies it, so the two must
  // not be used interchangeably.
  EXPECT_FALSE(doc_.IsDocumentLayer(bg));
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(bg->Location(), (TFloatRect{0, 0, 30, 20}));
  EXPECT_EQ(doc_.CanvasWidth(), 30);
  EXPECT_EQ(doc_.CanvasHeight(), 20);
  // No file holds a picture made the document directly: Save must not write over a.png.
  EXPECT_EQ(host_.opened, (std::vector<QString>{""}));
  EXPECT_EQ(doc_.FileName(), QString());
  EXPECT_FALSE(doc_.Modified());
  // Nothing is selected: the host binds its frame to the background, that is to nothing.
  EXPECT_EQ(host_.activated, (std::vector<TLayer*>{bg}));
}

TEST_F(DocumentTest, OpeningTurnsThePictureByTheRotation) {
  // One marked corner is needed because both quarter turns make 3 x 2 into 2 x 3; the size alone
  // could not tell the directions apart.
  TBitmap32 picture = mwtest::Uniform(3, 2, 0xFF000000u);
  picture.Pixel(0, 0) = 0xFFFF0000u;
  doc_.OpenImage(picture, 1);  // clockwise: the top-left corner goes to the top-right
  EXPECT_EQ(doc_.CanvasWidth(), 2);
  EXPECT_EQ(doc_.CanvasHeight(), 3);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(1, 0), 0xFFFF0000u);
  TBitmap32 other = mwtest::Uniform(3, 2, 0xFF000000u);
  other.Pixel(0, 0) = 0xFFFF0000u;
  doc_.OpenImage(other, -1);  // counter-clockwise: to the bottom-left
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(0, 2), 0xFFFF0000u);
}

// A side of 2000 is enough to trigger the rule, 1999 is not. The factor is 2000 over the longer
// side, whichever that is: 4000 x 3000 gives 0.5 and 2000 x 1500, while 1000 x 4000 gives 500 x
// 2000.
TEST_F(DocumentTest, LargePictureRule) {
  using M = TLargePictureMode;
  struct Case {
    int w, h;
    M mode;
    std::deque<bool> answers;
    bool asks;
    // Expected canvas size, which the background bitmap and its location must match as well.
    int newW, newH;
  };
  const Case cases[] = {
      {2000, 1000, M::Prompt, {true}, true, 2000, 1000},  // factor 1
      {2400, 1000, M::Prompt, {false}, true, 2400, 1000},
      {2400, 1000, M::Prompt, {true}, true, 2000, 833},   // 833.33 rounds down
      {4000, 3000, M::On, {}, false, 2000, 1500},
      {1000, 4000, M::On, {}, false, 500, 2000},
      {4000, 3000, M::Off, {}, false, 4000, 3000},
      {1999, 1999, M::On, {}, false, 1999, 1999},
      {1999, 1999, M::Prompt, {}, false, 1999, 1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << int(c.mode));
    host_.mode = c.mode;
    // All cases share one host, so the log is emptied for each; otherwise the question count would
    // add up over the loop.
    host_.questions.clear();
    host_.answers = c.answers;
    host_.fits = 0;
    TBitmap32 picture = mwtest::Uniform(c.w, c.h, 0xFF336699u);
    doc_.OpenImage(picture, 0);
    EXPECT_EQ(doc_.CanvasWidth(), c.newW);
    EXPECT_EQ(doc_.CanvasHeight(), c.newH);
    EXPECT_EQ(doc_.BackgroundImage()->Width(), c.newW);
    EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, float(c.newW), float(c.newH)}));
    // Resampling a single colour must give that colour again, so the middle pixel shows that the
    // result was really filled.
    EXPECT_EQ(doc_.BackgroundImage()->Pixel(c.newW / 2, c.newH / 2), 0xFF336699u);
    // ASSERT, because questions[0] is read next and must exist.
    ASSERT_EQ(host_.questions.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(host_.questions[0].first, kQuestion);
      EXPECT_EQ(host_.questions[0].second, TQuestionIcon::Question);
    }
    // Shrinking while opening does not count as an edit.
    EXPECT_FALSE(doc_.Modified());
  }
}

TEST_F(DocumentTest, LargePictureRuleShrinksAddedLayersInPlace) {
  TBitmap32 bg = mwtest::Uniform(100, 100, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  host_.mode = TLargePictureMode::On;
  TBitmap32 wide = mwtest::Uniform(4000, 1000, 0xFF00FF00u);
  TLayer* layer = doc_.AddLayerFromBitmap(wide, 0);
  // The caller's own bitmap is shrunk, not just the layer's: factor 2000 / 4000 = 0.5 makes 4000 x
  // 1000 into 2000 x 500. Whoever still needs the full size must copy it first.
  EXPECT_EQ(wide.Width(), 2000);
  EXPECT_EQ(wide.Height(), 500);
  EXPECT_EQ(layer->Bitmap().Width(), 2000);
  // The layer starts at the top-left corner in its reduced size, even though it is far larger than
  // the 100 x 100 canvas.
  EXPECT_EQ(layer->Location(), (TFloatRect{0, 0, 2000, 500}));
  EXPECT_TRUE(doc_.IsDocumentLayer(layer));
  EXPECT_EQ(doc_.DocumentLayers().back(), layer);
  // Not made active.
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
  // One pixel below the limit on both sides, so this bitmap comes back unchanged although the mode
  // is still On.
  TBitmap32 small = mwtest::Uniform(1999, 1999, 0xFF00FF00u);
  doc_.AddLayerFromBitmap(small, 0);
  EXPECT_EQ(small.Width(), 1999);
}

// With no host there is nobody to ask or warn, so a 2400-pixel picture keeps its size and missing
// files simply have no effect.
TEST(WindowlessDocument, AsksNothingKeepsLargePicturesAndIgnoresWarnings) {
  TDocument doc;
  TBitmap32 large = mwtest::Uniform(2400, 1000, 0xFF336699u);
  doc.OpenImage(large, 0);
  EXPECT_EQ(doc.CanvasWidth(), 2400);
  EXPECT_EQ(doc.AddLayerFromFile(QStringLiteral("/no/such/picture.png"), 0), nullptr);
  doc.SetBackgroundFromFile(QStringLiteral("/no/such/picture.png"), 0, 0, 0);
  // The one remaining layer is the background from OpenImage.
  EXPECT_EQ(doc.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc.CanvasWidth(), 2400);
}

TEST_F(DocumentTest, MissingFilesWarnAndChangeNothing) {
  TBitmap32 bg = mwtest::Uniform(10, 10, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  EXPECT_EQ(doc_.AddLayerFromFile(Path("none.png"), 0), nullptr);
  doc_.SetBackgroundFromFile(Path("none.png"), 0, 0, 0);
  // One warning from each of the two calls, the added layer and the replaced background.
  EXPECT_EQ(host_.warnings, (std::vector<QString>{"File not found", "File not found"}));
  EXPECT_EQ(doc_.DocumentLayers().size(), 1u);

  doc_.SetFileName("kept");
  // Forgets the entry made by the first OpenImage, so that an empty list proves the failed opening
  // was not announced.
  host_.opened.clear();
  doc_.OpenImage(Path("missing.png"), 0);
  EXPECT_EQ(doc_.FileName(), QString("kept"));
  EXPECT_TRUE(host_.opened.empty());
  EXPECT_EQ(doc_.CanvasWidth(), 10);
}

TEST_F(DocumentTest, AddingALayerFromAFileSelectsIt) {
  TBitmap32 bg = mwtest::Uniform(10, 10, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  // Stored 4 wide and 3 high; rotation 1 on loading swaps the sides, hence the width of 3 below.
  storage::SaveToImageFile(mwtest::Uniform(4, 3, 0xFF0000FFu), Path("dot.png").toStdString());
  TLayer* layer = doc_.AddLayerFromFile(Path("dot.png"), 1);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Bitmap().Width(), 3);  // turned clockwise
  // Unlike AddLayerFromBitmap, loading a layer from a file also selects it and tells the host.
  EXPECT_EQ(doc_.ActiveLayer(), layer);
  EXPECT_EQ(host_.activated.back(), layer);
}

TEST_F(DocumentTest, NewImageIsAnnouncedAndForgetsTheFileName) {
  doc_.SetFileName("/pictures/before.png");
  doc_.NewImage(40, 30, 0xFFFFFFFFu);
  // The host is given a title to show, while FileName() stays empty: the title must never be taken
  // for a path.
  EXPECT_EQ(host_.opened, (std::vector<QString>{"<New Image>"}));
  EXPECT_EQ(doc_.FileName(), QString());
  EXPECT_FALSE(doc_.Modified());
  EXPECT_EQ(doc_.CanvasWidth(), 40);
  // The last column and row, which shows that the fill covers the entire 40 x 30 picture.
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(39, 29), 0xFFFFFFFFu);
}

TEST_F(DocumentTest, SetBackgroundBitmapWithScaleZeroCentresHorizontally) {
  TBitmap32 bg = mwtest::Uniform(100, 80, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(10, 10, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({20, 30, 40, 50});
  // The layer has to be active for the ActiveLayerPlaced check below.
  doc_.SetActiveLayer(layer);
  // Reset so that the count covers only the replacement and not the opening.
  host_.fits = 0;
  TBitmap32 wider = mwtest::Uniform(200, 80, 0xFF00FF00u);
  // Scale 0 means the scale is worked out from the sizes. The ratios are 200 / 100 = 2 and 80 / 80
  // = 1; the layer's new place matches the smaller, 1. That leaves 100 pixels of width, split
  // evenly, so the left edge goes from 20 to 70.
  doc_.SetBackgroundBitmap(wider, 0, 0, 0);
  EXPECT_EQ(doc_.CanvasWidth(), 200);
  EXPECT_EQ(doc_.CanvasHeight(), 80);
  EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, 200, 80}));
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(150, 40), 0xFF00FF00u);
  // Scale 1: the layer moves right by half the old width and not at all vertically.
  EXPECT_EQ(layer->Location(), (TFloatRect{70, 30, 90, 50}));
  EXPECT_EQ(host_.placed, (std::vector<TLayer*>{layer}));
  EXPECT_EQ(host_.fits, 1);
  // The background keeps drawing as a document layer does.
  EXPECT_EQ(doc_.BackgroundImage()->DrawMode(), TDrawMode::dmBlend);
}

// With a given scale each edge is multiplied and then shifted. In the first case left is 10 * 2 +
// 5 = 25 and bottom is 60 * 2 + 7 = 127. The taller case moves the top from 20 to 20 + 2 * 50 =
// 120.
TEST_F(DocumentTest, SetBackgroundBitmapOffsets) {
  struct Case {
    float scale, ox, oy;
    int w1, h1;
    TFloatRect expected;
  };
  // Old background 100 x 100, layer at (10, 20, 30, 60).
  const Case cases[] = {
      {2, 5, 7, 300, 300, {25, 47, 65, 127}},        // given scale: no centring
      {0, 0, 0, 100, 200, {10, 120, 30, 160}},       // taller: S = 1, CY = 50 counted twice
      {0, 3, -4, 50, 50, {8, 6, 18, 26}},            // S = 0.5, offsets added
      {0.5f, 0, 0, 50, 50, {5, 10, 15, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.w1 << "x" << c.h1);
    // Every case starts again from a 100 x 100 background, because the derived scale depends on
    // the size being replaced.
    TBitmap32 bg = mwtest::Uniform(100, 100, 0xFFFFFFFFu);
    doc_.OpenImage(bg, 0);
    TBitmap32 pic = mwtest::Uniform(4, 4, 0xFF0000FFu);
    TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
    layer->SetLocation({10, 20, 30, 60});
    TBitmap32 next = mwtest::Uniform(c.w1, c.h1, 0xFF00FF00u);
    doc_.SetBackgroundBitmap(next, c.scale, c.ox, c.oy);
    EXPECT_EQ(layer->Location(), c.expected);
    // Scale and offsets act on the layers above; the background itself fills the new canvas from
    // (0, 0).
    EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, float(c.w1), float(c.h1)}));
  }
}

TEST_F(DocumentTest, DeletingWithOnlyTheBackgroundSelectedDoesNothing) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  // With no layer selected ActiveLayer() is the background, so this call must recognise it and
  // leave both the layer and the modified flag alone.
  doc_.DeleteActiveLayer();
  EXPECT_EQ(doc_.DocumentLayers().size(), 1u);
  EXPECT_NE(doc_.BackgroundLayer(), nullptr);
  EXPECT_FALSE(doc_.Modified());

  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(layer);
  // Taken before the deletion so that there is a pointer to the layer for the document to clear.
  doc_.TakeUndoSnapshot(layer);
  doc_.DeleteActiveLayer();
  EXPECT_EQ(doc_.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
  // The host hears of the fallback to the background, so it need not keep hold of the deleted
  // layer.
  EXPECT_EQ(host_.activated.back(), doc_.BackgroundLayer());
  EXPECT_TRUE(doc_.Modified());
  // The snapshot no longer points at the freed layer.
  EXPECT_EQ(doc_.UndoInfo().Layer, nullptr);
}

TEST_F(DocumentTest, TheBackgroundIsNeverSelected) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  EXPECT_TRUE(doc_.Modified());  // adding a layer is an edit
  // Cleared after the edit so that the last check sees only the effect of choosing layers.
  doc_.SetModified(false);
  doc_.SetActiveLayer(a);
  EXPECT_EQ(doc_.ActiveLayer(), a);
  doc_.SetActiveLayer(doc_.BackgroundLayer());
  // ActiveLayer() returns the background when nothing is selected. Code that needs a real
  // selection has to test the result with IsDocumentLayer().
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
  EXPECT_FALSE(doc_.IsDocumentLayer(doc_.BackgroundLayer()));
  // Choosing a layer is no edit.
  EXPECT_FALSE(doc_.Modified());
}

TEST_F(DocumentTest, LayerOrderCommandsCountTheBackground) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TLayer* back = doc_.BackgroundLayer();
  // Something of the window's own among the layers does not count.
  TBitmapLayer* foreign = doc_.Layers().Add<TBitmapLayer>();
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  TLayer* b = doc_.AddLayerFromBitmap(pic, 0);
  // On top of everything, so BringUp and BringToFront have to stop below it, and DocumentLayers()
  // has to skip it.
  foreign->BringToFront();
  doc_.SetActiveLayer(a);
  using V = std::vector<TLayer*>;
  struct Step {
    // The commands share one signature, so a table of member pointers can drive them. The steps
    // build on each other: every order listed is the starting point of the next command.
    void (TDocument::*command)();
    V order;
  };
  const Step steps[] = {
      {&TDocument::BringUp, V{back, b, a}},
      {&TDocument::BringUp, V{back, b, a}},  // already on top
      {&TDocument::SendDown, V{back, a, b}},
      {&TDocument::BringToFront, V{back, b, a}},
      // Below the background, which hides the layer.
      {&TDocument::SendToBack, V{a, back, b}},
      {&TDocument::SendDown, V{a, back, b}},
  };
  for (const Step& s : steps) {
    (doc_.*s.command)();
    EXPECT_EQ(doc_.DocumentLayers(), s.order);
    EXPECT_EQ(host_.moved.back(), a);
    EXPECT_EQ(doc_.ActiveLayer(), a);
  }
  // The window's own layer has kept the top place through all the moves.
  EXPECT_EQ(doc_.Layers().Items(doc_.Layers().Count() - 1), foreign);
  EXPECT_TRUE(doc_.Modified());

  // With nothing selected the background itself moves.
  doc_.SetActiveLayer(nullptr);
  // The order changes from a, back, b to back, a, b. The background is therefore found by its
  // identity and not as the lowest layer, which was `a` here.
  doc_.SendToBack();
  EXPECT_EQ(doc_.DocumentLayers(), (V{back, a, b}));
}

TEST_F(DocumentTest, ScalingGrowsByATenthOfTheCurrentSizeAboutTheCentre) {
  TBitmap32 bg = mwtest::Uniform(400, 400, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(100, 50, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(layer);
  // Width goes 100, 110, 121 and height 50, 55, 60.5. Left + Right is twice the centre, so 100
  // means that the centre stayed at x = 50.
  doc_.ScaleUp();
  doc_.ScaleUp();
  EXPECT_FLOAT_EQ(layer->Location().Width(), 121);
  EXPECT_FLOAT_EQ(layer->Location().Height(), 60.5f);
  EXPECT_FLOAT_EQ(layer->Location().Left + layer->Location().Right, 100);
  // Takes a tenth off the current width: 121 * 0.9 = 108.9, not 110. ScaleDown therefore does not
  // exactly undo ScaleUp.
  doc_.ScaleDown();
  EXPECT_FLOAT_EQ(layer->Location().Width(), 108.9f);
  EXPECT_EQ(host_.placed, (std::vector<TLayer*>{layer, layer, layer}));
  // The background is never scaled.
  doc_.SetActiveLayer(nullptr);
  doc_.ScaleUp();
  EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, 400, 400}));
}

TEST_F(DocumentTest, RotatingTheBackgroundTurnsTheCanvas) {
  TBitmap32 bg = mwtest::Uniform(200, 100, 0xFFFFFFFFu);
  // This marked corner is followed through the whole chain: (99, 0) after the clockwise turn, back
  // to (0, 0), then (199, 99) after the half turn and (0, 99) after the flip.
  bg.Pixel(0, 0) = 0xFFFF0000u;
  doc_.OpenImage(bg, 0);
  // Nothing is selected, so the command falls to the background and swaps the canvas sides with
  // it.
  doc_.Rotate90(true);
  EXPECT_EQ(doc_.CanvasWidth(), 100);
  EXPECT_EQ(doc_.CanvasHeight(), 200);
  EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, 100, 200}));
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(99, 0), 0xFFFF0000u);
  doc_.Rotate90(false);
  EXPECT_EQ(doc_.CanvasWidth(), 200);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(0, 0), 0xFFFF0000u);
  doc_.Rotate180();
  EXPECT_EQ(doc_.CanvasWidth(), 200);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(199, 99), 0xFFFF0000u);
  doc_.FlipHorz();
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(0, 99), 0xFFFF0000u);
}

TEST_F(DocumentTest, RotatingALayerKeepsItsCentre) {
  TBitmap32 bg = mwtest::Uniform(200, 200, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(40, 20, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({10, 10, 50, 30});
  doc_.SetActiveLayer(layer);
  host_.activated.clear();
  // The centre is (30, 20). The turned size of 20 x 40 around it gives 20..40 across and 0..40
  // down. The canvas keeps its size, since only the background carries it along.
  doc_.Rotate90(false);
  EXPECT_EQ(layer->Location(), (TFloatRect{20, 0, 40, 40}));
  EXPECT_EQ(layer->Bitmap().Width(), 20);
  EXPECT_EQ(doc_.CanvasWidth(), 200);
  // Selected again, so that the frame takes the new place.
  EXPECT_EQ(host_.activated, (std::vector<TLayer*>{layer}));
}

TEST_F(DocumentTest, MergeFlattensIntoANewDocumentKeepingTheName) {
  TBitmap32 bg = mwtest::Uniform(20, 10, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.SetFileName("/pictures/m.png");
  // Emptied so that the last check can show that merging is not announced as an opened document.
  host_.opened.clear();
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({2, 2, 7, 7});
  // Afterwards the document has a single layer holding the combined pixels, so `layer` is not used
  // again. (3, 3) lies inside its old box 2..7, (8, 3) outside.
  doc_.MergeLayers();
  ASSERT_EQ(doc_.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(8, 3), 0xFFFFFFFFu);
  EXPECT_EQ(doc_.FileName(), QString("/pictures/m.png"));
  EXPECT_TRUE(doc_.Modified());
  EXPECT_TRUE(host_.opened.empty());
}

TEST_F(DocumentTest, FlatteningDrawsOnlyDocumentLayersAndHonoursTheLimits) {
  TBitmap32 bg = mwtest::Uniform(4, 4, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(2, 2, 0xFF00FF00u);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // A layer of the window's own over everything is never part of the picture.
  TBitmapLayer* foreign = doc_.Layers().Add<TBitmapLayer>();
  foreign->Bitmap().SetSize(4, 4);
  // Opaque red over the full canvas, so it would show in any checked pixel if it were drawn by
  // mistake.
  foreign->Bitmap().Clear(0xFFFF0000u);
  foreign->SetLocation({0, 0, 4, 4});
  // A limit of -1 lies below the first index: nothing is drawn, and the result is a transparent
  // picture of canvas size.
  std::unique_ptr<TBitmap32> none = doc_.GetFlattenedImageUpTo(-1);
  EXPECT_EQ(none->Width(), 4);
  EXPECT_EQ(none->Pixel(0, 0), 0u);
  // The limit is a collection index and is inclusive, so the background itself is still drawn.
  std::unique_ptr<TBitmap32> below = doc_.GetFlattenedImageUpTo(doc_.BackgroundLayer()->Index());
  EXPECT_EQ(below->Pixel(1, 1), 0xFFFFFFFFu);
  std::unique_ptr<TBitmap32> all = doc_.GetFlattenedImage();
  EXPECT_EQ(all->Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(all->Pixel(3, 3), 0xFFFFFFFFu);
  std::unique_ptr<TBitmap32> except = doc_.GetFlattenedImageExcept({layer});
  EXPECT_EQ(except->Pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(DocumentTest, SelectableTransparencySetsEveryDocumentLayersAlphaHit) {
  TBitmap32 bg = mwtest::Uniform(4, 4, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(2, 2, 0x00000000u);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // AlphaHit is the inverse of the document setting: on by default, off while transparent parts
  // are selectable. The setting reaches the background too.
  EXPECT_TRUE(layer->AlphaHit());
  doc_.SetSelectableTransparency(true);
  EXPECT_FALSE(layer->AlphaHit());
  EXPECT_FALSE(doc_.BackgroundLayer()->AlphaHit());
  doc_.SetSelectableTransparency(false);
  EXPECT_TRUE(layer->AlphaHit());
  EXPECT_TRUE(doc_.BackgroundLayer()->AlphaHit());
}

TEST_F(DocumentTest, OnlyEditsOfDocumentLayersMarkTheDocumentModified) {
  TBitmap32 bg = mwtest::Uniform(4, 4, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmapLayer* foreign = doc_.Layers().Add<TBitmapLayer>();
  foreign->SetLocation({1, 1, 2, 2});
  EXPECT_FALSE(doc_.Modified());
  {
    // Suppresses the modified flag for as long as it lives. It needs a name, because an unnamed
    // temporary would be gone at the end of its own line.
    const TCosmeticChange cosmetic;
    doc_.BackgroundLayer()->SetLocation({0, 0, 4, 4});
    doc_.BackgroundLayer()->Changed();
  }
  EXPECT_FALSE(doc_.Modified());
  // The same call as inside the block, now without the guard, so the difference in the flag comes
  // from the guard alone.
  doc_.BackgroundLayer()->Changed();
  EXPECT_TRUE(doc_.Modified());
}

TEST_F(DocumentTest, SavingClearsTheModifiedFlagAndNamesTheFile) {
  TBitmap32 bg = mwtest::Uniform(3, 2, 0xFF204060u);
  doc_.OpenImage(bg, 0);
  doc_.SetModified(true);
  const QString project = Path("saved.qvp");
  doc_.SaveDocument(project);
  EXPECT_FALSE(doc_.Modified());
  EXPECT_EQ(host_.saved, (std::vector<QString>{project}));
  doc_.SetFileName(project);
  // An empty name means the document's own FileName(), which is why the name is set just before.
  doc_.SaveDocument(QString());  // back to its own file: nothing new for the recent files
  EXPECT_EQ(host_.saved.size(), 1u);

  // A second document reads the file from disk, so the pixels compared have been through saving
  // and loading. Opening by path also takes over the name, unlike opening a bitmap.
  TDocument reopened;
  reopened.OpenImage(project, 0);
  EXPECT_EQ(reopened.FileName(), project);
  // The flattened images are temporaries that live until the end of this statement, long enough
  // for the references passed.
  ExpectSamePixels(*reopened.GetFlattenedImage(), *doc_.GetFlattenedImage());
}

TEST_F(DocumentTest, FilesThatCannotBeReadLeaveTheDocumentAlone) {
  TBitmap32 bg = mwtest::Uniform(8, 8, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.SetFileName("kept.png");
  const QString unknown = Path("notes.xyz");
  WriteAll(unknown, "not a picture");
  EXPECT_EQ(ErrorOf([&] { doc_.OpenImage(unknown, 0); }), "Unknown file type");
  // The name is taken only once the file was read: the document and its name stay.
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
  EXPECT_EQ(doc_.CanvasWidth(), 8);

  const QString damaged = Path("broken.qvp");
  // The length 4 is given explicitly because the literal starts with a zero byte, where a plain
  // string conversion would stop.
  WriteAll(damaged, QByteArray("\0\0\0\3", 4) + QByteArray(16, '\0'));
  EXPECT_EQ(ErrorOf([&] { doc_.OpenImage(damaged, 0); }), "Invalid file format");
  EXPECT_EQ(doc_.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc_.CanvasWidth(), 8);
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
}

TEST_F(DocumentTest, AProjectThatNamesNoLayerOrAMissingActiveOneIsRefused) {
  TLayerCollection c;
  AddPicture(c, Numbered(3, 2), {0, 0, 3, 2});
  // Starts from a well-formed project and then breaks one thing at a time, so each refusal has a
  // known cause.
  TProjectData bad = ProjectFromLayers(c, 3, 2, nullptr);
  // With one layer the only valid index is 0; 1 points just past the end.
  bad.active = 1;
  EXPECT_EQ(ErrorOf([&] { doc_.LoadProject(bad); }), "Invalid file format");
  bad.layers.clear();
  bad.active = 0;
  EXPECT_EQ(ErrorOf([&] { doc_.LoadProject(bad); }), "Invalid file format");
}

TEST(DocumentProject, OpeningPlacesTheBackgroundOverTheCanvas) {
  TLayerCollection c;
  // The stored place is deliberately off the origin and smaller than the canvas, so the check
  // shows that loading replaces it with the canvas rectangle.
  TLayer* bg = AddPicture(c, Numbered(3, 2), {5, 5, 8, 7});
  TDocument doc;
  doc.LoadProject(ProjectFromLayers(c, 6, 4, bg));
  ASSERT_EQ(doc.DocumentLayers().size(), 1u);
  EXPECT_EQ(doc.ActiveLayer(), doc.BackgroundLayer());
  EXPECT_EQ(doc.BackgroundLayer()->Location(), (TFloatRect{0, 0, 6, 4}));
  EXPECT_EQ(doc.CanvasWidth(), 6);
  EXPECT_EQ(doc.CanvasHeight(), 4);
  EXPECT_FALSE(doc.Modified());
}

TEST(DocumentProject, TheStoredActiveLayerIsSelected) {
  TLayerCollection c;
  AddPicture(c, Numbered(4, 4), {0, 0, 4, 4});
  TLayer* top = AddPicture(c, Numbered(2, 2), {1, 1, 3, 3});
  TDocument doc;
  // Goes through the file's bytes, so the stored choice of layer is tested along with the loading.
  doc.LoadProject(ThroughFile(ProjectFromLayers(c, 4, 4, top)));
  ASSERT_EQ(doc.DocumentLayers().size(), 2u);
  // The loaded document has layers of its own, so the match is by position and not by the pointer
  // `top`.
  EXPECT_EQ(doc.ActiveLayer(), doc.DocumentLayers()[1]);
}

TEST(DocumentProject, FlatteningMergesEachLayerIntoItsRoundedLocation) {
  constexpr TColor32 red = 0xFFFF0000u, blue = 0x800000FFu;
  TBitmap32 background(4, 2);
  background.Clear(red);
  TBitmap32 dot(1, 1);
  dot.Clear(blue);
  TLayerCollection c;
  AddPicture(c, background, {0, 0, 4, 2});
  // 0.5 .. 1.5 rounds half to even: 0 .. 2, so the dot is stretched over two pixels.
  TLayer* l = AddPicture(c, dot, {0.5f, 0, 1.5f, 1});
  l->SetOpacity(50);
  TDocument doc;
  doc.LoadProject(ProjectFromLayers(c, 4, 2, nullptr));
  auto flat = doc.GetFlattenedImage();
  // Opacity 50 is master alpha 128: the dot's alpha 128 * 128 / 255 = 64.3 -> 64 over opaque red.
  const TColor32 merged = Color32(191, 0, 64, 255);
  // Blue gets 64 of 255 parts and red the remaining 191. The dot's rounded box ends at x = 2 and y
  // = 1, so (2, 0) and (0, 1) keep the plain red.
  EXPECT_EQ(flat->Pixel(0, 0), merged);
  EXPECT_EQ(flat->Pixel(1, 0), merged);
  EXPECT_EQ(flat->Pixel(2, 0), red);
  EXPECT_EQ(flat->Pixel(0, 1), red);

  auto none = doc.GetFlattenedImageUpTo(-1);
  EXPECT_EQ(none->Pixel(0, 0), 0u);
  auto withoutTop = doc.GetFlattenedImageExcept({doc.DocumentLayers()[1]});
  EXPECT_EQ(withoutTop->Pixel(0, 0), red);
}

TEST(DocumentProject, APictureBecomesABackgroundOnlyProject) {
  TBitmap32 b = Numbered(5, 3);
  const TProjectData p = ProjectFromPicture(b);
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.active, 0);
  ASSERT_EQ(p.layers.size(), 1u);
  EXPECT_EQ(p.layers[0].home, (TFloatRect{0, 0, 5, 3}));
  EXPECT_EQ(p.layers[0].opacity, 100);
  TDocument doc;
  doc.LoadProject(ThroughFile(p));
  // From the second column on, the pixels are slightly transparent, so equality also shows that
  // flattening over an empty canvas leaves colour and alpha as they were.
  ExpectSamePixels(*doc.GetFlattenedImage(), b);
}
