/*
 * Draws lines, dashed runs and frames into tiny bitmaps and compares exact pixel values, so a
 * change in rounding, end handling or blending shows up as a wrong number. Solid lines are mostly
 * measured by the alpha they leave on a transparent bitmap, blended ones against colours worked
 * out by hand. Dashed calls advance the Counter of the TStipple they are given, so the tests read
 * it afterwards to learn how many pattern steps were used. The LineXS and LineFS families leave
 * out the end pixel unless told otherwise, while HorzLineTSP draws both ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Lines.h"

using namespace gr;

namespace {

// Pixels to 16.16 fixed point; the cast drops what is left over, so 0.5 gives 32768 and 0.4 gives
// 26214.
constexpr TFixed F(double v) { return TFixed(v * 65536); }

// A transparent bitmap in merge mode: a white line leaves its coverage in the alpha byte.
TBitmap32 Coverage(int w, int h) {
  TBitmap32 b(w, h);
  b.SetCombineMode(TCombineMode::cmMerge);
  return b;
}

std::vector<unsigned> AlphaRow(const TBitmap32& b, int y) {
  std::vector<unsigned> r;
  for (int x = 0; x < b.Width(); ++x) r.push_back(AlphaComponent(b.Pixel(x, y)));
  return r;
}

std::vector<unsigned> AlphaCol(const TBitmap32& b, int x) {
  std::vector<unsigned> r;
  for (int y = 0; y < b.Height(); ++y) r.push_back(AlphaComponent(b.Pixel(x, y)));
  return r;
}

using V = std::vector<unsigned>;

}  // namespace

// Each column splits 255 between the two rows nearest the line: at y = 0.25 row 0 gets 191 and row
// 1 gets 64. From (5,1) to (2,0) y falls by a third per column, so row 1 reads 255, 170, 85 at x =
// 5, 4, 3, and x = 2 stays empty as the end point.
TEST(Lines, AntiAliasedLineSharesCoverageAcrossTheMinorAxis) {
  struct Case {
    const char* name;
    TFixed x1, y1, x2, y2;
    bool last;
    V row0, row1;  // alpha of rows 0 and 1
  };
  const Case cases[] = {
      {"on pixel centres, end left out", F(0), F(0), F(4), F(0), false, {255, 255, 255, 255, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"end included", F(0), F(0), F(4), F(0), true, {255, 255, 255, 255, 255, 0}, {0, 0, 0, 0, 0, 0}},
      {"half way between rows", F(0), F(0.5), F(3), F(0.5), false, {128, 128, 128, 0, 0, 0}, {128, 128, 128, 0, 0, 0}},
      {"ends rounded to whole pixels", F(0.4), F(0.25), F(2.6), F(0.25), false, {191, 191, 191, 0, 0, 0},
       {64, 64, 64, 0, 0, 0}},
      {"right to left", F(5), F(1), F(2), F(0), false, {0, 0, 0, 170, 85, 0}, {0, 0, 0, 85, 170, 255}},
      {"zero length draws nothing", F(2), F(1), F(2), F(1), false, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"zero length with its end point", F(2), F(1), F(2), F(1), true, {0, 0, 0, 0, 0, 0}, {0, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b = Coverage(6, 2);
    LineXS(b, c.x1, c.y1, c.x2, c.y2, clWhite32, c.last);
    EXPECT_EQ(AlphaRow(b, 0), c.row0);
    EXPECT_EQ(AlphaRow(b, 1), c.row1);
    // Merging onto a transparent pixel takes over the line's colour undimmed: red is 255 even
    // where the coverage is only 128.
    EXPECT_EQ(RedComponent(b.Pixel(0, 0)), AlphaComponent(b.Pixel(0, 0)) ? 255u : 0u);
  }
}

TEST(Lines, SteepLinesStepAlongRows) {
  TBitmap32 b = Coverage(2, 5);
  LineXS(b, F(0), F(0), F(1), F(4), clWhite32);  // x = y / 4
  // At y = 1 the line is at x = 0.25, which gives column 0 191 and column 1 64. Row 4 holds the
  // end point and stays 0.
  EXPECT_EQ(AlphaCol(b, 0), (V{255, 191, 128, 64, 0}));
  EXPECT_EQ(AlphaCol(b, 1), (V{0, 64, 128, 191, 0}));
  TBitmap32 d = Coverage(4, 4);
  LineFS(d, 0, 0, 3, 3, clWhite32);  // a 45 degree diagonal hits the centres
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AlphaComponent(d.Pixel(i, i)), i < 3 ? 255u : 0u);
  EXPECT_EQ(AlphaComponent(d.Pixel(1, 0)), 0u);
}

TEST(Lines, BlendsWithTheBitmapsCombineModeAndAlphaScaledByCoverage) {
  const TColor32 bg = Color32(0, 0, 255, 255), c = Color32(255, 0, 0, 200);
  TBitmap32 b(3, 2);
  b.Clear(bg);
  LineXS(b, F(0), F(0.5), F(2), F(0.5), c);  // half coverage: alpha 100
  // Red 255 * 100 / 255, blue 255 - 255 * 100 / 255, alpha 255 - 155 * 100 / 255 (60.8 -> 61).
  const TColor32 half = Color32(100, 0, 155, 194);
  EXPECT_EQ(b.Pixel(0, 0), half);
  EXPECT_EQ(b.Pixel(1, 1), half);
  // x = 2 is the end point, so it keeps the background.
  EXPECT_EQ(b.Pixel(2, 0), bg);
  b.Clear(bg);
  b.SetCombineMode(TCombineMode::cmMerge);
  // Right and bottom are exclusive, so only pixels 1 and 2 of row 0 may change.
  b.SetClipRect(TRect{1, 0, 3, 1});
  LineXS(b, F(0), F(0), F(3), F(0), c);
  EXPECT_EQ(b.Pixel(0, 0), bg);  // outside the clip rectangle
  // Over an opaque destination: colour (255 * 200 + 0 * 55) / 255 and (0 * 200 + 255 * 55) / 255.
  EXPECT_EQ(b.Pixel(1, 0), Color32(200, 0, 55, 255));
  EXPECT_EQ(b.Pixel(2, 0), Color32(200, 0, 55, 255));
}

TEST(Lines, FarOffFloatEndPointsKeepTheirDirection) {
  TBitmap32 b = Coverage(5, 3);
  // A billion pixels does not fit 16.16, whose whole part ends at 32767. The line must still fill
  // row 1 from edge to edge and leave nothing in row 0.
  LineFS(b, -1e9f, 1, 1e9f, 1, clWhite32);
  EXPECT_EQ(AlphaRow(b, 1), (V{255, 255, 255, 255, 255}));
  EXPECT_EQ(AlphaRow(b, 0), (V{0, 0, 0, 0, 0}));
  EXPECT_EQ(FloatToFixed(1.5f), 98304);
  EXPECT_EQ(FloatToFixed(-2.0f), -131072);
  EXPECT_EQ(FloatToFixed(1e10f), INT32_MAX);
  EXPECT_EQ(FloatToFixed(NAN), 0);
}

// Traces the outline of a 3 by 3 square. Each segment leaves out its end pixel and the next one
// starts there, so a corner is blended once, and the last segment stops short of the first pixel
// drawn. A pixel blended twice would show, since its colour would rise from 100 to about 161.
TEST(Lines, PenJoinsLinesDrawingEveryPixelOnce) {
  const TColor32 bg = clBlack32, c = Color32(255, 255, 255, 100);
  TBitmap32 b(5, 5);
  b.Clear(bg);
  TLinePen pen(b);
  pen.SetColor(c);
  pen.MoveToF(1, 1);
  pen.LineToFS(3, 1);
  pen.LineToXS(F(3), F(3));
  pen.LineToFS(1, 3);
  pen.LineToFS(1, 1);
  EXPECT_EQ(pen.Position(), (TFixedPoint{F(1), F(1)}));
  const TColor32 once = Color32(100, 100, 100, 194);  // white at alpha 100 over black, once
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool edge = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
      EXPECT_EQ(b.Pixel(x, y), edge ? once : bg) << x << "," << y;
    }
}

// A pixel takes the pattern entry at the whole part of the counter, without mixing neighbours;
// then the counter grows by the step and wraps at the pattern length. With counter 3.5 and four
// entries, the first pixel uses entry 3, the counter wraps to 0.5, the second uses entry 0, and
// 1.5 is left.
TEST(Stipple, CounterAdvancesByStepPerPixel) {
  const TColor32 W = clWhite32, K = clBlack32;
  struct Case {
    float step, counter;
    int x1, x2;
    std::vector<TColor32> want;  // pixels 0..5
    float counterAfter;
  };
  const Case cases[] = {
      {1, 0, 0, 5, {W, W, K, K, W, W}, 2},
      {0.5f, 0, 0, 5, {W, W, W, W, K, K}, 3},
      {1, 1, 0, 5, {W, K, K, W, W, K}, 3},
      {1, 0, 5, 0, {W, W, K, K, W, W}, 2},  // drawn from the right: pixel 5 first
      {1, 3.5f, 0, 1, {K, W, 0, 0, 0, 0}, 1.5f},
  };
  for (const Case& c : cases) {
    TBitmap32 b(6, 1);
    TStipple s({W, W, K, K}, c.step, c.counter);
    HorzLineTSP(b, c.x1, 0, c.x2, s);
    std::vector<TColor32> got(b.Bits(), b.Bits() + 6);
    // Put into drawing order, so that the wanted colours read the same for both directions.
    if (c.x1 > c.x2) std::reverse(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.step << " " << c.counter;
    EXPECT_FLOAT_EQ(s.Counter, c.counterAfter);
  }
  TStipple empty;
  TBitmap32 b(3, 1);
  b.Clear(0xFF102030u);
  HorzLineTSP(b, 0, 0, 2, empty);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF102030u);
  TStipple neg({W, K, K}, 1, 0);
  // Stepping back wraps too: 0 - 2 in a pattern of three gives 1, not a negative index.
  neg.Advance(-2);
  EXPECT_FLOAT_EQ(neg.Counter, 1);
  EXPECT_EQ(neg.Next(), K);
}

TEST(Stipple, DashedAntiAliasedLinesCarryTheCounterAndIgnoreClipping) {
  const TColor32 R = Color32(255, 0, 0), G = Color32(0, 255, 0), B = Color32(0, 0, 255);
  TStipple s({R, G, B}, 1, 0);
  TBitmap32 full(8, 3);
  LineFSP(full, 0, 1, 4, 1, s);
  LineFSP(full, 4, 1, 4, 2, s);  // continues with the fifth colour
  const std::vector<TColor32> want = {R, G, B, R};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(full.Pixel(x, 1), want[std::size_t(x)]) << x;
  EXPECT_EQ(full.Pixel(4, 1), G);
  EXPECT_FLOAT_EQ(s.Counter, 2);
  TStipple a({R, G, B}, 1, 0), c({R, G, B}, 1, 0);
  TBitmap32 whole(8, 1), part(8, 1);
  // Pixels 0 to 2 are clipped away but must still use up their pattern steps; otherwise pixel 3
  // would get the wrong colour and the two counters would differ.
  part.SetClipRect(TRect{3, 0, 6, 1});
  LineXSP(whole, F(0), 0, F(8), 0, a);
  LineXSP(part, F(0), 0, F(8), 0, c);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(part.Pixel(x, 0), x >= 3 && x < 6 ? whole.Pixel(x, 0) : 0u) << x;
  EXPECT_FLOAT_EQ(a.Counter, c.Counter);
}

TEST(FrameRect, DashedOutlineRunsClockwiseFromTheTopLeft) {
  std::vector<TColor32> pattern;
  // The red value of each entry is its place in the pattern, so a pixel's red tells when it was
  // drawn. Twelve entries outlast the ten outline pixels, so no number repeats.
  for (unsigned i = 1; i <= 12; ++i) pattern.push_back(Color32(i, 0, 0));
  TStipple s(pattern);
  TBitmap32 b(6, 5);
  FrameRectTSP(b, TRect{1, 1, 5, 4}, s);
  const int order[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(RedComponent(b.Pixel(order[i][0], order[i][1])), unsigned(i + 1)) << i;
  EXPECT_EQ(b.Pixel(2, 2), 0u);
  EXPECT_FLOAT_EQ(s.Counter, 10);
  struct Small { TRect r; int pixels; };
  // Thin rectangles, where opposite sides fall on the same pixels: a single pixel must use one
  // step, not four, and an empty rectangle none.
  for (const Small& c : {Small{{0, 0, 1, 1}, 1}, Small{{0, 0, 3, 1}, 3}, Small{{0, 0, 1, 3}, 3}, Small{{0, 0, 2, 2}, 4},
                         Small{{0, 0, 0, 3}, 0}}) {
    TStipple t(pattern);
    TBitmap32 m(4, 4);
    FrameRectTSP(m, c.r, t);
    EXPECT_FLOAT_EQ(t.Counter, float(c.pixels));
  }
}

TEST(FrameRect, PlainAndBlendedOutlines) {
  TBitmap32 b(4, 4);
  b.Clear(clBlack32);
  const TColor32 c = Color32(255, 255, 255, 100);
  // FrameRectS stores the colour with its alpha of 100 unblended, whereas FrameRectTS below blends
  // it with what is there.
  FrameRectS(b, TRect{0, 0, 3, 3}, c);
  EXPECT_EQ(b.Pixel(0, 0), c);  // written as it is
  EXPECT_EQ(b.Pixel(2, 1), c);
  EXPECT_EQ(b.Pixel(1, 1), clBlack32);
  EXPECT_EQ(b.Pixel(3, 3), clBlack32);
  b.Clear(clBlack32);
  FrameRectTS(b, TRect{1, 1, 4, 4}, c);
  EXPECT_EQ(b.Pixel(1, 1), Color32(100, 100, 100, 194));  // white at alpha 100 over black
  EXPECT_EQ(b.Pixel(3, 2), Color32(100, 100, 100, 194));
  EXPECT_EQ(b.Pixel(2, 2), clBlack32);
}
