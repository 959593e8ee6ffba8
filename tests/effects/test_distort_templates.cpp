/*
 * Runs the automatic face distortion templates on one photograph with a fixed face rectangle. One
 * test counts the pixels each result changes against the untouched picture; the other tiles a crop
 * of each result into a contact sheet and compares it with a stored image. Both get their results
 * from the same helper, which gives each template its own fresh copy of the picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/grComic.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"

using namespace effects;
using gr::TBitmap32;
using gr::TRect;

namespace {

const TRect kFace{165, 50, 290, 200};
// Every pixel any template changes on this face lies inside this rectangle.
const TRect kSheetTile{100, 24, 388, 272};
constexpr int kSheetColumns = 7;
const std::string kSheetPath = std::string(MW_SOURCE_DIR) + "/tests/effects/fixtures/distort_templates.png";

TBitmap32 Astronaut() {
  TBitmap32 b;
  storage::LoadFromImageFile(b, mwtest::Fixture("astronaut.png"));
  b.SetResampler(gr::TResamplerKind::Linear);  // as on a document layer
  return b;
}

// Results keep the order of the template list, so an index in the tests names a template. Pushing
// a new copy before each Apply keeps distortions from adding up.
std::vector<TBitmap32> AllTemplates(const TBitmap32& picture) {
  TDistortionTemplates templates = CreateAutoFaceFeatureTemplates();
  std::vector<TBitmap32> results;
  for (auto& t : templates) {
    results.push_back(picture);
    t->Apply(results.back(), AutoMapEvent(kFace));
  }
  return results;
}

// Compares whole colours, alpha included, and leaves out the right and bottom edges. r must lie
// inside both bitmaps, as nothing is clipped here.
int ChangedPixels(const TBitmap32& a, const TBitmap32& b, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += a.Pixel(x, y) != b.Pixel(x, y);
  return n;
}

TEST(DistortionTemplatesOnAFace, OriginalIsUnchangedAndEveryOtherChangesTheFace) {
  const TBitmap32 picture = Astronaut();
  const auto results = AllTemplates(picture);
  ASSERT_EQ(results.size(), 14u);
  ASSERT_EQ(results[0].Width(), picture.Width());
  EXPECT_EQ(ChangedPixels(results[0], picture, picture.BoundsRect()), 0);
  for (std::size_t n = 1; n < results.size(); ++n) {
    EXPECT_GT(ChangedPixels(results[n], picture, kFace), 1000) << "template " << n;
    // Nothing outside the sheet's tile, so the sheet sees every change.
    EXPECT_EQ(ChangedPixels(results[n], picture, picture.BoundsRect()),
              ChangedPixels(results[n], picture, kSheetTile))
        << "template " << n;
  }
}

TEST(DistortionTemplatesOnAFace, ContactSheetOfAllTemplates) {
  const auto results = AllTemplates(Astronaut());
  const int tw = kSheetTile.Width(), th = kSheetTile.Height();
  // Rounds up so that a part-filled last row still gets space: 14 results give (14 + 6) / 7 = 2
  // rows.
  const int rows = (int(results.size()) + kSheetColumns - 1) / kSheetColumns;
  TBitmap32 sheet(tw * kSheetColumns, th * rows);
  for (std::size_t n = 0; n < results.size(); ++n) {
    const int ox = int(n % kSheetColumns) * tw, oy = int(n / kSheetColumns) * th;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) sheet.Pixel(ox + x, oy + y) = results[n].Pixel(kSheetTile.Left + x, kSheetTile.Top + y);
  }
  const char* regenerate = std::getenv("MW_REGENERATE");
  // Saving comes before loading, so a regenerating run compares against the file it has just
  // written.
  if (regenerate && std::string(regenerate) == "1") storage::SaveToImageFile(sheet, kSheetPath);

  TBitmap32 expected;
  storage::LoadFromImageFile(expected, kSheetPath);
  ASSERT_EQ(expected.Width(), sheet.Width());
  ASSERT_EQ(expected.Height(), sheet.Height());
  for (int t = 0; t < int(results.size()); ++t) {
    const TRect tile = gr::OffsetRect(TRect{0, 0, tw, th}, (t % kSheetColumns) * tw, (t / kSheetColumns) * th);
    EXPECT_EQ(ChangedPixels(sheet, expected, tile), 0) << "template " << t << " (MW_REGENERATE=1 rewrites the sheet)";
  }
}

}  // namespace
