// animate: pictures and projects in order, each flattened and keyed as the animation panel keys
// the document, written by OUT's extension.
#include <gtest/gtest.h>

#include <fstream>

#include "CliRun.h"
#include "gr/Bitmap32.h"
#include "storage/Animation.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

using namespace cli_test;
using namespace gr;
namespace fs = std::filesystem;

namespace {

// A picture with a transparent corner, so keying shows.
TBitmap32 Striped(int w, int h, int seed) {
  // Colours stay within a byte at the sizes used here: the largest red is 17 * 11 + 1 = 188, at
  // width 12 and seed 1. The seed also sets blue, 40 for seed 1 and 80 for seed 2, so frames made
  // with different seeds can't be mistaken for one another.
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = x < 3 && y < 2 ? 0 : Color32(17 * x + seed, 11 * y, 40 * seed, 255);
  return b;
}

void WriteBmp(const fs::path& p, const TBitmap32& b) {
  std::ofstream out(p, std::ios::binary);
  b.SaveToStream(out);
}

// What the panel writes for these pictures added as frames.
std::string Expected(const fs::path& out, std::vector<TBitmap32> frames, storage::TAnimationOptions options) {
  // The frames came in by value, so keying changes these copies and the caller's pictures stay as
  // they were written to disk.
  for (TBitmap32& f : frames) storage::KeyAnimationFrame(f);
  storage::SaveAnimation(frames, options, out.string());
  return Slurp(out);
}

}  // namespace

TEST(CliAnimate, WritesWhatTheWritersWriteForKeyedFrames) {
  const fs::path dir = TempFolder("animate");
  // The two sizes differ on purpose for the check: 12 × 8 and 9 × 10, so neither frame covers the
  // other.
  const TBitmap32 a = Striped(12, 8, 1), b = Striped(9, 10, 2);
  WriteBmp(dir / "a.bmp", a);
  WriteBmp(dir / "b.bmp", b);
  struct Case {
    std::string out;
    std::vector<std::string> extra;
    // Frame rate first, then whether the animation loops.
    storage::TAnimationOptions options;
  };
  // Leaving out --fps must give 1 and leaving out --loop must give false. The second and third
  // cases swap the two options, so their order must not matter.
  const Case cases[] = {{"plain.gif", {}, {1, false}},
                        {"fast.gif", {"--loop", "--fps", "30"}, {30, true}},
                        {"tail.gif", {"--fps", "7", "--loop"}, {7, true}},
                        {"movie.swf", {"--fps", "4"}, {4, false}},
                        {"clip.webp", {"--loop"}, {1, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    // OUT stands before the inputs, and a.bmp is named twice, so a repeated input must become a
    // third frame.
    std::vector<std::string> args = {"animate", (dir / c.out).string(), (dir / "a.bmp").string(),
                                     (dir / "b.bmp").string(), (dir / "a.bmp").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = Slurp(dir / c.out);
    // Slurp gives an empty string for a file it can't open, so a missing output has to be caught
    // before the comparison.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, Expected(dir / ("expected_" + c.out), {a, b, a}, c.options));
  }
}

TEST(CliAnimate, AProjectIsFlattenedAsAFrame) {
  const fs::path dir = TempFolder("animate_qvp");
  storage::TProjectData p;
  p.width = 6;
  p.height = 4;
  storage::TProjectLayer back;
  back.home = {0, 0, 6, 4};
  back.bitmap = Striped(6, 4, 3);
  p.layers.push_back(back);
  // The dot starts as a copy of the background and then gets its own place and bitmap. Its edges
  // 2, 1, 3, 2 cover the single pixel (2, 1), which is transparent in the background, so the
  // flattened frame must show green there.
  storage::TProjectLayer dot = back;
  dot.home = {2, 1, 3, 2};
  dot.bitmap = TBitmap32(1, 1);
  dot.bitmap.Clear(0xFF00FF00u);
  p.layers.push_back(dot);
  storage::WriteProject((dir / "p.qvp").string(), p);
  // The project is flattened by convert first, and the animation made from that flat picture
  // serves as the reference for the one made from the project directly.
  ASSERT_EQ(RunCli({"convert", (dir / "p.qvp").string(), (dir / "flat.bmp").string()}).status, 0);
  ASSERT_EQ(RunCli({"animate", (dir / "from_project.gif").string(), (dir / "p.qvp").string()}).status, 0);
  ASSERT_EQ(RunCli({"animate", (dir / "from_flat.gif").string(), (dir / "flat.bmp").string()}).status, 0);
  EXPECT_EQ(Slurp(dir / "from_project.gif"), Slurp(dir / "from_flat.gif"));
  // Two unreadable files would also compare equal, as two empty strings.
  EXPECT_FALSE(Slurp(dir / "from_project.gif").empty());
}

TEST(CliAnimate, WrongArgumentsAreUsageErrors) {
  const fs::path dir = TempFolder("animate_usage");
  WriteBmp(dir / "a.bmp", Striped(4, 4, 1));
  const std::string in = (dir / "a.bmp").string(), out = (dir / "o.gif").string();
  // In order: no input, a rate just below and just above the range, a rate that is no number, a
  // repeated flag, an extension with no animation writer, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {{"animate", out},
                                                       {"animate", out, in, "--fps", "0"},
                                                       {"animate", out, in, "--fps", "31"},
                                                       {"animate", out, in, "--fps", "two"},
                                                       {"animate", out, in, "--loop", "--loop"},
                                                       {"animate", (dir / "o.png").string(), in},
                                                       {"animate", out, in, "--speed", "2"}};
  for (const auto& args : cases) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("mugwright-cli animate OUT IN... [--fps N] [--loop]"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(out));
  // These arguments are well formed, so the failure is a file error with status 1, not a usage
  // error with status 2. The path appears twice: once as the command's prefix and once inside the
  // loader's own message.
  const Result missing = RunCli({"animate", out, (dir / "none.png").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "mugwright-cli: " + (dir / "none.png").string() + ": Unable to open file: " +
                             (dir / "none.png").string() + "\n");
  EXPECT_FALSE(fs::exists(out));
}
