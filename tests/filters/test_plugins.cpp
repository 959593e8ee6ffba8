// Our own plug-ins: each changes the picture the way its name says, through the host in its own
// process, reports progress and stops when asked.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSPIPL.h"
#include "tests/filters/HostFixture.h"

using namespace filters;
using namespace hosttest;

namespace {

// Runs the installed plug-ins on one generated picture and checks each result for the trait that
// its table row describes. Properties pairs a plug-in's name with a test on the picture before and
// after, and the OurPlugins fixture finds the plug-in by that name in a list loaded once for the
// suite. The first parameterised test runs it through RunPlugin with a separate host program, the
// second aborts it in a host in this process. A last test holds the table against the plug-in
// folder.
constexpr int W = 240, H = 180;

// A gradient with a flat grey patch, a noisy patch and a dark disc with a hard edge.
gr::TBitmap32 TestPicture() {
  gr::TBitmap32 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Red runs from 60 to 209, green from 80 to 199 and blue from 150 down to 91, so a plug-in
      // has room to lighten or darken without reaching 0 or 255 at once.
      int r = 60 + x * 150 / W, g = 80 + y * 120 / H, bl = 150 - x * 60 / W;
      if (x >= 60 && x < 100 && y >= 60 && y < 100) r = g = bl = 128;
      if (x >= 140 && x < 180 && y >= 60 && y < 100) {
        // The remainder is 0 to 96, so the noise is -48 to 48 and the grey 80 to 176. It depends
        // on the position alone, which makes each run see the same picture.
        const int n = int((x * 7919 + y * 104729) % 97) - 48;
        r = g = bl = 128 + n;
      }
      if ((x - 120) * (x - 120) + (y - 130) * (y - 130) < 400) r = g = bl = 20;
      b.ScanLine(y)[x] = gr::Color32(r, g, bl, 255);
    }
  return b;
}

// Holds a reference, so the bitmap must outlive it; copying a Pic copies no pixels.
struct Pic {
  const gr::TBitmap32& b;
  unsigned R(int x, int y) const { return gr::RedComponent(b.ScanLine(y)[x]); }
  unsigned G(int x, int y) const { return gr::GreenComponent(b.ScanLine(y)[x]); }
  unsigned B(int x, int y) const { return gr::BlueComponent(b.ScanLine(y)[x]); }
  unsigned L(int x, int y) const { return (R(x, y) + G(x, y) + B(x, y)) / 3; }
  gr::TColor32 At(int x, int y) const { return b.ScanLine(y)[x]; }
};

// Means of a rectangle's channels.
struct Mean {
  double r = 0, g = 0, b = 0, l = 0;
};
// x1 and y1 are exclusive. Every pixel is divided by the area as it is added, so an empty
// rectangle gives zeros.
Mean MeanOf(Pic p, int x0, int y0, int x1, int y1) {
  Mean m;
  const double n = double(x1 - x0) * (y1 - y0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      m.r += p.R(x, y) / n;
      m.g += p.G(x, y) / n;
      m.b += p.B(x, y) / n;
    }
  m.l = (m.r + m.g + m.b) / 3;
  return m;
}
// On the flat patch the mean may miss 128 by a rounding error, which is why the table compares
// with 1e-9 and not with zero.
double Variance(Pic p, int x0, int y0, int x1, int y1) {
  const double m = MeanOf(p, x0, y0, x1, y1).l;
  double v = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) v += (p.L(x, y) - m) * (p.L(x, y) - m);
  return v / ((x1 - x0) * (y1 - y0));
}
// The 20 by 20 pixels here lie between the two patches and above the disc, so they hold plain
// gradient.
bool CentreUnchanged(Pic in, Pic out) {
  for (int y = H / 2 - 10; y < H / 2 + 10; ++y)
    for (int x = W / 2 - 10; x < W / 2 + 10; ++x)
      if (in.At(x, y) != out.At(x, y)) return false;
  return true;
}
// The band of the frame along each edge, 3 pixels deep.
Mean BorderMean(Pic p) {
  // Averages the top and bottom strips over the full width; the side bands count only where they
  // meet these strips.
  Mean top = MeanOf(p, 0, 0, W, 3), bottom = MeanOf(p, 0, H - 3, W, H);
  return {(top.r + bottom.r) / 2, (top.g + bottom.g) / 2, (top.b + bottom.b) / 2, (top.l + bottom.l) / 2};
}

// One row of the table: holds decides the test, says is the wording for a failure.
struct Property {
  const char* plugin;
  const char* says;
  std::function<bool(Pic in, Pic out)> holds;
};

const std::vector<Property>& Properties() {
  static const std::vector<Property> table = {
      {"Pixelate...", "flat 12-pixel cells",
       [](Pic in, Pic out) {
         // x / 12 * 12 is the first column of the cell: 29 gives 24. Each pixel must equal its
         // cell's top left one.
         for (int y = 0; y < H; ++y)
           for (int x = 0; x < W; ++x)
             if (out.At(x, y) != out.At(x / 12 * 12, y / 12 * 12)) return false;
         return out.At(5, 5) != in.At(0, 0) || out.At(5, 5) != in.At(11, 11);
       }},
      {"Oval Matte...", "white corners, the middle untouched",
       [](Pic in, Pic out) {
         return out.At(0, 0) == gr::clWhite32 && out.At(W - 1, H - 1) == gr::clWhite32 &&
                out.At(W - 1, 0) == gr::clWhite32 && CentreUnchanged(in, out);
       }},
      {"Pop Art...", "a few flat inks",
       [](Pic, Pic out) {
         // Counts different whole pixels over the bitmap, read as one run of W * H.
         std::set<gr::TColor32> colours(out.b.Bits(), out.b.Bits() + W * H);
         return colours.size() <= 5 && colours.size() >= 3;
       }},
      {"3D Frame...", "a frame lit from the top",
       [](Pic in, Pic out) {
         // The source is brighter at the bottom by about 39, since green grows downwards, so the
         // frame has to overturn that. Leaving out 20 columns at each end keeps the side bands out
         // of the means.
         return CentreUnchanged(in, out) && MeanOf(out, 20, 0, W - 20, 3).l > MeanOf(out, 20, H - 3, W - 20, H).l + 30 &&
                out.At(1, H / 2) != in.At(1, H / 2);
       }},
      {"Comic Posterize...", "four levels per channel",
       [](Pic, Pic out) {
         // Four even levels are 0, 85, 170 and 255, the multiples of 85 in a byte.
         for (int y = 0; y < H; ++y)
           for (int x = 0; x < W; ++x)
             for (unsigned v : {out.R(x, y), out.G(x, y), out.B(x, y)})
               if (v % 85 != 0) return false;
         return true;
       }},
      {"Comic Grain...", "grain over a flat area",
       [](Pic in, Pic out) { return Variance(in, 65, 65, 95, 95) < 1e-9 && Variance(out, 65, 65, 95, 95) > 20; }},
      {"Cool Comic...", "only cool colours",
       [](Pic, Pic out) {
         for (int y = 0; y < H; ++y)
           for (int x = 0; x < W; ++x)
             if (out.B(x, y) < out.R(x, y)) return false;
         return true;
       }},
      {"Comic Paint...", "texture flattened into strokes",
       [](Pic in, Pic out) { return Variance(out, 145, 65, 175, 95) < Variance(in, 145, 65, 175, 95) / 3; }},
      {"Edge Beveler...", "a lit top and a shaded bottom edge",
       [](Pic in, Pic out) {
         return MeanOf(out, 20, 0, W - 20, 3).l > MeanOf(in, 20, 0, W - 20, 3).l + 40 &&
                MeanOf(out, 20, H - 3, W - 20, H).l < MeanOf(in, 20, H - 3, W - 20, H).l - 40 && CentreUnchanged(in, out);
       }},
      {"Edge Fade...", "edges faded into white",
       [](Pic in, Pic out) {
         return out.At(0, 0) == gr::clWhite32 && out.At(W / 2, 0) == gr::clWhite32 && CentreUnchanged(in, out);
       }},
      {"Soft Border...", "blurred edges",
       [](Pic in, Pic out) {
         // Adds up the brightness steps along row 1. L is unsigned, so without the casts a step
         // from 12 to 10 would wrap to a huge number.
         auto roughness = [](Pic p) {
           double s = 0;
           for (int x = 1; x < W; ++x) s += std::abs(int(p.L(x, 1)) - int(p.L(x - 1, 1)));
           return s;
         };
         return CentreUnchanged(in, out) && out.At(2, 2) != in.At(2, 2) && roughness(out) <= roughness(in);
       }},
      {"Sun Rays...", "light from the top left",
       [](Pic in, Pic out) {
         const double gainTL = MeanOf(out, 0, 0, 60, 45).l - MeanOf(in, 0, 0, 60, 45).l;
         const double gainBR = MeanOf(out, W - 60, H - 45, W, H).l - MeanOf(in, W - 60, H - 45, W, H).l;
         // Asking for twice the gain of the opposite corner rules out an even brightening: 30 in
         // both corners fails, as 30 is not above 60.
         return gainTL > 20 && gainTL > gainBR * 2;
       }},
      {"Aztec Frame...", "a patterned border of several colours",
       [](Pic in, Pic out) {
         std::set<gr::TColor32> colours;
         for (int x = 0; x < W; ++x)
           for (int y = 0; y < 16; ++y) colours.insert(out.At(x, y));
         return colours.size() >= 3 && CentreUnchanged(in, out);
       }},
      {"Grainy Frame...", "a ragged white border",
       [](Pic in, Pic out) {
         std::set<int> depths;
         // Walks down every eighth column until the brightness falls to 200 or less, at most to
         // the middle. A straight border gives a single depth, a ragged one several.
         for (int x = 0; x < W; x += 8) {
           int y = 0;
           while (y < H / 2 && out.L(x, y) > 200) ++y;
           depths.insert(y);
         }
         return out.L(0, 0) > 230 && depths.size() > 3 && CentreUnchanged(in, out);
       }},
      {"Groovy Frame...", "warm stripes",
       [](Pic in, Pic out) { return BorderMean(out).r > BorderMean(out).b + 60 && CentreUnchanged(in, out); }},
      {"Jungle Frame...", "green leaves",
       [](Pic in, Pic out) {
         const Mean m = BorderMean(out);
         return m.g > m.r + 40 && m.g > m.b + 40 && CentreUnchanged(in, out);
       }},
      {"Kaleidoscope Frame...", "a mirrored border",
       [](Pic in, Pic out) {
         // Checks the top 20 rows against both their left-right and their top-bottom mirror
         // images.
         for (int y = 0; y < 20; ++y)
           for (int x = 0; x < W; ++x)
             if (out.At(x, y) != out.At(W - 1 - x, y) || out.At(x, y) != out.At(x, H - 1 - y)) return false;
         return out.At(5, 5) != in.At(5, 5) && CentreUnchanged(in, out);
       }},
      {"Ocean Frame...", "blue waves",
       [](Pic in, Pic out) { return BorderMean(out).b > BorderMean(out).r + 60 && CentreUnchanged(in, out); }},
      {"Rain Forrest Frame...", "green moss with vines hanging from the top",
       [](Pic in, Pic out) {
         // Counts changed pixels in two rows equally far from their edges, 40 and 139. A border of
         // even depth gives equal counts; vines from the top tip them.
         int top = 0, bottom = 0;
         for (int x = 0; x < W; ++x) {
           top += in.At(x, 40) != out.At(x, 40);
           bottom += in.At(x, H - 41) != out.At(x, H - 41);
         }
         return BorderMean(out).g > BorderMean(out).r + 30 && top > bottom + 5 && CentreUnchanged(in, out);
       }},
      {"Transparent Frame...", "half-white glass over the border",
       [](Pic in, Pic out) {
         // Half source, half white, rounded to nearest. Red at (3, 3) is 61, so (3050 + 12750 +
         // 50) / 100 gives 158.
         return out.R(3, 3) == (in.R(3, 3) * 50 + 255 * 50 + 50) / 100 && CentreUnchanged(in, out);
       }},
      {"Bad TV...", "dark scan lines",
       [](Pic, Pic out) {
         double even = 0, odd = 0;
         // Rows are taken in pairs, so both sums cover the same number of rows and can be compared
         // without dividing.
         for (int y = 0; y + 1 < H; y += 2) {
           even += MeanOf(out, 0, y, W, y + 1).l;
           odd += MeanOf(out, 0, y + 1, W, y + 2).l;
         }
         return odd < even * 0.75;
       }},
  };
  return table;
}

class OurPlugins : public ::testing::TestWithParam<Property> {
 protected:
  // Loads the folder once for all parameters; every test of the suite shares the list.
  static void SetUpTestSuite() {
    list_ = new TPSPluginList;
    list_->LoadFromDir(MW_PLUGIN_DIR, true);
  }
  static void TearDownTestSuite() { delete list_; }
  // The reference points into list_ and is good until the suite is torn down. A missing plug-in
  // throws, because an ASSERT can't be used in a function that returns a reference; gtest reports
  // the exception as a failure.
  TPIPLManager& Plugin() {
    const int i = list_->IndexOfName(GetParam().plugin);
    if (i < 0) throw std::runtime_error(std::string("not installed: ") + GetParam().plugin);
    return (*list_)[std::size_t(i)];
  }
  static TPSPluginList* list_;
};
TPSPluginList* OurPlugins::list_ = nullptr;

TEST_P(OurPlugins, ChangesThePictureAsItsNameSaysAndReportsProgress) {
  const gr::TBitmap32 in = TestPicture();
  // The plug-in works on this copy in place, so in stays as the picture before.
  gr::TBitmap32 out = in;
  TFilterJob job;
  job.Program = MW_FILTER_PROGRAM;
  std::vector<std::pair<int, int>> progress;
  TFilterEvents events;
  events.Progress = [&](int done, int total) { progress.emplace_back(done, total); };
  ASSERT_TRUE(RunPlugin(Plugin(), job, View(out), events));
  EXPECT_TRUE(GetParam().holds(Pic{in}, Pic{out})) << GetParam().plugin << " should give " << GetParam().says;
  ASSERT_GE(progress.size(), 3u);
  // The last report must be one of one, whatever totals came before it.
  EXPECT_EQ(progress.back(), std::make_pair(1, 1));
  // The picture starts fully opaque, so any other alpha was written during the run.
  for (gr::TColor32 c : std::span(out.Bits(), W * H)) ASSERT_EQ(gr::AlphaComponent(c), 255u);
}

TEST_P(OurPlugins, StopsWhenTheAbortTestSaysSo) {
  const gr::TBitmap32 in = TestPicture();
  gr::TBitmap32 out = in;
  TPSFilterHost host;
  // The buffer description takes a pointer to writable pixels, hence the cast for the constant
  // source.
  host.SetBuffers({const_cast<gr::TColor32*>(in.Bits()), W, H}, View(out));
  ASSERT_TRUE(host.LoadPlugin(Plugin()));
  int asked = 0;
  // Aborts at the first question; a larger number would let the plug-in get further before it
  // stops.
  host.OnTestAbort = [&](bool& abort) { abort = ++asked >= 1; };
  EXPECT_FALSE(host.ExecuteFilter());
  // The whole picture is compared, so output written before the stop must have been undone as
  // well.
  EXPECT_TRUE(std::equal(in.Bits(), in.Bits() + W * H, out.Bits()));
  EXPECT_GE(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(All, OurPlugins, ::testing::ValuesIn(Properties()), [](const auto& info) {
  std::string n;
  // gtest allows no dots or spaces in test names, so "3D Frame..." becomes "3DFrame". Names that
  // differ only in such characters would clash. The cast is needed because isalnum is undefined
  // for negative values.
  for (char c : std::string(info.param.plugin))
    if (std::isalnum(static_cast<unsigned char>(c))) n.push_back(c);
  return n;
});

TEST(OurPlugins, OneForEveryNameTheGalleryCalls) {
  // This test doesn't use the fixture, so it loads its own list.
  TPSPluginList list;
  list.LoadFromDir(MW_PLUGIN_DIR, true);
  // Equal counts together with the lookups below mean that no plug-in is missing and the folder
  // holds none that the table lacks. A new plug-in therefore needs a row in Properties.
  EXPECT_EQ(list.Count(), Properties().size());
  for (const Property& p : Properties()) EXPECT_GE(list.IndexOfName(p.plugin), 0) << p.plugin;
}

}  // namespace
