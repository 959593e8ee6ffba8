/*
 * Draws thin lines straight into a bitmap, pixel by pixel. The straight lines share Walk, which
 * asks a colour function once per step, so solid and dashed lines differ just in that function;
 * the rectangle outline steps the pattern itself, without anti-aliasing. The dash counter lives in
 * the caller's pattern, so the order of calls decides where the dashes continue.
 */
#include "layers/LineDrawing.h"

#include <cmath>
#include <functional>

namespace layers {

using namespace gr;

TColor32 TDashPattern::Next() {
  const int n = int(colors.size());
  // Without colours the result is 0 and the counter stands still.
  if (n == 0) return 0;
  int i = int(std::floor(counter)) % n;
  // The remainder of a negative number is negative in C++: with 4 colours, a counter of -0.5
  // floors to -1 and becomes index 3.
  if (i < 0) i += n;
  counter += step;
  return colors[std::size_t(i)];
}

namespace {

void Plot(TBitmap32& b, int x, int y, TColor32 c, unsigned coverage) {
  if (coverage == 0) return;
  const unsigned a = (AlphaComponent(c) * coverage + 127) / 255;
  b.SetPixelTS(x, y, SetAlpha(c, a));
}

// Steps along the major axis from a towards e (the end left out); each step's colour comes from
// colorAt and is shared by the two pixels across the minor axis by coverage.
void Walk(TBitmap32& b, TFloatPoint a, TFloatPoint e, const std::function<TColor32()>& colorAt) {
  const float dx = e.X - a.X, dy = e.Y - a.Y;
  const bool steep = std::fabs(dy) > std::fabs(dx);
  // Lengths under half a pixel round to 0 and leave before the division, taking no dash colour.
  const int n = int(std::lround(std::max(std::fabs(dx), std::fabs(dy))));
  if (n == 0) return;
  const float sx = dx / n, sy = dy / n;
  for (int i = 0; i < n; ++i) {
    const float x = a.X + sx * i, y = a.Y + sy * i;
    const TColor32 c = colorAt();
    if (steep) {
      const int py = int(std::lround(y));
      // A pixel's centre lies at .5 across the line: x = 10.5 puts full coverage on column 10,
      // while x = 10.75 gives w1 = 64, so column 10 gets 191 and column 11 gets 64.
      const float fx = x - 0.5f;
      const int x0 = int(std::floor(fx));
      const unsigned w1 = unsigned(std::lround((fx - x0) * 255));
      Plot(b, x0, py, c, 255 - w1);
      Plot(b, x0 + 1, py, c, w1);
    } else {
      const int px = int(std::lround(x));
      const float fy = y - 0.5f;
      const int y0 = int(std::floor(fy));
      const unsigned w1 = unsigned(std::lround((fy - y0) * 255));
      Plot(b, px, y0, c, 255 - w1);
      Plot(b, px, y0 + 1, c, w1);
    }
  }
}

}  // namespace

void LineF(TBitmap32& b, TFloatPoint a, TFloatPoint e, TColor32 color) {
  Walk(b, a, e, [color] { return color; });
  b.Changed();
}

void LineX(TBitmap32& b, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TColor32 color) {
  LineF(b, TFloatPoint{x1 / 65536.0f, y1 / 65536.0f}, TFloatPoint{x2 / 65536.0f, y2 / 65536.0f}, color);
}

void DashedLineF(TBitmap32& b, TFloatPoint a, TFloatPoint e, TDashPattern& dash) {
  Walk(b, a, e, [&dash] { return dash.Next(); });
  b.Changed();
}

void DashedRectOutline(TBitmap32& b, const TRect& r, TDashPattern& dash) {
  const int l = r.Left, t = r.Top, rr = r.Right - 1, bb = r.Bottom - 1;
  if (rr <= l || bb <= t) return;
  // Each side leaves its last pixel to the next one, so a corner is blended once and takes one
  // colour; a 4 x 3 rectangle uses 3 + 2 + 3 + 2 = 10.
  for (int x = l; x < rr; ++x) b.SetPixelTS(x, t, dash.Next());
  for (int y = t; y < bb; ++y) b.SetPixelTS(rr, y, dash.Next());
  for (int x = rr; x > l; --x) b.SetPixelTS(x, bb, dash.Next());
  for (int y = bb; y > t; --y) b.SetPixelTS(l, y, dash.Next());
  b.Changed();
}

}  // namespace layers
