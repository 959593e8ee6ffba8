/*
 * Checks the program's effect command against the effect routines called directly on the same
 * picture. The fixture tests build a small patterned picture, run the command on it by name and
 * options, and compare the output with what the matching routine gives. The later tests need no
 * fixture: they pass argument lists through RunCli, which quotes them for the shell, to fix the
 * accepted ranges, the error messages and the treatment of names that begin with dashes. An output
 * file left from one run would mislead the next check, so outputs are removed between runs.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "effects/EffectCatalog.h"
#include "effects/grText.h"
#include "storage/_GR32.h"
#include "tests/cli/CliEffectTest.h"
#include "tests/cli/CliRun.h"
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
    // The pattern gives effects something to act on: red and green ramps, blocks of 5 × 4 pixels
    // that switch blue up by 200, three fully transparent columns at the left, and alpha falling
    // from 255 in the top row to 227 in the bottom one. The largest colour value is 240, so
    // nothing overflows a byte.
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x)
        picture_.Pixel(x, y) = gr::Color32(x * 6, y * 8, ((x / 5 + y / 4) & 1) * 200 + x, x < 3 ? 0 : 255 - y);
    WritePicture("mw_cli_effects");
  }
  int Effect(const std::string& name, const std::string& options = "") const {
    // Without this a failed run would leave the previous picture in place to be read as its
    // result.
    fs::remove(Out());
    // The options are joined on directly, so a non-empty string must begin with a space.
    return Run(name + " " + In() + " " + Out() + options);
  }
};

}  // namespace

TEST_F(CliEffects, EveryNameAppliesItsRoutine) {
  using Fn = std::function<void(TBitmap32&)>;
  // Some routines read one bitmap and write another, so they need a source apart from the copy
  // they change.
  const TBitmap32 src = picture_;
  // Cases without options fix the command's defaults, such as 44, 6, 2 and 21 for comic. Option
  // values aren't always passed on unchanged: --black-level 5 reaches the routine as 10, and
  // --brightness 40 is first turned into a gamma. The colour balance defaults must leave the
  // picture as it was.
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
         // The shadow is expected as drawn with these two modes, and they have to be set before
         // the call.
         b.SetDrawMode(gr::TDrawMode::dmBlend);
         b.SetCombineMode(gr::TCombineMode::cmMerge);
         fx::ApplyTextShadow(b);
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Effect(c.name, c.options), 0) << c.name;
    // A new copy for each case, so effects do not build up on one another.
    TBitmap32 want = picture_;
    c.fn(want);
    EXPECT_TRUE(mwtest::EqualBitmaps(Result(), want)) << c.name << c.options;
  }
  ASSERT_EQ(Effect("textshadow"), 0);
  // The canvas grows by 12, from 41 to 53. A fixed number checks the size without relying on the
  // routine that made the expected picture.
  EXPECT_EQ(Result().Width(), 53);
  ASSERT_EQ(Effect("warhol-classic"), 0);
  // Twice the source height of 29.
  EXPECT_EQ(Result().Height(), 58);
}

TEST_F(CliEffects, RandomPopArtIsReproducibleWithASeed) {
  ASSERT_EQ(Effect("warhol-random", " --seed 5"), 0);
  const TBitmap32 a = Result();
  ASSERT_EQ(Effect("warhol-random", " --seed 5"), 0);
  EXPECT_TRUE(mwtest::EqualBitmaps(Result(), a));
  ASSERT_EQ(Effect("warhol-random", " --seed 6"), 0);
  // A seed that was ignored would pass the check above if the choice were constant, so another
  // seed must give another picture.
  EXPECT_FALSE(mwtest::SameBytes(Result(), a));
}

TEST_F(CliEffects, UnknownNamesAndKeysAreUsageErrors) {
  EXPECT_EQ(Effect("sepiaa"), 2);
  EXPECT_EQ(Effect("sepia", " --depth 30"), 2);
  // Option names must be complete: --black is not taken as short for --black-level.
  EXPECT_EQ(Effect("comic", " --black 3"), 2);
  EXPECT_EQ(Effect("comic", " --posterize many"), 2);
  // The seed belongs to the random variant, and an option known to one effect is refused by
  // another.
  EXPECT_EQ(Effect("warhol-classic", " --seed 1"), 2);
  // An option at the end of the line with no value after it.
  EXPECT_EQ(Effect("colorbalance", " --red"), 2);
  EXPECT_FALSE(fs::exists(Out()));
}

// Every refused value names its option and the range it takes; the bounds themselves are taken.
TEST(CliEffectValues, OutOfRangeAndNonNumbersAreUsageErrors) {
  const fs::path dir = cli_test::TempFolder("effect_values");
  const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  storage::SaveToImageFile(mwtest::Noise(9, 8, 3), in);
  // The sigma cases go beyond plain range errors: nan compares false with both bounds, 1e400 is
  // too large for a double, 2x has text after a valid number, and one value is empty. A size of
  // 4.5 is within range but isn't whole.
  const std::string sigma = "--sigma must be a number from 1 to 5", size = "--size must be a whole number from 3 to 12";
  struct Case { std::vector<std::string> args; std::string message; } cases[] = {
      {{"blur", "--sigma", "0.5"}, sigma},
      {{"blur", "--sigma", "5.001"}, sigma},
      {{"blur", "--sigma", "nan"}, sigma},
      {{"blur", "--sigma", "inf"}, sigma},
      {{"blur", "--sigma", "-inf"}, sigma},
      {{"blur", "--sigma", "1e400"}, sigma},
      {{"blur", "--sigma", "two"}, sigma},
      {{"blur", "--sigma", "2x"}, sigma},
      {{"blur", "--sigma", ""}, sigma},
      {{"blur", "--size", "2"}, size},
      {{"blur", "--size", "4.5"}, size},
      {{"blur", "--size", "99999999999999999999"}, size},
      {{"comic", "--posterize", "many"}, "--posterize must be a whole number from 1 to 150"},
      {{"comic", "--black-level", "21"}, "--black-level must be a whole number from 1 to 20"},
      {{"cmy-halftone", "--cell", "1"}, "--cell must be a whole number from 2 to 50"},
      {{"colorbalance", "--red", "256"}, "--red must be a whole number from -255 to 255"},
      {{"warhol-random", "--seed", "-1"}, "--seed must be a whole number from 0 to 4294967295"},
      {{"comic-print", "--preset", "6"}, "--preset must be a whole number from 0 to 5"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"effect", c.args[0], in, out};
    // The first entry is the effect's name and has already been placed before the file names; the
    // rest are options and follow them.
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const cli_test::Result r = cli_test::RunCli(args);
    EXPECT_EQ(r.status, 2) << c.message;
    // Compares the first line alone. If there is no line break, find() gives npos and the whole
    // text is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
  // Values on the bounds themselves, among them 4294967295, the largest 32-bit unsigned number.
  for (const std::vector<std::string>& ok :
       {std::vector<std::string>{"blur", "--sigma", "5", "--size", "12"}, {"blur", "--sigma", "1.0", "--size", "3"},
        {"warhol-random", "--seed", "4294967295"}, {"colorbalance", "--red", "-255"}, {"comic-print", "--preset", "5"}}) {
    std::vector<std::string> args = {"effect", ok[0], in, out};
    args.insert(args.end(), ok.begin() + 1, ok.end());
    EXPECT_EQ(cli_test::RunCli(args).status, 0) << ok[0] << " " << ok[1] << " " << ok[2];
    EXPECT_TRUE(fs::exists(out));
    // Removed so that the next pass can't find this run's file and take it for its own.
    fs::remove(out);
  }
}

// After "--" every argument is a file name, dashes and all.
TEST(CliEffectValues, DoubleDashEndsTheOptions) {
  const fs::path dir = cli_test::TempFolder("effect_dashes");
  storage::SaveToImageFile(mwtest::Noise(9, 8, 5), (dir / "-x.png").string());
  TBitmap32 picture;
  // Read back from disk, so the expected pictures start from the same pixels the command loads.
  storage::LoadFromImageFile(picture, (dir / "-x.png").string());
  auto blurred = [&](double sigma) {
    TBitmap32 b = picture;
    // Starts from the effect's defaults and changes sigma alone, as the command does when given
    // just that option. Cases without --sigma are compared with 1.0, so that must be the default.
    fx::TEffectArgs a = fx::FindEffect("blur")->Defaults();
    a.Set("sigma", sigma);
    fx::FindEffect("blur")->Run(b, a);
    return b;
  };
  // The names have to be relative to begin with a dash, since a full path begins with a folder.
  // The shell therefore changes to the folder first, and && keeps the program from running if that
  // fails.
  const std::string here = "cd " + cli_test::Quote(dir.string()) + " &&";
  // A single dash before a name, as in -x.png, is taken as a file even ahead of the "--", while a
  // name with two dashes needs it. In the last case --sigma is read as an option, which leaves the
  // command without an OUT.
  struct Case { std::vector<std::string> args; int status; std::string out; TBitmap32 want; } cases[] = {
      {{"blur", "--", "-x.png", "-y.png"}, 0, "-y.png", blurred(1.0)},
      {{"blur", "--sigma", "2", "--", "-x.png", "--y.png"}, 0, "--y.png", blurred(2.0)},
      {{"blur", "-x.png", "--", "--y.png"}, 0, "--y.png", blurred(1.0)},
      // Options after "--" are file names too: one too many.
      {{"blur", "--", "-x.png", "-y.png", "--sigma", "2"}, 2, "-y.png", {}},
      {{"blur", "-x.png", "--sigma", "2"}, 2, "--sigma", {}},
  };
  for (const Case& c : cases) {
    // Several cases write to the same name, so both possible outputs are cleared before each run.
    fs::remove(dir / "-y.png");
    fs::remove(dir / "--y.png");
    std::vector<std::string> args = {"effect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const cli_test::Result r = cli_test::RunCli(args, here);
    ASSERT_EQ(r.status, c.status) << r.err;
    // A refused command has no picture to load, and its expected bitmap is empty, so the check
    // ends with the file's absence.
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir / c.out));
      continue;
    }
    TBitmap32 got;
    storage::LoadFromImageFile(got, (dir / c.out).string());
    EXPECT_TRUE(mwtest::SameBytes(got, c.want)) << c.out;
  }
}
