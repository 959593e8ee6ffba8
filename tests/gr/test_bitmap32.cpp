/*
 * Checks the 32-bit bitmap by small pictures whose expected pixels can be worked out by hand. The
 * tests cover storage and clipping, change notification, drawing with and without stretching,
 * turns and flips, and the BMP stream format. Numbered supplies pictures whose pixels tell where
 * they came from, which the stretching, turning and stream tests compare against. Failure cases
 * check the exception as well as the state left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Blend.h"
#include "tests/Errors.h"

using namespace gr;

namespace {
// Red holds the column, green the row and blue their sum, so a misplaced pixel gives away its
// origin. That works while the coordinates stay small enough for a channel.
TBitmap32 Numbered(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(x, y, x + y, 255);
  return b;
}
}  // namespace

// SetSize returns whether the size changed. Asking for the present size returns false and keeps
// the pixels, so a caller who wants a blank bitmap must clear it.
TEST(Bitmap32, ResizeClearsToTransparentBlackSameSizeKeeps) {
  TBitmap32 b(3, 2);
  b.Clear(clWhite32);
  EXPECT_FALSE(b.SetSize(3, 2));
  EXPECT_EQ(b.Pixel(2, 1), clWhite32);
  EXPECT_TRUE(b.SetSize(4, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), 0u);
  // A negative side makes the bitmap empty and the width is stored as 0, not as -1.
  b.SetSize(-1, 5);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
}

// As a number the colour is 0x44112233, with alpha on top; a little-endian machine stores the
// lowest byte, blue, first.
TEST(Bitmap32, MemoryOrderIsBGRA) {
  TBitmap32 b(1, 1);
  b.Pixel(0, 0) = Color32(0x11, 0x22, 0x33, 0x44);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.Bits());
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(p[3], 0x44);
}

TEST(Bitmap32, ClipRectAndOuterColour) {
  TBitmap32 b(4, 4);
  b.SetOuterColor(0x12345678);
  // Right and bottom are exclusive, so the rectangle covers columns and rows 1 and 2.
  b.SetClipRect({1, 1, 3, 3});
  b.SetPixelS(0, 0, clWhite32);
  b.SetPixelS(1, 1, clWhite32);
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  EXPECT_EQ(b.Pixel(1, 1), clWhite32);
  // Reading through PixelS outside the clip rectangle gives the outer colour even though the pixel
  // exists; Pixel ignores the clip rectangle.
  EXPECT_EQ(b.PixelS(0, 0), 0x12345678u);
  b.FillRect(0, 0, 4, 4, clBlack32);
  EXPECT_EQ(b.Pixel(3, 3), 0u);
  EXPECT_EQ(b.Pixel(2, 2), clBlack32);
}

TEST(Bitmap32, ChangeNotificationWholeAndRectangle) {
  TBitmap32 b(10, 10);
  std::vector<TRect> seen;
  int id = b.AddChangeListener([&](const TBitmap32&, const TRect& r) { seen.push_back(r); });
  b.FillRect(2, 3, 5, 6, clWhite32);
  b.Clear();
  // A change between BeginUpdate and EndUpdate is not reported, not even afterwards. With the last
  // Clear coming after the listener is gone, two of the four changes are seen.
  b.BeginUpdate();
  b.Clear();
  b.EndUpdate();
  b.RemoveChangeListener(id);
  b.Clear();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (TRect{2, 3, 5, 6}));
  EXPECT_EQ(seen[1], (TRect{0, 0, 10, 10}));
  // Copies never take listeners along.
  TBitmap32 c = b;
  EXPECT_EQ(c.Width(), 10);
}

TEST(Bitmap32, ResamplerByClassName) {
  TBitmap32 b;
  EXPECT_EQ(b.ResamplerClassName(), "TNearestResampler");
  b.SetResamplerClassName("TLinearResampler");
  EXPECT_EQ(b.Resampler(), TResamplerKind::Linear);
  EXPECT_EQ(mwtest::ErrorOf<std::invalid_argument>([&] { b.SetResamplerClassName("TKernelResampler"); }),
            "Unknown resampler: TKernelResampler");
}

TEST(Bitmap32, DrawToAtOffsetByDrawAndCombineMode) {
  TBitmap32 dst(4, 1);
  dst.Clear(Color32(0, 0, 255, 255));
  TBitmap32 src(2, 1);
  src.Clear(Color32(255, 0, 0, 128));
  // Source column 1 lands on column 0, and column 1 of the destination stays blue. The opaque mode
  // copies alpha 128 as it is, without mixing.
  src.DrawTo(dst, -1, 0);  // opaque copy, clipped at the left edge
  EXPECT_EQ(dst.Pixel(0, 0), Color32(255, 0, 0, 128));
  EXPECT_EQ(dst.Pixel(1, 0), Color32(0, 0, 255, 255));
  src.SetDrawMode(TDrawMode::dmBlend);
  src.DrawTo(dst, 2, 0);
  // Every channel moves 128/255 of the way: blue 255 - 128, alpha 255 - 127 * 128 / 255 (63.8 -> 64).
  EXPECT_EQ(dst.Pixel(2, 0), Color32(128, 0, 127, 191));
  src.SetCombineMode(TCombineMode::cmMerge);
  src.SetMasterAlpha(100);
  // The earlier draws left mixed pixels behind, so the destination is reset before the merge is
  // measured.
  dst.Clear(Color32(0, 0, 255, 255));
  src.DrawTo(dst, 3, 0);  // clipped at the right edge
  // Source alpha 128 * 100 / 255 = 50.2 -> 50 over an opaque destination: red 50, blue 205.
  EXPECT_EQ(dst.Pixel(3, 0), Color32(50, 0, 205, 255));
  EXPECT_EQ(dst.Pixel(2, 0), Color32(0, 0, 255, 255));
}

TEST(Bitmap32, NearestStretchMapsPixelCentres) {
  TBitmap32 src = Numbered(4, 2);
  TBitmap32 dst(8, 2);
  src.DrawTo(dst, TRect{0, 0, 8, 2});
  // The centre of column x maps to (x + 0.5) * 4 / 8. For x = 3 that is 1.75, which lies in source
  // column 1, the same as 3 / 2.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.Pixel(x, 0), src.Pixel(x / 2, 0)) << x;
  TBitmap32 small(2, 1);
  src.DrawTo(small, TRect{0, 0, 2, 1});  // centres 1 and 3 of the source columns, row 1
  EXPECT_EQ(small.Pixel(0, 0), src.Pixel(1, 1));
  EXPECT_EQ(small.Pixel(1, 0), src.Pixel(3, 1));
}

TEST(Bitmap32, LinearStretchInterpolatesBetweenCentresAndClampsEdges) {
  TBitmap32 src(2, 1);
  src.Pixel(0, 0) = Color32(0, 0, 0, 255);
  src.Pixel(1, 0) = Color32(200, 100, 40, 255);
  src.SetResamplerClassName("TLinearResampler");
  TBitmap32 dst(4, 1);
  src.DrawTo(dst, TRect{0, 0, 4, 1});
  // Destination centres map to -0.25 (clamped), 0.25, 0.75, 1.25 (clamped).
  EXPECT_EQ(dst.Pixel(0, 0), Color32(0, 0, 0, 255));
  // A quarter of the way from black to (200, 100, 40) gives (50, 25, 10).
  EXPECT_EQ(dst.Pixel(1, 0), Color32(50, 25, 10, 255));
  EXPECT_EQ(dst.Pixel(2, 0), Color32(150, 75, 30, 255));
  EXPECT_EQ(dst.Pixel(3, 0), Color32(200, 100, 40, 255));
}

// A non-square picture is used so that swapped sides or a mixed-up axis shows.
TEST(Bitmap32, QuarterTurnsAndFlips) {
  TBitmap32 b = Numbered(3, 2);
  TBitmap32 r = b;
  r.Rotate90();  // clockwise: new (x, y) = old (y, H - 1 - x)
  ASSERT_EQ(r.Width(), 2);
  ASSERT_EQ(r.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(r.Pixel(x, y), b.Pixel(y, 1 - x));
  // A turn by 270 degrees after one by 90 must restore the picture, size included.
  r.Rotate270();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(r.Pixel(x, y), b.Pixel(x, y));
  r.Rotate180();
  EXPECT_EQ(r.Pixel(0, 0), b.Pixel(2, 1));
  TBitmap32 f = b;
  f.FlipHorz();
  EXPECT_EQ(f.Pixel(0, 1), b.Pixel(2, 1));
  f = b;
  f.FlipVert();
  EXPECT_EQ(f.Pixel(1, 0), b.Pixel(1, 1));
}

TEST(Bitmap32, BmpStreamHeaderBytesAndRoundTrip) {
  TBitmap32 b = Numbered(3, 2);
  // An alpha other than 255 shows that the stream keeps the alpha channel.
  b.Pixel(1, 1) = Color32(1, 2, 3, 77);
  std::stringstream ss;
  b.SaveToStream(ss);
  std::string s = ss.str();
  ASSERT_EQ(s.size(), 54u + 3 * 2 * 4);
  // The file size is 54 + 24 = 78 bytes. The height is stored as -2, which in a BMP means that the
  // top row comes first. Elements not listed are zero by the rules of the language, which covers
  // the rest of the header.
  const unsigned char want[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                  3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 24, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(s.data(), want, 54));
  TBitmap32 back;
  back.LoadFromStream(ss);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y));
}

TEST(Bitmap32, BmpStreamReadsBottomUpAndRefusesDamage) {
  TBitmap32 b = Numbered(2, 2);
  std::stringstream ss;
  b.SaveToStream(ss);
  std::string s = ss.str();
  // Flip to bottom-up: positive height, rows swapped.
  std::string up = s;
  // Bytes 22 to 25 hold the height in little-endian order; -2 becomes 2.
  up[22] = 2; up[23] = up[24] = up[25] = 0;
  // A row is 2 pixels of 4 bytes, so the second row starts 8 bytes after the header and now goes
  // first.
  std::memcpy(&up[54], &s[54 + 8], 8);
  std::memcpy(&up[62], &s[54], 8);
  std::stringstream us(up);
  TBitmap32 back;
  back.LoadFromStream(us);
  EXPECT_EQ(back.Pixel(0, 0), b.Pixel(0, 0));
  EXPECT_EQ(back.Pixel(1, 1), b.Pixel(1, 1));
  // Cut short; a huge size the stream cannot hold; 24 bits a pixel.
  std::string cut = s.substr(0, 60);
  std::string huge = s;
  // This is the second byte of the width, which becomes 0x7F02 = 32514. Two such rows need 260112
  // bytes where the stream has 16.
  huge[19] = 0x7F;
  std::string bpp24 = s;
  bpp24[28] = 24;
  // The cut file has a full header but 6 of 16 pixel bytes; the last one ends right after the
  // signature.
  for (const std::string& bad : {cut, huge, bpp24, std::string("BM")}) {
    std::stringstream bs(bad);
    TBitmap32 t;
    EXPECT_EQ(mwtest::ErrorOf([&] { t.LoadFromStream(bs); }), "Invalid bitmap") << bad.size() << " bytes";
  }
}

TEST(Bitmap32, AFailedAllocationKeepsTheBitmapAndTellsTheSize) {
  TBitmap32 b(2, 1);
  b.Pixel(1, 0) = 0xFF123456u;
  try {
    // In 32 bits this product would wrap round to 1, so the pixel count has to be worked out in a
    // wider type for the request to fail.
    b.SetSize(2147483647, 2147483647);
    FAIL() << "allocated 2^62 pixels";
  } catch (const TBitmapAllocError& e) {
    EXPECT_EQ(e.Width, 2147483647);
    EXPECT_EQ(e.Height, 2147483647);
  }
  // Neither the size nor the pixels may be touched before the new memory is there.
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF123456u);
}

TEST(Bitmap32, StretchIntoARectangleWiderThanTheIntRange) {
  // A one-pixel source drawn into a rectangle from about -2^31 to 2^31: the part on the
  // bitmap is that pixel, whatever the resampler.
  for (TResamplerKind kind : {TResamplerKind::Nearest, TResamplerKind::Linear}) {
    TBitmap32 src(1, 1), dst(3, 2);
    src.Pixel(0, 0) = 0xFFABCDEFu;
    src.SetResampler(kind);
    // The rectangle is 4294967294 wide, more than an int holds, so the mapping must not compute
    // its width in int.
    src.DrawTo(dst, TRect{-2147483647, -2147483647, 2147483647, 2147483647});
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Pixel(x, y), 0xFFABCDEFu) << x << "," << y;
  }
}
