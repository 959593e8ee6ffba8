#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/EffectCatalog.h"
#include "effects/grText.h"
#include "tests/TestBitmaps.h"

using namespace gr;
using fx::TEffectArgs;
using fx::TEffectEntry;

namespace {

TColor32 Grey(unsigned v, unsigned a = 255) { return Color32(v, v, v, a); }

// Pixels given row by row.
TBitmap32 Picture(int w, int h, const std::vector<TColor32>& pixels) {
  TBitmap32 b(w, h);
  for (int i = 0; i < w * h; ++i) b.Pixel(i % w, i / w) = pixels[std::size_t(i)];
  return b;
}

// w x h, columns left of split in one colour, the rest in another.
TBitmap32 Halves(int w, int h, int split, TColor32 left, TColor32 right) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = x < split ? left : right;
  return b;
}

TBitmap32 Run(const TEffectEntry& e, TBitmap32 picture, const std::vector<std::pair<std::string, double>>& values = {}) {
  TEffectArgs args = e.Defaults();
  for (const auto& [key, v] : values) args.Set(key, v);
  e.Run(picture, args);
  return picture;
}

void ExpectPixels(const TBitmap32& got, int w, int h, const std::vector<TColor32>& want) {
  ASSERT_EQ(got.Width(), w);
  ASSERT_EQ(got.Height(), h);
  for (int i = 0; i < w * h; ++i)
    EXPECT_EQ(got.Pixel(i % w, i / w), want[std::size_t(i)]) << std::hex << "at " << std::dec << i % w << "," << i / w;
}

struct Case {
  const char* name;
  // Applies the entry to a small picture and checks what comes out.
  std::function<void(const TEffectEntry&)> check;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"sepia",
       [](const TEffectEntry& e) {
         ExpectPixels(Run(e, Picture(3, 1, {Grey(128, 77), Grey(255, 200), Grey(0)})), 3, 1,
                      {Color32(170, 149, 128, 77), Grey(255, 200), Color32(42, 21, 0)});
       }},
      {"bw",
       [](const TEffectEntry& e) {
         ExpectPixels(Run(e, Picture(2, 1, {Color32(255, 0, 0, 90), clWhite32})), 2, 1, {Grey(76, 90), clWhite32});
       }},
      {"invert",
       [](const TEffectEntry& e) {
         ExpectPixels(Run(e, Picture(1, 1, {Color32(10, 20, 30, 40)})), 1, 1, {Color32(245, 235, 225, 40)});
       }},
      {"emboss",
       [](const TEffectEntry& e) {
         // c + (255 - c) halves to 127; the last row meets the embossed row above it: (c + 128) div 2.
         std::vector<TColor32> want(18, Grey(127, 150));
         want.insert(want.end(), 6, Color32(164, 114, 79, 150));
         ExpectPixels(Run(e, mwtest::Uniform(6, 4, Color32(200, 100, 30, 150))), 6, 4, want);
       }},
      {"antialias",
       [](const TEffectEntry& e) {
         const TColor32 k = clBlack32, n = Color32(40, 80, 120), s = Color32(80, 40, 0);
         // The centre becomes the average of its four neighbours and keeps its alpha.
         ExpectPixels(Run(e, Picture(3, 3, {k, n, k, k, Grey(200, 99), k, k, s, k})), 3, 3,
                      {k, n, k, k, Color32(30, 30, 30, 99), k, k, s, k});
       }},
      {"halftone",
       [](const TEffectEntry& e) {
         const TBitmap32 r = Run(e, mwtest::Uniform(4, 4, Grey(128, 50)));
         // 128 against the thresholds 15 and 143, the second after the first pixel's error.
         EXPECT_EQ(r.Pixel(0, 0), Grey(255, 50));
         EXPECT_EQ(r.Pixel(1, 0), Grey(0, 50));
         for (int y = 0; y < 4; ++y)
           for (int x = 0; x < 4; ++x) EXPECT_TRUE(r.Pixel(x, y) == Grey(0, 50) || r.Pixel(x, y) == Grey(255, 50));
       }},
      {"textshadow",
       [](const TEffectEntry& e) {
         fx::TBlendingEffects shadow;
         shadow.CheckedDropShadow = true;
         const fx::TDeltaSize d = shadow.DSize();
         TBitmap32 in = mwtest::Uniform(6, 5, Color32(220, 30, 40));
         in.SetDrawMode(TDrawMode::dmOpaque);
         const TBitmap32 r = Run(e, in);
         ASSERT_EQ(r.Width(), 6 + d.dLeft + d.dRight);
         ASSERT_EQ(r.Height(), 5 + d.dTop + d.dBottom);
         // The opaque picture covers its own shadow; the shadow shows beside it.
         for (int y = 0; y < 5; ++y)
           for (int x = 0; x < 6; ++x) EXPECT_EQ(r.Pixel(d.dLeft + x, d.dTop + y), Color32(220, 30, 40));
         EXPECT_GT(AlphaComponent(r.Pixel(d.dLeft + 6, d.dTop + 5)), 0u);
         EXPECT_EQ(r.DrawMode(), TDrawMode::dmOpaque);
       }},
      {"posterize",
       [](const TEffectEntry& e) {
         // Two colours are among the eight kept; each pixel keeps its alpha.
         const TBitmap32 in = Halves(6, 4, 2, Color32(200, 10, 10, 255), Color32(10, 10, 200, 128));
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, in), in));
       }},
      {"warhol-classic",
       [](const TEffectEntry& e) {
         const TBitmap32 in = Halves(5, 4, 2, Color32(200, 10, 10), Color32(10, 10, 200));
         const TBitmap32 r = Run(e, in);
         ASSERT_EQ(r.Width(), 10);
         ASSERT_EQ(r.Height(), 8);
         // Four tiles of the same picture in different colours.
         EXPECT_NE(r.Pixel(0, 0), r.Pixel(5, 0));
         EXPECT_NE(r.Pixel(0, 0), r.Pixel(0, 4));
         EXPECT_NE(r.Pixel(5, 4), r.Pixel(0, 4));
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, in), r));
       }},
      {"warhol-random",
       [](const TEffectEntry& e) {
         EXPECT_FALSE(e.Defaults().Has("seed"));
         const TBitmap32 in = mwtest::Noisy(7, 6);
         const TBitmap32 a = Run(e, in, {{"seed", 3}});
         EXPECT_EQ(a.Width(), 14);
         EXPECT_EQ(a.Height(), 12);
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, in, {{"seed", 3}}), a));
         EXPECT_FALSE(mwtest::SameBytes(Run(e, in, {{"seed", 4294967295.0}}), a));
       }},
      {"comic",
       [](const TEffectEntry& e) {
         // Flat 100 posterizes to Round(100 / 21 + 0.5) x 21 = 105 inside the kept border.
         const TBitmap32 r = Run(e, mwtest::Uniform(10, 10, Grey(100, 60)));
         for (int y = 0; y < 10; ++y)
           for (int x = 0; x < 10; ++x) {
             const bool inner = x >= 4 && x <= 6 && y >= 4 && y <= 6;
             EXPECT_EQ(r.Pixel(x, y), Grey(inner ? 105 : 100, 60)) << x << "," << y;
           }
         // Step 20: 40 is an even multiple and stays.
         EXPECT_EQ(Run(e, mwtest::Uniform(10, 10, Grey(40)), {{"posterize", 20}}).Pixel(5, 5), Grey(40));
         // One brighter pixel (110) two rows below (5, 4): 110 - (100 + 50 - mask radius) above
         // the offset, times twice the black level, darkens 105; beyond the line width it is not seen.
         TBitmap32 spot = mwtest::Uniform(10, 10, Grey(100));
         spot.Pixel(5, 6) = Grey(110);
         struct Line { std::vector<std::pair<std::string, double>> args; unsigned want; } lines[] = {
             {{}, 105 - 6 * 4},
             {{{"black-level", 1}}, 105 - 2 * 4},
             {{{"mask-radius", 45}}, 105 - 6 * 5},
             {{{"line-width", 1}}, 105},
         };
         for (const Line& l : lines) EXPECT_EQ(Run(e, spot, l.args).Pixel(5, 4), Grey(l.want)) << l.want;
       }},
      {"comic-print",
       [](const TEffectEntry& e) {
         // Black is below the black threshold: the dark grey ink, with the picture's alpha.
         ExpectPixels(Run(e, mwtest::Uniform(12, 12, Grey(0, 180))), 12, 12,
                      std::vector<TColor32>(144, Grey(64, 180)));
         EXPECT_TRUE(mwtest::SameBytes(Run(e, mwtest::Uniform(12, 12, Grey(255, 90))),
                                         mwtest::Uniform(12, 12, Grey(255, 90))));
       }},
      {"cmy-halftone",
       [](const TEffectEntry& e) {
         // Black cells are fully inked; white ones stay paper.
         const TBitmap32 in = Halves(8, 4, 4, clBlack32, clWhite32);
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, in), in));
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, in, {{"cell", 2}}), in));
       }},
      {"blur",
       [](const TEffectEntry& e) {
         // Size 3, sigma 1: weights 10 16 10 / 16 27 16 / 10 16 10 (sum 131); 255 x w / 131.
         const TColor32 k = clBlack32;
         const TBitmap32 r = Run(e, Picture(3, 3, {k, k, k, k, Color32(0, 0, 255), k, k, k, k}),
                                 {{"size", 3}, {"sigma", 1}});
         const TColor32 c = Color32(0, 0, 19), m = Color32(0, 0, 31);
         ExpectPixels(r, 3, 3, {c, m, c, m, Color32(0, 0, 52), m, c, m, c});
       }},
      {"edges",
       [](const TEffectEntry& e) {
         // Shift 3 and line size 3 across a black-to-white step between columns 5 and 6.
         const TBitmap32 r = Run(e, Halves(12, 5, 6, clBlack32, clWhite32));
         for (int y = 0; y < 5; ++y)
           for (int x = 0; x < 12; ++x) EXPECT_EQ(r.Pixel(x, y), Grey(x >= 3 && x <= 8 ? 255 : 0)) << x << "," << y;
       }},
      {"colorbalance",
       [](const TEffectEntry& e) {
         const TBitmap32 noisy = mwtest::Noisy(9, 7);
         EXPECT_TRUE(mwtest::EqualBitmaps(Run(e, noisy), noisy));
         // Contrast 255: 200 + 73 clamps to 255, 100 - 27 = 73, 0 stays 0; then the red offset.
         ExpectPixels(Run(e, Picture(1, 1, {Color32(200, 100, 0, 33)}), {{"contrast", 255}}), 1, 1,
                      {Color32(255, 73, 0, 33)});
         ExpectPixels(Run(e, Picture(1, 1, {Color32(200, 100, 0, 33)}), {{"contrast", 255}, {"blue", 9}}), 1, 1,
                      {Color32(255, 73, 9, 33)});
       }},
  };
  return cases;
}

}  // namespace

TEST(EffectCatalog, EveryEntryAppliesItsEffect) {
  for (const TEffectEntry& e : fx::EffectCatalog()) {
    const Case* c = nullptr;
    for (const Case& k : Cases())
      if (e.Name == k.name) c = &k;
    ASSERT_NE(c, nullptr) << e.Name << " has no case";
    SCOPED_TRACE(std::string(e.Name));
    c->check(e);
  }
}

TEST(EffectCatalog, DefaultsAndPresetsAreWithinTheirRanges) {
  for (const TEffectEntry& e : fx::EffectCatalog()) {
    for (const fx::TEffectParam& p : e.Params) {
      EXPECT_LT(p.Min, p.Max) << e.Name << " --" << p.Key;
      if (p.Default) {
        EXPECT_TRUE(p.Accepts(*p.Default)) << e.Name << " --" << p.Key;
      }
    }
    for (std::size_t i = 0; i < e.Presets.size(); ++i) {
      ASSERT_EQ(e.Presets[i].size(), e.Params.size()) << e.Name;
      EXPECT_NO_THROW(e.Preset(int(i))) << e.Name << " preset " << i;
    }
  }
}

TEST(EffectCatalog, ComicPrintPresetsAreTheGallerys) {
  const TEffectEntry& print = *fx::FindEffect("comic-print");
  // Comic Print #5: brighter, whiter paper, fewer inks.
  const TEffectArgs p = print.Preset(4);
  EXPECT_FLOAT_EQ(float(p.Get("bright")), 3.0f);
  EXPECT_EQ(p.Int("threshold-black"), 50);
  EXPECT_EQ(p.Int("threshold-white"), 220);
  EXPECT_EQ(p.Int("cell"), 4);
  EXPECT_EQ(p.Int("prewitt-threshold"), 63);
  EXPECT_THROW(print.Preset(6), std::out_of_range);
  EXPECT_THROW(print.Preset(-1), std::out_of_range);
  // Without a preset it runs as the first one.
  const TBitmap32 picture = mwtest::Noisy(23, 19);
  TBitmap32 a = picture, b = picture;
  print.Run(a, print.Defaults());
  print.Run(b, print.Preset(0));
  EXPECT_TRUE(mwtest::EqualBitmaps(a, b));
}

TEST(EffectCatalog, UnknownNamesKeysAndValuesAreRefused) {
  EXPECT_EQ(fx::FindEffect("sepiaa"), nullptr);
  EXPECT_EQ(fx::FindEffect(""), nullptr);
  const TEffectEntry& blur = *fx::FindEffect("blur");
  TEffectArgs a = blur.Defaults();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Bad { const char* key; double v; } bad[] = {
      {"size", 2}, {"size", 13}, {"size", 4.5}, {"size", nan}, {"sigma", 0.99}, {"sigma", 5.01}, {"sigma", nan},
      {"sigma", inf}, {"sigma", -inf},
  };
  for (const Bad& b : bad) EXPECT_THROW(a.Set(b.key, b.v), std::out_of_range) << b.key << " " << b.v;
  EXPECT_THROW(a.Set("radius", 3), std::invalid_argument);
  EXPECT_THROW(a.Get("radius"), std::invalid_argument);
  // Refused values leave the defaults.
  EXPECT_EQ(a.Int("size"), 5);
  EXPECT_EQ(a.Get("sigma"), 1.0);
  EXPECT_THROW(fx::FindEffect("warhol-random")->Defaults().Get("seed"), std::invalid_argument);
  try {
    a.Set("sigma", 7);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "sigma must be a number from 1 to 5");
  }
}
