/*
 * Checks the arithmetic behind the size, opacity and options dialogs without opening a window.
 * Each test fills a model, calls it as a dialog would and compares the numbers, worked out by hand
 * for small cases. The size models derive one side from the other and round to whole pixels. The
 * opacity model acts on a layer directly, while the options model copies values in with Read() and
 * back out with Write().
 */
#include <gtest/gtest.h>

#include "dialogs/dlgLayerOpacity.h"
#include "app/Options.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmSetCanvasSize.h"
#include "dialogs/frmSetImageSize.h"
#include "layers/VantorGlobals.h"

using namespace dialogs;

TEST(CanvasSizeModel, ConstrainedSidesKeepTheOldProportions) {
  TCanvasSizeModel m{800, 600, 800, 600};
  EXPECT_EQ(m.HeightForWidth(1000), 750);
  EXPECT_EQ(m.WidthForHeight(300), 400);
  // Rounding is to the nearest, ties to even: 101 × 0.75 = 75.75, 3 × 0.5 = 1.5.
  EXPECT_EQ(m.HeightForWidth(101), 76);
  TCanvasSizeModel small{4, 2, 4, 2};
  EXPECT_EQ(small.HeightForWidth(3), 2);
  // 5 × 0.5 = 2.5 goes down to 2 while 1.5 above goes up to 2. Rounding halves upwards would give
  // 3 here, so the pair pins down the rule.
  EXPECT_EQ(small.HeightForWidth(5), 2);
}

TEST(CanvasSizeModel, StandardShapesCutTheCanvasToTheirRatio) {
  struct Case {
    const char* caption;
    int cx, cy;
  };
  // An 800 × 600 canvas.
  const Case cases[] = {
      {"10 x 8 Landscape", 750, 600}, {"4 x 6  Portrait", 400, 600}, {"5 x 7  Portrait", 429, 600},
      {"6 x 4  Landscape", 800, 533}, {"7 x 5  Landscape", 800, 571}, {"8 x 10 Portrait", 480, 600},
  };
  for (int i = 0; i < 6; ++i) {
    ASSERT_STREQ(CanvasShapes()[std::size_t(i)].Caption, cases[i].caption);
    // The 123 × 456 must not matter: a shape is always cut from the original 800 × 600.
    TCanvasSizeModel m{800, 600, 123, 456};
    // The largest rectangle of the ratio that fits is taken. 10 x 8 at full height needs 750 of
    // the 800 columns, so the height stays; 6 x 4 would need 900, so the width stays and the
    // height becomes 800 × 4 / 6 = 533.
    m.ChooseShape(i);
    EXPECT_EQ(m.CX, cases[i].cx) << cases[i].caption;
    EXPECT_EQ(m.CY, cases[i].cy) << cases[i].caption;
    EXPECT_FALSE(m.Constrain);
  }
  TCanvasSizeModel custom{800, 600, 123, 456};
  // The last entry is no ratio: it keeps the current sizes, and the sides are tied.
  custom.ChooseShape(6);
  EXPECT_STREQ(CanvasShapes()[6].Caption, "Custom");
  EXPECT_EQ(custom.CX, 123);
  EXPECT_EQ(custom.CY, 456);
  EXPECT_TRUE(custom.Constrain);
}

TEST(CanvasSizeModel, PreviewMovesTheSmallerRectangleByTheAnchor) {
  struct Case {
    int cx, cy, anchor;
    gr::TRect picture, canvas;
  };
  // An 800 × 600 picture: 300 × 225 in the preview.
  const Case cases[] = {
      {1000, 600, 1, {0, 0, 300, 225}, {0, 0, 375, 225}},
      {1000, 600, 5, {37, 0, 337, 225}, {0, 0, 375, 225}},
      {1000, 600, 9, {75, 0, 375, 225}, {0, 0, 375, 225}},
      // 700 × 500: 262.5 rounds to 262, 187.5 to 188; the canvas is the smaller one now.
      {700, 500, 9, {0, 0, 300, 225}, {38, 37, 300, 225}},
      {700, 500, 5, {0, 0, 300, 225}, {19, 18, 281, 206}},
      {700, 900, 8, {0, 113, 300, 338}, {19, 0, 281, 338}},
  };
  for (const Case& c : cases) {
    // The scale comes from the picture alone, 300 / 800 = 0.375, so a canvas 1000 wide is drawn
    // 375 wide. Each axis is placed on its own: at 700 × 900 the canvas is narrower, inset by (300
    // - 262) / 2 = 19, but taller, so the picture moves down by 338 - 225 = 113. Half a pixel of
    // offset is dropped: 37.5 becomes 37.
    TCanvasSizeModel m{800, 600, c.cx, c.cy, true, c.anchor};
    const TCanvasSizeModel::TPreview p = m.Preview(800, 600);
    EXPECT_EQ(p.Picture, c.picture) << c.cx << "x" << c.cy << " anchor " << c.anchor;
    EXPECT_EQ(p.Canvas, c.canvas) << c.cx << "x" << c.cy << " anchor " << c.anchor;
  }
  // A portrait picture is 300 high.
  TCanvasSizeModel tall{60, 100, 60, 100};
  EXPECT_EQ(tall.Preview(60, 100).Picture, (gr::TRect{0, 0, 180, 300}));
}

TEST(ImageSizeModel, TheOtherSideAlwaysFollows) {
  const TImageSizeModel m{800, 600};
  EXPECT_EQ(m.HeightForWidth(1600), 1200);
  EXPECT_EQ(m.WidthForHeight(300), 400);
  EXPECT_EQ(TImageSizeModel({3, 1}).HeightForWidth(5), 2);  // 1.667
  EXPECT_EQ(TImageSizeModel({4, 1}).HeightForWidth(2), 0);  // 0.5, ties to even
}

TEST(LayerOpacityModel, CancelPutsBackTheWholePercentReadAtTheStart) {
  layers::TLayer layer;
  layer.Bitmap().SetSize(2, 2);
  layer.Bitmap().SetMasterAlpha(200);
  TLayerOpacityModel m(&layer);
  m.Remember();
  EXPECT_EQ(m.Remembered(), 78);
  EXPECT_EQ(m.Apply(10), 10);
  // 10 percent of 255 is 25.5, stored as 26.
  EXPECT_EQ(layer.Bitmap().MasterAlpha(), 26u);
  // On Cancel the passed 10 is ignored and the remembered percent is applied.
  m.Finish(false, 10);
  EXPECT_EQ(layer.Opacity(), 78);
  EXPECT_EQ(layer.Bitmap().MasterAlpha(), 199u);
  // Values are limited to 0 … 100 in the layer too; OK keeps the last one.
  EXPECT_EQ(m.Apply(150), 100);
  EXPECT_EQ(layer.Bitmap().MasterAlpha(), 255u);
  EXPECT_EQ(m.Apply(-5), 0);
  // On OK the passed value counts, even though the layer stands at 0 after the Apply() before it.
  m.Finish(true, 37);
  EXPECT_EQ(layer.Opacity(), 37);
}

TEST(OptionsModel, EachLargePictureButtonMatchesItsWordExactly) {
  struct Case {
    const char* stored;
    bool on, off, prompt;
    const char* written;
  };
  // The comparison is case-sensitive. An unknown word such as "On" presses no button, and writing
  // with none pressed stores "prompt", so such a word is replaced on the first save.
  const Case cases[] = {
      {"on", true, false, false, "on"},         {"off", false, true, false, "off"},
      {"prompt", false, false, true, "prompt"}, {"On", false, false, false, "prompt"},
      {"", false, false, false, "prompt"},      {"sometimes", false, false, false, "prompt"},
  };
  for (const Case& c : cases) {
    app::TOptions options;
    options.AutoResize = QString::fromLatin1(c.stored);
    TOptionsModel m;
    m.Read(options);
    EXPECT_EQ(m.AutoResizeOn, c.on) << c.stored;
    EXPECT_EQ(m.AutoResizeOff, c.off) << c.stored;
    EXPECT_EQ(m.AutoResizePrompt, c.prompt) << c.stored;
    m.Write(options);
    EXPECT_EQ(options.AutoResize.toStdString(), c.written) << c.stored;
  }
}

TEST(OptionsModel, TheThreeBoxesGoBothWays) {
  app::TOptions options;
  options.UpdatesCheckAtStartup = false;
  options.ShellCaricaturize = true;
  options.ShellQVP = false;
  TOptionsModel m;
  m.Read(options);
  EXPECT_FALSE(m.CheckUpdates);
  EXPECT_TRUE(m.ShellCaricaturize);
  EXPECT_FALSE(m.ShellQVP);
  m.CheckUpdates = true;
  m.ShellCaricaturize = false;
  // A fresh object, so the values checked below must come from the model and cannot be left over
  // from the options that were read.
  app::TOptions out;
  m.Write(out);
  EXPECT_TRUE(out.UpdatesCheckAtStartup);
  EXPECT_FALSE(out.ShellCaricaturize);
  EXPECT_FALSE(out.ShellQVP);
}
