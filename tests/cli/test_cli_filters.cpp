// `mugwright-cli filters` and `mugwright-cli filter`: plug-ins without a window.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "storage/_GR32.h"
#include "tests/cli/CliRun.h"
#include "tests/filters/PEBuilder.h"

using namespace cli_test;

namespace {

// getline drops the newline and yields no extra item after a final one, so the size of the result
// is the number of printed lines.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Red grows with x up to 63 * 4 = 252 and green with y up to 47 * 5 = 235, so the values stay
// within a byte and no two pixels are equal. A filter that moves pixels therefore shows up as well
// as one that recolours them.
gr::TBitmap32 Small() {
  gr::TBitmap32 b(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) b.ScanLine(y)[x] = gr::Color32(x * 4, y * 5, 128);
  return b;
}

TEST(CliFilters, ListsEveryPluginWithCategoryFileAndWhetherItRuns) {
  const Result r = RunCli({"filters"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 21u);
  // The four fields are separated by tabs, and the first and last lines pin the order of the list.
  // MW_PLUGIN_DIR is joined to its neighbours as a string literal.
  EXPECT_EQ(lines.front(), "Color Effects\tPop Art...\t" MW_PLUGIN_DIR "/PopArt.8bf\truns here");
  EXPECT_EQ(lines.back(), "Fun Effects\tPixelate...\t" MW_PLUGIN_DIR "/Pixelate.8bf\truns here");
}

TEST(CliFilters, EveryPluginRunsOnAPicture) {
  const auto dir = TempFolder("filters");
  const std::string in = (dir / "in.png").string();
  storage::SaveToImageFile(Small(), in);
  for (const std::string& line : Lines(RunCli({"filters"}).out)) {
    // Takes the text between the first two tabs. In "Color Effects\tPop Art...\t" they stand at 13
    // and 24, so the name starts at 14 and has 24 - 13 - 1 = 10 characters.
    const std::string name = line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
    const std::string out = (dir / "out.png").string();
    const Result r = RunCli({"filter", name, in, out});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    gr::TBitmap32 result;
    storage::LoadFromImageFile(result, out);
    const gr::TBitmap32 original = Small();
    // Compares 64 * 48 = 3072 pixels in storage order; one differing pixel is enough to show that
    // the filter did something.
    EXPECT_FALSE(std::equal(original.Bits(), original.Bits() + 64 * 48, result.Bits())) << name;
  }
}

TEST(CliFilters, FailuresNameThePlugin) {
  const auto dir = TempFolder("filters_fail");
  const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  storage::SaveToImageFile(Small(), in);
  // A small Windows plug-in is built in memory with a category and a name, so it can be listed
  // although its code cannot run here.
  const petest::Bytes pe = petest::PEFile({{std::string("PIPL"), 1u, petest::Description("Blur", "Soft...")}});
  std::ofstream((dir / "soft.8bf").string(), std::ios::binary).write(reinterpret_cast<const char*>(pe.data()),
                                                                      std::streamsize(pe.size()));
  // The folder also holds in.png, and the exact match shows that it is not listed.
  const Result listed = RunCli({"filters", "--dir", dir.string()});
  EXPECT_EQ(listed.out, "Blur\tSoft...\t" + (dir / "soft.8bf").string() + "\tWindows plug-in, cannot run here\n");
  struct Case {
    std::string name, dir, message;
  };
  // Three different failures: a plug-in that is listed but cannot run, one that crashes while
  // running, and a name that is not there. The crash must still end in an ordinary status 1, so
  // the tool has to outlive its plug-in.
  const Case cases[] = {
      {"Soft...", dir.string(), "The filter plug-in \"Soft...\" is a Windows plug-in and cannot run on this system."},
      {"Crash...", MW_TEST_PLUGIN_DIR, "The filter plug-in \"Crash...\" crashed (Segmentation fault)."},
      {"Nothing...", MW_TEST_PLUGIN_DIR, "Plugin \"Nothing...\" not found."},
  };
  for (const Case& c : cases) {
    const Result r = RunCli({"filter", c.name, in, out, "--dir", c.dir});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one output name, so a file left by an earlier case would also fail the later
    // ones.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
