// mugwright-cli faces and template --find-face: the faces of the finder, as JSON and as the
// rectangle of the automatic templates.
#include <gtest/gtest.h>

#include <filesystem>

#include "CliRun.h"
#include "effects/grComic.h"
#include "faces/FaceFinder.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"

using cli_test::RunCli;
using gr::TBitmap32;

namespace {

// The picture comes back by value, so callers can load inside an expression, as the tests do when
// they hand the result straight to FindFaces.
TBitmap32 Load(const std::string& path) {
  TBitmap32 b;
  storage::LoadFromImageFile(b, path);
  return b;
}

// Sizes are compared first: the loops run over a's bounds, so a smaller b would otherwise be read
// outside its pixels. The comparison is exact for the whole 32-bit value, alpha included.
bool SamePixels(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

}  // namespace

TEST(CliFaces, PrintsTheFacesFoundAsOneLineOfJson) {
  const std::string astronaut = mwtest::Fixture("astronaut.png");
  const auto r = RunCli({"faces", astronaut});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected text comes from the same library calls, so this checks that the tool passes the
  // finder's answer on unchanged, plus one newline.
  EXPECT_EQ(r.out, faces::FacesToJson(faces::FindFaces(Load(astronaut))) + "\n");
  // rfind with start 0 can match only at the very beginning. This demands at least one face, as an
  // empty list would pass the comparison above.
  EXPECT_EQ(r.out.rfind("[{\"rect\": [", 0), 0u) << r.out;
  const auto none = RunCli({"faces", mwtest::Fixture("rocket.jpg")});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "[]\n");
}

TEST(CliFaces, TemplateOnTheFaceFoundEqualsTemplateOnItsRectangle) {
  const std::string astronaut = mwtest::Fixture("astronaut.png");
  const auto dir = cli_test::TempFolder("find_face");
  const std::string found = (dir / "found.png").string(), given = (dir / "given.png").string();
  // at(0) throws when the list is empty, so the test fails there and does not read past the end.
  const gr::TRect face = faces::FindFaces(Load(astronaut)).at(0).Rect;
  const std::string rect = std::to_string(face.Left) + "," + std::to_string(face.Top) + "," +
                           std::to_string(face.Right) + "," + std::to_string(face.Bottom);
  const auto a = RunCli({"template", astronaut, found, "--find-face", "--template", "3"});
  ASSERT_EQ(a.status, 0) << a.err;
  const auto b = RunCli({"template", astronaut, given, "--template", "3", "--rect", rect});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(SamePixels(Load(found), Load(given)));
  // Two runs that both copied the input would agree with each other; this shows that the template
  // changed the picture.
  EXPECT_FALSE(SamePixels(Load(found), Load(astronaut)));
}

TEST(CliFaces, NoFaceAndWrongUseAreReported) {
  const auto dir = cli_test::TempFolder("find_face_errors");
  const std::string out = (dir / "out.png").string(), astronaut = mwtest::Fixture("astronaut.png");
  const auto none = RunCli({"template", mwtest::Fixture("rocket.jpg"), out, "--find-face", "--template", "1"});
  EXPECT_EQ(none.status, 1);
  // A readable picture without a face gives status 1 and names the input; contradictory options
  // give status 2 below.
  EXPECT_EQ(none.err, "mugwright-cli: " + mwtest::Fixture("rocket.jpg") + ": No face found\n");
  const auto both = RunCli({"template", astronaut, out, "--find-face", "--rect", "1,1,9,9", "--template", "1"});
  EXPECT_EQ(both.status, 2);
  // More text may follow the message, so the comparison stops at the first newline.
  EXPECT_EQ(both.err.substr(0, both.err.find('\n')), "template needs either --rect L,T,R,B or --find-face");
  const auto noIn = RunCli({"faces"});
  EXPECT_EQ(noIn.status, 2);
  EXPECT_EQ(noIn.err.substr(0, noIn.err.find('\n')), "faces needs IN");
  EXPECT_FALSE(std::filesystem::exists(out));
}
