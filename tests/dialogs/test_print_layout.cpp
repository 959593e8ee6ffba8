#include <gtest/gtest.h>

#include <map>

#include "app/Options.h"
#include "dialogs/PrintLayout.h"

using namespace dialogs;
using gr::TRect;

namespace {

// A settings key held in memory: integers and strings by name.
class TMapKey : public app::ISettingsKey {
 public:
  std::optional<QString> ReadString(const QString& name) const override {
    auto it = strings.find(name);
    return it == strings.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  std::optional<int> ReadInteger(const QString& name) const override {
    auto it = integers.find(name);
    return it == integers.end() ? std::nullopt : std::optional<int>(it->second);
  }
  void WriteString(const QString& name, const QString& value) override { strings[name] = value; }
  void WriteInteger(const QString& name, int value) override { integers[name] = value; }
  std::map<QString, QString> strings;
  std::map<QString, int> integers;
};

}  // namespace

TEST(PrintLayout, TwentyTwoResolutionsInStepsOfFifty) {
  const QStringList& r = StandardResolutions();
  ASSERT_EQ(r.size(), 22);
  EXPECT_EQ(r.front(), QStringLiteral("150"));
  EXPECT_EQ(r[3], QStringLiteral("300"));
  EXPECT_EQ(r.back(), QStringLiteral("1200"));
}

TEST(PrintLayout, CentringKeepsWhatFitsAndShrinksWhatDoesNot) {
  struct Case {
    int w, h;
    TRect page, want;
  };
  const Case cases[] = {
      {512, 512, {0, 0, 2480, 3508}, {984, 1498, 1496, 2010}},   // smaller: one pixel a dot
      {4000, 1000, {0, 0, 2480, 3508}, {0, 1444, 2480, 2064}},  // too wide: to the width
      {1000, 5000, {0, 0, 3508, 2480}, {1506, 0, 2002, 2480}},  // too high: to the height
      {2480, 3508, {0, 0, 2480, 3508}, {0, 0, 2480, 3508}},
      {11, 11, {10, 20, 20, 40}, {10, 25, 20, 35}},             // offsets from the page's corner
  };
  for (const Case& c : cases) EXPECT_EQ(CenterRect(c.w, c.h, c.page), c.want) << c.w << "x" << c.h;
}

TEST(PrintLayout, EachLayoutPlacesTheCopyOnThePage) {
  struct Case {
    TPrintLayout layout;
    int w, h, pageW, pageH;
    TRect want;
  };
  const Case cases[] = {
      {plFitToPage, 512, 512, 2480, 3508, {0, 514, 2480, 2994}},
      {plFitToPage, 512, 512, 3508, 2480, {514, 0, 2994, 2480}},
      // A picture relatively taller than the page fits by its height, never past the page.
      {plFitToPage, 100, 400, 2480, 3508, {801, 0, 1678, 3508}},
      {plCenter, 512, 512, 3508, 2480, {1498, 984, 2010, 1496}},
      {plFitToMedia, 512, 300, 2480, 3508, {0, 0, 2480, 3508}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintRect(c.layout, c.w, c.h, c.pageW, c.pageH), c.want) << int(c.layout) << " " << c.pageW;
}

TEST(PrintLayout, PreviewScalesThePageAndTheResolutionMovesOnlyCenter) {
  // A4 at 300 dpi, zoom 10 %: a 248 × 351 preview.
  const TPreview fit = PreviewLayout(plFitToPage, 512, 512, 2480, 3508, 10, 300);
  EXPECT_EQ(fit.Width, 248);
  EXPECT_EQ(fit.Height, 351);
  EXPECT_EQ(fit.Picture, (TRect{0, 51, 248, 299}));
  EXPECT_EQ(PreviewLayout(plFitToPage, 512, 512, 2480, 3508, 10, 600).Picture, fit.Picture);
  EXPECT_EQ(PreviewLayout(plCenter, 512, 512, 2480, 3508, 10, 300).Picture, (TRect{98, 150, 149, 201}));
  EXPECT_EQ(PreviewLayout(plCenter, 512, 512, 2480, 3508, 10, 600).Picture, (TRect{73, 124, 175, 226}));
  EXPECT_EQ(PreviewLayout(plFitToMedia, 512, 512, 2480, 3508, 10, 300).Picture, (TRect{0, 0, 248, 351}));
}

TEST(PrintLayout, TheZoomEditShowsThreeTimesThePercentage) {
  EXPECT_EQ(ZoomFromEdit(30), 10);
  EXPECT_EQ(ZoomFromEdit(60), 20);
  EXPECT_EQ(ZoomFromEdit(35), 12);
  // A box that fits 20 % of the page shows 60.
  EXPECT_EQ(InitialZoomEdit(500, 800, 2480, 3508), 60);
  EXPECT_EQ(InitialZoomEdit(3508, 3508, 2480, 3508), 300);
}

TEST(PrintOptions, RoundTripAndWhatIsWrittenWithoutRemember) {
  TPrintOptions o;
  o.LayoutIndex = 1;
  o.UseStandardResolution = false;
  o.StandardResolution = QStringLiteral("600");
  o.CustomResolution = QStringLiteral("450");
  o.PrintFrame = false;
  TMapKey key;
  o.Save(key);
  EXPECT_EQ(key.integers.size() + key.strings.size(), 6u);
  TPrintOptions back;
  back.Load(key);
  EXPECT_EQ(back, o);

  o.Remember = false;
  TMapKey only;
  o.Save(only);
  EXPECT_EQ(only.integers, (std::map<QString, int>{{"Remember", 0}}));
  EXPECT_TRUE(only.strings.empty());
  // Reading an unchecked "Remember" keeps the form's defaults for the rest.
  key.integers["Remember"] = 0;
  TPrintOptions defaults;
  defaults.Load(key);
  TPrintOptions want;
  want.Remember = false;
  EXPECT_EQ(defaults, want);
}

TEST(PrintOptions, AMissingValueEndsTheReading) {
  TMapKey key;
  key.integers = {{"Remember", 1}, {"LayoutIndex", 2}, {"PrintFrame", 0}};
  TPrintOptions o;
  o.Load(key);
  EXPECT_EQ(o.LayoutIndex, 2);
  EXPECT_TRUE(o.PrintFrame);  // after the missing "UseStandardResolution"
  // Unlisted resolutions and layouts keep the defaults; the custom one is limited to 1 … 1500.
  TMapKey odd;
  odd.integers = {{"Remember", 1}, {"LayoutIndex", 7}, {"UseStandardResolution", 1}, {"PrintFrame", 0}};
  odd.strings = {{"StandardResolution", "333"}, {"CustomResolution", "9000"}};
  TPrintOptions p;
  p.Load(odd);
  EXPECT_EQ(p.LayoutIndex, 0);
  EXPECT_EQ(p.StandardResolution, QStringLiteral("300"));
  EXPECT_EQ(p.CustomResolution, QStringLiteral("1500"));
  EXPECT_FALSE(p.PrintFrame);
  // No key at all: nothing changes.
  TPrintOptions none;
  none.Load(TMapKey{});
  EXPECT_EQ(none, TPrintOptions{});
}
