/*
 * Checks that layers turned into project records and back keep their picture, place, angle,
 * opacity and text, and that projects too large to render are refused. A typical test fills a
 * TLayerCollection, converts it with ProjectFromLayers, passes the records through ThroughFile and
 * rebuilds layers in a second collection with AddProjectLayers. Some tests look at the records
 * alone or build them by hand. Tests that involve text call NeedGui first, because they share one
 * Qt application that is created on demand.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <sstream>

#include "TestController.h"
#include "gr/Out.h"
#include "layers/ProjectLayers.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using namespace layers;
using storage::TProjectData;

namespace {

// Text layers measure and draw through Qt Gui. The application is taken down after the last
// test so that the font library's state is released.
class GuiEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { app_.reset(); }
  // Creates the application on the first call; later calls find the instance and do nothing. If
  // something else already made one, app_ stays empty and TearDown has nothing to release.
  void Need() {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  // QGuiApplication refers to argc and argv for its whole life, so both are members, declared
  // before app_ so that they are destroyed after it.
  int argc_ = 1;
  char name_[12] = "test_layers";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Registered during static initialization, before the tests run. GoogleTest owns the object and
// deletes it; the pointer is kept so that NeedGui can reach it.
GuiEnvironment* const gui =
    static_cast<GuiEnvironment*>(::testing::AddGlobalTestEnvironment(new GuiEnvironment));

void NeedGui() { gui->Need(); }

// Writes the position into the pixel, so that a shifted or mirrored picture no longer compares
// equal: (2, 1) becomes red 20, green 10, blue 7, alpha 253. Columns right of the first are partly
// transparent, which makes a lost alpha channel show too.
TBitmap32 Numbered(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(10 * x, 10 * y, 7, 255 - x);
  return b;
}

TLayer* AddPicture(TLayerCollection& c, const TBitmap32& b, TFloatRect home, float angle = 0) {
  TLayer* l = c.Add<TLayer>();
  l->SetBitmap(b);
  l->Init(false);
  l->Position(home, angle);
  return l;
}

// Through the file's bytes and back.
TProjectData ThroughFile(const TProjectData& p) {
  std::ostringstream out;
  storage::WriteProject(out, p);
  // The named string keeps the bytes alive while ReadProject works through the raw pointer; the
  // temporary from str() would be gone after its own statement.
  const std::string s = out.str();
  return storage::ReadProject(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace

// The record holds a percentage, so the 0..255 master alpha is rounded twice. 100 is 39.2 percent,
// stored as 39, and 39 percent of 255 is 99.45, reopened as 99. 128 is stored as 50 and comes back
// as 127.5 rounded to 128. The ends, 0 and 255, are exact.
TEST(ProjectLayers, OpacitySurvivesInWholePercent) {
  struct Case {
    unsigned master, stored, reopened;
  };
  for (const Case c : {Case{100, 39, 99}, Case{128, 50, 128}, Case{255, 100, 255}, Case{0, 0, 0}}) {
    TLayerCollection saved;
    AddPicture(saved, Numbered(2, 2), {0, 0, 2, 2})->Bitmap().SetMasterAlpha(c.master);
    const TProjectData p = ThroughFile(ProjectFromLayers(saved, 2, 2, nullptr));
    EXPECT_EQ(unsigned(p.layers[0].opacity), c.stored) << c.master;
    TLayerCollection opened;
    EXPECT_EQ(AddProjectLayers(opened, p, nullptr)[0]->Bitmap().MasterAlpha(), c.reopened) << c.master;
  }
}

// The background is stored untouched when it fills the canvas and is the lowest layer. Otherwise
// it is merged with whatever lies below it into one picture of canvas size, and the layers above
// keep their own records.
TEST(ProjectLayers, LayersUpToAMisplacedBackgroundAreStoredAsOneCanvasPicture) {
  struct Case {
    const char* name;
    TFloatRect backgroundAt;
    bool layerBelow;
    int activeLayer;  // 0 below, 1 the background, 2 above
    std::size_t records;
    // Index among the stored records, not among the layers: whatever is merged becomes record 0,
    // so the layer above is 1 even where it is third in the collection.
    int storedActive;
    bool flattened;
  };
  const Case cases[] = {
      {"in place: stored as it is, opacity too", {0, 0, 8, 6}, false, 2, 2, 1, false},
      {"moved", {1, 2, 9, 8}, false, 2, 2, 1, true},
      {"a layer below, the one above active", {0, 0, 8, 6}, true, 2, 2, 1, true},
      {"a layer below and active", {0, 0, 8, 6}, true, 0, 2, 0, true},
  };
  for (const Case& c : cases) {
    TLayerCollection saved;
    TLayer* below = c.layerBelow ? AddPicture(saved, Numbered(3, 3), {5, 3, 8, 6}) : nullptr;
    TLayer* background = AddPicture(saved, Numbered(8, 6), c.backgroundAt);
    // Tells the two ways of storing apart: an untouched background keeps 60 in its record, while a
    // merged one has the 60 percent worked into its pixels and must be stored as 100, or it would
    // fade twice.
    background->SetOpacity(60);
    TLayer* above = AddPicture(saved, Numbered(2, 2), {1, 1, 3, 3});
    // below is null in the cases without a lower layer; none of those selects entry 0.
    const TLayer* active[] = {below, background, above};
    const TProjectData p = ProjectFromLayers(saved, 8, 6, active[c.activeLayer], background);
    ASSERT_EQ(p.layers.size(), c.records) << c.name;
    EXPECT_EQ(p.active, c.storedActive) << c.name;
    const storage::TProjectLayer& first = p.layers[0];
    EXPECT_EQ(first.home, (TFloatRect{0, 0, 8, 6})) << c.name;
    EXPECT_EQ(first.opacity, c.flattened ? 100 : 60) << c.name;
    // The layers as they show without the one above.
    const std::unique_ptr<TBitmap32> shown = FlattenLayersUpTo(saved, 8, 6, background->Index());
    EXPECT_TRUE(mwtest::EqualBitmaps(first.bitmap, c.flattened ? *shown : background->Bitmap())) << c.name;
    EXPECT_EQ(p.layers.back().home, (TFloatRect{1, 1, 3, 3})) << c.name;
  }
}

TEST(ProjectLayers, RotatedLayerIsStoredWithItsSourceAndAngle) {
  const TBitmap32 source = Numbered(6, 3);
  // The home rectangle is the place before turning: 12 x 6 for a 6 x 3 source.
  const TFloatRect home{2, 3, 14, 9};  // scaled 2x
  TLayerCollection saved;
  AddPicture(saved, Numbered(16, 12), {0, 0, 16, 12});
  TLayer* turned = AddPicture(saved, source, home, 0.5f);
  const TProjectData p = ThroughFile(ProjectFromLayers(saved, 16, 12, turned));
  EXPECT_EQ(p.active, 1);
  const storage::TProjectLayer& r = p.layers[1];
  EXPECT_EQ(r.angle, 0.5f);
  EXPECT_EQ(r.home, home);
  EXPECT_TRUE(mwtest::EqualBitmaps(r.bitmap, source));

  TLayerCollection opened;
  test::TestController controller;
  TLayer* back = AddProjectLayers(opened, p, &controller)[1];
  EXPECT_EQ(back->Controller(), &controller);
  EXPECT_EQ(back->Angle(), 0.5f);
  EXPECT_EQ(back->HomeLocation(), home);
  EXPECT_EQ(back->Location(), turned->Location());
  EXPECT_TRUE(mwtest::EqualBitmaps(back->Bitmap(), source));
  // Pixels of the turned picture are not in the record, which holds the 6 x 3 source, so equality
  // here means that the same rendering was repeated from source, home and angle.
  EXPECT_TRUE(mwtest::EqualBitmaps(back->DrawBitmap(), turned->DrawBitmap()));  // the rotation is rendered again
  back->Position(home, 0);  // and can be turned back without loss
  EXPECT_TRUE(mwtest::EqualBitmaps(back->DrawBitmap(), source));
}

TEST(ProjectLayers, TextLayerKeepsFontStyleAndLines) {
  NeedGui();
  TLayerCollection saved;
  AddPicture(saved, Numbered(40, 30), {0, 0, 40, 30});
  TTextLayer* t = saved.Add<TTextLayer>();
  const TFontSpec font{"DejaVu Sans", 20, 0xFF112233u, fsBold | fsItalic | fsUnderline | fsStrikeOut};
  t->SetFont(font);
  t->SetText(QStringLiteral("ab\r\ncd"));
  t->Init(false);
  t->MoveTo(3, 4);
  t->SetOpacity(60);
  const TProjectData p = ThroughFile(ProjectFromLayers(saved, 40, 30, nullptr));
  // With no active layer given, the index falls back to the first record.
  EXPECT_EQ(p.active, 0);
  const storage::TProjectLayer& r = p.layers[1];
  EXPECT_EQ(r.kind, storage::TProjectLayerKind::Text);
  EXPECT_TRUE(r.bitmap.Empty());  // no pixels stored
  EXPECT_EQ(r.text, u"ab\r\ncd");
  // The stored colour has red and blue exchanged and no alpha: 0xFF112233 becomes 0x00332211. The
  // four style flags together make 15. Reopening has to undo the exchange and put the opaque alpha
  // back, since the whole font is compared below.
  EXPECT_EQ(r.font, (storage::TProjectFont{u"DejaVu Sans", 20, 0x00332211u, 15}));
  EXPECT_EQ(r.opacity, 60);

  TLayerCollection opened;
  auto* back = dynamic_cast<TTextLayer*>(AddProjectLayers(opened, p, nullptr)[1]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Text(), QStringLiteral("ab\r\ncd"));
  EXPECT_EQ(back->Font(), font);
  EXPECT_EQ(back->Opacity(), 60);
  EXPECT_EQ(back->HomeLocation(), t->HomeLocation());
  EXPECT_TRUE(mwtest::EqualBitmaps(back->Bitmap(), t->Bitmap()));
}

TEST(ProjectLayers, OnlyDocumentLayersAreStored) {
  TLayerCollection c;
  AddPicture(c, Numbered(4, 4), {0, 0, 4, 4});
  TBitmapLayer* overlay = c.Add<TBitmapLayer>();  // a window layer, not a document layer
  // Third in the collection but second among the records, because the overlay is skipped. An
  // overlay given as the active layer has no record, so the index is 0, as for null.
  TLayer* top = AddPicture(c, Numbered(2, 2), {1, 1, 3, 3});
  EXPECT_EQ(ProjectFromLayers(c, 4, 4, top).layers.size(), 2u);
  EXPECT_EQ(ProjectFromLayers(c, 4, 4, top).active, 1);
  EXPECT_EQ(ProjectFromLayers(c, 4, 4, overlay).active, 0);
  EXPECT_EQ(ProjectFromLayers(c, 4, 4, nullptr).active, 0);
}

TEST(ProjectLayers, LoadingATextLayerIsTraced) {
  NeedGui();
  storage::TProjectLayer r;
  r.kind = storage::TProjectLayerKind::Text;
  r.home = {1, 2, 30, 20};
  r.angle = 0.25f;
  r.font = {u"DejaVu Sans", 14, 0, 0};
  r.text = u"hi";
  TProjectData p;
  p.layers.push_back(r);
  std::vector<std::string> lines;
  {
    gr::TraceCapture capture([&](const std::string& l) { lines.push_back(l); });
    TLayerCollection c;
    AddProjectLayers(c, p, nullptr);
  }
  // Our own lines, in order, among those of the calls they make.
  const std::vector<std::string> want{"»» LOADING TEXT LAYER", "   font: 14pt, DejaVu Sans", "   text      = \"hi\"",
                                      "   angle     = 0.25", "   location  = " + gr::RectToStr(r.home)};
  // Advances only on the next expected line, so other lines may come between but the order must
  // hold. Reaching want.size() means that all were found.
  std::size_t at = 0;
  for (const std::string& l : lines)
    if (at < want.size() && l == want[at]) ++at;
  EXPECT_EQ(at, want.size());
  ASSERT_GE(lines.size(), 2u);
  // rfind with position 0 is a test for a prefix. The size check above keeps size() - 2 from
  // wrapping below zero.
  EXPECT_EQ(lines[lines.size() - 2].rfind("   location:   ", 0), 0u);
  EXPECT_EQ(lines.back(), "«« LOADED TEXT LAYER");
}

TEST(ProjectLayers, RenderingBeyondOneBudgetIsRefusedBeforeAnyLayer) {
  NeedGui();
  auto text = [](std::int32_t size, std::u16string t, float angle = 0) {
    storage::TProjectLayer l;
    l.kind = storage::TProjectLayerKind::Text;
    l.home = {0, 0, 10, 10};
    l.angle = angle;
    l.font = {u"DejaVu Sans", size, 0, 0};
    l.text = std::move(t);
    return l;
  };
  auto picture = [](int w, int h, float angle) {
    storage::TProjectLayer l;
    l.home = {0, 0, 10, 10};
    l.angle = angle;
    l.bitmap.SetSize(w, h);
    return l;
  };
  // Puts a 1 x 1 background under the layers being tried, so a project that opens has one layer
  // more than it was given.
  auto project = [&](std::vector<storage::TProjectLayer> above) {
    TProjectData p;
    p.width = p.height = 10;
    p.layers.push_back(picture(1, 1, 0));
    for (auto& l : above) p.layers.push_back(std::move(l));
    return p;
  };
  // Sixteen layers of 400 points: each alone fits, together they would render about 2^29 pixels.
  std::vector<storage::TProjectLayer> sixteen(16, text(400, u"Mugwright"));
  struct Case {
    const char* what;
    TProjectData p;
    bool opens;
  };
  // The 45 degree case in numbers: 65536 * 0.7071 is about 46341 in both directions, and 46341
  // squared is about 2^31. Unturned, the same picture needs no turned copy and opens. The sizes of
  // plus and minus 2e9 still fit a signed 32-bit integer, so they reach the check as they are.
  const Case cases[] = {
      {"3072 points, the largest font", project({text(3072, u"")}), true},
      {"3073 points", project({text(3073, u"")}), false},
      {"2e9 points", project({text(2000000000, u"x")}), false},
      {"-2e9 points", project({text(-2000000000, u"x")}), false},
      {"one layer of 400 points", project({text(400, u"Mugwright")}), true},
      {"sixteen layers of 400 points", project(sixteen), false},
      // A thin picture of 64 K pixels turned by 45 degrees has a turned copy of 2^31 pixels.
      {"a turned thin picture", project({picture(65536, 1, 0.785398f)}), false},
      {"the same picture unturned", project({picture(65536, 1, 0)}), true},
      {"a photo turned", project({picture(400, 300, 0.5f)}), true},
  };
  for (const Case& c : cases) {
    TLayerCollection collection;
    // Both ways out compare with c.opens, so a missing refusal fails as surely as an unexpected
    // one. After a refusal the collection must be empty, the small background included.
    try {
      AddProjectLayers(collection, c.p, nullptr);
      EXPECT_TRUE(c.opens) << c.what;
      EXPECT_EQ(collection.Count(), int(c.p.layers.size())) << c.what;
    } catch (const std::exception& e) {
      EXPECT_FALSE(c.opens) << c.what;
      EXPECT_STREQ(e.what(), "Invalid file format") << c.what;
      EXPECT_EQ(collection.Count(), 0) << c.what;
    }
  }
}

TEST(ProjectLayers, TextAtTheLargestSizeRendersTall) {
  NeedGui();
  TProjectData p;
  p.width = p.height = 10;
  p.layers.push_back(storage::TProjectLayer{});
  p.layers[0].bitmap.SetSize(1, 1);
  storage::TProjectLayer t;
  t.kind = storage::TProjectLayerKind::Text;
  // Far smaller than the text, so a bitmap taller than 300 must come from the font size and not
  // from the stored place.
  t.home = {0, 0, 10, 10};
  t.font = {u"DejaVu Sans", 300, 0, 0};
  t.text = u"Hi";
  p.layers.push_back(t);
  TLayerCollection c;
  auto* big = dynamic_cast<TTextLayer*>(AddProjectLayers(c, p, nullptr)[1]);
  ASSERT_NE(big, nullptr);
  EXPECT_GT(big->Bitmap().Height(), 300);
}
