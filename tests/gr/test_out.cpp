/*
 * Collects trace output through a TraceCapture callback and compares the text line by line. Enter
 * and leave calls move an indentation of three spaces per level, which each thread keeps for
 * itself. The expected strings spell the marker characters as bytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gr/Out.h"

using namespace gr;

TEST(Out, OffByDefault) { EXPECT_EQ(TraceMode(), 0); }

// An enter line is written before the indentation grows and a leave line after it shrinks, so both
// lines of a pair start in the same column.
TEST(Out, EnterAndLeaveIndentNestedLines) {
  std::vector<std::string> lines;
  TraceCapture cap([&](const std::string& l) { lines.push_back(l); });
  TraceEnter("A");
  TraceEnter("B");
  TraceLeave("B");
  TraceLeave("A");
  TraceLeave("C");  // leaving with an empty indentation keeps it empty
  TraceLine("D");
  std::vector<std::string> want = {"\xC2\xBB\xC2\xBB A", "   \xC2\xBB\xC2\xBB B", "   \xC2\xAB\xC2\xAB B",
                                   "\xC2\xAB\xC2\xAB A", "\xC2\xAB\xC2\xAB C", "D"};
  EXPECT_EQ(lines, want);
}

TEST(Out, FormatVariantsAndEscapes) {
  std::vector<std::string> lines;
  TraceCapture cap([&](const std::string& l) { lines.push_back(l); });
  TraceEnterFmt("n=%d", 5);
  // The doubled backslashes put a real backslash and letter into the text, which the trace turns
  // into a line break or a tab.
  TraceFmt("%s", "a\\nb\\Tc\\Nd");
  TraceLeaveFmt("%s", "x");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\xC2\xBB\xC2\xBB n=5");
  EXPECT_EQ(lines[1], "   a\r\nb\tc\r\nd");
  EXPECT_EQ(lines[2], "\xC2\xAB\xC2\xAB x");
}

TEST(Out, PointAndRectTexts) {
  EXPECT_EQ(PointToStr({1.4f, -2.6f}), "(1,-3)");
  EXPECT_EQ(RectToStr({0, 1, 100.2f, 50.7f}), "(0,1) - (100,51)");
}

TEST(Out, EveryThreadNestsItsOwnLines) {
  constexpr int kRounds = 3000;
  std::vector<std::string> lines;
  // The callback appends without a lock, so this relies on lines being delivered one at a time.
  TraceCapture cap([&](const std::string& l) { lines.push_back(l); });
  std::atomic<int> ready{0};
  auto nest = [&](const char* name) {
    // Each thread waits for the other, so that their rounds overlap.
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      TraceEnter(name);
      TraceLine(name);
      TraceLeave(name);
    }
  };
  std::thread a(nest, "a"), b(nest, "b");
  a.join();
  b.join();
  ASSERT_EQ(lines.size(), 6u * kRounds);
  int counts[2][3] = {};
  // The order between threads is free, so lines are counted by name and kind.
  for (const std::string& l : lines) {
    const std::string n(1, l.back());
    int* c = counts[n == "a" ? 0 : 1];
    if (l == "\xC2\xBB\xC2\xBB " + n) ++c[0];
    else if (l == "   " + n) ++c[1];
    else if (l == "\xC2\xAB\xC2\xAB " + n) ++c[2];
    else ADD_FAILURE() << l;
  }
  for (const auto& c : counts)
    for (int n : c) EXPECT_EQ(n, kRounds);
}
