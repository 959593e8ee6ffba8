/*
 * Tests the picture effects that change a bitmap in place: sepia, greyscale, invert, smoothing,
 * emboss and error-diffusion dither. Small pictures are compared with worked values, larger noisy
 * ones with a plain second implementation inside the test. Much of this pins down processing
 * order, because smoothing, dithering and the last row of emboss depend on pixels already handled.
 * Alpha is expected to come through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "effects/xImageEffects.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
// Reads the centre of a 5 x 5 picture, away from the borders and the last row. Emboss there still
// meets the unchanged pixel below, so c + 255 - c halves to 127 for any c.
TColor32 After(void (*fn)(TBitmap32&), TColor32 c) {
  TBitmap32 b = mwtest::Uniform(5, 5, c);
  fn(b);
  return b.Pixel(2, 2);
}
void Sepia21(TBitmap32& b) { SepiaTone(b, 21); }

TBitmap32 Row(std::vector<TColor32> pixels, int h = 1) {
  TBitmap32 b(int(pixels.size()), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < int(pixels.size()); ++x) b.Pixel(x, y) = pixels[std::size_t(x)];
  return b;
}
TColor32 Grey(unsigned v, unsigned a = 255) { return Color32(v, v, v, a); }
}  // namespace

TEST(OneStep, PointEffects) {
  // Sepia adds twice the depth to the channel mean for red and once for green, stopping at 255:
  // (10, 20, 31) averages 20 and becomes 62, 41, 20.
  struct Case { void (*fn)(TBitmap32&); TColor32 in, want; } cases[] = {
      {Sepia21, clWhite32, clWhite32},
      {Sepia21, Grey(128, 9), Color32(170, 149, 128, 9)},
      {Sepia21, clBlack32, Color32(42, 21, 0)},
      {Sepia21, Color32(10, 20, 31, 0), Color32(62, 41, 20, 0)},
      {GrayscaleImage, Color32(255, 0, 0), Grey(76)},       // 76.5: the tie goes to even
      {GrayscaleImage, Color32(0, 255, 0, 3), Grey(150, 3)},
      {GrayscaleImage, Color32(0, 0, 255), Grey(28)},
      {GrayscaleImage, clWhite32, clWhite32},
      {InvertImage, Color32(10, 20, 30, 40), Color32(245, 235, 225, 40)},
      {EmbossImage, Color32(10, 200, 255, 77), Color32(127, 127, 127, 77)},
      {EmbossImage, Color32(0, 0, 0), Grey(127)},
  };
  for (const Case& c : cases) EXPECT_EQ(After(c.fn, c.in), c.want) << std::hex << c.in;
}

TEST(OneStep, SepiaKeepsChannelsInRangeForAnyDepth) {
  TBitmap32 b = mwtest::Uniform(1, 1, Grey(30));
  // Red would be 30 - 2 x 20 = -10 and must stop at 0 instead of wrapping; green is 30 - 20 = 10.
  SepiaTone(b, -20);
  EXPECT_EQ(b.Pixel(0, 0), Color32(0, 10, 30));
}

TEST(OneStep, GrayscaleKeepsEveryGreyAndSettlesEveryTieInExtendedPrecision) {
  // Only sums ending in exactly .5 depend on the precision; all of them are checked.
  std::vector<TColor32> colours;
  // Greys come first, so an index below 256 marks them in the check loop. Their weighted sum is
  // 100 x v, so none is added again as a tie.
  for (unsigned v = 0; v < 256; ++v) colours.push_back(Grey(v));
  for (unsigned r = 0; r < 256; ++r)
    for (unsigned g = 0; g < 256; ++g)
      for (unsigned bl = 0; bl < 256; ++bl)
        if ((30 * r + 59 * g + 11 * bl) % 100 == 50) colours.push_back(Color32(r, g, bl, r ^ g));
  TBitmap32 b = Row(colours);
  GrayscaleImage(b);
  unsigned up = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const TColor32 c = colours[i];
    const unsigned r = RedComponent(c), g = GreenComponent(c), bl = BlueComponent(c);
    // The decimal weights have no exact binary form, so a sum that should end in .5 can land just
    // above or below it and round either way. The type and the order of adding are therefore part
    // of the expected result.
    const long double s = 0.3L * (long double)r + 0.59L * (long double)g + 0.11L * (long double)bl;
    const unsigned v = unsigned(std::nearbyint(s));
    if (i < 256) {
      ASSERT_EQ(v, r);
    } else {
      up += v > (30 * r + 59 * g + 11 * bl) / 100;
    }
    ASSERT_EQ(b.Pixel(int(i), 0), SetAlpha(v * 0x010101u, AlphaComponent(c))) << r << "," << g << "," << bl;
  }
  // Ties go both ways, so no plain integer rounding would do.
  EXPECT_GT(up, 1000u);
  // The size includes the 256 greys, so this asks for at least 745 ties rounded down.
  EXPECT_LT(up, colours.size() - 1000);
}

TEST(OneStep, InvertTwiceGivesThePictureBack) {
  const TBitmap32 pic = mwtest::Noisy(33, 17);
  TBitmap32 b = pic;
  InvertImage(b);
  EXPECT_FALSE(mwtest::SameBytes(b, pic));
  InvertImage(b);
  EXPECT_TRUE(mwtest::EqualBitmaps(b, pic));
}

TEST(OneStep, SmoothUsesAlreadySmoothedUpperAndLeftNeighbours) {
  TBitmap32 b(4, 3);
  b.Clear(Color32(0, 0, 0, 200));
  b.Pixel(1, 1) = Color32(0, 0, 40, 1);
  b.Pixel(2, 1) = Color32(80, 0, 80, 2);
  // Only the two inner pixels have four neighbours. (1, 1) gets 80 / 4 = 20 in red and blue, its
  // own blue 40 not counting. (2, 1) then gets 20 / 4 = 5, where the old west pixel would have
  // given red 0 and blue 10.
  SmoothImage(b);
  EXPECT_EQ(b.Pixel(1, 1), Color32(20, 0, 20, 1));  // east is still 80
  EXPECT_EQ(b.Pixel(2, 1), Color32(5, 0, 5, 2));    // west is the new 20
  EXPECT_EQ(b.Pixel(3, 1), Color32(0, 0, 0, 200));
}

TEST(OneStep, SmoothLeavesBitmapsBelowThreeByThree) {
  for (auto [w, h] : {std::pair{50, 2}, std::pair{2, 50}, std::pair{0, 0}}) {
    const TBitmap32 pic = mwtest::Noisy(w, h);
    TBitmap32 b = pic;
    SmoothImage(b);
    EXPECT_TRUE(mwtest::EqualBitmaps(b, pic)) << w << "x" << h;
  }
}

TEST(OneStep, EmbossNeighbours) {
  // Row 0 is grey 100, row 1 holds 0, 10, 20, 30, 40.
  TBitmap32 b(5, 2);
  for (int x = 0; x < 5; ++x) b.Pixel(x, 0) = Grey(100), b.Pixel(x, 1) = Grey(10 * x, 50 + x);
  EmbossImage(b);
  // Columns 0 and 1 look three to the right, the others straight down. Top left is (100 + 255 -
  // 30) / 2 = 162. The bottom row reads the finished top row, so it starts with (0 + 255 - 162) /
  // 2 = 46.
  const unsigned top[] = {162, 157, 167, 162, 157}, bottom[] = {46, 54, 54, 61, 69};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(b.Pixel(x, 0), Grey(top[x])) << x;
    EXPECT_EQ(b.Pixel(x, 1), Grey(bottom[x], 50 + x)) << x;
  }
}

TEST(OneStep, EmbossOnNarrowAndSingleRowBitmaps) {
  // Fewer than three columns: every pixel uses the one straight below (above in the last row).
  TBitmap32 narrow = Row({Grey(0), Grey(60)}, 2);
  narrow.Pixel(0, 1) = Grey(255);
  EmbossImage(narrow);
  EXPECT_EQ(narrow.Pixel(0, 0), Grey(0));     // (0 + 0) / 2
  EXPECT_EQ(narrow.Pixel(1, 0), Grey(127));
  EXPECT_EQ(narrow.Pixel(0, 1), Grey(255));   // (255 + 255) / 2
  EXPECT_EQ(narrow.Pixel(1, 1), Grey(94));    // (60 + 128) / 2
  // One row: embossed against its own unchanged pixels.
  TBitmap32 row = Row({Grey(0), Grey(10), Grey(20), Grey(30), Grey(40)});
  EmbossImage(row);
  const unsigned want[] = {112, 112, 127, 127, 127};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(row.Pixel(x, 0), Grey(want[x])) << x;
  TBitmap32 one = Row({Color32(1, 2, 3, 4)});
  EmbossImage(one);
  EXPECT_EQ(one.Pixel(0, 0), Color32(127, 127, 127, 4));
  TBitmap32 column(1, 5);
  column.Clear(Grey(9));
  EmbossImage(column);
  EXPECT_EQ(column.Pixel(0, 3), Grey(127));
  EXPECT_EQ(column.Pixel(0, 4), Grey(68));  // (9 + 255 - 127) / 2 against the embossed row above
}

TEST(OneStep, EmbossMatchesTheRowByRowOrderOnLargePictures) {
  const TBitmap32 pic = mwtest::Noisy(131, 203);
  TBitmap32 want = pic;
  auto px = [](TColor32 c, TColor32 n) {
    TColor32 r = c & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) r |= TColor32((((c >> sh) & 255) + 255 - ((n >> sh) & 255)) / 2) << sh;
    return r;
  };
  const int w = pic.Width(), h = pic.Height();
  for (int y = 0; y < h; ++y) {
    const int ny = y < h - 1 ? y + 1 : y - 1;
    // Reads come from want itself: the row below is still original, while the last row sees the
    // embossed one above. The height must be at least 2, or ny would be -1.
    for (int x = 0; x < w; ++x) want.Pixel(x, y) = px(want.Pixel(x, y), want.Pixel(x < w - 3 ? x + 3 : x, ny));
  }
  TBitmap32 b = pic;
  EmbossImage(b);
  EXPECT_TRUE(mwtest::EqualBitmaps(b, want));
}

TEST(OneStep, DitherOfUniformPictures) {
  auto whites = [](TColor32 c) {
    TBitmap32 b = mwtest::Uniform(64, 64, c);
    DitherHalftone(b);
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const TColor32 p = b.Pixel(x, y);
        EXPECT_TRUE((p & 0xFFFFFFu) == 0 || (p & 0xFFFFFFu) == 0xFFFFFFu);
        EXPECT_EQ(AlphaComponent(p), AlphaComponent(c));
        n += (p & 0xFFFFFFu) != 0;
      }
    return n;
  };
  // Black has brightness 0, under the lowest threshold, 15; white has 255, which meets the
  // highest, 255. Neither leaves an error to carry, so these counts are exact.
  EXPECT_EQ(whites(clBlack32), 0);
  EXPECT_EQ(whites(Color32(255, 255, 255, 17)), 64 * 64);
  const int half = whites(Grey(128, 200));
  EXPECT_GT(half, 64 * 64 * 45 / 100);
  EXPECT_LT(half, 64 * 64 * 55 / 100);
}

TEST(OneStep, DitherCarriesTruncatedErrorsAlongTheRow) {
  // 128: white (threshold 15, error -127, -55 carried), 73 < 143 black (error 73, 31 carried),
  // 159 >= 47 white (-96, -42 carried), 86 < 175 black.
  TBitmap32 b = Row({Grey(128), Grey(128), Grey(128), Grey(128)});
  DitherHalftone(b);
  const unsigned want[] = {255, 0, 255, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, 0), Grey(want[x])) << x;
}

TEST(OneStep, DitherMatchesTheWholeErrorGridInRowOrder) {
  // The grid of (w + 1) x (h + 1) cells, row after row; (x - 1, y + 1) at x = 0 is the extra
  // cell at the end of row y.
  const TBitmap32 pic = mwtest::Noisy(67, 23);
  const int w = pic.Width(), h = pic.Height(), W = w + 1;
  static const int m[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};
  // The extra row and column take errors that leave the picture. The bottom right pixel reaches
  // the very last cell: 22 x 68 + 66 + 69 = 1631 of 1632 cells.
  std::vector<int> grid(std::size_t(W) * std::size_t(h + 1), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 p = pic.Pixel(x, y);
      grid[std::size_t(y * W + x)] = int((76 * RedComponent(p) + 151 * GreenComponent(p) + 29 * BlueComponent(p)) >> 8);
    }
  TBitmap32 want = pic;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * W + x, v = grid[std::size_t(i)];
      const int out = m[y % 4][x % 4] <= v ? 255 : 0, e = v - out;
      grid[std::size_t(i)] = out;
      // Integer division drops the fraction toward zero, which matters for negative errors: 7 x
      // -127 / 16 is -55, while an arithmetic shift by 4 would give -56.
      grid[std::size_t(i + 1)] += 7 * e / 16;
      grid[std::size_t(i + W - 1)] += 3 * e / 16;
      grid[std::size_t(i + W)] += 5 * e / 16;
      grid[std::size_t(i + W + 1)] += e / 16;
      want.Pixel(x, y) = SetAlpha(out ? 0xFFFFFFu : 0u, AlphaComponent(pic.Pixel(x, y)));
    }
  TBitmap32 b = pic;
  DitherHalftone(b);
  EXPECT_TRUE(mwtest::EqualBitmaps(b, want));
}

