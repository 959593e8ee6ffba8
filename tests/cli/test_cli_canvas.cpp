// canvas and resize on pictures and on layered projects.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "CliRun.h"
#include "gr/Bitmap32.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

using namespace cli_test;
using namespace gr;
namespace fs = std::filesystem;

namespace {

TBitmap32 Opaque(int w, int h) {
  // Red follows x and green follows y, so no two pixels match and a shift by one pixel shows. At
  // 10 × 6 the largest values are 180 and 150, within a byte.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(20 * x, 30 * y, 5, 255);
  return b;
}

TBitmap32 Read(const fs::path& p) {
  TBitmap32 b;
  storage::LoadFromImageFile(b, p.string());
  return b;
}

// A 10 × 6 background, a 2 × 2 picture at (4, 2) and a text layer at (1, 1).
storage::TProjectData Layered() {
  storage::TProjectData p;
  p.width = 10;
  p.height = 6;
  storage::TProjectLayer bg;
  bg.home = {0, 0, 10, 6};
  bg.bitmap = Opaque(10, 6);
  p.layers.push_back(bg);
  storage::TProjectLayer dot;
  // The place is given as left, top, right and bottom edges, so 4 to 6 and 2 to 4 make the 2 × 2
  // size of the bitmap.
  dot.home = {4, 2, 6, 4};
  dot.bitmap = TBitmap32(2, 2);
  dot.bitmap.Clear(0xFF0000FFu);
  p.layers.push_back(dot);
  storage::TProjectLayer t;
  t.kind = storage::TProjectLayerKind::Text;
  // The text box reaches past the 10 × 6 canvas.
  t.home = {1, 1, 41, 21};
  t.font = {u"DejaVu Sans", 12, 0, 0};
  t.text = u"Hi";
  p.layers.push_back(t);
  // An index into layers: the text layer, which is the last of the three.
  p.active = 2;
  return p;
}

}  // namespace

TEST(CliCanvas, AnchorsCountFromZeroAndTheColourFillsTheNewArea) {
  const fs::path dir = TempFolder("canvas_picture");
  storage::SaveToImageFile(Opaque(4, 2), (dir / "in.png").string());
  struct Case {
    int anchor;
    TPoint at;  // where the picture lands in 8 × 6
  };
  // Anchors run row by row over a 3 × 3 grid, and the spare room here is 8 - 4 = 4 across and 6 -
  // 2 = 4 down. Anchor 5 is column 2, row 1, so the picture takes all the spare width and half the
  // spare height on its left and top: (4, 2).
  for (const Case& c : {Case{0, {0, 0}}, Case{4, {2, 2}}, Case{8, {4, 4}}, Case{5, {4, 2}}}) {
    const Result r = RunCli({"canvas", (dir / "in.png").string(), (dir / "out.png").string(), "--size", "8,6",
                             "--anchor", std::to_string(c.anchor), "--color", "00FF80"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap32 out = Read(dir / "out.png");
    ASSERT_EQ(out.Width(), 8);
    ASSERT_EQ(out.Height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // Goes back from the output pixel to the source pixel. With anchor 4 the output pixel (2,
        // 2) is source (0, 0), while (1, 2) gives sx = -1 and so belongs to the new area.
        const int sx = x - c.at.X, sy = y - c.at.Y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 4 && sy < 2;
        // The option's six digits are red, green and blue; the fill is expected to be opaque,
        // hence FF in front.
        ASSERT_EQ(out.Pixel(x, y), inside ? Opaque(4, 2).Pixel(sx, sy) : 0xFF00FF80u)
            << "anchor " << c.anchor << " at " << x << "," << y;
      }
  }
  // Without a colour the new area stays clear, as the editor leaves it.
  ASSERT_EQ(RunCli({"canvas", (dir / "in.png").string(), (dir / "clear.png").string(), "--size", "5,2"}).status, 0);
  // The picture is 4 wide and fills columns 0 to 3, so column 4 is the added one.
  EXPECT_EQ(Read(dir / "clear.png").Pixel(4, 1), 0u);
}

TEST(CliCanvas, AProjectKeepsItsLayersAndReopensAsItWasCut) {
  const fs::path dir = TempFolder("canvas_project");
  storage::WriteProject((dir / "in.qvp").string(), Layered());
  // The width grows by 4 and the height not at all. Anchor 5 holds the picture to the right edge,
  // so the 4 new columns all come on the left.
  ASSERT_EQ(RunCli({"canvas", (dir / "in.qvp").string(), (dir / "out.qvp").string(), "--size", "14,6", "--anchor",
                    "5"})
                .status,
            0);
  const storage::TProjectData p = storage::ReadProject((dir / "out.qvp").string());
  EXPECT_EQ(p.width, 14);
  ASSERT_EQ(p.layers.size(), 3u);
  EXPECT_EQ(p.active, 2);
  // The background is kept over the whole canvas with the old picture moved right by 4.
  EXPECT_EQ(p.layers[0].home, (TFloatRect{0, 0, 14, 6}));
  EXPECT_EQ(p.layers[0].bitmap.Pixel(4, 0), Opaque(10, 6).Pixel(0, 0));
  // Column 3 is the last of the new columns, and it is clear because no --color was given.
  EXPECT_EQ(p.layers[0].bitmap.Pixel(3, 0), 0u);
  // This layer keeps its coordinates; the move by 4 is seen in the background's bitmap.
  EXPECT_EQ(p.layers[1].home, (TFloatRect{4, 2, 6, 4}));
  EXPECT_EQ(p.layers[2].kind, storage::TProjectLayerKind::Text);
  EXPECT_EQ(p.layers[2].text, u"Hi");
  // And a picture of it shows the same.
  ASSERT_EQ(RunCli({"convert", (dir / "out.qvp").string(), (dir / "flat.png").string()}).status, 0);
  // The same cut written straight to a picture, without a project in between. Both routes must
  // flatten to the same pixels.
  ASSERT_EQ(RunCli({"canvas", (dir / "in.qvp").string(), (dir / "direct.png").string(), "--size", "14,6", "--anchor",
                    "5"})
                .status,
            0);
  const TBitmap32 a = Read(dir / "flat.png"), b = Read(dir / "direct.png");
  // The byte count below comes from a's size, so a different width in b must stop the test first.
  ASSERT_EQ(a.Width(), b.Width());
  EXPECT_EQ(0, std::memcmp(a.Bits(), b.Bits(), std::size_t(a.Width()) * a.Height() * 4));
}

TEST(CliResize, EveryLayerPlaceIsScaledAndTextStaysText) {
  const fs::path dir = TempFolder("resize_project");
  storage::WriteProject((dir / "in.qvp").string(), Layered());
  // From 10 × 6 to 5 × 3 is a factor of one half in both directions.
  ASSERT_EQ(RunCli({"resize", (dir / "in.qvp").string(), (dir / "out.qvp").string(), "--size", "5,3"}).status, 0);
  const storage::TProjectData p = storage::ReadProject((dir / "out.qvp").string());
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.layers[0].home, (TFloatRect{0, 0, 5, 3}));
  EXPECT_EQ(p.layers[0].bitmap.Width(), 10);  // the background keeps its pixels
  // The edges 4, 2, 6, 4 are halved.
  EXPECT_EQ(p.layers[1].home, (TFloatRect{2, 1, 3, 2}));
  EXPECT_EQ(p.layers[2].kind, storage::TProjectLayerKind::Text);
  // The left edge 1 becomes 0.5: places hold fractions and are not rounded to whole pixels.
  EXPECT_FLOAT_EQ(p.layers[2].home.Left, 0.5f);
}

TEST(CliCanvas, WrongArgumentsAreUsageErrors) {
  const fs::path dir = TempFolder("canvas_usage");
  storage::SaveToImageFile(Opaque(4, 2), (dir / "in.png").string());
  const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  // Covers a missing size, a size with one number, a zero side, a side that is too large, anchors
  // just outside 0 to 8, a colour name, a colour with eight digits instead of six, a size that is
  // not numeric and a missing OUT.
  const std::vector<std::vector<std::string>> wrong = {
      {"canvas", in, out},
      {"canvas", in, out, "--size", "8"},
      {"canvas", in, out, "--size", "0,5"},
      {"canvas", in, out, "--size", "8,16001"},
      {"canvas", in, out, "--size", "8,6", "--anchor", "9"},
      {"canvas", in, out, "--size", "8,6", "--anchor", "-1"},
      {"canvas", in, out, "--size", "8,6", "--color", "red"},
      {"canvas", in, out, "--size", "8,6", "--color", "FF00FF00"},
      {"resize", in, out, "--size", "a,b"},
      {"resize", in, "--size", "8,6"},
  };
  for (const auto& args : wrong) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    // Checked after each run, so arguments must be refused before the output file is created.
    EXPECT_FALSE(fs::exists(out));
  }
}
