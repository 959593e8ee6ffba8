// The document without a window: the large-picture rule, background replacement, the layer
// commands, flattening, coordinates and the view's paint stage.
#include "TestEnv.h"

#include <QFile>

#include <cstring>

#include "app/Commons.h"
#include "app/Document.h"
#include "app/PaintBox.h"
#include "app/Startup.h"
#include "storage/_GR32.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;
using layers::TLayer;

namespace {

// Keeps the names the document announces, in order, and counts the requests to fit the view, so a
// test can tell whether and how often they came.
struct RecordingHost : IDocumentHost {
  void DocumentOpened(const QString& name) override { opened.push_back(name); }
  void FitToWindow() override { ++fits; }
  std::vector<QString> opened;
  int fits = 0;
};

// Gives each test an empty document with a recording host and recorded message boxes. The recorder
// is installed after the base fixture's set-up and removed in TearDown, while boxes_ still exists;
// otherwise the installed pointer would outlive the object.
class DocumentTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    previous_ = SetMessageBoxes(&boxes_);
  }
  void TearDown() override { SetMessageBoxes(previous_); }

  TRecordingMessageBoxes boxes_;
  RecordingHost host_;
  // Declared after host_, whose address it takes: members are destroyed in reverse order, so the
  // host outlives the document.
  TDocument doc_{nullptr, &host_};

 private:
  IMessageBoxes* previous_ = nullptr;
};

const QString kQuestion = QStringLiteral(
    "Your image is very large. Some effects may not function properly.\r"
    "It is recommended to reduce the image size in order to achieve the best results.\r"
    "Would you like to automatically resize now?");

}  // namespace

// At the start the frame is at index 0 and the cover at index 3. Without a document, ActiveLayer
// and ActiveImage return null rather than a system layer, so callers have to test for null.
TEST_F(DocumentTest, StartsWithTheFourSystemLayersAndNoDocument) {
  EXPECT_EQ(doc_.Layers().Count(), kSystemLayerCount);
  EXPECT_FALSE(doc_.HasDocument());
  EXPECT_EQ(doc_.ActiveLayer(), nullptr);
  EXPECT_EQ(doc_.ActiveImage(), nullptr);
  EXPECT_EQ(doc_.Layers().Items(0), doc_.FrameLayer());
  EXPECT_EQ(doc_.Layers().Items(3), doc_.CoverLayer());
  EXPECT_FALSE(doc_.FrameLayer()->Visible());
  EXPECT_FALSE(doc_.CoverLayer()->HitTest(0, 0));
  for (int i = 0; i < kSystemLayerCount; ++i) EXPECT_TRUE(doc_.IsSystemLayer(doc_.Layers().Items(i)));
}

TEST_F(DocumentTest, OpeningAPictureMakesItTheBackgroundAndCanvas) {
  TBitmap32 picture = mwtest::Uniform(30, 20, 0xFF102030u);
  doc_.SetFileName("/pictures/a.png");
  doc_.SetModified(true);
  doc_.OpenImage(picture, 0);
  ASSERT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
  TLayer* bg = doc_.BackgroundLayer();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(doc_.ActiveLayer(), bg);
  EXPECT_FALSE(doc_.IsDocumentLayer(bg));
  EXPECT_EQ(bg->Location(), (TFloatRect{0, 0, 30, 20}));
  EXPECT_EQ(doc_.CanvasWidth(), 30);
  EXPECT_EQ(doc_.CanvasHeight(), 20);
  EXPECT_EQ(doc_.Canvas().Pixel(5, 5), kCanvasOuterColor);
  EXPECT_EQ(doc_.Layers().Items(doc_.Layers().Count() - 1), doc_.CoverLayer());
  // No file holds a picture made the document directly: Save must not write over a.png.
  EXPECT_EQ(host_.opened, (std::vector<QString>{""}));
  EXPECT_EQ(doc_.FileName(), QString());
  EXPECT_FALSE(doc_.Modified());
  // The move tool's switch took the snapshot of the new background.
  EXPECT_EQ(doc_.UndoInfo().Layer, bg);
}

TEST_F(DocumentTest, OpeningTurnsThePictureByTheRotation) {
  // The swapped size proves a quarter turn, but only the red corner tells the direction.
  // Clockwise, (0, 0) lands at (1, 0) of a 2 x 3 picture; the other way it lands at (0, 2).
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

TEST_F(DocumentTest, LargePictureRule) {
  struct Case {
    int w, h;
    QString setting;
    std::deque<int> answers;
    bool asks;
    int newW, newH;
  };
  // The rule starts when the longer side reaches 2000: 1999 x 1999 passes, while 2000 x 1000 is
  // asked about although nothing would shrink. The factor is 2000 divided by the longer side, so
  // 4000 x 3000 gives 0.5 and ends as 2000 x 1500. With "on" it shrinks without asking, with "off"
  // it leaves the size alone, and the other two texts, "prompt" and "ask me", bring up the
  // question.
  const Case cases[] = {
      {2000, 1000, "prompt", {IDYES}, true, 2000, 1000},  // factor 1
      {2400, 1000, "prompt", {IDNO}, true, 2400, 1000},
      {2400, 1000, "ask me", {IDYES}, true, 2000, 833},   // 833.33 rounds down
      {4000, 3000, "on", {}, false, 2000, 1500},
      {1000, 4000, "on", {}, false, 500, 2000},
      {4000, 3000, "off", {}, false, 4000, 3000},
      {1999, 1999, "on", {}, false, 1999, 1999},
      {1999, 1999, "prompt", {}, false, 1999, 1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.setting.toStdString());
    AppOptions.AutoResize = c.setting;
    boxes_.Records.clear();
    boxes_.Answers = c.answers;
    host_.fits = 0;
    TBitmap32 picture = mwtest::Uniform(c.w, c.h, 0xFF336699u);
    doc_.OpenImage(picture, 0);
    EXPECT_EQ(doc_.CanvasWidth(), c.newW);
    EXPECT_EQ(doc_.CanvasHeight(), c.newH);
    EXPECT_EQ(doc_.BackgroundImage()->Width(), c.newW);
    EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, float(c.newW), float(c.newH)}));
    EXPECT_EQ(doc_.BackgroundImage()->Pixel(c.newW / 2, c.newH / 2), 0xFF336699u);
    ASSERT_EQ(boxes_.Records.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(boxes_.Records[0].Caption, QString("Mugwright 6"));
      EXPECT_EQ(boxes_.Records[0].Text, kQuestion);
      EXPECT_EQ(boxes_.Records[0].Flags, MB_YESNO | MB_ICONQUESTION);
    }
  }
}

TEST_F(DocumentTest, LargePictureRuleShrinksAddedLayersInPlace) {
  TBitmap32 bg = mwtest::Uniform(100, 100, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  AppOptions.AutoResize = "on";
  TBitmap32 wide = mwtest::Uniform(4000, 1000, 0xFF00FF00u);
  // The caller's own bitmap is shrunk: the factor 2000 / 4000 turns 4000 x 1000 into 2000 x 500.
  // The layer starts at the canvas origin in that size, even though the canvas is only 100 x 100.
  TLayer* layer = doc_.AddLayerFromBitmap(wide, 0);
  EXPECT_EQ(wide.Width(), 2000);
  EXPECT_EQ(wide.Height(), 500);
  EXPECT_EQ(layer->Bitmap().Width(), 2000);
  EXPECT_EQ(layer->Location(), (TFloatRect{0, 0, 2000, 500}));
  EXPECT_TRUE(doc_.IsDocumentLayer(layer));
  // Not made active; the brush outline is brought above everything.
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
  EXPECT_EQ(doc_.Layers().Items(doc_.Layers().Count() - 1), doc_.BrushLayer());
  TBitmap32 small = mwtest::Uniform(1999, 1999, 0xFF00FF00u);
  doc_.AddLayerFromBitmap(small, 0);
  EXPECT_EQ(small.Width(), 1999);
}

TEST_F(DocumentTest, AddLayerFromMissingFileWarns) {
  TBitmap32 bg = mwtest::Uniform(10, 10, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  EXPECT_EQ(doc_.AddLayerFromFile(Path("none.png"), 0), nullptr);
  doc_.SetBackgroundFromFile(Path("none.png"), 0, 0, 0);
  ASSERT_EQ(boxes_.Records.size(), 2u);
  EXPECT_EQ(boxes_.Records[0].Text, QString("File not found"));
  EXPECT_EQ(boxes_.Records[1].Text, QString("File not found"));
  EXPECT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
}

TEST_F(DocumentTest, OpeningAMissingFileDoesNothing) {
  doc_.SetFileName("kept");
  doc_.OpenImage(Path("missing.png"), 0);
  EXPECT_FALSE(doc_.HasDocument());
  EXPECT_EQ(doc_.FileName(), QString("kept"));
  EXPECT_TRUE(host_.opened.empty());
}

TEST_F(DocumentTest, NewImageIsAnnouncedAndForgetsTheFileName) {
  doc_.SetFileName("/pictures/before.png");
  doc_.NewImage(40, 30, 0xFFFFFFFFu);
  EXPECT_EQ(host_.opened, (std::vector<QString>{"<New Image>"}));
  EXPECT_EQ(doc_.FileName(), QString());
  EXPECT_FALSE(doc_.Modified());
  EXPECT_EQ(doc_.CanvasWidth(), 40);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(39, 29), 0xFFFFFFFFu);
}

TEST_F(DocumentTest, SetBackgroundBitmapWithScaleZeroCentresHorizontally) {
  TBitmap32 bg = mwtest::Uniform(100, 80, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(10, 10, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({20, 30, 40, 50});
  doc_.SetActiveLayer(layer);
  host_.fits = 0;
  TBitmap32 wider = mwtest::Uniform(200, 80, 0xFF00FF00u);
  // Scale 0 lets the document work out the scale. From 100 x 80 to 200 x 80 the ratios are 2 and
  // 1, and the smaller one applies. The spare width, 200 - 100, is split in half, so Left goes
  // from 20 to 70.
  doc_.SetBackgroundBitmap(wider, 0, 0, 0);
  EXPECT_EQ(doc_.CanvasWidth(), 200);
  EXPECT_EQ(doc_.CanvasHeight(), 80);
  EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, 200, 80}));
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(150, 40), 0xFF00FF00u);
  // Scale 1: the layer moves right by half the old width and not at all vertically.
  EXPECT_EQ(layer->Location(), (TFloatRect{70, 30, 90, 50}));
  EXPECT_EQ(doc_.FrameLayer()->Location(), (TFloatRect{70, 30, 90, 50}));
  EXPECT_EQ(host_.fits, 1);
  // The background keeps drawing as a document layer does.
  EXPECT_EQ(doc_.BackgroundImage()->DrawMode(), TDrawMode::dmBlend);
}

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
  // In the first row x is 10 * 2 + 5 = 25 and 30 * 2 + 5 = 65, and y is 20 * 2 + 7 = 47 and 60 * 2
  // + 7 = 127. In the third the scale comes from 50 / 100 = 0.5, so Left is 10 * 0.5 + 3 = 8 and
  // Top is 20 * 0.5 - 4 = 6. The background is opened again for each row because the result
  // depends on the old size.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.w1 << "x" << c.h1);
    TBitmap32 bg = mwtest::Uniform(100, 100, 0xFFFFFFFFu);
    doc_.OpenImage(bg, 0);
    TBitmap32 pic = mwtest::Uniform(4, 4, 0xFF0000FFu);
    TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
    layer->SetLocation({10, 20, 30, 60});
    TBitmap32 next = mwtest::Uniform(c.w1, c.h1, 0xFF00FF00u);
    doc_.SetBackgroundBitmap(next, c.scale, c.ox, c.oy);
    EXPECT_EQ(layer->Location(), c.expected);
    EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, float(c.w1), float(c.h1)}));
  }
}

TEST_F(DocumentTest, DeletingWithOnlyTheBackgroundSelectedDoesNothing) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.DeleteActiveLayer();
  EXPECT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
  EXPECT_NE(doc_.BackgroundLayer(), nullptr);

  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(layer);
  EXPECT_TRUE(doc_.FrameLayer()->Visible());
  // The snapshot now refers to the layer about to be freed, which would leave a dangling pointer
  // if the deletion did not clear it.
  doc_.TakeUndoSnapshot(layer);
  doc_.DeleteActiveLayer();
  EXPECT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
  EXPECT_FALSE(doc_.FrameLayer()->Visible());
  // The snapshot no longer points at the freed layer.
  EXPECT_EQ(doc_.UndoInfo().Layer, nullptr);
}

TEST_F(DocumentTest, FrameSitsOnTopForTheMoveToolAndBelowTheLayerOtherwise) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  TLayer* b = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(a);
  EXPECT_EQ(doc_.FrameLayer()->Index(), doc_.Layers().Count() - 1);
  EXPECT_EQ(doc_.FrameLayer()->ChildLayer(), a);
  // Tool 176 puts the frame directly under its layer and stops layer mouse events; going back to
  // tool 0 turns them on again. The indexes are read afresh in each check because moving one layer
  // shifts others too.
  doc_.SelectTool(176);
  EXPECT_EQ(doc_.FrameLayer()->Index(), a->Index() - 1);
  EXPECT_FALSE(doc_.LayerMouseEvents());
  doc_.SelectTool(0);
  EXPECT_TRUE(doc_.LayerMouseEvents());
  doc_.SetActiveLayer(b);
  EXPECT_EQ(doc_.FrameLayer()->ChildLayer(), b);
  // The background is never bound to the frame.
  doc_.SetActiveLayer(doc_.BackgroundLayer());
  EXPECT_FALSE(doc_.FrameLayer()->Visible());
  EXPECT_EQ(doc_.FrameLayer()->ChildLayer(), nullptr);
  EXPECT_EQ(doc_.ActiveLayer(), doc_.BackgroundLayer());
}

TEST_F(DocumentTest, LayerOrderCommands) {
  TBitmap32 bg = mwtest::Uniform(50, 50, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* a = doc_.AddLayerFromBitmap(pic, 0);
  TLayer* b = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(a);
  doc_.BringUp();
  EXPECT_GT(a->Index(), b->Index());
  EXPECT_EQ(doc_.FrameLayer()->Index(), a->Index() + 1);
  doc_.SendDown();
  EXPECT_LT(a->Index(), b->Index());
  // The frame takes the very top and the layer the place under it. With four system layers, the
  // background, a and b there are seven layers: the frame gets index 6 and a gets 5.
  doc_.BringToFront();
  EXPECT_EQ(doc_.FrameLayer()->Index(), doc_.Layers().Count() - 1);
  EXPECT_EQ(a->Index(), doc_.Layers().Count() - 2);
  // With the move tool, index 1 is below the background, which hides the layer.
  doc_.SendToBack();
  EXPECT_EQ(a->Index(), 1);
  EXPECT_LT(a->Index(), doc_.BackgroundLayer()->Index());
  EXPECT_EQ(doc_.FrameLayer()->Index(), 2);
}

TEST_F(DocumentTest, ScalingGrowsByATenthOfTheCurrentSizeAboutTheCentre) {
  TBitmap32 bg = mwtest::Uniform(400, 400, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(100, 50, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  doc_.SetActiveLayer(layer);
  // Each step works on the current size: 100 becomes 110 and then 121, and 50 becomes 55 and then
  // 60.5. ScaleDown takes a tenth off 121, giving 108.9, so it does not exactly undo a ScaleUp.
  doc_.ScaleUp();
  doc_.ScaleUp();
  EXPECT_FLOAT_EQ(layer->Location().Width(), 121);
  EXPECT_FLOAT_EQ(layer->Location().Height(), 60.5f);
  EXPECT_FLOAT_EQ(layer->Location().Left + layer->Location().Right, 100);
  doc_.ScaleDown();
  EXPECT_FLOAT_EQ(layer->Location().Width(), 108.9f);
  // The background is never scaled.
  doc_.SetActiveLayer(nullptr);
  doc_.ScaleUp();
  EXPECT_EQ(doc_.BackgroundLayer()->Location(), (TFloatRect{0, 0, 400, 400}));
}

TEST_F(DocumentTest, RotatingTheBackgroundTurnsTheCanvas) {
  TBitmap32 bg = mwtest::Uniform(200, 100, 0xFFFFFFFFu);
  // The red pixel is followed through the whole chain: (0, 0) goes to (99, 0) clockwise, back to
  // (0, 0), to (199, 99) after the half turn and to (0, 99) after the mirror. A wrong direction in
  // one step shows up even where the sizes agree.
  bg.Pixel(0, 0) = 0xFFFF0000u;
  doc_.OpenImage(bg, 0);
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
  // The layer is 40 x 20 about the centre (30, 20). After a quarter turn it is 20 x 40 about the
  // same point, so x runs from 20 to 40 and y from 0 to 40. The bitmap itself is turned, but the
  // canvas keeps its size because this layer is not the background.
  layer->SetLocation({10, 10, 50, 30});
  doc_.SetActiveLayer(layer);
  doc_.Rotate90(false);
  EXPECT_EQ(layer->Location(), (TFloatRect{20, 0, 40, 40}));
  EXPECT_EQ(layer->Bitmap().Width(), 20);
  EXPECT_EQ(doc_.FrameLayer()->Location(), (TFloatRect{20, 0, 40, 40}));
  EXPECT_EQ(doc_.CanvasWidth(), 200);
}

TEST_F(DocumentTest, MergeFlattensIntoANewDocumentKeepingTheName) {
  TBitmap32 bg = mwtest::Uniform(20, 10, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.SetFileName("/pictures/m.png");
  // Forget the announcement made by OpenImage: merging must not add another, because the document
  // keeps its name and is just marked as modified.
  host_.opened.clear();
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({2, 2, 7, 7});
  doc_.MergeLayers();
  ASSERT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(doc_.BackgroundImage()->Pixel(8, 3), 0xFFFFFFFFu);
  EXPECT_EQ(doc_.FileName(), QString("/pictures/m.png"));
  EXPECT_TRUE(doc_.Modified());
  EXPECT_TRUE(host_.opened.empty());
}

TEST_F(DocumentTest, FlatteningSkipsSystemLayersAndHonoursTheLimits) {
  TBitmap32 bg = mwtest::Uniform(4, 4, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(2, 2, 0xFF00FF00u);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // A limit of -1 lies below the first layer, so nothing is drawn and the result is a transparent
  // picture of the canvas size.
  std::unique_ptr<TBitmap32> none = doc_.GetFlattenedImageUpTo(-1);
  EXPECT_EQ(none->Width(), 4);
  EXPECT_EQ(none->Pixel(0, 0), 0u);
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
  // AlphaHit is the opposite of the setting: while it is on, transparent pixels do not catch the
  // mouse. Making transparency selectable therefore turns it off, for the background as well as
  // for added layers.
  EXPECT_TRUE(layer->AlphaHit());
  doc_.SetSelectableTransparency(true);
  EXPECT_FALSE(layer->AlphaHit());
  EXPECT_FALSE(doc_.BackgroundLayer()->AlphaHit());
  doc_.SetSelectableTransparency(false);
  EXPECT_TRUE(layer->AlphaHit());
  EXPECT_TRUE(doc_.BackgroundLayer()->AlphaHit());
}

TEST_F(DocumentTest, ControlToCanvasAndLayerCoordinates) {
  TBitmap32 bg = mwtest::Uniform(100, 100, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  TBitmap32 pic = mwtest::Uniform(10, 20, 0xFF0000FFu);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  layer->SetLocation({10, 10, 30, 50});  // twice the bitmap's size
  // Zoom 2 with the canvas origin at (10, 20) of the view, so canvas x is (x - 10) / 2 and y is (y
  // - 20) / 2. The result is rounded down, not towards zero: x = 9 gives -0.5 and must become -1,
  // or a point just outside would count as column 0.
  doc_.Layers().SetViewport(2, 2, 10, 20);
  EXPECT_EQ(doc_.ControlToBitmap({10, 20}), (TPoint{0, 0}));
  EXPECT_EQ(doc_.ControlToBitmap({13, 25}), (TPoint{1, 2}));
  EXPECT_EQ(doc_.ControlToBitmap({9, 19}), (TPoint{-1, -1}));
  EXPECT_EQ(doc_.ControlToBitmapRect({30, 40, 50, 60}), (TRect{10, 10, 20, 20}));
  // Canvas (20, 30) is layer ((20 - 10) / 2, (30 - 10) / 2).
  EXPECT_EQ(doc_.ControlToLayer(layer, {50, 80}), (TPoint{5, 10}));
  // Canvas (11, 11): 0.5 rounds to even.
  EXPECT_EQ(doc_.ControlToLayer(layer, {32, 42}), (TPoint{0, 0}));
  EXPECT_EQ(doc_.ControlToLayerRect(layer, {30, 40, 50, 80}), (TRect{0, 0, 5, 10}));
}

TEST_F(DocumentTest, CoverDimsEverythingOutsideTheCanvas) {
  TBitmap32 bg = mwtest::Uniform(10, 10, 0xFFFFFFFFu);
  doc_.SetViewColor(0xFF808080u);
  doc_.OpenImage(bg, 0);
  // The 10 x 10 canvas at zoom 2 from (5, 6) fills x 5 to 24 and y 6 to 25 of the view. Viewport
  // and view size have to be set before UpdateSystemLayers, which builds the cover from them.
  doc_.Layers().SetViewport(2, 2, 5, 6);
  doc_.SetViewSize(40, 30);
  doc_.UpdateSystemLayers();
  const TBitmap32& cover = doc_.CoverLayer()->Bitmap();
  EXPECT_EQ(doc_.CoverLayer()->Location(), (TFloatRect{0, 0, 40, 30}));
  EXPECT_EQ(cover.Width(), 40);
  // Outside the canvas the cover is the view colour with alpha 0xF8, so a trace of what lies below
  // still shows; inside it is fully transparent.
  EXPECT_EQ(cover.Pixel(4, 6), 0xF8808080u);
  EXPECT_EQ(cover.Pixel(5, 6), 0x00FFFFFFu);
  EXPECT_EQ(cover.Pixel(24, 25), 0x00FFFFFFu);
  EXPECT_EQ(cover.Pixel(25, 25), 0xF8808080u);
  EXPECT_EQ(cover.Pixel(24, 26), 0xF8808080u);
}

TEST(PaintView, ChequersTheCanvasAndFillsTheRestWithTheViewColour) {
  TLayerCollection layers;
  TBitmap32 buffer(80, 60);
  // Right and bottom are exclusive, so x = 60 and y = 55 already show the view colour. Squares are
  // 13 pixels wide and counted from the canvas corner: the first spans x 10 to 22 and y 20 to 32.
  // The colour follows from the square's corner in view coordinates, white if x xor y is even.
  // Since 13 is odd, neighbours alternate.
  const TRect canvas{10, 20, 60, 55};
  PaintView(buffer, buffer.BoundsRect(), layers, canvas, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(9, 30), 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(60, 30), 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(20, 55), 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(10, 20), kCheckerWhite);  // 10 xor 20 is even
  EXPECT_EQ(buffer.Pixel(22, 32), kCheckerWhite);
  EXPECT_EQ(buffer.Pixel(23, 20), kCheckerGrey);   // 23 xor 20 is odd
  EXPECT_EQ(buffer.Pixel(10, 33), kCheckerGrey);
  EXPECT_EQ(buffer.Pixel(23, 33), kCheckerWhite);
  EXPECT_EQ(buffer.Pixel(59, 54), kCheckerGrey);   // square (49, 46): odd
}

TEST(PaintView, SquaresFollowTheCanvasWhenItIsScrolledOff) {
  TLayerCollection layers;
  TBitmap32 buffer(30, 30);
  // The canvas starts 13 pixels above and left of the view: (-13, -13) is a white square.
  PaintView(buffer, buffer.BoundsRect(), layers, TRect{-13, -13, 100, 100}, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(0, 0), kCheckerWhite);  // square (0, 0)
  EXPECT_EQ(buffer.Pixel(12, 12), kCheckerWhite);
  EXPECT_EQ(buffer.Pixel(13, 0), kCheckerGrey);
  TBitmap32 odd(30, 30);
  // With the left edge at -12 the columns start at -12, 1, 14 and 27, so pixel 0 is the last one
  // of its square and the colour changes right at x = 1.
  PaintView(odd, odd.BoundsRect(), layers, TRect{-12, -13, 100, 100}, 0xFF808080u);
  EXPECT_EQ(odd.Pixel(0, 0), kCheckerWhite);     // square (-12, 0): even
  EXPECT_EQ(odd.Pixel(1, 0), kCheckerGrey);      // square (1, 0): odd
  EXPECT_EQ(odd.Pixel(1, 13), kCheckerWhite);    // square (1, 13): even
}

TEST(PaintView, PaintsOnlyTheAreaAndDrawsTheLayers) {
  TLayerCollection layers;
  auto* l = layers.Add<TBitmapLayer>();
  l->Bitmap().SetSize(10, 10);
  l->Bitmap().Clear(0xFF0000FFu);
  l->SetLocation({0, 0, 10, 10});
  TBitmap32 buffer(20, 20);
  buffer.Clear(0x12345678u);
  PaintView(buffer, TRect{5, 5, 15, 15}, layers, TRect{0, 0, 20, 20}, 0xFF808080u);
  EXPECT_EQ(buffer.Pixel(4, 4), 0x12345678u);
  EXPECT_EQ(buffer.Pixel(15, 15), 0x12345678u);
  EXPECT_EQ(buffer.Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(buffer.Pixel(12, 12), kCheckerWhite);  // square (0, 0) ends at 12; (13, 13) is white too
  EXPECT_EQ(buffer.Pixel(14, 5), kCheckerGrey);
  // Painting is limited to the given area, but the buffer's clip has to cover all of it again
  // afterwards, or later drawing would be cut off.
  EXPECT_EQ(buffer.ClipRect(), buffer.BoundsRect());
}

TEST(Zoom, LimitsAndFit) {
  EXPECT_DOUBLE_EQ(ClampZoom(4.95 + 0.1), 5);
  EXPECT_DOUBLE_EQ(ClampZoom(0.25 - 0.1), 0.2);
  EXPECT_DOUBLE_EQ(ClampZoom(5), 5);
  EXPECT_DOUBLE_EQ(ClampZoom(0.2), 0.2);
  EXPECT_DOUBLE_EQ(ClampZoom(1.3), 1.3);
  // The fit takes the smaller of the two ratios: 1000 / 4000 = 0.25 against 800 / 1000 = 0.8. For
  // a 100 x 100 picture the smaller ratio is 8, above the upper limit, so 5 is left after
  // clamping.
  EXPECT_DOUBLE_EQ(FitZoom(1000, 800, 4000, 1000), 0.25);
  EXPECT_DOUBLE_EQ(ClampZoom(FitZoom(1000, 800, 100, 100)), 5);
  EXPECT_DOUBLE_EQ(FitZoom(1000, 800, 500, 800), 1);
}

TEST_F(DocumentTest, LeavingOutTheCoverNeverChangesThePicture) {
  TBitmap32 bg = mwtest::Uniform(20, 20, 0xFF336699u);
  doc_.SetViewColor(0xFF808080u);
  doc_.OpenImage(bg, 0);
  doc_.Layers().SetViewport(1, 1, 6, 6);
  doc_.SetViewSize(40, 40);
  doc_.UpdateSystemLayers();
  TBitmap32 pic = mwtest::Uniform(5, 5, 0xFFFF0000u);
  TLayer* layer = doc_.AddLayerFromBitmap(pic, 0);
  // Adding a layer brings the brush outline to the top, so the cover is raised again to lie over
  // everything it has to dim.
  doc_.CoverLayer()->BringToFront();
  for (const TFloatRect& where : {TFloatRect{2, 2, 7, 7}, TFloatRect{-3, 2, 2, 7}}) {
    layer->SetLocation(where);
    TBitmap32 fast(40, 40), full(40, 40);
    // The last argument names the cover so that PaintView can leave it out as a layer; the result
    // must still match the full painting byte for byte, alpha included.
    PaintView(fast, fast.BoundsRect(), doc_.Layers(), doc_.CanvasViewRect(), doc_.ViewColor(), doc_.CoverLayer());
    PaintView(full, full.BoundsRect(), doc_.Layers(), doc_.CanvasViewRect(), doc_.ViewColor());
    EXPECT_EQ(std::memcmp(fast.Bits(), full.Bits(), 40 * 40 * 4), 0);
    EXPECT_EQ(AlphaComponent(full.Pixel(0, 0)), 255u);
  }
  // The part outside the canvas is dimmed towards the view colour.
  TBitmap32 shown(40, 40);
  PaintView(shown, shown.BoundsRect(), doc_.Layers(), doc_.CanvasViewRect(), doc_.ViewColor(), doc_.CoverLayer());
  EXPECT_EQ(shown.Pixel(7, 10), 0xFFFF0000u);  // inside the canvas
  EXPECT_NE(shown.Pixel(4, 10), 0xFFFF0000u);
  // The cover mixes 248 parts of 0x80 with 7 parts of 0xFF out of 255, which is about 131 or 0x83.
  // Without dimming, the red would stay 0xFF.
  EXPECT_LT(RedComponent(shown.Pixel(4, 10)), 0x90u);
}

TEST_F(DocumentTest, FilesThatCannotBeReadReachTheErrorDisplay) {
  TBitmap32 bg = mwtest::Uniform(8, 8, 0xFFFFFFFFu);
  doc_.OpenImage(bg, 0);
  doc_.SetFileName("kept.png");
  const QString unknown = Path("notes.xyz");
  WriteAll(unknown, "not a picture");
  // The callback would return true, so a false result means that OpenImage left it by an
  // exception, which HandleEventErrors caught and turned into a message box.
  EXPECT_FALSE(HandleEventErrors([&] {
    doc_.OpenImage(unknown, 0);
    return true;
  }));
  ASSERT_EQ(boxes_.Records.size(), 1u);
  EXPECT_EQ(boxes_.Records[0].Caption, QString("Mugwright 6"));
  EXPECT_EQ(boxes_.Records[0].Text, QString("Unknown file type"));
  EXPECT_EQ(boxes_.Records[0].Flags, MB_ICONERROR);
  // The name is taken only once the file was read: the document and its name stay.
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
  EXPECT_EQ(doc_.CanvasWidth(), 8);

  const QString damaged = Path("broken.qvp");
  // The length is given explicitly because the text starts with a zero byte: taken as a C string
  // it would be empty.
  WriteAll(damaged, QByteArray("\0\0\0\3", 4) + QByteArray(16, '\0'));
  EXPECT_FALSE(HandleEventErrors([&] {
    doc_.OpenImage(damaged, 0);
    return true;
  }));
  ASSERT_EQ(boxes_.Records.size(), 2u);
  EXPECT_EQ(boxes_.Records[1].Text, QString("Invalid file format"));
  // A project that cannot be read leaves the open document as it was.
  EXPECT_EQ(doc_.Layers().Count(), kSystemLayerCount + 1);
  EXPECT_EQ(doc_.CanvasWidth(), 8);
  EXPECT_EQ(doc_.FileName(), QString("kept.png"));
  EXPECT_TRUE(HandleEventErrors([] { return true; }));
}
