/*
 * Runs the printing effects of the command line tool on a small generated picture and compares
 * each result with what the effect classes give when called directly. The fixture fills picture_
 * and writes it to disk; a test then runs the tool from In() to Out(), applies the same effect to
 * a copy of picture_ and expects Result() to match it. Both sides use the same effect code, so a
 * mismatch points at options, defaults or file handling. Wrong options must end with status 2.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "effects/xComicPrint.h"
#include "tests/cli/CliEffectTest.h"

namespace fs = std::filesystem;
using gr::TBitmap32;

namespace {

class CliPrint : public CliEffectTest {
 protected:
  void SetUp() override {
    picture_ = TBitmap32(53, 37);
    // The fixed seed keeps the picture the same from run to run.
    std::mt19937 rng(7);
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 53; ++x)
        picture_.Pixel(x, y) = gr::Color32(x * 4, y * 6, (x * y) % 256, 128 + rng() % 128) ^ (rng() % 16);
    // Has to come after the loop, as it writes picture_ to the input file that the tool reads.
    WritePicture("mw_cli_print");
  }
};

}  // namespace

TEST_F(CliPrint, ComicPrintPresetsAndExplicitSettings) {
  // The first case shows that no option means preset 0. In the last, all twelve settings are given
  // in the order of the structure's fields, so most swapped options would change the picture.
  struct Case { std::string args; effects::TStampPreset p; } cases[] = {
      {"", effects::kStampPresets[0]},
      {" --preset 4", effects::kStampPresets[4]},
      {" --preset 3", effects::kStampPresets[3]},
      {" --bright 2.5 --threshold-black 30 --edges-smooth 3 --cell 5 --threshold-white 200 --prewitt-line 5"
       " --db-smooth 3 --blend 70 --prewitt-shift 1 --inks 8 --prewitt-threshold 90 --ink-index 2",
       {2.5f, 30, 3, 5, 200, 5, 3, 70, 1, 8, 90, 2}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run("comic-print " + In() + " " + Out() + c.args), 0) << c.args;
    TBitmap32 expect(picture_);
    effects::StampImage(expect, c.p);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect)) << c.args;
  }
}

TEST_F(CliPrint, ComicPrintUsageErrors) {
  // The refused cases include a preset outside the range on either side, one explicit setting
  // without the others, a preset mixed with an explicit setting, an unknown option and a word for
  // a number.
  for (const char* args : {" --preset 6", " --preset -1", " --bright 2", " --preset 1 --bright 2", " --grain 3",
                           " --preset x"})
    EXPECT_EQ(Run("comic-print " + In() + " " + Out() + args), 2) << args;
  EXPECT_EQ(Run("comic-print " + In()), 2);
  EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(CliPrint, HalftoneBlurAndEdges) {
  {
    ASSERT_EQ(Run("cmy-halftone " + In() + " " + Out()), 0);
    TBitmap32 expect(picture_);
    // No --cell is given above, so this 4 is the default the tool must use.
    effects::THalftoneEffect(gr::clWhite32, 4).Halftone(expect);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect));
    ASSERT_EQ(Run("cmy-halftone " + In() + " " + Out() + " --cell 9"), 0);
    // The assignment inside the call resets expect to the untouched picture; otherwise the second
    // halftone would be laid over the first. The same is done for the blur below.
    effects::THalftoneEffect(gr::clWhite32, 9).Halftone(expect = picture_);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect));
  }
  {
    ASSERT_EQ(Run("blur " + In() + " " + Out()), 0);
    TBitmap32 expect(picture_);
    // A freshly made object carries the defaults, which the tool must not alter when no option is
    // given.
    effects::TGausianBlur().Effect(expect);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect));
    ASSERT_EQ(Run("blur " + In() + " " + Out() + " --size 4 --sigma 1.4"), 0);
    effects::TGausianBlur g;
    g.SetSize(4);
    g.SetSigma(1.4);
    g.Effect(expect = picture_);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect));
  }
  {
    ASSERT_EQ(Run("edges " + In() + " " + Out() + " --line-size 5 --shift 2"), 0);
    TBitmap32 expect(picture_);
    effects::TPrevittEdges e;
    e.SetLineSize(5);
    e.SetShift(2);
    e.Effect(expect);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), expect));
  }
  // An option belonging to no blur setting and a number written as a word are both usage errors.
  EXPECT_EQ(Run("blur " + In() + " " + Out() + " --radius 3"), 2);
  EXPECT_EQ(Run("edges " + In() + " " + Out() + " --shift two"), 2);
}
