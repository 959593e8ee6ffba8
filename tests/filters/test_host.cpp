// The host protocol in this process, driven by the probe plug-in.
#include <gtest/gtest.h>

#include "filters/core/PSFilterHost.h"
#include "tests/filters/HostFixture.h"

using namespace filters;
using namespace hosttest;

namespace {

// Drives the host with a scripted probe plug-in, then checks what the plug-in was given and what
// became of the picture. Run sets the buffers, the plug-in and the parameters before it executes
// the filter. The script goes in as parameter bytes, and the probe's record comes back the same
// way into seen_. input_ is the source and the caller's picture the destination, so input_ still
// holds the original pixels for comparison afterwards. The last two tests set up the host by hand
// instead of calling Run.
class Host : public ::testing::Test {
 protected:
  // Runs the probe with the script on a copy of `picture` (into `picture`).
  bool Run(probe::TScript script, gr::TBitmap32& picture) {
    // The copy comes before SetBuffers because the host is handed a raw pointer to these pixels.
    // Being a member, input_ also outlives the run.
    input_ = picture;
    host_.SetBuffers({input_.Bits(), input_.Width(), input_.Height()}, View(picture));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void. A
    // failed load is recorded and the run goes on.
    EXPECT_TRUE(host_.LoadPlugin(TestPlugin("Probe"), "TestMain", nullptr)) << host_.LoadError();
    host_.SetParameterBytes(ScriptBytes(script));
    host_.SetExecuteLast(true);
    const bool ok = host_.ExecuteFilter();
    // An exception from ExecuteFilter leaves before this line, so seen_ then keeps its earlier
    // value.
    seen_ = Seen(host_.ParameterBytes());
    return ok;
  }
  TPSFilterHost host_;
  gr::TBitmap32 input_;
  probe::TScript seen_;
};

TEST_F(Host, FillsTheRecordAndServesEveryCallbackTable) {
  gr::TBitmap32 pic = Gradient(40, 30);
  ASSERT_TRUE(Run({}, pic));
  EXPECT_EQ(seen_.ImageSize.H, 40);
  EXPECT_EQ(seen_.ImageSize.V, 30);
  EXPECT_EQ(seen_.HostSig, 0x434E5458u);
  EXPECT_EQ(seen_.Planes, 3);
  EXPECT_EQ(seen_.ImageMode, 3);
  EXPECT_EQ(seen_.FilterCase, 2);
  EXPECT_EQ(seen_.DummyPlaneValue, -1);
  EXPECT_EQ(seen_.ImageHRes, 0x480000);
  EXPECT_EQ(seen_.Depth, 8);
  EXPECT_EQ(seen_.CannotUndo, 1);
  EXPECT_EQ(seen_.BufferVersion, 2);
  EXPECT_EQ(seen_.BufferCount, 5);
  EXPECT_EQ(seen_.HandleVersion, 1);
  EXPECT_EQ(seen_.HandleCount, 7);
  EXPECT_EQ(seen_.PropertyVersion, 1);
  EXPECT_EQ(seen_.PropertyCount, 2);
  EXPECT_EQ(seen_.BufferZeroErr, -109);
  EXPECT_EQ(seen_.BufferAllocErr, 0);
  EXPECT_EQ(seen_.HandleSize, 10);
  EXPECT_EQ(seen_.HandleResized, 20);
  EXPECT_EQ(seen_.PropertyErr, -30900);
  EXPECT_EQ(seen_.SuiteErr, -30900);
  EXPECT_EQ(seen_.ColorInfoSize, std::int32_t(sizeof(TColorServicesInfo)));
  // Run with the kept parameters: no parameter dialog, then prepare, start, finish.
  EXPECT_EQ(std::vector<int>(seen_.Selectors, seen_.Selectors + seen_.SelectorCount), (std::vector<int>{2, 3, 5}));
}

TEST_F(Host, ARequestInsideTheCachedOneIsServedFromItsBuffer) {
  gr::TBitmap32 pic = Gradient(200, 150);
  probe::TScript s;
  s.RequestCount = 2;
  s.Requests[0].In = {0, 0, 100, 100};
  // Rectangles are top, left, bottom, right: this one starts at row 20, column 30 and is 10 by 10.
  s.Requests[1].In = {20, 30, 30, 40};
  ASSERT_TRUE(Run(s, pic));
  // The pointer moves 20 rows of 100 pixels and 30 pixels at 3 bytes each, 6090 bytes into the
  // first buffer. The row step stays that of the cached 100-pixel rectangle, 300 bytes and not 30.
  EXPECT_EQ(seen_.Seen[1].InData, seen_.Seen[0].InData + (20 * 100 + 30) * 3);
  EXPECT_EQ(seen_.Seen[1].InRowBytes, 300);
  EXPECT_EQ(seen_.Seen[1].FirstIn[0], 30);  // red of (30, 20)
  EXPECT_EQ(seen_.Seen[1].FirstIn[1], 20);
  EXPECT_EQ(seen_.Seen[0].InColumnBytes, 3);
  EXPECT_EQ(seen_.Seen[0].InPlaneBytes, 1);
}

TEST_F(Host, OutputIsWrittenBackPlaneByPlaneAndAlphaStays) {
  gr::TBitmap32 pic = Gradient(20, 10);
  probe::TScript s;
  s.RequestCount = 2;
  // Only green of the left half, then red and green of the right half.
  s.Requests[0].Out = {0, 0, 10, 10};
  // Lo and Hi are the first and last plane, both inclusive. OutValue is indexed by plane, so plane
  // 1 alone gets 9.
  s.Requests[0].Lo = s.Requests[0].Hi = 1;
  s.Requests[1].Out = {0, 10, 10, 20};
  s.Requests[1].Lo = 0;
  s.Requests[1].Hi = 1;
  s.OutValue[0] = 7;
  s.OutValue[1] = 9;
  ASSERT_TRUE(Run(s, pic));
  // Red 4 and blue 7 are the gradient's own values at (4, 3); only green was written.
  EXPECT_EQ(pic.ScanLine(3)[4], gr::Color32(4, 9, 7, 200));
  EXPECT_EQ(pic.ScanLine(3)[14], gr::Color32(7, 9, 17, 200));
}

TEST_F(Host, RequestsBeyondThePictureAreCutToIt) {
  gr::TBitmap32 pic = Gradient(20, 10);
  probe::TScript s;
  s.RequestCount = 1;
  s.Requests[0].In = {-5, -5, 50, 50};
  s.Requests[0].Out = {5, 15, 50, 50};
  s.OutValue[0] = s.OutValue[1] = s.OutValue[2] = 1;
  ASSERT_TRUE(Run(s, pic));
  // The input is cut to the whole 20-pixel width, the output to columns 15 to 19 and rows 5 to 9.
  // Row 4 therefore keeps its old pixels.
  EXPECT_EQ(seen_.Seen[0].InRowBytes, 20 * 3);
  EXPECT_EQ(seen_.Seen[0].OutRowBytes, 5 * 3);
  EXPECT_EQ(seen_.Seen[0].FirstIn[0], 0);
  EXPECT_EQ(pic.ScanLine(9)[19], gr::Color32(1, 1, 1, 200));
  EXPECT_EQ(pic.ScanLine(4)[19], input_.ScanLine(4)[19]);
}

TEST_F(Host, AnInputRateOfTwoSamplesEverySecondPixel) {
  gr::TBitmap32 pic = Gradient(40, 40);
  probe::TScript s;
  s.RequestCount = 1;
  // The rectangle is in reduced coordinates: columns 5 to 19 stand for source columns 10 to 38, so
  // a row still holds 15 samples.
  s.Requests[0].In = {3, 5, 20, 20};
  s.Requests[0].InputRate = 0x20000;
  ASSERT_TRUE(Run(s, pic));
  EXPECT_EQ(seen_.Seen[0].FirstIn[0], 10);  // (5, 3) sampled at (10, 6)
  EXPECT_EQ(seen_.Seen[0].FirstIn[1], 6);
  EXPECT_EQ(seen_.Seen[0].FirstIn[3], 12);
  EXPECT_EQ(seen_.Seen[0].InRowBytes, 15 * 3);
}

TEST_F(Host, APositiveResultStopsQuietlyAndPutsThePictureBack) {
  gr::TBitmap32 pic = Gradient(20, 10);
  probe::TScript s;
  s.RequestCount = 1;
  s.Requests[0].Out = {0, 0, 10, 20};
  s.FailSelector = 5;  // after the output was written back
  s.FailCode = 1;
  EXPECT_FALSE(Run(s, pic));
  EXPECT_EQ(pic.ScanLine(5)[5], input_.ScanLine(5)[5]);
  // Stopping drops the parameters as well as the output.
  EXPECT_TRUE(host_.ParameterBytes().empty());
}

TEST_F(Host, ErrorResultsRaiseTheirMessages) {
  const std::pair<int, const char*> cases[] = {
      {-30901, "A requested property could not be found."},
      {-30900, "The plug-in requires services not provided by this host."},
      {-30101, "The plug-in does not support the current color mode."},
      {-30100, "The plug-in received an erroneous parameter block."},
      {-108, "Ran out of memory [not enough room in heap zone]"},
      {-50, "Error in user parameter list"},
      {-34, "Disk full"},
      {-19, "Driver can't respond to Read call"},
      {-7, "Unknown plug-in error."},
  };
  // The same host runs every case, so a run that threw must leave it able to load and run again.
  for (const auto& [code, message] : cases) {
    gr::TBitmap32 pic = Gradient(8, 8);
    probe::TScript s;
    s.FailSelector = 3;
    s.FailCode = std::int16_t(code);
    try {
      Run(s, pic);
      ADD_FAILURE() << code << " raised nothing";
    } catch (const EPhotoshopError& e) {
      EXPECT_STREQ(e.what(), message);
      EXPECT_EQ(e.Code, code);
    }
  }
  EXPECT_EQ(PhotoshopErrorMessage(-128 + 0), "Unknown plug-in error.");
}

TEST_F(Host, AbortFromTheTestCallbackStopsTheRun) {
  gr::TBitmap32 pic = Gradient(20, 10);
  input_ = pic;
  host_.SetBuffers({input_.Bits(), 20, 10}, View(pic));
  ASSERT_TRUE(host_.LoadPlugin(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain", nullptr));
  int progress = 0;
  host_.OnProgress = [&](int, int) { ++progress; };
  // The first question is already answered with abort, so no later progress is needed for the test
  // to end.
  host_.OnTestAbort = [](bool& abort) { abort = true; };
  EXPECT_FALSE(host_.ExecuteFilter());
  EXPECT_EQ(pic.ScanLine(5)[5], input_.ScanLine(5)[5]);
  EXPECT_GE(progress, 1);
}

TEST_F(Host, AnEntryWithoutItsRoutineRunsNothing) {
  gr::TBitmap32 pic = Gradient(8, 8);
  input_ = pic;
  host_.SetBuffers({input_.Bits(), 8, 8}, View(pic));
  EXPECT_FALSE(host_.LoadPlugin(TestPlugin("Probe"), "NoSuchMain", nullptr));
  // True here only means that nothing failed: with no routine loaded, the picture is left as it
  // was.
  EXPECT_TRUE(host_.ExecuteFilter());
  EXPECT_EQ(pic.ScanLine(5)[5], input_.ScanLine(5)[5]);
}

}  // namespace
