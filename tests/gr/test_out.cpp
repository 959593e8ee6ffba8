#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/Out.h"

using namespace gr;

TEST(Out, OffByDefault) { EXPECT_EQ(TraceMode(), 0); }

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
