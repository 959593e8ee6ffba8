// Plug-ins in a process of their own: the same result as in this process, and a plug-in that
// crashes, hangs, scribbles or fails leaves the picture as it was with a message naming it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSPIPL.h"
#include "tests/filters/HostFixture.h"
#include "tests/filters/PEBuilder.h"

using namespace filters;
using namespace hosttest;

namespace {

TFilterJob Job(const std::string& file, const std::string& entry) {
  TFilterJob job;
  job.Program = MW_FILTER_PROGRAM;
  job.PluginFile = file;
  job.EntryPoint = entry;
  return job;
}

TEST(Runner, GivesTheSamePixelsAsTheHostInThisProcess) {
  const gr::TBitmap32 original = Gradient(333, 211);
  gr::TBitmap32 here = original, there = original;
  TPSFilterHost host;
  host.SetBuffers({const_cast<gr::TColor32*>(original.Bits()), 333, 211}, View(here));
  ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain", nullptr));
  ASSERT_TRUE(host.ExecuteFilter());
  TFilterJob job = Job(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain");
  std::vector<std::pair<int, int>> progress;
  TFilterEvents events;
  events.Progress = [&](int done, int total) { progress.emplace_back(done, total); };
  ASSERT_TRUE(RunFilterProcess(job, View(there), events));
  EXPECT_TRUE(std::equal(here.Bits(), here.Bits() + 333 * 211, there.Bits()));
  EXPECT_FALSE(std::equal(original.Bits(), original.Bits() + 333 * 211, there.Bits()));
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), std::make_pair(0, 1));
  EXPECT_EQ(progress.back(), std::make_pair(1, 1));
  EXPECT_EQ(job.Parameters.size(), 4u);  // the kept parameters came back
}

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
  EXPECT_EQ(seen.Seen[1].InData, seen.Seen[0].InData + (20 * 100 + 30) * 3);
  EXPECT_EQ(seen.Seen[1].FirstIn[0], 30);
  EXPECT_EQ(gr::RedComponent(pic.ScanLine(1)[1]), 77u);
  EXPECT_EQ(gr::AlphaComponent(pic.ScanLine(1)[1]), 200u);
}

TEST(Runner, TheUserStopsAPluginThatChecksForAbort) {
  gr::TBitmap32 pic = Gradient(300, 3000);
  const gr::TBitmap32 before = pic;
  TFilterJob job = Job(MW_PLUGIN_DIR "/OvalMatte.8bf", "OvalMatteMain");
  TFilterEvents events;
  events.Idle = [] { return true; };
  EXPECT_FALSE(RunFilterProcess(job, View(pic), events));
  EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 300 * 3000, pic.Bits()));
}

struct Misbehaviour {
  const char* plugin;
  const char* phrase;
};

class Failing : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(Failing, LeavesThePictureAndNamesThePlugin) {
  gr::TBitmap32 pic = Gradient(64, 48);
  const gr::TBitmap32 before = pic;
  TFilterJob job = Job(TestPlugin(GetParam().plugin), "TestMain");
  job.TimeoutMs = 400;
  int asked = 0;
  TFilterEvents events;
  events.KeepWaiting = [&] { return ++asked < 2; };
  try {
    RunFilterProcess(job, View(pic), events);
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

INSTANTIATE_TEST_SUITE_P(
    Plugins, Failing,
    ::testing::Values(Misbehaviour{"Crash", "crashed (Segmentation fault)."},
                      Misbehaviour{"Scribble", "crashed (Segmentation fault)."},
                      Misbehaviour{"Hang", "stopped responding and was ended."},
                      Misbehaviour{"Outside", "failed: The plug-in received an erroneous parameter block."}),
    [](const auto& info) { return std::string(info.param.plugin); });

TEST(Runner, EveryErrorCodeReachesTheEditorWithItsMessage) {
  const int codes[] = {-30901, -30900, -30101, -30100, -111, -109, -108, -50, -46, -45, -43, -39, -36, -34, -23, -20,
                       -19, -2};
  for (const int code : codes) {
    for (const int selector : {1, 4}) {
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
  unsetenv("MW_TEST_FILTER_ERROR");
  unsetenv("MW_TEST_FILTER_SELECTOR");
}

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

// The 3D frame with the answer 20 % and pure blue, or Cancel.
struct TFrameAnswer {
  std::vector<TParameterDialog> asked;
  bool ok = true;
  bool operator()(TParameterDialog& d) {
    asked.push_back(d);
    d.Controls[0].Value = 20;
    d.Controls[1].Value = 0x0000FF;
    return ok;
  }
};

TEST(Runner, TheEditorIsAskedForTheDialogAndItsValuesReachThePlugin) {
  const gr::TBitmap32 original = Gradient(160, 120);
  // The same answers in this process give the pixels to expect.
  gr::TBitmap32 expected = original;
  TPSFilterHost host;
  host.SetBuffers({const_cast<gr::TColor32*>(original.Bits()), 160, 120}, View(expected));
  ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain", nullptr));
  int window = 0;
  host.SetHostHandle(&window);
  TFrameAnswer here;
  host.OnParameterDialog = std::ref(here);
  ASSERT_TRUE(host.ExecuteFilter());

  gr::TBitmap32 pic = original;
  TFilterJob job = Job(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain");
  job.Window = 1;
  TFrameAnswer there;
  TFilterEvents events;
  events.ShowParameterDialog = std::ref(there);
  ASSERT_TRUE(RunFilterProcess(job, View(pic), events));
  ASSERT_EQ(there.asked.size(), 1u);
  EXPECT_EQ(there.asked[0], (TParameterDialog{"3D Frame",
                                              {{kControlInteger, "Frame width (%)", 1, 30, 7},
                                               {kControlColor, "Frame colour", 0, 0xFFFFFF, 0x967850}}}));
  EXPECT_TRUE(std::equal(expected.Bits(), expected.Bits() + 160 * 120, pic.Bits()));
  EXPECT_EQ(gr::BlueComponent(pic.ScanLine(60)[2]), 255u);  // lit blue on the left side
  EXPECT_EQ(gr::RedComponent(pic.ScanLine(60)[2]), 0u);

  // Again with the kept parameters: nothing asked, the same picture.
  gr::TBitmap32 again = original;
  job.ExecuteLast = true;
  ASSERT_TRUE(RunFilterProcess(job, View(again), events));
  EXPECT_EQ(there.asked.size(), 1u);
  EXPECT_TRUE(std::equal(pic.Bits(), pic.Bits() + 160 * 120, again.Bits()));

  // Without a window nothing is asked and the defaults differ.
  gr::TBitmap32 plain = original;
  TFilterJob windowless = Job(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain");
  ASSERT_TRUE(RunFilterProcess(windowless, View(plain), events));
  EXPECT_EQ(there.asked.size(), 1u);
  EXPECT_FALSE(std::equal(plain.Bits(), plain.Bits() + 160 * 120, pic.Bits()));

  // Cancel: the picture as it was, nothing kept.
  gr::TBitmap32 cancelled = original;
  TFilterJob cancel = Job(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain");
  cancel.Window = 1;
  there.ok = false;
  EXPECT_FALSE(RunFilterProcess(cancel, View(cancelled), events));
  EXPECT_EQ(there.asked.size(), 2u);
  EXPECT_TRUE(std::equal(original.Bits(), original.Bits() + 160 * 120, cancelled.Bits()));
  EXPECT_TRUE(cancel.Parameters.empty());
}

TEST(Runner, NoSignOfLifeIsCountedWhileTheDialogIsOpen) {
  gr::TBitmap32 pic = Gradient(64, 48);
  TFilterJob job = Job(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain");
  job.Window = 1;
  job.TimeoutMs = 150;
  int keepWaiting = 0;
  TFilterEvents events;
  events.KeepWaiting = [&] {
    ++keepWaiting;
    return false;
  };
  events.ShowParameterDialog = [](TParameterDialog&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  };
  EXPECT_TRUE(RunFilterProcess(job, View(pic), events));
  EXPECT_EQ(keepWaiting, 0);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

TEST(Runner, ADialogTheEditorCannotShowEndsTheRunAndNamesThePlugin) {
  const TParameterDialog valid{"Forged", {{kControlInteger, "Size", 1, 10, 5}}};
  const std::vector<std::uint8_t> bytes = EncodeParameterDialog(valid);
  // The title's length (2 bytes) and text, the count, then kind, min, max, value, label.
  ASSERT_EQ(bytes.size(), 34u);
  auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t v, std::size_t size = 4) {
    std::memcpy(b.data() + at, &v, size);
    return b;
  };
  TParameterDialog tooMany{"Many", std::vector<TParameterControl>(kMaxDialogControls + 1, valid.Controls[0])};
  std::vector<std::uint8_t> extra = bytes, cut(bytes.begin(), bytes.begin() + 20);
  extra.push_back(0);
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"a title longer than the bytes", with(bytes, 0, 60, 2)},
      {"a count beyond the controls", with(bytes, 8, 1000)},
      {"a negative count", with(bytes, 8, -1)},
      {"more controls than a dialog holds", EncodeParameterDialog(tooMany)},
      {"an unknown kind", with(bytes, 12, 9)},
      {"an empty range", with(bytes, 16, 11)},
      {"a value outside its range", with(bytes, 24, 11)},
      {"a colour beyond 24 bits", with(with(bytes, 12, kControlColor), 24, 0x1000000)},
      {"a label longer than the bytes", with(bytes, 28, 200, 2)},
      {"cut short", cut},
      {"bytes left over", extra},
  };
  int asked = 0;
  TFilterEvents events;
  events.ShowParameterDialog = [&](TParameterDialog& d) {
    EXPECT_EQ(d, valid);
    ++asked;
    return true;
  };
  for (const auto& [what, forged] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(DecodeParameterDialog(forged));
    setenv("MW_TEST_DIALOG_BYTES", Hex(forged).c_str(), 1);
    gr::TBitmap32 pic = Gradient(16, 16);
    const gr::TBitmap32 before = pic;
    TFilterJob job = Job(TestPlugin("Forge"), "TestMain");
    try {
      RunFilterProcess(job, View(pic), events);
      ADD_FAILURE() << "accepted";
    } catch (const EFilterProcessError& e) {
      EXPECT_EQ(FilterFailureMessage("Forge...", e),
                "The filter plug-in \"Forge...\" sent a parameter dialog the editor cannot show.");
    }
    EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 16 * 16, pic.Bits()));
  }
  EXPECT_EQ(asked, 0);
  // The same bytes unspoilt are shown.
  EXPECT_EQ(DecodeParameterDialog(bytes), valid);
  setenv("MW_TEST_DIALOG_BYTES", Hex(bytes).c_str(), 1);
  gr::TBitmap32 pic = Gradient(16, 16);
  TFilterJob job = Job(TestPlugin("Forge"), "TestMain");
  EXPECT_TRUE(RunFilterProcess(job, View(pic), events));
  EXPECT_EQ(asked, 1);
  unsetenv("MW_TEST_DIALOG_BYTES");
}

TEST(Runner, WindowsPluginsAndMissingLibrariesAreRefusedByName) {
  auto props = ParsePropertyList(petest::Description("Blur", "Soft...", "SoftMain"));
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
    EXPECT_TRUE(std::string(e.what()).starts_with("could not be loaded: ")) << e.what();
  }
}

}  // namespace
