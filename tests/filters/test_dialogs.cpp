// The parameter dialog plug-ins ask the host for: answered by the host's handler only when
// there is a window, carried from the plug-in's process to the editor and checked there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSFilterHost.h"
#include "tests/filters/HostFixture.h"

using namespace filters;
using namespace hosttest;

namespace {

// Whether the picture is flat cells of exactly n × n pixels (the gradient differs column by column).
bool Cells(const gr::TBitmap32& b, int n) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[x] != b.ScanLine(y / n * n)[x / n * n]) return false;
  // Larger cells that are multiples of n would pass the loop, so a colour change at column n is
  // required, except where the picture is too narrow to have that column.
  return n >= b.Width() || b.ScanLine(0)[n] != b.ScanLine(0)[n - 1];
}

TEST(DialogSuite, AsksTheHandlerOnlyWithAWindow) {
  // `ran` is what ExecuteFilter should return and `cell` the resulting cell size; 12 is Pixelate's
  // default, used when nobody is asked, and 200 its upper limit. On Cancel `cell` is not looked
  // at.
  struct Case {
    const char* what;
    bool window, handler;
    int answer;  // 0: Cancel
    bool ran;
    int cell, asked;
  };
  const Case cases[] = {
      {"OK with a new value", true, true, 30, true, 30, 1},
      {"a value beyond the range is held to it", true, true, 5000, true, 200, 1},
      {"Cancel", true, true, 0, false, 0, 1},
      {"no window", false, true, 30, true, 12, 0},
      {"no handler", true, false, 30, true, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 250 columns leave a second cell to compare with even at the largest size, 200.
    gr::TBitmap32 pic = Gradient(250, 60);
    gr::TBitmap32 input = pic;
    TPSFilterHost host;
    // The filter reads `input` and writes `pic`, so `input` stays as the reference for the
    // cancelled case and as the fresh start for the second run.
    host.SetBuffers({input.Bits(), 250, 60}, View(pic));
    ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain", nullptr));
    int dummyWindow = 0;
    host.SetHostHandle(c.window ? &dummyWindow : nullptr);
    std::vector<TParameterDialog> asked;
    if (c.handler)
      host.OnParameterDialog = [&](TParameterDialog& d) {
        // Copied before the answer goes in, so the check below sees what the plug-in asked. On
        // Cancel the 0 is written as well and must have no effect.
        asked.push_back(d);
        d.Controls[0].Value = c.answer;
        return c.answer != 0;
      };
    EXPECT_EQ(host.ExecuteFilter(), c.ran);
    ASSERT_EQ(int(asked.size()), c.asked);
    if (c.asked) {
      EXPECT_EQ(asked[0], (TParameterDialog{"Pixelate", {{kControlInteger, "Cell size (pixels)", 2, 200, 12}}}));
    }
    if (!c.ran) {
      EXPECT_TRUE(std::equal(input.Bits(), input.Bits() + 250 * 60, pic.Bits()));
      EXPECT_TRUE(host.ParameterBytes().empty());
      continue;
    }
    EXPECT_TRUE(Cells(pic, c.cell));
    // The kept value, and a run with it asks nothing and gives the same.
    std::int32_t kept = 0;
    // Pixelate keeps exactly one 32-bit number, the cell size after it was held to the range.
    ASSERT_EQ(host.ParameterBytes().size(), sizeof kept);
    std::memcpy(&kept, host.ParameterBytes().data(), sizeof kept);
    EXPECT_EQ(kept, c.cell);
    const gr::TBitmap32 first = pic;
    pic = input;
    host.SetExecuteLast(true);
    ASSERT_TRUE(host.ExecuteFilter());
    EXPECT_EQ(int(asked.size()), c.asked);
    EXPECT_TRUE(std::equal(first.Bits(), first.Bits() + 250 * 60, pic.Bits()));
  }
}

// Kept bytes reach the plug-in without a dialog, so the range has to be applied apart from the
// dialog's own check: 1 and -7 become 2, and 5000 becomes 200.
TEST(DialogSuite, KeptValuesOutsideTheirRangeAreHeldToIt) {
  for (const auto& [kept, cell] : {std::pair{1, 2}, std::pair{5000, 200}, std::pair{-7, 2}}) {
    gr::TBitmap32 pic = Gradient(250, 60);
    gr::TBitmap32 input = pic;
    TPSFilterHost host;
    host.SetBuffers({input.Bits(), 250, 60}, View(pic));
    ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain", nullptr));
    std::vector<std::uint8_t> bytes(sizeof kept);
    std::memcpy(bytes.data(), &kept, sizeof kept);
    host.SetParameterBytes(bytes);
    host.SetExecuteLast(true);
    ASSERT_TRUE(host.ExecuteFilter());
    EXPECT_TRUE(Cells(pic, cell)) << kept;
  }
}

// Calls the host's dialog entry directly, with no plug-in loaded. Each bad list must give
// kParamErr without reaching the handler.
TEST(DialogSuite, RefusesAListItCannotShow) {
  TPSFilterHost host;
  int window = 0, asked = 0;
  host.SetHostHandle(&window);
  host.OnParameterDialog = [&](TParameterDialog&) {
    ++asked;
    return true;
  };
  TDialogControl good{kControlInteger, "Size", 1, 10, 5};
  // One control over the limit, all of them valid, so that only the count can be refused.
  TDialogControl many[kMaxDialogControls + 1];
  for (TDialogControl& c : many) c = good;
  TDialogControl unknownKind = good, emptyRange = good;
  unknownKind.Kind = 7;
  emptyRange.Min = 11;
  const struct {
    const char* what;
    TDialogControl* controls;
    std::int32_t count;
  } cases[] = {
      {"a negative count", &good, -1},
      {"more controls than a dialog holds", many, kMaxDialogControls + 1},
      {"no controls behind the count", nullptr, 1},
      {"an unknown kind", &unknownKind, 1},
      {"an empty range", &emptyRange, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(host.ParameterDialog("T", c.controls, c.count), kParamErr) << c.what;
  EXPECT_EQ(asked, 0);
  // A value outside its range is shown held to it.
  TDialogControl wide = good;
  wide.Value = 99;
  // `asked` now takes the value shown. 99 is cut to 10 before the handler sees it, and 10 also
  // comes back into the caller's control; the null title is accepted.
  host.OnParameterDialog = [&](TParameterDialog& d) {
    asked = d.Controls[0].Value;
    return true;
  };
  EXPECT_EQ(host.ParameterDialog(nullptr, &wide, 1), kNoErr);
  EXPECT_EQ(asked, 10);
  EXPECT_EQ(wide.Value, 10);
}

// The 3D frame with the answer 20 % and pure blue, or Cancel.
struct TFrameAnswer {
  // Handed over with std::ref, because std::function would otherwise copy the object and the test
  // would read an `asked` that stays empty.
  std::vector<TParameterDialog> asked;
  bool ok = true;
  bool operator()(TParameterDialog& d) {
    asked.push_back(d);
    d.Controls[0].Value = 20;
    d.Controls[1].Value = 0x0000FF;
    return ok;
  }
};

TEST(DialogSuite, TheEditorIsAskedAcrossTheProcessAndItsValuesReachThePlugin) {
  const gr::TBitmap32 original = Gradient(160, 120);
  // The same answers in this process give the pixels to expect.
  gr::TBitmap32 expected = original;
  TPSFilterHost host;
  // The filter must only read this buffer, since the runs below start from copies of `original`.
  host.SetBuffers({const_cast<gr::TColor32*>(original.Bits()), 160, 120}, View(expected));
  ASSERT_TRUE(host.LoadPlugin(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain", nullptr));
  int window = 0;
  host.SetHostHandle(&window);
  TFrameAnswer here;
  host.OnParameterDialog = std::ref(here);
  ASSERT_TRUE(host.ExecuteFilter());

  gr::TBitmap32 pic = original;
  TFilterJob job = Job(MW_PLUGIN_DIR "/Frame3D.8bf", "Frame3DMain");
  // Marks the job as having a window; the default, used for the windowless job below, has none.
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
  // The same job goes in again because the first run left its parameters in it.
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
  // `events` refers to this object, so the change takes effect for the next run.
  there.ok = false;
  EXPECT_FALSE(RunFilterProcess(cancel, View(cancelled), events));
  EXPECT_EQ(there.asked.size(), 2u);
  EXPECT_TRUE(std::equal(original.Bits(), original.Bits() + 160 * 120, cancelled.Bits()));
  EXPECT_TRUE(cancel.Parameters.empty());
}

TEST(DialogSuite, NoSignOfLifeIsCountedWhileTheDialogIsOpen) {
  gr::TBitmap32 pic = Gradient(64, 48);
  TFilterJob job = Job(MW_PLUGIN_DIR "/Pixelate.8bf", "PixelateMain");
  job.Window = 1;
  job.TimeoutMs = 150;
  int keepWaiting = 0;
  TFilterEvents events;
  // Would end the run if it were asked: the handler sleeps 500 ms against a limit of 150 ms, so
  // time spent in the dialog must not count.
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

// Two digits for each byte, zero-padded, so 5 becomes 05; Forge reads the text back in pairs.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

// Each forged list is tried twice, on the decoder alone and through a real plug-in process that
// sends it past its host.
TEST(DialogSuite, ADialogTheEditorCannotShowEndsTheRunAndNamesThePlugin) {
  const TParameterDialog valid{"Forged", {{kControlInteger, "Size", 1, 10, 5}}};
  const std::vector<std::uint8_t> bytes = EncodeParameterDialog(valid);
  // The title's length (2 bytes) and text, the count, then kind, min, max, value, label.
  ASSERT_EQ(bytes.size(), 34u);
  // Offsets for "Forged" and "Size": title length 0, count 8, kind 12, minimum 16, maximum 20,
  // value 24, label length 28, label text 30 to 33. `b` is a copy, so `bytes` stays valid; with
  // size 2 just the low half of v is written on a little-endian machine.
  auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t v, std::size_t size = 4) {
    std::memcpy(b.data() + at, &v, size);
    return b;
  };
  // Encoded whole rather than patched, so the count matches the controls and only the limit is
  // exceeded.
  TParameterDialog tooMany{"Many", std::vector<TParameterControl>(kMaxDialogControls + 1, valid.Controls[0])};
  // 20 bytes end right after the control's minimum.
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
  // Should be reached just once, by the valid list at the end; a forged one getting here fails the
  // comparison or the count.
  events.ShowParameterDialog = [&](TParameterDialog& d) {
    EXPECT_EQ(d, valid);
    ++asked;
    return true;
  };
  for (const auto& [what, forged] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(DecodeParameterDialog(forged));
    // Set before the run, because the plug-in reads it from its environment while it runs.
    setenv("MW_TEST_DIALOG_BYTES", Hex(forged).c_str(), 1);
    gr::TBitmap32 pic = Gradient(16, 16);
    const gr::TBitmap32 before = pic;
    TFilterJob job = Job(TestPlugin("Forge"), "TestMain");
    try {
      RunFilterProcess(job, View(pic), events);
      // Reached whenever no exception is thrown, whatever the run returned.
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
  // Shows that the refusals above come from the spoilt bytes and not from the packet being sent by
  // the plug-in itself.
  setenv("MW_TEST_DIALOG_BYTES", Hex(bytes).c_str(), 1);
  gr::TBitmap32 pic = Gradient(16, 16);
  TFilterJob job = Job(TestPlugin("Forge"), "TestMain");
  EXPECT_TRUE(RunFilterProcess(job, View(pic), events));
  EXPECT_EQ(asked, 1);
  unsetenv("MW_TEST_DIALOG_BYTES");
}

}  // namespace
