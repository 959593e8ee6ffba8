// The project outline: the records ReadProject gives, with picture sizes instead of pixels, and
// the same refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "storage/VantorStorage.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;

namespace {

// One layer of each sort, with values that differ from the neutral ones. The second picture is 7 x
// 3 pixels in a home of 6.5 x 7, so an outline that took its size from the home would be caught.
TProjectData Sample() {
  TProjectData p;
  p.width = 30;
  p.height = 20;
  p.active = 2;
  TProjectLayer bg;
  bg.home = {0, 0, 30, 20};
  bg.bitmap.SetSize(30, 20);
  bg.bitmap.Clear(0xFF102030u);
  p.layers.push_back(bg);
  TProjectLayer pic;
  pic.home = {1.5f, 2, 8, 9};
  pic.angle = 0.25f;
  pic.opacity = 40;
  pic.bitmap.SetSize(7, 3);
  p.layers.push_back(pic);
  TProjectLayer text;
  text.kind = TProjectLayerKind::Text;
  text.home = {3, 4, 20, 10};
  text.font = {u"DejaVu Sans", 14, 0x00112233, 5};
  text.text = u"hi\r\nthere";
  p.layers.push_back(text);
  return p;
}

}  // namespace

// The outline is compared with the data that was written, field by field. For the text layer the
// expected size is that of its untouched bitmap.
TEST(ProjectOutline, RecordsAsReadProjectGivesThem) {
  TempDir dir;
  const TProjectData p = Sample();
  WriteProject(dir / "p.qvp", p);
  const TProjectOutline o = ReadProjectOutline(dir / "p.qvp");
  EXPECT_EQ(o.version, kProjectVersion);
  EXPECT_EQ(o.active, 2);
  EXPECT_EQ(o.width, 30);
  EXPECT_EQ(o.height, 20);
  ASSERT_EQ(o.layers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const TProjectLayerOutline& l = o.layers[i];
    EXPECT_EQ(l.kind, p.layers[i].kind);
    EXPECT_EQ(l.home.Left, p.layers[i].home.Left);
    EXPECT_EQ(l.home.Bottom, p.layers[i].home.Bottom);
    EXPECT_EQ(l.angle, p.layers[i].angle);
    EXPECT_EQ(l.opacity, p.layers[i].opacity);
    EXPECT_EQ(l.width, p.layers[i].bitmap.Width());
    EXPECT_EQ(l.height, p.layers[i].bitmap.Height());
    EXPECT_EQ(l.text, p.layers[i].text);
    EXPECT_EQ(l.font, p.layers[i].font);
  }
}

// Every shorter file is refused by both readers, and never differently.
TEST(ProjectOutline, CutFilesAreRefusedAsReadProjectRefusesThem) {
  TempDir dir;
  WriteProject(dir / "p.qvp", Sample());
  const std::vector<std::uint8_t> whole = ReadBytes(dir / "p.qvp");
  // The cuts fall in different places: 10 is inside the 20-byte header, 30 inside the first home,
  // and 100 one byte into the first picture's pixels. Taking 200 off the end lands in the second
  // picture's BMP header, and taking 1 off splits the last character of the text. The cut at 100
  // matters most for the outline, which must notice absent pixels although it does not return
  // them.
  for (std::size_t keep : {std::size_t(0), std::size_t(10), std::size_t(30), std::size_t(100),
                           whole.size() - 200, whole.size() - 1}) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
    WriteBytes(dir / "c.qvp", cut);
    EXPECT_EQ(mwtest::ErrorOf([&] { ReadProject(cut.data(), cut.size()); }), "Invalid file format") << keep;
    EXPECT_EQ(mwtest::ErrorOf([&] { ReadProjectOutline(dir / "c.qvp"); }), "Invalid file format") << keep;
  }
  // A file that cannot be opened has its own message, distinct from a damaged one. The / binds
  // tighter than the +, so the path is joined first.
  EXPECT_EQ(mwtest::ErrorOf([&] { ReadProjectOutline(dir / "none.qvp"); }),
            "Unable to open file: " + dir / "none.qvp");
}

// A picture stored as another kind of BMP (here 24 bits, 3 x 2) is sized from its own header.
TEST(ProjectOutline, OtherBitmapKindsGiveTheirHeaderSize) {
  std::vector<std::uint8_t> f = {0, 0, 0, 2};
  // Appends the low n bytes of v, lowest first: le(24, 2) gives 24 0.
  auto le = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
  };
  le(1, 4), le(0, 4), le(3, 4), le(2, 4);                    // one record, active 0, canvas 3 x 2
  f.push_back(0);                                            // picture
  // Five zero words are also five floats of 0.0, the four edges and the angle.
  for (int i = 0; i < 5; ++i) le(0, 4);                      // home and angle
  le(100, 4);                                                // opacity
  // A row of 3 pixels takes 9 bytes and is padded to 12, so two rows make 24 and the BMP 78.
  const std::uint32_t bmpSize = 54 + 2 * 12;
  f.push_back('B'), f.push_back('M'), le(bmpSize, 4), le(0, 4), le(54, 4);
  le(40, 4), le(3, 4), le(2, 4), le(1, 2), le(24, 2), le(0, 4), le(24, 4);
  for (int i = 0; i < 4; ++i) le(0, 4);
  for (int i = 0; i < 24; ++i) f.push_back(std::uint8_t(i * 10));
  TempDir dir;
  WriteBytes(dir / "p.qvp", f);
  // The full reader decodes the same bytes, which shows that the file is valid and that both
  // readers agree on the width.
  const TProjectData p = ReadProject(f.data(), f.size());
  const TProjectOutline o = ReadProjectOutline(dir / "p.qvp");
  ASSERT_EQ(o.layers.size(), 1u);
  EXPECT_EQ(p.layers[0].bitmap.Width(), 3);
  EXPECT_EQ(o.layers[0].width, 3);
  EXPECT_EQ(o.layers[0].height, 2);
}
