/*
 * Runs the built program's brush and template commands through the shell and compares the pictures
 * they write with ones made in memory by calling the effects routines directly. The fixture saves
 * a noise picture in a folder of its own; a test runs a command on it, loads the output and
 * repeats the same steps on Layer(), which has the resampling the command uses. Run() sends the
 * error stream to a file that the next run overwrites, so Stderr() speaks of the latest run. The
 * last tests fix the exit statuses, 2 for wrong arguments and 1 for file errors, together with the
 * exact messages.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects/grComic.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"

namespace fs = std::filesystem;
using gr::TBitmap32;
using gr::TPoint;
using gr::TRect;

namespace {

class CliDistort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and the test's name keeps tests within
    // one process apart.
    dir_ = fs::temp_directory_path() /
           ("mw_cli_distort_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an earlier run is emptied first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    picture_ = Noise(90, 100);
    Save(picture_, Path("in.png"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  static TBitmap32 Noise(int w, int h) {
    TBitmap32 b(w, h);
    // A fixed start value gives the same picture on every run. The unsigned multiplication wraps
    // around by definition, so the sequence doesn't depend on the platform.
    std::uint32_t s = 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        s = s * 1664525u + 1013904223u;
        // Shifting by 8 drops the low bits, which repeat soonest in a generator of this kind, and
        // leaves 24 bits for the colour beneath a full alpha.
        b.Pixel(x, y) = 0xFF000000u | (s >> 8);
      }
    return b;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Save(const TBitmap32& b, const std::string& path) { storage::SaveToImageFile(b, path); }
  static TBitmap32 Load(const std::string& path) {
    TBitmap32 b;
    storage::LoadFromImageFile(b, path);
    return b;
  }
  int Run(const std::string& args) const {
    // The arguments reach the shell as they are, so callers must put their own quotes round values
    // that contain a semicolon; otherwise the shell would end the command there.
    const std::string cmd = std::string(MW_CLI) + " " + args + " 2>" + Path("stderr.txt");
    const int status = std::system(cmd.c_str());
    // system() returns a wait status, from which the exit code has to be extracted. -1 stands for
    // a shell that did not exit normally and matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() const {
    std::ifstream in(Path("stderr.txt"));
    // The empty braces make the end-of-stream iterator, so the whole file is read, line breaks
    // included.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The in-memory picture as the command sees it: a document layer's linear resampling.
  TBitmap32 Layer() const {
    // Works on a copy, so picture_ stays as it was saved and can still serve as the unchanged
    // reference.
    TBitmap32 b = picture_;
    b.SetResampler(gr::TResamplerKind::Linear);
    return b;
  }
  fs::path dir_;
  TBitmap32 picture_;
};

TEST_F(CliDistort, BrushStrokeAlongAPath) {
  ASSERT_EQ(Run("brush " + Path("in.png") + " " + Path("out.png") +
                " --tool putty --size 30 --effect 20 --path '40,50;46,52;52,54' --ticks 3"),
            0)
      << Stderr();
  TBitmap32 expected = Layer();
  effects::TDistortionStroke s;
  // The size comes before the effect here, whatever their order on the command line. The brush is
  // set up before the button goes down.
  s.UpdateBrush(effects::ToolPutty, 30, 20, true);
  s.MouseDown(expected, true, false, TPoint{40, 50});
  // The first point of the path is where the button goes down; each later point is a move followed
  // by the full number of ticks. Two moves with 3 ticks make 6 ticks in all.
  for (TPoint p : {TPoint{46, 52}, TPoint{52, 54}}) {
    s.MouseMove(p);
    for (int k = 0; k < 3; ++k) s.TimerTick(expected);
  }
  const TBitmap32 out = Load(Path("out.png"));
  EXPECT_TRUE(mwtest::EqualBitmaps(out, expected));
  // Without this, a stroke that did nothing on both sides would pass.
  EXPECT_FALSE(mwtest::SameBytes(out, picture_));
}

// The Caricature panel takes a size of 0, which leaves the brush without maps: nothing moves.
TEST_F(CliDistort, BrushOfSizeZeroChangesNothing) {
  // The effect is set to 100, the top of its range, so the size of 0 must be what keeps the pixels
  // still.
  for (const char* tool : {"putty", "warp", "twirl"}) {
    ASSERT_EQ(Run("brush " + Path("in.png") + " " + Path("out.png") + " --tool " + tool +
                  " --size 0 --effect 100 --path '40,50;60,52' --ticks 2"),
              0)
        << Stderr();
    EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("out.png")), picture_)) << tool;
  }
}

TEST_F(CliDistort, BrushRightButtonAndDefaultTicks) {
  ASSERT_EQ(Run("brush " + Path("in.png") + " " + Path("out.png") +
                " --tool twirl --size 25 --button right --path '45,50;45,50'"),
            0)
      << Stderr();
  TBitmap32 expected = Layer();
  effects::TDistortionStroke s;
  // The command names no --effect, so the default must act as 0.
  s.UpdateBrush(effects::ToolTwirl, 25, 0, true);
  // The two flags are the left and the right button, here reversed from the putty test.
  s.MouseDown(expected, false, true, TPoint{45, 50});
  // The path names the same point twice: one press and one further point. A single tick therefore
  // matches a default of one tick per point, and no move is replayed because the pointer stays in
  // place.
  s.TimerTick(expected);
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("out.png")), expected));
}

TEST_F(CliDistort, TemplateFromTheAutomaticList) {
  ASSERT_EQ(Run("template " + Path("in.png") + " " + Path("out.png") + " --rect 10,5,80,95 --template 11"), 0)
      << Stderr();
  TBitmap32 expected = Layer();
  // The number after --template is used directly as an index into the automatic list, counting
  // from 0.
  effects::CreateAutoFaceFeatureTemplates()[11]->Apply(expected, effects::AutoMapEvent(TRect{10, 5, 80, 95}));
  const TBitmap32 out = Load(Path("out.png"));
  EXPECT_TRUE(mwtest::EqualBitmaps(out, expected));
  EXPECT_FALSE(mwtest::SameBytes(out, picture_));
}

TEST_F(CliDistort, FeaturesSelectTheManualList) {
  ASSERT_EQ(Run("template " + Path("in.png") + " " + Path("out.png") +
                " --rect 10,5,80,95 --template 2 --features '20,30;50,31;35,50;22,70;49,71'"),
            0)
      << Stderr();
  // The same five points, in the same order, as in the --features option above.
  effects::TFaceFeaturePoints f{TPoint{20, 30}, TPoint{50, 31}, TPoint{35, 50}, TPoint{22, 70}, TPoint{49, 71}};
  TBitmap32 expected = Layer();
  // Giving --features makes index 2 count in the manual list, and the map is built from the points
  // as well as the rectangle.
  effects::CreateManualFaceFeatureTemplates()[2]->Apply(expected, effects::ManualMapEvent(TRect{10, 5, 80, 95}, f));
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("out.png")), expected));
}

TEST_F(CliDistort, AllWritesOnePicturePerTemplate) {
  fs::create_directories(dir_ / "all");
  ASSERT_EQ(Run("template " + Path("in.png") + " --rect 10,5,80,95 --all " + Path("all")), 0) << Stderr();
  int files = 0;
  // The comparison adds 1 for a .png file and 0 for anything else.
  for (const auto& e : fs::directory_iterator(dir_ / "all")) files += e.path().extension() == ".png";
  // One file for each index from 0 to 13.
  EXPECT_EQ(files, 14);
  // Template 0 leaves the picture as it is.
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("all/template_00.png")), picture_));
  TBitmap32 expected = Layer();
  // The last index, which shows that file numbers and list positions still agree at the end.
  effects::CreateAutoFaceFeatureTemplates()[13]->Apply(expected, effects::AutoMapEvent(TRect{10, 5, 80, 95}));
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("all/template_13.png")), expected));

  // A folder that does not exist yet is made.
  ASSERT_EQ(Run("template " + Path("in.png") + " --rect 10,5,80,95 --all " + Path("manual/new") +
                " --features '20,30;50,31;35,50;22,70;49,71'"),
            0)
      << Stderr();
  // Two folder levels had to be made here. The manual list has five templates, so the files end at
  // 04.
  EXPECT_TRUE(fs::exists(dir_ / "manual/new/template_04.png"));
  EXPECT_FALSE(fs::exists(dir_ / "manual/new/template_05.png"));
}

TEST_F(CliDistort, OriginalTemplateGivesBackTheFaceByteForByte) {
  const std::string face = mwtest::Fixture("astronaut.png");
  ASSERT_EQ(Run("template " + face + " " + Path("out.png") + " --rect 165,50,290,200 --template 0"), 0) << Stderr();
  // Both sides pass through the same loader, so the comparison is between decoded pixels, not
  // between the two PNG files.
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("out.png")), Load(face)));
  ASSERT_EQ(Run("template " + face + " " + Path("out7.png") + " --rect 165,50,290,200 --template 7"), 0) << Stderr();
  TBitmap32 expected = Load(face);
  // Layer() serves picture_ alone, so the fixture picture needs its linear resampling set here.
  expected.SetResampler(gr::TResamplerKind::Linear);
  effects::CreateAutoFaceFeatureTemplates()[7]->Apply(expected, effects::AutoMapEvent(TRect{165, 50, 290, 200}));
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(Path("out7.png")), expected));
}

TEST_F(CliDistort, WrongArgumentsAreUsageErrors) {
  // Some limits depend on other options: template 5 exists in the automatic list but is refused
  // with --features, where the range ends at 4. A rectangle such as 50,5,10,95 has four valid
  // numbers and is refused for their order. Giving both --template and --all fails with the same
  // message as giving neither.
  const std::string in = Path("in.png"), out = Path("out.png");
  // Each names what is wrong, then the usage.
  const std::pair<std::string, std::string> cases[] = {
      {"template " + in + " " + out + " --rect 1,2,3 --template 1",
       "--rect takes Left,Top,Right,Bottom, each a whole number from 0 to 2147483647"},
      {"template " + in + " " + out + " --rect 50,5,10,95 --template 1",
       "--rect needs Left < Right and Top < Bottom"},
      {"template " + in + " " + out + " --rect 10,5,80,95 --template 14",
       "--template takes a whole number from 0 to 13"},
      {"template " + in + " " + out + " --rect 10,5,80,95 --template 5 --features '1,1;2,2;3,3;4,4;5,5'",
       "--template takes a whole number from 0 to 4"},
      {"template " + in + " " + out + " --rect 10,5,80,95 --template 1 --features '1,1;2,2;3,3;4,4'",
       "--features takes 5 points x,y separated by ';', each number from 0 to 2147483647"},
      {"template " + in + " " + out + " --rect 10,5,80,95",
       "template needs either --template N or --all DIR"},
      {"template " + in + " --rect 10,5,80,95 --template 1 --all " + Path(""),
       "template needs either --template N or --all DIR"},
      {"brush " + in + " " + out + " --tool smudge --size 10 --path 1,1",
       "--tool takes putty, warp or twirl"},
      {"brush " + in + " " + out + " --tool warp --size 1001 --path 1,1",
       "--size takes a whole number from 0 to 1000"},
      {"brush " + in + " " + out + " --tool warp --size 10 --effect 101 --path 1,1",
       "--effect takes a whole number from -100 to 100"},
      {"brush " + in + " " + out + " --tool warp --size 10 --button middle --path 1,1",
       "--button takes left or right"},
      {"brush " + in + " " + out + " --tool warp --size 10 --path '1,1;2'",
       "--path takes points x,y separated by ';', each number from -16384 to 16383"},
      {"brush " + in + " " + out + " --tool warp --size 10 --path 1,1 --ticks -1",
       "--ticks takes a whole number from 0 to 10000"},
      {"brush " + in + " " + out + " --tool warp --size 10",
       "missing --path"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(Run(args), 2) << args;
    const std::string err = Stderr();
    // The message is what stands before the usage text. If that text were absent, find() would
    // give npos and substr() would return the whole output, so its presence is checked separately.
    EXPECT_EQ(err.substr(0, err.find("\nusage:\n")), message) << args;
    EXPECT_NE(err.find("\nusage:\n"), std::string::npos) << args;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliDistort, FileErrorsExitWithOne) {
  // The arguments are valid here and the file is not, which gives status 1 and a message that
  // starts with the program's name, without the usage text.
  EXPECT_EQ(Run("brush " + Path("missing.png") + " " + Path("out.png") + " --tool warp --size 10 --path 1,1"), 1);
  EXPECT_EQ(Stderr(), "mugwright-cli: " + Path("missing.png") + ": Unable to open file: " + Path("missing.png") + "\n");
  EXPECT_EQ(Run("template " + Path("in.png") + " " + Path("out.xyz") + " --rect 10,5,80,95 --template 1"), 1);
  EXPECT_EQ(Stderr(), "mugwright-cli: " + Path("out.xyz") + ": Unknown file type\n");
}

}  // namespace
