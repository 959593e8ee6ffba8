/*
 * Draws anti-aliased lines, straight pixel runs and rectangle frames, in one colour or in a
 * stipple pattern, limited to the bitmap's clip rectangle. Sloped lines from fixed or float end
 * points are widened to 64-bit 16.16 and share WuLine, while runs and frames share StraightRun.
 * Stippled drawing looks colours up by step number and advances the counter afterwards by the full
 * length, so clipping does not shift the pattern.
 */
#include "gr/Lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gr {

TColor32 TStipple::ColorAt(double i) const {
  const std::size_t n = Pattern.size();
  if (n == 0) return 0;
  double k = std::floor(double(Counter) + i * double(Step));
  if (!std::isfinite(k)) return Pattern[0];
  // A floor-based remainder, so negative positions wrap as well: with 4 colours, -1 becomes 3 and
  // 5 becomes 1.
  k -= double(n) * std::floor(k / double(n));
  std::size_t idx = std::size_t(k);
  return Pattern[idx < n ? idx : 0];
}

void TStipple::Advance(float steps) {
  const double n = double(Pattern.size());
  double c = double(Counter) + double(steps) * double(Step);
  if (n > 0) {
    c -= n * std::floor(c / n);
    if (!(c >= 0 && c < n)) c = 0;  // rounding at the top end, or a non-finite step
  }
  Counter = float(c);
  // Narrowing to float can round a value just below n up to n itself, so the range is checked a
  // second time.
  if (n > 0 && !(Counter < float(n))) Counter = 0;
}

TColor32 TStipple::Next() {
  const TColor32 c = Color();
  Advance(1);
  return c;
}

TFixed FloatToFixed(float v) {
  if (std::isnan(v)) return 0;
  const double d = std::nearbyint(double(v) * 65536.0);
  // Saturates before the cast, which would be undefined out of range. 1.5 gives 98304, while 32768
  // pixels and beyond give INT32_MAX.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return TFixed(d);
}

namespace {

using i64 = std::int64_t;
using i128 = __int128;

// 16.16 in 64 bits, so far-off float end points keep their direction.
i64 FloatToWide(float v) {
  if (std::isnan(v)) return 0;
  // 2^46 is 2^30 pixels in 16.16, which leaves room in 64 bits for the differences taken in
  // WuLine. Infinities end up at these limits too.
  const double lim = double(i64(1) << 46);
  const double d = std::nearbyint(double(v) * 65536.0);
  return i64(std::clamp(d, -lim, lim));
}

// The shift rounds down for negative values as well, so -0.5 goes to pixel 0 and 0.5 to pixel 1.
i64 RoundPixel(i64 v) { return (v + 32768) >> 16; }  // halves up

// n / d rounded to nearest, halves up; d != 0.
i64 RoundDiv(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  i128 q = (2 * n + d) / (2 * d);
  // C++ division truncates towards zero. For -5 / 3 the quotient is -7 / 6 = -1 with remainder -1,
  // so it is lowered to -2, the nearest to -1.67.
  if ((2 * n + d) % (2 * d) < 0) --q;  // floor for negatives
  return i64(q);
}

void Plot(TBitmap32& b, i64 x, i64 y, unsigned w, TColor32 c) {
  if (w == 0) return;
  const TRect& clip = b.ClipRect();
  // Tested in 64 bits, so the casts to int below cannot cut off a far-away coordinate.
  if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
  // The weight w runs from 0 to 65536 for full coverage, which leaves alpha unchanged. Alpha 255
  // at half weight 32768 becomes 128.
  const unsigned a = (AlphaComponent(c) * w + 32768) >> 16;
  if (a == 0) return;
  b.SetPixelTS(int(x), int(y), SetAlpha(c, a));
}

// Steps i in [0, n) of a walk from pixel a in direction s whose pixel lies in [lo, hi).
void VisibleSteps(i64 a, int s, i64 n, i64 lo, i64 hi, i64& i0, i64& i1) {
  if (s > 0) {
    i0 = lo - a;
    i1 = hi - a;
  } else {
    // Walking down, step i is at pixel a - i. From a = 10 with the range [0, 8), steps 3 to 10 are
    // visible, which are pixels 7 down to 0.
    i0 = a - hi + 1;
    i1 = a - lo + 1;
  }
  i0 = std::max<i64>(i0, 0);
  i1 = std::min<i64>(i1, n);
}

// The anti-aliased walk; colour(i) gives step i's colour. Returns the number of steps.
template <class ColorAt>
i64 WuLine(TBitmap32& b, i64 x1, i64 y1, i64 x2, i64 y2, bool last, ColorAt colour) {
  const i64 dx = x2 - x1, dy = y2 - y1;
  const TRect& clip = b.ClipRect();
  if (dx == 0 && dy == 0) {
    // Zero steps also keep a stipple from advancing. Leaving here for a zero-length line
    // guarantees that du is not 0 in the division below.
    if (!last) return 0;
    Plot(b, RoundPixel(x1), RoundPixel(y1), 65536, colour(0));
    return 1;
  }
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walk along the major axis u; the minor axis v follows the exact line.
  const i64 u1 = xMajor ? x1 : y1, u2 = xMajor ? x2 : y2;
  const i64 v1 = xMajor ? y1 : x1;
  const i64 du = xMajor ? dx : dy, dv = xMajor ? dy : dx;
  const i64 ua = RoundPixel(u1), ub = RoundPixel(u2);
  const int s = du > 0 ? 1 : -1;
  // Without last the end pixel is left out, so the next segment of a joined line can draw it just
  // once. The count may then be 0.
  const i64 n = (ub > ua ? ub - ua : ua - ub) + (last ? 1 : 0);
  i64 i0, i1;
  VisibleSteps(ua, s, n, xMajor ? clip.Left : clip.Top, xMajor ? clip.Right : clip.Bottom, i0, i1);
  for (i64 i = i0; i < i1; ++i) {
    const i64 u = ua + i * s;
    // Worked out afresh from the start point at each step, so no error builds up and clipped steps
    // can be skipped. The product can exceed 64 bits, hence i128.
    const i64 v = v1 + RoundDiv(i128(u * 65536 - u1) * dv, du);
    const i64 iv = v >> 16;
    // The fraction is split between two neighbouring pixels. On a line from (0, 0) to (4, 1),
    // column 2 has v = 32768, so rows 0 and 1 get half each.
    const unsigned f = unsigned(v & 0xFFFF);
    const TColor32 c = colour(i);
    if (xMajor) {
      Plot(b, u, iv, 65536 - f, c);
      Plot(b, u, iv + 1, f, c);
    } else {
      Plot(b, iv, u, 65536 - f, c);
      Plot(b, iv + 1, u, f, c);
    }
  }
  return n;
}

void LineWide(TBitmap32& b, i64 x1, i64 y1, i64 x2, i64 y2, TColor32 c, bool last) {
  WuLine(b, x1, y1, x2, y2, last, [c](i64) { return c; });
}

void LineWideP(TBitmap32& b, i64 x1, i64 y1, i64 x2, i64 y2, TStipple& s, bool last) {
  // ColorAt leaves the counter alone, so it moves only once, after the walk, by all n steps
  // including the clipped ones.
  const i64 n = WuLine(b, x1, y1, x2, y2, last, [&s](i64 i) { return s.ColorAt(double(i)); });
  s.Advance(float(n));
}

}  // namespace

void LineXS(TBitmap32& b, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TColor32 c, bool last) {
  LineWide(b, x1, y1, x2, y2, c, last);
}

void LineFS(TBitmap32& b, float x1, float y1, float x2, float y2, TColor32 c, bool last) {
  // Uses the wide conversion because FloatToFixed would saturate at 32768 pixels and bend lines
  // that reach further out.
  LineWide(b, FloatToWide(x1), FloatToWide(y1), FloatToWide(x2), FloatToWide(y2), c, last);
}

void LineXSP(TBitmap32& b, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TStipple& s, bool last) {
  LineWideP(b, x1, y1, x2, y2, s, last);
}

void LineFSP(TBitmap32& b, float x1, float y1, float x2, float y2, TStipple& s, bool last) {
  LineWideP(b, FloatToWide(x1), FloatToWide(y1), FloatToWide(x2), FloatToWide(y2), s, last);
}

namespace {

// Straight run of pixels from a to b on one axis, both ends included.
template <class PlotAt>
i64 StraightRun(int a, int bEnd, PlotAt plot) {
  const int s = bEnd >= a ? 1 : -1;
  // Both ends count, so equal ends still give one pixel.
  const i64 n = i64(bEnd >= a ? bEnd - a : a - bEnd) + 1;
  for (i64 i = 0; i < n; ++i) plot(i64(a) + i * s, i);
  return n;
}

// Visits the outline of r clockwise from the top-left pixel, every pixel once.
template <class Run>
void Outline(const TRect& r, Run run) {
  if (r.IsEmpty()) return;
  // Right and Bottom are exclusive, so the last column and row lie one before them. Each later run
  // starts one pixel past the corner already drawn; a 3 by 3 frame gives 3 + 2 + 2 + 1 = 8 pixels.
  const int l = r.Left, t = r.Top, rr = r.Right - 1, bb = r.Bottom - 1;
  run(l, t, rr, t);  // top, left to right
  if (bb == t) return;
  run(rr, t + 1, rr, bb);  // right, downwards
  if (rr == l) return;
  run(rr - 1, bb, l, bb);  // bottom, right to left
  if (bb - t >= 2) run(l, bb - 1, l, t + 1);  // left, upwards
}

}  // namespace

void HorzLineTSP(TBitmap32& b, int x1, int y, int x2, TStipple& s) {
  const i64 n = StraightRun(x1, x2, [&](i64 x, i64 i) { Plot(b, x, y, 65536, s.ColorAt(double(i))); });
  s.Advance(float(n));
}

void VertLineTSP(TBitmap32& b, int x, int y1, int y2, TStipple& s) {
  const i64 n = StraightRun(y1, y2, [&](i64 y, i64 i) { Plot(b, x, y, 65536, s.ColorAt(double(i))); });
  s.Advance(float(n));
}

void FrameRectS(TBitmap32& b, const TRect& r, TColor32 c) {
  Outline(r, [&](int x1, int y1, int x2, int y2) {
    // A vertical run of a single pixel also takes this branch, with the same result.
    if (y1 == y2)
      StraightRun(x1, x2, [&](i64 x, i64) { b.SetPixelS(int(x), y1, c); });
    else
      StraightRun(y1, y2, [&](i64 y, i64) { b.SetPixelS(x1, int(y), c); });
  });
}

void FrameRectTS(TBitmap32& b, const TRect& r, TColor32 c) {
  Outline(r, [&](int x1, int y1, int x2, int y2) {
    if (y1 == y2)
      StraightRun(x1, x2, [&](i64 x, i64) { Plot(b, x, y1, 65536, c); });
    else
      StraightRun(y1, y2, [&](i64 y, i64) { Plot(b, x1, y, 65536, c); });
  });
}

void FrameRectTSP(TBitmap32& b, const TRect& r, TStipple& s) {
  // Each run advances s, so the pattern carries on round the corners in the order Outline visits
  // the sides.
  Outline(r, [&](int x1, int y1, int x2, int y2) {
    if (y1 == y2)
      HorzLineTSP(b, x1, y1, x2, s);
    else
      VertLineTSP(b, x1, y1, y2, s);
  });
}

void TLinePen::MoveToF(float x, float y) { pos_ = TFixedPoint{FloatToFixed(x), FloatToFixed(y)}; }

void TLinePen::LineToXS(TFixed x, TFixed y) {
  LineXS(b_, pos_.X, pos_.Y, x, y, color_);
  // The pen moves to the requested point even if the segment was clipped away, so the next segment
  // starts there.
  pos_ = TFixedPoint{x, y};
}

// Converting first makes the stored position exactly the drawn end point, within the 16.16 range
// of FloatToFixed.
void TLinePen::LineToFS(float x, float y) { LineToXS(FloatToFixed(x), FloatToFixed(y)); }

}  // namespace gr
