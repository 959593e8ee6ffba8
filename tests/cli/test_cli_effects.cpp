#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "effects/grText.h"
#include "tests/cli/CliEffectTest.h"
#include "effects/xColorBalance.h"
#include "effects/xComicEffect.h"
#include "effects/xImageEffects.h"
#include "effects/xWarhol.h"

namespace fs = std::filesystem;
using gr::TBitmap32;

namespace {

class CliEffects : public CliEffectTest {
 protected:
  void SetUp() override {
    picture_ = TBitmap32(41, 29);
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x)
        picture_.Pixel(x, y) = gr::Color32(x * 6, y * 8, ((x / 5 + y / 4) & 1) * 200 + x, x < 3 ? 0 : 255 - y);
    WritePicture("mw_cli_effects");
  }
  int Effect(const std::string& name, const std::string& options = "") const {
    fs::remove(Out());
    return Run(name + " " + In() + " " + Out() + options);
  }
};

}  // namespace

TEST_F(CliEffects, EveryNameAppliesItsRoutine) {
  using Fn = std::function<void(TBitmap32&)>;
  const TBitmap32 src = picture_;
  struct Case { std::string name, options; Fn fn; } cases[] = {
      {"sepia", "", [](TBitmap32& b) { fx::SepiaTone(b, 21); }},
      {"bw", "", fx::GrayscaleImage},
      {"invert", "", fx::InvertImage},
      {"emboss", "", fx::EmbossImage},
      {"antialias", "", fx::SmoothImage},
      {"halftone", "", fx::DitherHalftone},
      {"posterize", "", [&](TBitmap32& b) { fx::PosterizeImage(src, b); }},
      {"warhol-classic", "", [&](TBitmap32& b) { fx::PaintWarhol(src, b, 0, 5); }},
      {"warhol-random", " --seed 12", [&](TBitmap32& b) { fx::PaintWarhol(src, b, 2, 5, 12u); }},
      {"comic", "", [&](TBitmap32& b) { fx::ApplyComicFilter(b, src, 44, 6, 2, 21); }},
      {"comic", " --mask-radius 31 --black-level 5 --line-width 4 --posterize 15",
       [&](TBitmap32& b) { fx::ApplyComicFilter(b, src, 31, 10, 4, 15); }},
      {"colorbalance", "", [](TBitmap32&) {}},
      {"colorbalance", " --red 20 --green -30 --blue 5 --brightness 40 --contrast -60",
       [](TBitmap32& b) { fx::AdjustColors(b, -60, 20, -30, 5, fx::GammaFromBrightness(40)); }},
      {"textshadow", "", [](TBitmap32& b) {
         b.SetDrawMode(gr::TDrawMode::dmBlend);
         b.SetCombineMode(gr::TCombineMode::cmMerge);
         fx::ApplyTextShadow(b);
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Effect(c.name, c.options), 0) << c.name;
    TBitmap32 want = picture_;
    c.fn(want);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), want)) << c.name << c.options;
  }
  ASSERT_EQ(Effect("textshadow"), 0);
  EXPECT_EQ(Result().Width(), 53);
  ASSERT_EQ(Effect("warhol-classic"), 0);
  EXPECT_EQ(Result().Height(), 58);
}

TEST_F(CliEffects, RandomPopArtIsReproducibleWithASeed) {
  ASSERT_EQ(Effect("warhol-random", " --seed 5"), 0);
  const TBitmap32 a = Result();
  ASSERT_EQ(Effect("warhol-random", " --seed 5"), 0);
  EXPECT_TRUE(mwtest::EqualBitmaps(Result(), a));
  ASSERT_EQ(Effect("warhol-random", " --seed 6"), 0);
  EXPECT_FALSE(mwtest::SameBytes(Result(), a));
}

TEST_F(CliEffects, UnknownNamesAndKeysAreUsageErrors) {
  EXPECT_EQ(Effect("sepiaa"), 2);
  EXPECT_EQ(Effect("sepia", " --depth 30"), 2);
  EXPECT_EQ(Effect("comic", " --black 3"), 2);
  EXPECT_EQ(Effect("comic", " --posterize many"), 2);
  EXPECT_EQ(Effect("warhol-classic", " --seed 1"), 2);
  EXPECT_EQ(Effect("colorbalance", " --red"), 2);
  EXPECT_FALSE(fs::exists(Out()));
}
