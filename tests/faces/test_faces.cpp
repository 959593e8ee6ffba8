// The face finder on real photographs: the astronaut's face and features, none on the rocket,
// the largest of several first, and the same face in a picture scaled up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "faces/FaceFinder.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"

using faces::FindFaces;
using faces::TFoundFace;
using gr::TBitmap32;
using gr::TPoint;
using gr::TRect;

namespace {

TBitmap32 Photo(const std::string& name) {
  TBitmap32 b;
  storage::LoadFromImageFile(b, mwtest::Fixture(name));
  return b;
}

// Draws `from` scaled by `scale` (nearest pixel) with its top-left corner at (x0, y0).
void Paste(TBitmap32& onto, const TBitmap32& from, double scale, int x0, int y0) {
  // The scaled size is cut to whole pixels. The loops stop at the right and bottom edges of the
  // target only, so the corner must not be negative.
  const int w = int(from.Width() * scale), h = int(from.Height() * scale);
  for (int y = 0; y < h && y0 + y < onto.Height(); ++y)
    for (int x = 0; x < w && x0 + x < onto.Width(); ++x)
      onto.Pixel(x0 + x, y0 + y) = from.Pixel(int(x / scale), int(y / scale));
}

double Distance(TPoint a, TPoint b) { return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y); }

// The cast comes before the multiplication, so the product is formed in 64 bits. Rectangles that
// do not overlap count as 0.
long long Area(const TRect& r) { return r.IsEmpty() ? 0 : (long long)r.Width() * r.Height(); }

// The astronaut's face, drawn scaled by `scale` at (x0, y0), as the finder must see it.
void ExpectAstronautFace(const TFoundFace& f, double scale, int x0, int y0) {
  // Maps a point of the unscaled photograph into the tested picture: at scale 0.75 and offset (0,
  // 100), the eye at (200, 110) lands on (150, 182).
  auto at = [&](int x, int y) { return TPoint{int(x0 + x * scale), int(y0 + y * scale)}; };
  const TRect expected{at(165, 50).X, at(165, 50).Y, at(290, 200).X, at(290, 200).Y};
  // The overlap is tested from both sides. A rectangle far too large fails the 80 % check, and a
  // tiny one inside the face fails the check for a third of the expected area, 6250 of 18750
  // pixels at scale 1.
  const long long common = Area(gr::IntersectRect(f.Rect, expected));
  EXPECT_GE(common, 0.8 * Area(f.Rect)) << "found rectangle mostly outside the face";
  EXPECT_GE(common, Area(expected) / 3.0) << "found rectangle covers too little of the face";
  EXPECT_LE(Distance(f.LeftEye, at(200, 110)), 18 * scale);
  EXPECT_LE(Distance(f.RightEye, at(245, 110)), 18 * scale);
  // The rest lie in the face, in a face's order from top to bottom.
  for (TPoint p : {f.Nose, f.LeftMouth, f.RightMouth}) {
    EXPECT_GE(p.X, f.Rect.Left);
    EXPECT_LT(p.X, f.Rect.Right);
    EXPECT_LT(p.Y, f.Rect.Bottom);
  }
  EXPECT_GT(f.Nose.Y, std::max(f.LeftEye.Y, f.RightEye.Y));
  EXPECT_GT(std::min(f.LeftMouth.Y, f.RightMouth.Y), f.Nose.Y);
  EXPECT_LT(f.LeftMouth.X, f.Nose.X);
  EXPECT_GT(f.RightMouth.X, f.Nose.X);
}

}  // namespace

TEST(FaceFinder, FindsTheAstronautsFaceAndFeatures) {
  const std::vector<TFoundFace> found = FindFaces(Photo("astronaut.png"));
  // An assertion that stops the test, because found[0] is read next.
  ASSERT_EQ(found.size(), 1u);
  ExpectAstronautFace(found[0], 1, 0, 0);
}

TEST(FaceFinder, FindsNoFaceWhereThereIsNone) {
  for (const char* name : {"rocket.jpg", "coffee.png", "chelsea.png"}) EXPECT_TRUE(FindFaces(Photo(name)).empty()) << name;
  // A picture this small must give an empty list, not an error.
  EXPECT_TRUE(FindFaces(TBitmap32(10, 10)).empty());
}

TEST(FaceFinder, TheLargestOfSeveralFacesComesFirst) {
  const TBitmap32 astronaut = Photo("astronaut.png");
  TBitmap32 two(1000, 600);
  two.Clear(0xFFC0C0C0u);
  // The smaller face is pasted first and further left, so neither paste order nor position
  // explains the larger one leading the result.
  Paste(two, astronaut, 0.75, 0, 100);
  Paste(two, astronaut, 1.0, 450, 40);
  const std::vector<TFoundFace> found = FindFaces(two);
  ASSERT_EQ(found.size(), 2u);
  ExpectAstronautFace(found[0], 1.0, 450, 40);
  ExpectAstronautFace(found[1], 0.75, 0, 100);
}

TEST(FaceFinder, ALargePictureIsSearchedScaledDownButAnsweredInItsOwnPixels) {
  TBitmap32 big(2048, 2048);
  Paste(big, Photo("astronaut.png"), 4.0, 0, 0);
  const std::vector<TFoundFace> found = FindFaces(big);
  ASSERT_EQ(found.size(), 1u);
  // At scale 4 the left eye is expected within 72 pixels of (800, 440), which coordinates left in
  // the reduced size would miss.
  ExpectAstronautFace(found[0], 4.0, 0, 0);
}

TEST(FaceFinder, JsonListsEveryFaceOnOneLine) {
  EXPECT_EQ(faces::FacesToJson({}), "[]");
  // All numbers differ, so two swapped fields would change the text. The second face has a
  // negative left edge, which must be written as it is.
  const TFoundFace a{TRect{1, 2, 30, 40}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}};
  const TFoundFace b{TRect{-1, 0, 3, 4}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_EQ(faces::FacesToJson({a, b}),
            "[{\"rect\": [1, 2, 30, 40], \"left_eye\": [5, 6], \"right_eye\": [7, 8], \"nose\": [9, 10], "
            "\"left_mouth\": [11, 12], \"right_mouth\": [13, 14]}, "
            "{\"rect\": [-1, 0, 3, 4], \"left_eye\": [0, 0], \"right_eye\": [1, 1], \"nose\": [2, 2], "
            "\"left_mouth\": [3, 3], \"right_mouth\": [4, 4]}]");
}

TEST(FaceFinder, MissingDetectorDataIsAnError) {
  // The last argument makes setenv replace a value that is already set.
  setenv("MW_CASCADE_DIR", "/nonexistent", 1);
  try {
    FindFaces(TBitmap32(100, 100));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to open file: /nonexistent/haarcascade_frontalface_default.xml");
  }
  // The variable has to go before the next search. The final check shows that the failed load is
  // not remembered: the same process finds the face once the data can be read again.
  unsetenv("MW_CASCADE_DIR");
  EXPECT_EQ(FindFaces(Photo("astronaut.png")).size(), 1u);
}
