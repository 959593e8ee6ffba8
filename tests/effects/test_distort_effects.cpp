/*
 * Checks putty and warp effects on noise bitmaps, alone, in templates and on a worker thread. A
 * template maps each effect's points and radius to the face, settles the number of steps, applies
 * the effect and puts the original values back, also when an error passes. Single effects are
 * compared with the same motion made by a brush stroke or by hand-composed maps. Counting and
 * failing effects make the number of applications and the error path visible.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "effects/grComic.h"
#include "gr/ThreadPool.h"
#include "tests/Errors.h"
#include "tests/TestBitmaps.h"

using namespace effects;
using gr::TBitmap32;
using gr::TFixed;
using gr::TPoint;
using gr::TRect;
using gr::TVectorMap;

using mwtest::SameBytes;

namespace {

// The same size and seed give the same picture, so the tests call this again whenever they need
// the untouched original.
TBitmap32 Noise(int w, int h, std::uint32_t seed = 7) { return mwtest::OpaqueLayerNoise(w, h, seed); }

// A putty effect that counts its applications.
class CountingPutty : public TPuttyEffect {
 public:
  // The count lives in the test and is reached by pointer, because GetStepFactors is const and the
  // template takes ownership of the effect. The integer must outlive the effect.
  CountingPutty(TPoint s, TPoint d, int r, int steps, int* calls) : TPuttyEffect(s, d, r, steps), calls_(calls) {}
  // Called once per application, so the count equals the steps made. The base class still supplies
  // the factors and the motion stays the real one.
  void GetStepFactors(TPoint c, TPoint p, TFixed& fx, TFixed& fy) const override {
    ++*calls_;
    TPuttyEffect::GetStepFactors(c, p, fx, fy);
  }

 private:
  int* calls_;
};

class CountingWarp : public TWarpEffect {
 public:
  CountingWarp(TPoint s, TPoint d, int r, int steps, int* calls) : TWarpEffect(s, d, r, steps, true), calls_(calls) {}
  void GetStepFactors(TPoint c, TPoint p, TFixed& fx, TFixed& fy) const override {
    ++*calls_;
    TWarpEffect::GetStepFactors(c, p, fx, fy);
  }

 private:
  int* calls_;
};

class FailingEffect : public TPuttyEffect {
 public:
  using TPuttyEffect::TPuttyEffect;
  // Fails while the brush map is being built, before this effect has changed a pixel.
  void BuildBrushMap(TVectorMap&, TGenericBrush&) const override { throw std::runtime_error("no map"); }
};

TEST(DistortionEffect, NoStepsLeavesTheBitmap) {
  // In a template, -1 asks for a count taken from the path. Applied directly it means no step,
  // like any count below 1.
  for (int steps : {0, -1, -5}) {
    TBitmap32 b = Noise(40, 40), before = b;
    TPuttyEffect(TPoint{10, 10}, TPoint{30, 30}, 10, steps).Apply(b);
    TWarpEffect(TPoint{20, 20}, TPoint{20, 20}, 10, steps, true).Apply(b);
    EXPECT_TRUE(mwtest::EqualBitmaps(b, before)) << steps;
  }
}

TEST(DistortionEffect, WarpInPlaceEqualsFifteenHeldWarps) {
  // The right button's warp is the effect's WarpIn, the left one's its warp out; holding the
  // brush still for fifteen applications is the effect with 15 steps at one place.
  for (bool warpIn : {true, false}) {
    TBitmap32 effect = Noise(60, 50), held = Noise(60, 50);
    // Radius 12 here matches the stroke's brush size 24, which is a diameter.
    TWarpEffect(TPoint{28, 22}, TPoint{28, 22}, 12, 15, warpIn).Apply(effect);
    TDistortionStroke s;
    ASSERT_TRUE(s.UpdateBrush(ToolWarp, 24, 0, true));
    s.MouseDown(held, !warpIn, warpIn, TPoint{28, 22});
    // MouseDown already made the first application, so fourteen ticks complete the fifteen.
    for (int k = 1; k < 15; ++k) s.TimerTick(held);
    EXPECT_TRUE(mwtest::EqualBitmaps(effect, held)) << warpIn;
    // Without this check two effects that both did nothing would pass as equal.
    EXPECT_FALSE(SameBytes(effect, Noise(60, 50)));
  }
}

TEST(DistortionEffect, PuttyPathEqualsTheBrushDraggedAlongIt) {
  // Each step of the effect moves by whole pixels with full factors.
  TBitmap32 b = Noise(60, 50);
  TPuttyEffect(TPoint{20, 25}, TPoint{32, 25}, 8, 4).Apply(b);  // three pixels a step
  TBitmap32 expected = Noise(60, 50);
  TBitmap32 source = expected;
  TVectorMap map, scratch;
  // The map covers the whole brush, twice the radius of 8 on each side.
  map.SetSize(16, 16);
  TGenericBrush brush;
  // Feather and pressure must match the effect's own brush, otherwise the vectors differ and so do
  // the pixels.
  brush.SetFeather(0.5f);
  brush.SetPressure(0.5f);
  BuildPuttyMap(map, brush);
  gr::TRemapTransformation remap;
  remap.VectorMap().SetSize(60, 50);
  // Starts at 1 because a step acts where the brush arrives: the first map is centred on x = 23,
  // with its left edge at 23 - 8 = 15. The offset is -3 pixels in 16.16 fixed point, since a
  // vector points back to where the colour comes from.
  for (int k = 1; k <= 4; ++k)
    ComposeBrushMap(remap.VectorMap(), map, scratch, TPoint{20 + 3 * k - 8, 25 - 8}, -3 * 65536, 0);
  // The picture is resampled once, after all four steps are composed. Resampling after each step
  // would blur it and give other pixels.
  gr::Transform(expected, source, remap, expected.BoundsRect());
  EXPECT_TRUE(mwtest::EqualBitmaps(b, expected));
  EXPECT_FALSE(SameBytes(b, Noise(60, 50)));
}

TEST(DistortionEffect, BrushPartlyOffTheBitmapIsClipped) {
  TBitmap32 b = Noise(30, 30), before = b;
  // Centred on the corner with radius 10, only a quarter of the brush lies on the bitmap, so
  // changes must stay in columns and rows 0 to 9.
  TWarpEffect(TPoint{0, 0}, TPoint{0, 0}, 10, 3, false).Apply(b);
  int changed = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      if (b.Pixel(x, y) != before.Pixel(x, y)) {
        EXPECT_LT(x, 10);
        EXPECT_LT(y, 10);
        ++changed;
      }
  EXPECT_GT(changed, 20);
  TBitmap32 c = Noise(30, 30);
  // This brush ends at x = -10 and misses the bitmap altogether, so nothing may change.
  TWarpEffect(TPoint{-20, 10}, TPoint{-20, 10}, 10, 3, false).Apply(c);
  EXPECT_TRUE(mwtest::EqualBitmaps(c, before));
}

// Without a given count, a putty effect takes about one step for every three pixels of its path:
// from (50, 50) to (59, 62) is 15 pixels, hence 5 steps. A warp in place has no path and takes 15.
// A given count wins over both.
TEST(DistortionTemplate, StepsResolvedFromTheMappedPath) {
  struct Case {
    TPoint src, dest;
    bool warp;
    int steps, calls;
  };
  const Case cases[] = {
      {{50, 50}, {50, 50}, false, -1, 0},   // equal points: no step
      {{50, 50}, {57, 50}, false, -1, 2},   // 7 / 3
      {{50, 50}, {59, 62}, false, -1, 5},   // 15 / 3
      {{50, 50}, {50, 54}, false, -1, 1},   // 1.33
      {{50, 50}, {50, 50}, true, -1, 15},
      {{50, 50}, {60, 50}, true, 4, 4},
      {{50, 50}, {60, 50}, false, 3, 3},
  };
  for (const auto& c : cases) {
    int calls = 0;
    TDistortionTemplate t;
    if (c.warp)
      t.AddEffect(std::make_unique<CountingWarp>(c.src, c.dest, 5, c.steps, &calls), TFaceFeature::ffNone);
    else
      t.AddEffect(std::make_unique<CountingPutty>(c.src, c.dest, 5, c.steps, &calls), TFaceFeature::ffNone);
    TBitmap32 b = Noise(100, 100);
    // No mapping is passed, so the points are used as bitmap coordinates.
    t.Apply(b, nullptr);
    EXPECT_EQ(calls, c.calls) << c.dest.X << "," << c.dest.Y;
    // The resolved count serves one application. The effect must still say -1 afterwards, or a
    // later face of another size would reuse the old count.
    EXPECT_EQ(t.Effects()[0].FEffect->Steps(), c.steps);
  }
}

TEST(DistortionTemplate, PuttyWithEqualMappedPointsHasNoSteps) {
  // 300 and 301 both land on column 3 of an 8-pixel-wide rectangle.
  int calls = 0;
  TDistortionTemplate t;
  t.AddEffect(std::make_unique<CountingPutty>(TPoint{300, 320}, TPoint{301, 321}, 400, -1, &calls),
              TFaceFeature::ffNone);
  TBitmap32 b = Noise(40, 40), before = b;
  // The rows meet too: 320 * 10 / 1000 = 3.2 and 321 * 10 / 1000 = 3.21 both land on row 3. Steps
  // are counted after mapping, so the differing template points do not matter.
  t.Apply(b, AutoMapEvent(TRect{10, 10, 18, 20}));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(mwtest::EqualBitmaps(b, before));
}

// Template coordinates span 800 x 1000 over the face rectangle. Points are cut to whole pixels:
// 300 * 125 / 800 = 46.875 gives 46, and 165 + 46 = 211. The radius uses the mean of both scales
// and is rounded: 120 * (0.15625 + 0.15) / 2 = 18.375 gives 18. Points beyond 800 are kept, so
// 1063 lands at 331, right of the face.
TEST(DistortionTemplate, AutoMapEvent) {
  struct Case {
    TRect rect;
    TPoint src, dest;
    int radius;
    TPoint msrc, mdest;
    int mradius;
  };
  const Case cases[] = {
      // the astronaut's face: 125 x 150
      {{165, 50, 290, 200}, {300, 320}, {350, 275}, 120, {211, 98}, {219, 91}, 18},  // 18.375
      {{165, 50, 290, 200}, {1063, 350}, {770, 350}, 390, {331, 102}, {285, 102}, 60},  // 59.72
      // ties round to even: (0.5 + 0.5) x 5 / 2 = 2.5, x 7 / 2 = 3.5
      {{0, 0, 400, 500}, {0, 0}, {800, 1000}, 5, {0, 0}, {400, 500}, 2},
      {{0, 0, 400, 500}, {1, 1}, {799, 999}, 7, {0, 0}, {399, 499}, 4},
  };
  for (const auto& c : cases) {
    TPoint s = c.src, d = c.dest;
    int r = c.radius;
    // The mapping changes both points and the radius in place, hence the copies of the case's
    // values.
    AutoMapEvent(c.rect)(s, d, r, TFaceFeature::ffNone);
    EXPECT_EQ(s, c.msrc) << c.src.X;
    EXPECT_EQ(d, c.mdest) << c.src.X;
    EXPECT_EQ(r, c.mradius) << c.src.X;
  }
}

// With marked features, the source becomes the feature point plus the rectangle's corner, and the
// template contributes its offset and radius times S. For the right mouth corner, 135 * 0.9975 =
// 134.66 rounds to 135, so x is 260 + 100 + 135 = 495.
TEST(DistortionTemplate, ManualEyes266ApartKeepRadiusAndOffsets) {
  TFaceFeaturePoints p;
  FeaturePoint(p, TFaceFeature::ffLeftEye) = {40, 60};
  FeaturePoint(p, TFaceFeature::ffRightEye) = {306, 60};  // 266 apart: S = 0.9975
  FeaturePoint(p, TFaceFeature::ffNose) = {170, 120};
  FeaturePoint(p, TFaceFeature::ffLeftMouthCorner) = {80, 200};
  FeaturePoint(p, TFaceFeature::ffRightMouthCorner) = {260, 205};
  const TRect rect{100, 10, 500, 400};
  struct Case {
    TFaceFeature f;
    TPoint src, dest;
    int radius;
    TPoint mdest;
    int mradius;
  };
  using F = TFaceFeature;
  const Case cases[] = {
      {F::ffLeftEye, {300, 320}, {350, 275}, 120, {190, 25}, 120},            // offset (50, -45)
      {F::ffRightEye, {490, 320}, {435, 275}, 120, {351, 25}, 120},           // (-55, -45)
      {F::ffLeftEye, {265, 320}, {265, 320}, 100, {140, 70}, 100},            // a warp in place
      {F::ffLeftMouthCorner, {300, 615}, {170, 725}, 420, {50, 320}, 419},    // (-130, 110), 418.95
      {F::ffRightMouthCorner, {490, 615}, {625, 1025}, 720, {495, 624}, 718},  // (135, 410) -> 409
  };
  for (const auto& c : cases) {
    TPoint s = c.src, d = c.dest;
    int r = c.radius;
    ManualMapEvent(rect, p)(s, d, r, c.f);
    const TPoint fp = FeaturePoint(p, c.f);
    EXPECT_EQ(s, (TPoint{fp.X + 100, fp.Y + 10}));
    EXPECT_EQ(d, c.mdest) << int(c.f);
    EXPECT_EQ(r, c.mradius) << int(c.f);
  }
}

// The eyes lie on a slant, 320 across and 240 down, so a scale taken from the horizontal distance
// alone would fail here.
TEST(DistortionTemplate, ManualScaleFollowsTheEyes) {
  TFaceFeaturePoints p{};
  FeaturePoint(p, TFaceFeature::ffLeftEye) = {0, 0};
  FeaturePoint(p, TFaceFeature::ffRightEye) = {320, 240};  // 400 apart: S = 1.5
  FeaturePoint(p, TFaceFeature::ffNose) = {10, 20};
  TPoint s{300, 320}, d{350, 275};
  int r = 121;
  ManualMapEvent(TRect{5, 6, 500, 500}, p)(s, d, r, TFaceFeature::ffNose);
  EXPECT_EQ(s, (TPoint{15, 26}));
  EXPECT_EQ(d, (TPoint{75 + 10 + 5, -68 + 20 + 6}));  // 67.5 -> 68 (even), 50 x 1.5 = 75
  EXPECT_EQ(r, 182);                                   // 181.5 -> 182
}

// The order and length of both lists are fixed here, since other tests pick templates by index.
// Entry 0 of each list has no effects and leaves the picture as it is.
TEST(DistortionTemplate, BuiltInLists) {
  const TDistortionTemplates autos = CreateAutoFaceFeatureTemplates(), manual = CreateManualFaceFeatureTemplates();
  std::vector<std::size_t> counts;
  for (const auto& t : autos) counts.push_back(t->Effects().size());
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 4, 5, 4, 2, 4, 3, 5, 3, 3, 1, 5, 1, 3}));
  counts.clear();
  for (const auto& t : manual) counts.push_back(t->Effects().size());
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 4, 4, 4, 2}));

  for (const auto& list : {&autos, &manual})
    for (const auto& t : *list)
      for (const auto& e : t->Effects()) {
        // Every built-in effect leaves its step count to the size of the face. Automatic templates
        // name no feature, while manual ones name the feature they are anchored to.
        EXPECT_EQ(e.FEffect->Steps(), -1);
        EXPECT_EQ(e.FFaceFeature == TFaceFeature::ffNone, list == &autos);
      }
  // Spot checks of single entries, with the effect's kind, show that the lists hold the right
  // effects and not merely the right number.
  const auto* w = dynamic_cast<const TWarpEffect*>(autos[5]->Effects()[2].FEffect.get());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->WarpIn());
  EXPECT_EQ(w->SrcPoint(), (TPoint{210, 765}));
  EXPECT_EQ(w->DestPoint(), (TPoint{65, 770}));
  EXPECT_EQ(w->Radius(), 330);
  const auto& p = *autos[7]->Effects()[1].FEffect;
  EXPECT_NE(dynamic_cast<const TPuttyEffect*>(&p), nullptr);
  EXPECT_EQ(p.SrcPoint(), (TPoint{1063, 350}));
  EXPECT_EQ(manual[4]->Effects()[1].FFaceFeature, TFaceFeature::ffRightMouthCorner);
  EXPECT_EQ(manual[4]->Effects()[1].FEffect->DestPoint(), (TPoint{625, 1025}));
}

// The four values that a template changes while it applies an effect.
struct EffectValues {
  TPoint src, dest;
  int radius, steps;
  friend bool operator==(const EffectValues&, const EffectValues&) = default;
};
// Copies the values out, so a later change to the effects cannot alter the snapshot.
std::vector<EffectValues> Values(const TDistortionTemplate& t) {
  std::vector<EffectValues> v;
  for (const auto& e : t.Effects())
    v.push_back({e.FEffect->SrcPoint(), e.FEffect->DestPoint(), e.FEffect->Radius(), e.FEffect->Steps()});
  return v;
}

TEST(DistortionTemplate, TemplatesRestoreTheirEffects) {
  TDistortionTemplates autos = CreateAutoFaceFeatureTemplates();
  for (auto& t : autos) {
    const auto before = Values(*t);
    TBitmap32 b = Noise(80, 90);
    t->Apply(b, AutoMapEvent(TRect{10, 10, 70, 80}));
    EXPECT_EQ(Values(*t), before);
  }
  // Applying again with another mapping gives what a fresh template gives.
  TDistortionTemplates fresh = CreateAutoFaceFeatureTemplates();
  // The used template has already been mapped to another face. Had it kept those coordinates, they
  // would be mapped a second time and the pictures would differ.
  TBitmap32 a = Noise(80, 90), b = Noise(80, 90);
  autos[3]->Apply(a, AutoMapEvent(TRect{5, 0, 75, 90}));
  fresh[3]->Apply(b, AutoMapEvent(TRect{5, 0, 75, 90}));
  EXPECT_TRUE(mwtest::EqualBitmaps(a, b));
}

// The failing effect stands in the middle, so restoring is checked for one effect that finished,
// one that threw and one that was never reached.
TEST(DistortionTemplate, EffectsAreRestoredWhenAnErrorPasses) {
  TDistortionTemplate t;
  t.AddPuttyEffect(100, 100, 200, 150, 80, TFaceFeature::ffNone);
  t.AddEffect(std::make_unique<FailingEffect>(TPoint{400, 500}, TPoint{500, 500}, 100, -1), TFaceFeature::ffNone);
  t.AddPuttyEffect(300, 300, 350, 300, 80, TFaceFeature::ffNone);
  const auto before = Values(t);
  TBitmap32 b = Noise(60, 60);
  EXPECT_EQ(mwtest::ErrorOf([&] { t.Apply(b, AutoMapEvent(TRect{0, 0, 60, 60})); }), "no map");
  EXPECT_EQ(Values(t), before);
}

// The worker must give the same pixels as a direct application. The preview is read after WaitFor
// and after the thread object is gone, so no write can overlap the comparison.
TEST(WorkThread, ComputesATemplateOnAPrivateBitmap) {
  TDistortionTemplates autos = CreateAutoFaceFeatureTemplates();
  const TRect face{20, 15, 100, 110};
  TBitmap32 direct = Noise(120, 130);
  autos[11]->Apply(direct, AutoMapEvent(face));
  TBitmap32 preview = Noise(120, 130);
  {
    TWorkThread w(*autos[11], preview, AutoMapEvent(face));
    w.WaitFor();
    EXPECT_EQ(w.ReturnValue(), 1);
  }
  EXPECT_TRUE(mwtest::EqualBitmaps(preview, direct));
  EXPECT_FALSE(SameBytes(preview, Noise(120, 130)));
}

TEST(WorkThread, AnErrorEndsItWithMinusOneAndKeepsWhatWasDone) {
  TDistortionTemplate t;
  t.AddPuttyEffect(30, 30, 45, 36, 12, TFaceFeature::ffNone);
  t.AddEffect(std::make_unique<FailingEffect>(TPoint{20, 20}, TPoint{30, 20}, 5, -1), TFaceFeature::ffNone);
  TBitmap32 preview = Noise(60, 60);
  // ReturnValue stays 0 while the worker runs and then becomes 1 or -1, so the polling loop below
  // ends with either outcome.
  TWorkThread w(t, preview, nullptr);
  while (w.ReturnValue() == 0) std::this_thread::yield();
  EXPECT_EQ(w.ReturnValue(), -1);
  w.WaitFor();
  // Only the first effect is repeated for comparison: its work stays in the preview, and the
  // failing one adds nothing.
  TBitmap32 first = Noise(60, 60);
  TPuttyEffect(TPoint{30, 30}, TPoint{45, 36}, 12, 5).Apply(first);  // 16.2 / 3 -> 5 steps
  EXPECT_TRUE(mwtest::EqualBitmaps(preview, first));
}

}  // namespace
