#pragma once
// Numbers from the command line, checked as the matching panel control checks them: a finite
// number inside the control's range, or a UsageError naming the option and the range.
#include <string>
#include <vector>

#include "gr/Color32.h"

namespace cli {

// A whole number from lo to hi; what names the option ("--size") in the message.
int ParseWhole(const std::string& text, const std::string& what, int lo, int hi);
// A finite number from lo to hi.
double ParseNumber(const std::string& text, const std::string& what, double lo, double hi);
// "x,y;x,y..." with every coordinate a whole number from lo to hi; count 0 takes any number of
// points, otherwise exactly count.
std::vector<gr::TPoint> ParsePoints(const std::string& text, const std::string& what, int lo, int hi,
                                    std::size_t count = 0);
// "a,b,c,d" as a rectangle of whole numbers from lo to hi.
gr::TRect ParseRect(const std::string& text, const std::string& what, int lo, int hi);

}  // namespace cli
