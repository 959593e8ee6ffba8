/*
 * Pins down the halftone and comic effects with exact pixel values, mostly on small pictures whose
 * ink counts can be worked out by hand. The halftone tests cover ink placement, the clamped cell
 * size, padding at the right and bottom edges and in-place use. The comic tests check defaults,
 * thresholds, lines and background detection separately, then rebuild the effect from its single
 * steps and require an equal bitmap. That rebuilt chain fixes the order of work: levels,
 * brightness, halftone, black and white masks, edge lines, blend and finally alpha.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "effects/xComicPrint.h"
#include "tests/TestBitmaps.h"

using namespace effects;
using gr::Color32;

using mwtest::Uniform;
using mwtest::Noise;

namespace {

// A smooth picture with edges: gradients, a disc and varying alpha.
TBitmap32 Scene(int w, int h) {
  // The disc has radius h / 3 and alpha from 56 to 255, while the pixels around it are opaque. The
  // values depend only on position and size, so equal sizes give equal pictures.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const bool disc = dx * dx + dy * dy < (h / 3) * (h / 3);
      b.Pixel(x, y) = disc ? Color32(230 - x % 50, 40 + y % 90, 20, 255 - (x + y) % 200)
                           : Color32(x * 255 / w, y * 255 / h, 128 + (x ^ y) % 100, 255);
    }
  return b;
}

constexpr TColor32 kWhite = 0xFFFFFFFFu;

}  // namespace

// A cell's ink count is the channel's total shortfall from the paper divided by 255. White is 0
// short and gets no ink; black is 16 * 255 short, which inks 16 of the 16 pixels.
TEST(PrintHalftone, WhiteStaysWhiteAndBlackIsFullyInked) {
  THalftoneEffect h(kWhite, 4);
  TBitmap32 w = Uniform(8, 8, kWhite);
  h.Halftone(w);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(w.Bits()[i], kWhite);
  TBitmap32 b = Uniform(8, 8, Color32(0, 0, 0));
  h.Halftone(b);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.Bits()[i], Color32(0, 0, 0));
}

TEST(PrintHalftone, MidGreyCellHasThreeOverlappingSquares) {
  // 16 * 255 - 16 * 128 = 2032 short of white: 7 ink pixels per channel in squares of side 3.
  TBitmap32 b = Uniform(4, 4, Color32(128, 128, 128));
  THalftoneEffect(kWhite, 4).Halftone(b);
  const TColor32 W = kWhite, Y = 0xFFFFFF00u, M = 0xFFFF00FFu, C = 0xFF00FFFFu, G = 0xFF00FF00u,
                 K = 0xFF000000u, B = 0xFF0000FFu;
  // Each ink fills its 3 by 3 square row by row and stops after 7 pixels: yellow starts at (0, 0),
  // cyan at (0, 1) and magenta at (1, 1). Overlaps subtract light, so yellow with cyan gives
  // green, cyan with magenta gives blue, and the three together give black.
  const TColor32 expect[4][4] = {{Y, Y, Y, W}, {G, K, K, M}, {G, B, B, M}, {C, M, W, W}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), expect[y][x]) << x << "," << y;
}

TEST(PrintHalftone, PaperColourAndCellClamp) {
  const THalftoneEffect h(Color32(255, 255, 0, 0), 1);
  EXPECT_EQ(h.HalftoneCellSize(), 2);
  EXPECT_EQ(THalftoneEffect(kWhite, 80).HalftoneCellSize(), 50);
  // Paper without blue: the blue ink count is the whole cell; red and green are at paper level.
  TBitmap32 b = Uniform(2, 2, Color32(255, 255, 255));
  // The input is opaque, yet the result has alpha 0: the halftone writes the paper's alpha, not
  // the picture's.
  h.Halftone(b);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Bits()[i], Color32(255, 255, 0, 0));
}

TEST(PrintHalftone, PaddingRepeatsTheLastColumnsAndRows) {
  const TBitmap32 src = Noise(10, 10, 3);
  TBitmap32 padded(12, 12);
  // Columns 10 and 11 repeat columns 8 and 9, and rows do the same. The 12 x 12 picture divides
  // evenly into cells of 4 and needs no padding, so it serves as the reference for the 10 x 10
  // one.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) padded.Pixel(x, y) = src.Pixel(x < 10 ? x : x - 2, y < 10 ? y : y - 2);
  THalftoneEffect h(kWhite, 4);
  h.Halftone(padded);
  TBitmap32 b(src);
  h.Halftone(b);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(b.Pixel(x, y), padded.Pixel(x, y)) << x << "," << y;

  // Cell 7 on 10 x 10 pads by 4, more than half a cell, so the last cells read the cells before them.
  THalftoneEffect h7(kWhite, 7);
  // Columns 10 to 13 repeat columns 6 to 9, and column 6 belongs to the first cell. An in-place
  // run must therefore use the values that column had before its own cell was inked.
  TBitmap32 p7(14, 14);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) p7.Pixel(x, y) = src.Pixel(x < 10 ? x : x - 4, y < 10 ? y : y - 4);
  h7.Halftone(p7);
  TBitmap32 b7(src);
  h7.Halftone(b7);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(b7.Pixel(x, y), p7.Pixel(x, y)) << x << "," << y;
}

TEST(PrintHalftone, SmallerThanACellIsUntouched) {
  // One side below the cell size is enough to skip the work, even when the other side holds many
  // cells.
  for (auto [w, h] : {std::pair{3, 100}, {100, 3}, {0, 0}}) {
    const TBitmap32 src = Noise(w, h, 9);
    TBitmap32 b(src);
    THalftoneEffect(kWhite, 4).Halftone(b);
    EXPECT_TRUE(mwtest::EqualBitmaps(b, src)) << w << "x" << h;
  }
}

TEST(PrintComic, DefaultsAndSetterRanges) {
  TComicEffect e(nullptr);
  EXPECT_EQ(e.PaperColor(), 0xFFFFFFFFu);
  EXPECT_EQ(e.BlackColor(), 0u);
  EXPECT_EQ(e.BlendOriginal(), 0);
  EXPECT_EQ(e.HalftoneCellSize(), 4);
  EXPECT_EQ(e.Bright(), 1.4);
  EXPECT_EQ(e.TresholdBlack(), 50);
  EXPECT_EQ(e.TresholdWhite(), 255);
  EXPECT_EQ(e.EdgesSmoothSize(), 3);
  EXPECT_EQ(e.PrevittLineSize(), 3);
  EXPECT_EQ(e.PrevittShift(), 3);
  EXPECT_EQ(e.PrevittTreshold(), 100);
  EXPECT_FALSE(e.DetectBackground());
  EXPECT_EQ(e.DBSmoothSize(), 3);
  EXPECT_EQ(e.DBInks(), 7);
  EXPECT_EQ(e.BGInkIndex(), 0);
  // The setter drops the alpha of the paper, so the getter returns the same colour with alpha 0.
  e.SetPaperColor(Color32(1, 2, 3, 255));
  EXPECT_EQ(e.PaperColor(), Color32(1, 2, 3, 0));
  e.SetBlendOriginal(101);
  EXPECT_EQ(e.BlendOriginal(), 100);
  e.SetHalftoneCellSize(1);
  EXPECT_EQ(e.HalftoneCellSize(), 2);
  e.SetBright(-1);
  EXPECT_EQ(e.Bright(), 0.0);
  e.SetEdgesSmoothSize(13);
  EXPECT_EQ(e.EdgesSmoothSize(), 12);
  e.SetPrevittLineSize(0);
  EXPECT_EQ(e.PrevittLineSize(), 1);
  // The index is limited by the ink count in force when it is set: with 6 inks, 13 becomes 5.
  // Setting the inks afterwards would clamp against the default 7 and give 6.
  e.SetDBInks(6);
  e.SetBGInkIndex(13);
  EXPECT_EQ(e.BGInkIndex(), 5);
  e.SetDBInks(40);
  EXPECT_EQ(e.DBInks(), 32);
  TBitmap32 out = Noise(3, 3, 1);
  e.Comic(out);  // no picture: an empty result
  EXPECT_TRUE(out.Empty());
}

TEST(PrintComic, BlendZeroReturnsThePreparedPicture) {
  TBitmap32 src = Scene(64, 40);
  // A draw mode set on the source lets the test see that it is carried over to the result.
  src.SetDrawMode(gr::TDrawMode::dmBlend);
  TBitmap32 levelled(src);
  AutoLevels(levelled);
  // The scale is the brightness times 106, rounded: 1.4 * 106 = 148.4 gives 148 and 3.0 gives 318.
  // Scale 0 is only a marker here for brightness 1, where the step is skipped.
  struct { double bright; double scale; } cases[] = {{1.0, 0}, {1.4, 148}, {3.0, 318}};
  for (auto c : cases) {
    TComicEffect e(&src);
    e.SetBright(c.bright);
    e.SetBlendOriginal(0);
    TBitmap32 out;
    e.Comic(out);
    TBitmap32 expect(levelled);
    if (c.scale != 0) LogBrightness(expect, 10, c.scale);
    EXPECT_TRUE(mwtest::EqualBitmaps(out, expect)) << c.bright;
    EXPECT_EQ(out.DrawMode(), gr::TDrawMode::dmBlend);
  }
}

namespace {
// White paper, grey 64 black, no brightness step, no smoothing, full comic result.
void Plain(TComicEffect& e) {
  // The line threshold has to come from the caller, as do the black and white thresholds where
  // their defaults of 50 and 255 do not suit. Brightness 1 and smoothing size 1 are the values at
  // which those steps are skipped.
  e.SetPaperColor(Color32(255, 255, 255));
  e.SetBlackColor(Color32(64, 64, 64));
  e.SetBright(1);
  e.SetBlendOriginal(100);
  e.SetEdgesSmoothSize(1);
  e.SetPrevittLineSize(3);
  e.SetPrevittShift(2);
}
}  // namespace

TEST(PrintComic, BlackLinesAlongAStep) {
  TBitmap32 src(40, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x) src.Pixel(x, y) = x < 20 ? Color32(60, 60, 60) : Color32(200, 200, 200);
  TComicEffect e(&src);
  Plain(e);
  // Thresholds 0 and 255 switch the two masks off. The dark half then stays pure halftone black,
  // which can be told apart from lines drawn in grey 64.
  e.SetTresholdBlack(0);
  e.SetTresholdWhite(255);
  e.SetPrevittTreshold(80);
  TBitmap32 out;
  e.Comic(out);
  // Levelled to black and white; the halftone inks black fully; lines within the shift of the step.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(out.Pixel(x, y), x < 18 ? 0xFF000000u : x < 22 ? 0xFF404040u : 0xFFFFFFFFu) << x << "," << y;
}

TEST(PrintComic, BlackAndWhiteThresholds) {
  TBitmap32 src(32, 8);
  // The bands of 0 and 255 already span the full range, so the levels step leaves 40 and 230
  // unchanged.
  const int greys[4] = {0, 40, 230, 255};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) src.Pixel(x, y) = Color32(greys[x / 8], greys[x / 8], greys[x / 8]);
  // At grey 230 a cell is 16 * 25 = 400 short, which is one pixel per ink: yellow in the top-left
  // corner, magenta in the bottom-right. At grey 40 it is 16 * 215 = 3440 short, so 13 pixels of
  // each ink overlap and (9, 0) is black even without the mask.
  struct Case { int black, white; TColor32 at0, at8, at16, at17, at19b; } cases[] = {
      // The 230 band without the white threshold keeps one pixel of each ink per cell.
      {50, 220, 0xFF404040u, 0xFF404040u, kWhite, kWhite, kWhite},
      {50, 255, 0xFF404040u, 0xFF404040u, 0xFFFFFF00u, kWhite, 0xFFFF00FFu},
      {0, 220, 0xFF000000u, 0xFF000000u, kWhite, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    TComicEffect e(&src);
    Plain(e);
    // A pixel joins the line mask when its Lum is below the threshold, which cannot happen at 0.
    e.SetPrevittTreshold(0);  // no lines
    e.SetTresholdBlack(c.black);
    e.SetTresholdWhite(c.white);
    TBitmap32 out;
    e.Comic(out);
    EXPECT_EQ(out.Pixel(0, 5), c.at0) << c.black << " " << c.white;
    EXPECT_EQ(out.Pixel(9, 0), c.at8) << c.black << " " << c.white;
    EXPECT_EQ(out.Pixel(16, 0), c.at16) << c.black << " " << c.white;
    EXPECT_EQ(out.Pixel(17, 1), c.at17) << c.black << " " << c.white;
    EXPECT_EQ(out.Pixel(19, 3), c.at19b) << c.black << " " << c.white;
    EXPECT_EQ(out.Pixel(30, 6), kWhite);
  }
}

TEST(PrintComic, StampKeepsAlphaExactly) {
  // Neither side is a multiple of 4 or 7, the cell sizes of these presets, so padded edge cells
  // are covered too.
  const TBitmap32 src = Noise(97, 61, 21);
  for (int preset : {0, 3, 4}) {
    TBitmap32 b(src);
    StampImage(b, kStampPresets[preset]);
    ASSERT_EQ(b.Width(), 97);
    for (int i = 0; i < 97 * 61; ++i) ASSERT_EQ(gr::AlphaComponent(b.Bits()[i]), gr::AlphaComponent(src.Bits()[i])) << preset;
  }
}

namespace {
// Compares colour without alpha, because the masks carry alpha 0, but writes the full colour
// including its alpha. The target needs at least as many pixels as the mask, and the same width
// for the positions to agree.
void PaintWhereMask(const TBitmap32& mask, TBitmap32& target, TColor32 colour, TColor32 key) {
  for (int i = 0; i < mask.Width() * mask.Height(); ++i)
    if ((mask.Bits()[i] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) target.Bits()[i] = colour;
}
}  // namespace

TEST(PrintComic, EngineIsTheChainOfItsSteps) {
  // The fourth case turns off brightness, both masks, smoothing and blending. In the last one the
  // black threshold 120 lies above the white threshold 100, so Lum 100 to 119 falls in both masks
  // and the order of painting shows.
  struct Case { double bright; int black, white, smooth, cell, line, shift, lineThreshold, blend; } cases[] = {
      {1.4, 50, 250, 5, 4, 3, 2, 80, 100},  // preset 0
      {3.0, 50, 220, 5, 4, 3, 2, 63, 100},  // preset 4
      {1.4, 50, 250, 5, 7, 3, 2, 80, 40},   // preset 3
      {1.0, 0, 255, 1, 2, 5, 1, 200, 0},
      {0.5, 120, 100, 9, 9, 15, 15, 255, 73},
  };
  TBitmap32 src = Scene(127, 93);
  src.SetDrawMode(gr::TDrawMode::dmBlend);
  for (const Case& c : cases) {
    const TColor32 paper = Color32(255, 250, 240, 0), black = Color32(64, 64, 64, 0);
    TComicEffect e(&src);
    e.SetPaperColor(paper);
    e.SetBlackColor(black);
    e.SetBright(c.bright);
    e.SetTresholdBlack(c.black);
    e.SetTresholdWhite(c.white);
    e.SetEdgesSmoothSize(c.smooth);
    e.SetHalftoneCellSize(c.cell);
    e.SetPrevittLineSize(c.line);
    e.SetPrevittShift(c.shift);
    e.SetPrevittTreshold(c.lineThreshold);
    e.SetBlendOriginal(c.blend);
    // The target starts with the wrong size and old content, neither of which may survive.
    TBitmap32 out = Noise(5, 5, 1);
    e.Comic(out);

    // The levelled picture is kept apart from the brightened copy because the last step takes its
    // alpha from here.
    TBitmap32 fb(src);
    AutoLevels(fb);
    TBitmap32 b(fb);
    if (c.bright != 1) LogBrightness(b, 10, std::nearbyint(c.bright * 106));
    TBitmap32 h(b);
    THalftoneEffect(paper, c.cell).Halftone(h);
    TBitmap32 m;
    if (c.black != 0) {
      ThresholdMask(m = b, c.black);
      PaintWhereMask(m, h, black, 0);
    }
    // White is painted after black, so paper wins where both masks apply. Both masks come from the
    // picture before halftoning; the ink dots would otherwise be thresholded instead of the tones.
    if (c.white != 255) {
      ThresholdMask(m = b, c.white);
      PaintWhereMask(m, h, paper, 0xFFFFFF);
    }
    // Edges are searched in the continuous picture too, since the borders of the halftone dots
    // would show up as lines.
    m = b;
    if (c.smooth > 1) {
      TGausianBlur g;
      g.SetSigma(1.4);
      g.SetSize(c.smooth);
      g.Effect(m);
    }
    TPrevittEdges p;
    p.SetLineSize(c.line);
    p.SetShift(c.shift);
    p.Effect(m);
    // The edge filter gives bright edges on black. Inverting makes strong edges dark, so they fall
    // below the threshold: with 80, an edge of 200 becomes 55 and is painted.
    InvertColors(m);
    ThresholdMask(m, c.lineThreshold);
    PaintWhereMask(m, h, black, 0);
    // The blend comes before the alpha copy because it keeps the alpha of the halftone, which is
    // the paper's 0.
    BlendWithBase(b, h, c.blend);
    CopyAlpha(fb, h);
    EXPECT_TRUE(mwtest::EqualBitmaps(out, h)) << c.bright << " " << c.cell << " " << c.blend;
    EXPECT_EQ(out.DrawMode(), gr::TDrawMode::dmBlend);
  }
}

TEST(PrintComic, DetectedBackgroundBecomesPaper) {
  TBitmap32 src(40, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) src.Pixel(x, y) = x < 30 ? Color32(0, 128, 0, 200) : Color32(250, 20, 20, 255);
  src.Pixel(0, 0) = Color32(255, 255, 255);  // keeps the levels as they are
  src.Pixel(1, 0) = Color32(0, 0, 0);
  for (bool detect : {false, true}) {
    TComicEffect e(&src);
    Plain(e);
    e.SetTresholdBlack(0);
    e.SetPrevittTreshold(0);
    e.SetDetectBackground(detect);
    e.SetDBSmoothSize(1);
    e.SetDBInks(3);
    e.SetBGInkIndex(0);  // the heaviest group: the green
    TBitmap32 out;
    // Pixel (12, 13) is at (0, 1) in its cell. Green 128 is 16 * 127 = 2032 short, so 7 magenta
    // pixels fill a square starting at (1, 1) and miss it, leaving pure green.
    e.Comic(out);
    // Green on white paper is short of red and blue: cyan and yellow squares fill the cell.
    EXPECT_EQ(out.Pixel(12, 13), detect ? Color32(255, 255, 255, 200) : Color32(0, 255, 0, 200)) << detect;
    EXPECT_EQ(out.Pixel(35, 13), Color32(255, 0, 0)) << detect;
  }
  // With fewer colour groups than the index asks for, nothing becomes paper.
  TBitmap32 two(src);
  // Overwriting the white and black pixels leaves exactly two colours. Index 2 is valid for 3 inks
  // but names a third group that does not exist.
  two.Pixel(0, 0) = two.Pixel(1, 0) = Color32(0, 128, 0, 200);
  TBitmap32 plain, detected;
  for (TBitmap32* out : {&plain, &detected}) {
    TComicEffect e(&two);
    e.SetDetectBackground(out == &detected);
    e.SetDBSmoothSize(1);  // smoothing would add blends of the two colours
    e.SetDBInks(3);
    e.SetBGInkIndex(2);
    e.SetBlendOriginal(100);
    e.Comic(*out);
  }
  EXPECT_TRUE(mwtest::EqualBitmaps(plain, detected));
}

TEST(PrintHalftone, InPlaceMatchesInto) {
  // Height 199 with cell 7 pads by 4 rows: the last cell row reads rows of the one above it.
  const TBitmap32 src = Scene(305, 199);
  // A separate target leaves the source intact, so it is the reference for the in-place run. The
  // width pads as well: 305 = 43 * 7 + 4 needs 3 more columns.
  THalftoneEffect h(kWhite, 7);
  TBitmap32 into(305, 199);
  h.HalftoneInto(src, into, nullptr);
  TBitmap32 b(src);
  h.Halftone(b);
  EXPECT_TRUE(mwtest::EqualBitmaps(b, into));
}

TEST(PrintComic, ResultAnnouncesOneChange) {
  const TBitmap32 src = Scene(40, 30);
  TComicEffect e(&src);
  e.SetBlendOriginal(40);
  TBitmap32 out;
  int changes = 0;
  // The target is resized and written in several steps, yet listeners must hear of it once, with
  // the full bounds. A step that announced its own writes would raise the count.
  out.AddChangeListener([&](const TBitmap32& b, const gr::TRect& r) {
    ++changes;
    EXPECT_EQ(r, b.BoundsRect());
  });
  e.Comic(out);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(out.Width(), 40);
}
