/*
 * Checks the posterizer and the pop-art painter on small synthetic pictures whose results can be
 * worked out by hand. Two flat colours in a 70 to 30 split make it predictable which palette entry
 * is the heavier, so single pixels can be compared with exact colours. The random variant is
 * judged by weighted brightness, by its pixel pattern and by repeating a seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "effects/xWarhol.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace fx;

namespace {
const TColor32 kA = Color32(200, 100, 50), kB = Color32(20, 40, 200);

// 70 % of the pixels kA, the rest kB.
TBitmap32 TwoColours(int w, int h) {
  // The integer split puts columns 0 to 20 of a 30 wide picture in kA, which is the x < 21 used
  // further down.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = x < w * 7 / 10 ? kA : kB;
  return b;
}

// Weighted brightness on a scale where white is 850; kA gives 415 and kB 172.
int L(TColor32 c) { return (30 * int(RedComponent(c)) + 59 * int(GreenComponent(c)) + 11 * int(BlueComponent(c))) / 30; }
}  // namespace

TEST(Posterize, KeepsThreeColoursAndTransparency) {
  TBitmap32 src(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      src.Pixel(x, y) = x < 2 ? Color32(250, 10, 20, 255) : x < 4 ? Color32(10, 20, 200, 128) : Color32(0, 130, 7, 0);
  TBitmap32 out;
  PosterizeImage(src, out);
  EXPECT_TRUE(mwtest::EqualBitmaps(out, src));
  PosterizeImage(src, src);  // the command's source may be its target
  // src now holds its own result, while out still holds that of the first call.
  EXPECT_TRUE(mwtest::EqualBitmaps(out, src));
}

TEST(Posterize, AtMostEightColours) {
  TBitmap32 out;
  PosterizeImage(mwtest::Noisy(120, 90), out);
  // Alpha is masked off so that only the colour channels are counted.
  std::set<TColor32> colours;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) colours.insert(out.Pixel(x, y) & 0xFFFFFFu);
  EXPECT_EQ(colours.size(), 8u);
}

TEST(Warhol, ClassicDoublesTheSizeAndRecoloursEachQuadrant) {
  TBitmap32 out;
  PaintWarhol(TwoColours(100, 80), out, 0, 5);
  ASSERT_EQ(out.Width(), 200);
  ASSERT_EQ(out.Height(), 160);
  EXPECT_EQ(out.DrawMode(), TDrawMode::dmBlend);
  // (x in a tile, tile origin) -> colour; kA is the heavier entry and takes the first colour.
  struct Case { int x, y; TColor32 want; } cases[] = {
      {0, 0, Color32(0, 101, 0)},     {99, 79, Color32(73, 0, 0)},      // green / red
      {100, 0, Color32(0, 0, 255)},   {199, 79, Color32(0, 37, 0)},     // blue / green
      {0, 80, Color32(200, 0, 0)},    {99, 159, Color32(73, 0, 73)},    // red / magenta
      {100, 80, Color32(101, 101, 0)}, {199, 159, Color32(0, 37, 37)},  // yellow / cyan
  };
  // x = 99 and x = 199 are both column 99 of a tile, past the split at 70, so they show the colour
  // given to kB.
  for (const Case& c : cases) EXPECT_EQ(out.Pixel(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(Warhol, ClassicOnASingleColourShowsEveryTileInItsFirstColour) {
  TBitmap32 out;
  PaintWarhol(mwtest::Uniform(10, 6, Color32(120, 60, 30)), out, 0, 5);
  ASSERT_EQ(out.Width(), 20);
  EXPECT_EQ(out.Pixel(0, 0), Color32(0, 61, 0));
  EXPECT_EQ(out.Pixel(10, 0), Color32(0, 0, 255));
  EXPECT_EQ(out.Pixel(0, 6), Color32(120, 0, 0));
  EXPECT_EQ(out.Pixel(19, 11), Color32(61, 61, 0));
  TBitmap32 empty;
  PaintWarhol(TBitmap32(), empty, 0, 5);
  EXPECT_TRUE(empty.Empty());
}

TEST(Warhol, RandomTilesKeepTheIndexPatternAndAreReproducible) {
  const TBitmap32 src = TwoColours(30, 20);
  TBitmap32 a, b, c;
  PaintWarhol(src, a, 2, 5, 7u);
  PaintWarhol(src, b, 2, 5, 7u);
  PaintWarhol(src, c, 2, 5, 8u);
  ASSERT_EQ(a.Width(), 60);
  EXPECT_TRUE(mwtest::EqualBitmaps(a, b));
  EXPECT_FALSE(mwtest::SameBytes(a, c));
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      // Column 0 of a tile is kA and column 29 is kB.
      const TColor32 ca = a.Pixel(tx * 30, ty * 20), cb = a.Pixel(tx * 30 + 29, ty * 20);
      // Integer division sets the limit: for 415 a difference of 20 gives 4 and passes, 21 gives 5
      // and fails.
      EXPECT_LT(std::abs(L(ca) - L(kA)) * 100 / L(kA), 5);
      EXPECT_LT(std::abs(L(cb) - L(kB)) * 100 / L(kB), 5);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(a.Pixel(tx * 30 + x, ty * 20 + y), x < 21 ? ca : cb);
    }
}

TEST(Warhol, RandomEntries) {
  std::mt19937 rng(3);
  for (TColor32 p : {Color32(200, 100, 50), Color32(255, 255, 255), Color32(0, 0, 150), Color32(40, 0, 0)}) {
    std::set<TColor32> seen;
    for (int i = 0; i < 200; ++i) {
      const TColor32 c = TWarholRandomPalette::RandomEntry(p, rng);
      seen.insert(c);
      EXPECT_EQ(AlphaComponent(c), 255u);
      // Channels go in steps of 16 up to 240, with 255 as the top value.
      for (unsigned ch : {RedComponent(c), GreenComponent(c), BlueComponent(c)}) EXPECT_TRUE(ch % 16 == 0 || ch == 255) << ch;
      EXPECT_LT(std::abs(L(c) - L(p)) * 100 / L(p), 5);
    }
    EXPECT_GT(seen.size(), 1u);
  }
  // Brightness 0 can only be matched by black; brightness 1 to 4 has no colour within 5 %,
  // so the closest ones are taken: black for 1, (0, 0, 16) of brightness 5 for 3.
  EXPECT_EQ(TWarholRandomPalette::RandomEntry(Color32(0, 0, 0), rng), clBlack32);
  EXPECT_EQ(TWarholRandomPalette::RandomEntry(Color32(1, 0, 0), rng), clBlack32);
  // Brightness 3 is 3 away from black but only 2 away from (0, 0, 16), whose brightness is 176 /
  // 30 = 5. For brightness 1 black is nearer, 1 against 4.
  EXPECT_EQ(TWarholRandomPalette::RandomEntry(Color32(3, 0, 0), rng), Color32(0, 0, 16));
}

