/*
 * Checks option text and converts it to numbers, points or a rectangle, throwing UsageError when
 * it doesn't fit. Whole numbers all pass through WholeIn, which only returns false, so that each
 * caller can describe its own expected form. Split keeps empty parts, so a stray separator is
 * refused rather than skipped.
 */
#include "cli/CliNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/Cli.h"

namespace cli {
namespace {

// The texts between separators; an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // "1,2;" cut at ';' gives "1,2" and an empty part, which ParsePoints then rejects for lacking
    // two coordinates.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool WholeIn(const std::string& text, int lo, int hi, int& out) {
  if (text.empty()) return false;
  char* stop = nullptr;
  // strtoll sets errno on overflow but doesn't reset it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &stop, 10);
  if (*stop != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  // Written only on success; v lies between two ints here, so the cast loses nothing.
  out = int(v);
  return true;
}

std::string Range(int lo, int hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

std::string Range(double lo, double hi) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g to %g", lo, hi);
  return buf;
}

}  // namespace

int ParseWhole(const std::string& text, const std::string& what, int lo, int hi) {
  int v = 0;
  if (!WholeIn(text, lo, hi, v)) throw UsageError(what + " takes a whole number from " + Range(lo, hi));
  return v;
}

double ParseNumber(const std::string& text, const std::string& what, double lo, double hi) {
  char* stop = nullptr;
  const double v = text.empty() ? NAN : std::strtod(text.c_str(), &stop);
  // The empty test comes first because stop is still null then. strtod accepts "inf" and "nan",
  // and NaN would slip through both range comparisons, hence isfinite.
  if (text.empty() || *stop != '\0' || !std::isfinite(v) || v < lo || v > hi)
    throw UsageError(what + " takes a number from " + Range(lo, hi));
  return v;
}

std::vector<gr::TPoint> ParsePoints(const std::string& text, const std::string& what, int lo, int hi,
                                    std::size_t count) {
  const std::string shape = count == 0 ? "points x,y separated by ';'" : std::to_string(count) + " points x,y separated by ';'";
  const UsageError wrong(what + " takes " + shape + ", each number from " + Range(lo, hi));
  std::vector<gr::TPoint> points;
  for (const std::string& part : Split(text, ';')) {
    const std::vector<std::string> xy = Split(part, ',');
    gr::TPoint p;
    if (xy.size() != 2 || !WholeIn(xy[0], lo, hi, p.X) || !WholeIn(xy[1], lo, hi, p.Y)) throw wrong;
    points.push_back(p);
  }
  // Even with count 0 the result has at least one point, since empty text was already refused in
  // the loop; RunBrush relies on this for path[0].
  if (count != 0 && points.size() != count) throw wrong;
  return points;
}

gr::TRect ParseRect(const std::string& text, const std::string& what, int lo, int hi) {
  const std::vector<std::string> parts = Split(text, ',');
  int v[4];
  bool ok = parts.size() == 4;
  for (std::size_t i = 0; ok && i < 4; ++i) ok = WholeIn(parts[i], lo, hi, v[i]);
  if (!ok) throw UsageError(what + " takes Left,Top,Right,Bottom, each a whole number from " + Range(lo, hi));
  return gr::TRect{v[0], v[1], v[2], v[3]};
}

}  // namespace cli
