// Plug-ins in a process of their own: the same result as in this process, and a plug-in that
// crashes, hangs, scribbles or fails leaves the picture as it was with a message naming it.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSPIPL.h"
#include "tests/filters/HostFixture.h"
#include "tests/filters/PEBuilder.h"

using namespace filters;
using namespace hosttest;

namespace {

// The plug-in runs twice on the same picture, once through the host in this process and once
// through RunFilterProcess, and both results must agree pixel for pixel.
TEST(Runner, GivesTheSamePixelsAsTheHostInThisProcess) {
  const gr::TBitmap32 original = Gradient(333, 211);
  gr::TBitmap32 here = original, there = original;
  TPSFilterHost host;
  // The untouched original is the source and a copy of it the destination, so the plug-in reads
  // unfiltered pixels even after it has written some. The cast is needed because the buffer
  // description takes a writable pointer.
  host.SetBuffers({const_cast<gr::TColor32*>(original.Bits()), 333, 211}, View(here));
  ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain", nullptr));
  ASSERT_TRUE(host.ExecuteFilter());
  TFilterJob job = Job(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain");
  std::vector<std::pair<int, int>> progress;
  TFilterEvents events;
  events.Progress = [&](int done, int total) { progress.emplace_back(done, total); };
  ASSERT_TRUE(RunFilterProcess(job, View(there), events));
  EXPECT_TRUE(std::equal(here.Bits(), here.Bits() + 333 * 211, there.Bits()));
  // Without this check a plug-in that did nothing in either run would pass the comparison above.
  EXPECT_FALSE(std::equal(original.Bits(), original.Bits() + 333 * 211, there.Bits()));
  // The handler must hear at least a start of 0 out of 1 and an end of 1 out of 1; reports in
  // between may vary in number.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), std::make_pair(0, 1));
  EXPECT_EQ(progress.back(), std::make_pair(1, 1));
  EXPECT_EQ(job.Parameters.size(), 4u);  // the kept parameters came back
}

// The run holds this thread to one processor while blocks go back and forth, but whatever
// the caller's handlers do runs with the thread's own processors, and they all come back.
TEST(Runner, HandlersAndTheThreadAfterwardsKeepTheirProcessors) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // With a single processor a confined thread looks the same as a free one, so the test could show
  // nothing.
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  gr::TBitmap32 pic = Gradient(300, 700);
  TFilterJob job = Job(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain");
  std::vector<int> seen;
  TFilterEvents events;
  events.Progress = [&](int, int) {
    cpu_set_t now;
    // Process id 0 asks about the calling thread, so this is the set in force at the moment the
    // handler runs.
    sched_getaffinity(0, sizeof now, &now);
    seen.push_back(CPU_COUNT(&now));
  };
  ASSERT_TRUE(RunFilterProcess(job, View(pic), events));
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(seen.empty());
  for (int count : seen) EXPECT_EQ(count, CPU_COUNT(&before));
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  // The sets are compared, not their sizes: a thread left on the right number of the wrong
  // processors must fail too.
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// The script travels to the probe plug-in as the job's parameters, and what the plug-in saw comes
// back the same way. The second request lies inside the first, which makes the expected address
// easy to work out.
TEST(Runner, TheProtocolCrossesTheProcessBoundaryUnchanged) {
  gr::TBitmap32 pic = Gradient(200, 150);
  probe::TScript s;
  s.RequestCount = 2;
  s.Requests[0].In = {0, 0, 100, 100};
  s.Requests[1].In = {20, 30, 30, 40};
  s.Requests[1].Out = {0, 0, 2, 2};
  s.OutValue[0] = 77;
  TFilterJob job = Job(TestPlugin("Probe"), "TestMain");
  job.ExecuteLast = true;
  job.Parameters = ScriptBytes(s);
  ASSERT_TRUE(RunFilterProcess(job, View(pic), {}));
  const probe::TScript seen = Seen(job.Parameters);
  // The second block starts 20 rows down and 30 columns in, in rows of 100 pixels with 3 bytes
  // each: (20 * 100 + 30) * 3 = 6090 bytes past the first. So a request inside the block already
  // delivered is answered from the same memory.
  EXPECT_EQ(seen.Seen[1].InData, seen.Seen[0].InData + (20 * 100 + 30) * 3);
  EXPECT_EQ(seen.Seen[1].FirstIn[0], 30);
  // Pixel (1, 1) is the last one of the 2 x 2 output block; the value for the first plane arrives
  // as red.
  EXPECT_EQ(gr::RedComponent(pic.ScanLine(1)[1]), 77u);
  EXPECT_EQ(gr::AlphaComponent(pic.ScanLine(1)[1]), 200u);
}

// A stop by the user is reported by the return value false, not by an exception, and nothing the
// plug-in had done so far may show in the picture.
TEST(Runner, TheUserStopsAPluginThatChecksForAbort) {
  gr::TBitmap32 pic = Gradient(300, 3000);
  const gr::TBitmap32 before = pic;
  TFilterJob job = Job(MW_PLUGIN_DIR "/OvalMatte.8bf", "OvalMatteMain");
  TFilterEvents events;
  // Answering true asks for the stop, here the first time the handler is called.
  events.Idle = [] { return true; };
  EXPECT_FALSE(RunFilterProcess(job, View(pic), events));
  EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 300 * 3000, pic.Bits()));
}

// The plug-in's name picks the library and also appears in the message; the phrase is the text
// expected after the quoted name.
struct Misbehaviour {
  const char* plugin;
  const char* phrase;
};

class Failing : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(Failing, LeavesThePictureAndNamesThePlugin) {
  gr::TBitmap32 pic = Gradient(64, 48);
  const gr::TBitmap32 before = pic;
  TFilterJob job = Job(TestPlugin(GetParam().plugin), "TestMain");
  // After the timeout KeepWaiting is asked whether to go on. The first call makes asked 1 and
  // answers true, the second makes it 2 and answers false, which ends the plug-in that hangs.
  job.TimeoutMs = 400;
  int asked = 0;
  TFilterEvents events;
  events.KeepWaiting = [&] { return ++asked < 2; };
  try {
    RunFilterProcess(job, View(pic), events);
    // Returning normally is a failure here, but ADD_FAILURE does not leave the test, so the
    // picture is still compared below.
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(FilterFailureMessage(std::string(GetParam().plugin) + "...", e),
              "The filter plug-in \"" + std::string(GetParam().plugin) + "...\" " + GetParam().phrase);
  }
  EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 64 * 48, pic.Bits()));
  if (std::string(GetParam().plugin) == "Hang") {
    EXPECT_EQ(asked, 2);
  }
}

// The last argument turns the plug-in's name into the test's name, so these names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Plugins, Failing,
    ::testing::Values(Misbehaviour{"Crash", "crashed (Segmentation fault)."},
                      Misbehaviour{"Scribble", "crashed (Segmentation fault)."},
                      Misbehaviour{"Hang", "stopped responding and was ended."},
                      Misbehaviour{"Outside", "failed: The plug-in received an erroneous parameter block."}),
    [](const auto& info) { return std::string(info.param.plugin); });

// Eighteen codes at two selectors make 36 runs, and in each the code, its text and the unchanged
// picture are checked.
TEST(Runner, EveryErrorCodeReachesTheEditorWithItsMessage) {
  const int codes[] = {-30901, -30900, -30101, -30100, -111, -109, -108, -50, -46, -45, -43, -39, -36, -34, -23, -20,
                       -19, -2};
  for (const int code : codes) {
    for (const int selector : {1, 4}) {
      // The environment tells the test plug-in which error to give and when; the final 1 replaces
      // the value left by the round before.
      setenv("MW_TEST_FILTER_ERROR", std::to_string(code).c_str(), 1);
      setenv("MW_TEST_FILTER_SELECTOR", std::to_string(selector).c_str(), 1);
      gr::TBitmap32 pic = Gradient(16, 16);
      const gr::TBitmap32 before = pic;
      TFilterJob job = Job(TestPlugin("Error"), "TestMain");
      try {
        RunFilterProcess(job, View(pic), {});
        ADD_FAILURE() << code;
      } catch (const EPhotoshopError& e) {
        EXPECT_EQ(e.Code, code);
        EXPECT_EQ(e.what(), PhotoshopErrorMessage(code));
      }
      EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 16 * 16, pic.Bits())) << code;
    }
  }
  // The variables belong to the whole test process, so they are removed before another test can
  // start the same plug-in.
  unsetenv("MW_TEST_FILTER_ERROR");
  unsetenv("MW_TEST_FILTER_SELECTOR");
}

// Both the positive result 1 and -128 count as a cancel: the run returns false, and an exception
// would fail the test.
TEST(Runner, ACancelInTheDialogStopsQuietly) {
  for (const char* code : {"1", "-128"}) {
    setenv("MW_TEST_FILTER_ERROR", code, 1);
    setenv("MW_TEST_FILTER_SELECTOR", "1", 1);
    gr::TBitmap32 pic = Gradient(16, 16);
    TFilterJob job = Job(TestPlugin("Error"), "TestMain");
    EXPECT_FALSE(RunFilterProcess(job, View(pic), {})) << code;
  }
  unsetenv("MW_TEST_FILTER_ERROR");
  unsetenv("MW_TEST_FILTER_SELECTOR");
}

// The editor fills and writes back blocks in the child's memory only after checking them: a
// child that lies is ended and the picture stays as it was.
TEST(Runner, BlocksOutsideThePictureOrTheChildsMemoryAreRefused) {
  // The honest row is the control: its run fails because the child ends early, not because a block
  // is refused. The other rows therefore show that the lie itself is what gets noticed.
  const struct {
    const char* lie;
    const char* phrase;
  } cases[] = {
      {"honest", "ended unexpectedly (exit status 0)"},
      {"read-outside-picture", "asked for a block outside the picture or its memory"},
      {"read-above", "asked for a block outside the picture or its memory"},
      {"read-left-of", "asked for a block outside the picture or its memory"},
      {"read-beyond-memory", "asked for a block outside the picture or its memory"},
      {"read-size-beyond-file", "asked for a block outside the picture or its memory"},
      {"read-step-zero", "asked for a block outside the picture or its memory"},
      {"read-rows-overlap", "asked for a block outside the picture or its memory"},
      {"read-planes", "asked for a block outside the picture or its memory"},
      {"unsealed", "asked for a block outside the picture or its memory"},
      {"write-beyond-memory", "handed back a block outside its memory"},
  };
  for (const auto& c : cases) {
    gr::TBitmap32 pic = Gradient(16, 16);
    const gr::TBitmap32 before = pic;
    // The lie's name takes the place of the plug-in's path, which is how the child learns which
    // one to tell.
    TFilterJob job = Job(c.lie, "TestMain");
    job.Program = MW_LYING_CHILD;
    try {
      RunFilterProcess(job, View(pic), {});
      ADD_FAILURE() << c.lie;
    } catch (const EFilterProcessError& e) {
      // The exception holds the phrase alone; the plug-in's name is added later by
      // FilterFailureMessage.
      EXPECT_EQ(std::string(e.what()), c.phrase) << c.lie;
    }
    EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 16 * 16, pic.Bits())) << c.lie;
  }
}

// Two refusals at different stages: the first goes by the plug-in's kind, the second comes from
// trying to load the library.
TEST(Runner, WindowsPluginsAndMissingLibrariesAreRefusedByName) {
  auto props = ParsePropertyList(petest::Description("Blur", "Soft...", "SoftMain"));
  // The path does not exist, yet the expected message speaks of Windows, so the kind has to be
  // judged before a failed load is reported.
  TPIPLManager windows(*props, "/nowhere/soft.8bf", TPluginKind::Windows);
  gr::TBitmap32 pic = Gradient(8, 8);
  TFilterJob job = Job("", "");
  try {
    RunPlugin(windows, job, View(pic), {});
    ADD_FAILURE();
  } catch (const EFilterProcessError& e) {
    EXPECT_EQ(FilterFailureMessage("Soft...", e),
              "The filter plug-in \"Soft...\" is a Windows plug-in and cannot run on this system.");
  }
  job = Job("/nowhere/soft.8bf", "SoftMain");
  try {
    RunFilterProcess(job, View(pic), {});
    ADD_FAILURE();
  } catch (const EFilterProcessError& e) {
    // Just the beginning is compared, since the reason after the colon may differ between systems.
    EXPECT_TRUE(std::string(e.what()).starts_with("could not be loaded: ")) << e.what();
  }
}

}  // namespace
