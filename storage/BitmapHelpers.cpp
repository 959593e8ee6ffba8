/*
 * Draws, fills, copies and feathers directly in the pixel memory of 32-bit bitmaps. The routines
 * keep no state between calls and can be used in any order. Shapes and copies are cut to the
 * bitmap before or while pixels are written, since the row pointers check nothing themselves. Once
 * pixels are written, the routine calls Changed on the bitmap, with a rectangle where the touched
 * area is known. FeatherEdges is the only one that works in several passes, each pass reading the
 * alpha left by the one before.
 */
#include "storage/BitmapHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace storage {

using gr::TBitmap32;
using gr::TColor32;
using gr::TRect;

namespace {

// Round to nearest, ties to even (the current rounding mode is never changed here).
int RoundEven(float v) { return int(std::nearbyint(v)); }

// One feathering scan: pixels of alpha `from` whose neighbourhood passes `near` and whose master
// pixel is opaque get alpha `to`. Changes are made in place, row by row.
template <class Near>
void FeatherScan(TBitmap32& b, const TBitmap32& master, int ox, int oy, unsigned from, unsigned to, Near near) {
  // A bitmap less than 5 pixels wide or high has no inner pixels, so neither loop body changes
  // anything.
  const int w = b.Width(), h = b.Height();
  // The two outermost rows and columns on every side are left alone.
  for (int y = 2; y <= h - 3; ++y) {
    // Pixels whose counterpart falls outside the master are skipped, so the offset may be negative
    // or reach past its edge.
    const int my = y + oy;
    if (my < 0 || my >= master.Height()) continue;
    TColor32* up = b.ScanLine(y - 1);
    TColor32* row = b.ScanLine(y);
    TColor32* down = b.ScanLine(y + 1);
    const TColor32* mrow = master.ScanLine(my);
    for (int x = 2; x <= w - 3; ++x) {
      if (gr::AlphaComponent(row[x]) != from) continue;
      const int mx = x + ox;
      if (mx < 0 || mx >= master.Width() || gr::AlphaComponent(mrow[mx]) != 255) continue;
      // All eight neighbours count, diagonals included. Those above and to the left may already
      // have been changed by this same scan.
      if (near(up[x - 1]) || near(up[x]) || near(up[x + 1]) || near(row[x - 1]) || near(row[x + 1]) ||
          near(down[x - 1]) || near(down[x]) || near(down[x + 1]))
        row[x] = gr::SetAlpha(row[x], to);
    }
  }
}

}  // namespace

void FeatherEdges(TBitmap32& b, int width, const TBitmap32& master, const TRect& offset) {
  if (width <= 0) return;
  const int W = width;
  // Ramp steps, small at both ends and large in the middle; for W >= 3 they add up to 255.
  std::vector<float> s(W);
  // The steps rise by a from 1 to the middle and are mirrored. Width 5 gives h = 2 and a = 250 / 4
  // = 62.5, so the steps are 1, 63.5, 126, 63.5, 1; width 4 gives 1, 126.5, 126.5, 1.
  const int h = (W - 1) / 2;
  float a = 0;
  if (h >= 1) {
    if (W % 2 == 1)
      a = float(255 - 2 * h - 1) / float(h * h);
    else
      a = (255.0f / float(h + 1) - 2.0f) / float(h);
  }
  for (int i = 0; i <= h; ++i) s[i] = 1.0f + a * float(i);
  for (int j = W - 1; j >= h + 1; --j) s[j] = s[W - 1 - j];

  // T is the part of the ramp used up by the first m steps, which is where the old edge lies: 64.5
  // for width 5.
  const int m = W / 2;
  float T = 0;
  for (int i = 0; i < m; ++i) T += s[i];

  const int ox = offset.Left, oy = offset.Top;
  float q = T;
  // Grows the ramp outwards, one ring of transparent pixels per scan. For width 5 the first scan
  // gives alpha 64 to pixels beside alpha 190 or more, the next gives 1 beside 64 or more, and the
  // last gives 0. As 64 is below the 190 looked for, new pixels do not spread the ring within
  // their own scan.
  for (int k = m + 1; k <= W; ++k) {
    const unsigned r = unsigned(RoundEven(255.0f - q));
    q += s[k - 1];
    const unsigned g = unsigned(RoundEven(255.0f - q));
    FeatherScan(b, master, ox, oy, 0, g, [r](TColor32 c) { return gr::AlphaComponent(c) >= r; });
  }
  // Now inwards, eating into the opaque pixels. For width 5, those beside alpha 64 or less drop to
  // 190, then those beside 190 or less drop to 254, so the ramp across the edge reads 254, 190,
  // 64, 1.
  q = T + s[m];
  for (int k = m; k >= 1; --k) {
    const unsigned r = unsigned(RoundEven(255.0f - q));
    q -= s[k];
    const unsigned f = unsigned(RoundEven(255.0f - q));
    FeatherScan(b, master, ox, oy, 255, f, [r](TColor32 c) { return gr::AlphaComponent(c) <= r; });
  }
  b.Changed();
}

void DrawLine(TBitmap32& b, int x1, int y1, int x2, int y2, TColor32 color) {
  // Taken before the loop, which moves x1 and y1 to the end point. The + 1 makes the exclusive
  // right and bottom cover the last pixel.
  const TRect area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // Clipping is done per pixel and the walk goes on outside, so the visible part of a line keeps
    // the same steps as the whole line.
    if (x1 >= 0 && y1 >= 0 && x1 < b.Width() && y1 < b.Height()) b.Pixel(x1, y1) = color;
    if (x1 == x2 && y1 == y2) break;
    // Both tests use this one value, so a round can step in x and y together. From (0, 0) to (3,
    // 1) the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
  b.Changed(area);
}

void FillCircle(TBitmap32& b, int cx, int cy, int r, TColor32 color) {
  // A negative radius paints nothing, yet the combine mode and the change notice below still
  // apply.
  if (r >= 0) {
    // 64 bits, because the square of a large radius does not fit an int.
    const long long rr = (long long)r * r;
    const int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, b.Height() - 1);
    const int x0 = std::max(cx - r, 0), x1 = std::min(cx + r, b.Width() - 1);
    for (int y = y0; y <= y1; ++y) {
      const long long dy = y - cy;
      // The widest dx with dx² + dy² <= r², exactly: the float root corrected by a step.
      long long dx = (long long)std::sqrt(double(rr - dy * dy));
      while (dx * dx + dy * dy > rr) --dx;
      while ((dx + 1) * (dx + 1) + dy * dy <= rr) ++dx;
      const long long left = std::max<long long>(x0, cx - dx), right = std::min<long long>(x1, cx + dx);
      // The span is empty when the circle's row lies wholly beside the bitmap. For radius 2 the
      // unclipped rows are 1, 3, 5, 3 and 1 pixels wide.
      if (left <= right) std::fill(b.ScanLine(y) + left, b.ScanLine(y) + right + 1, color);
    }
  }
  b.SetCombineMode(gr::TCombineMode::cmBlend);
  b.Changed(TRect{cx - r, cy - r, cx + r, cy + r});
}

void DrawEllipseOutline(TBitmap32& b, const TRect& rect, TColor32 color) {
  // A rectangle without width or height would make a half-axis 0, and the code below divides by
  // both.
  if (rect.Left == rect.Right || rect.Top == rect.Bottom) return;
  const bool horizontal = rect.Width() >= rect.Height();
  const double a = horizontal ? rect.Left : rect.Top, bb = horizontal ? rect.Right : rect.Bottom;
  const double c = horizontal ? rect.Top : rect.Left, d = horizontal ? rect.Bottom : rect.Right;
  // f is half the long axis and e half the short one, with the centre at (m, n). The plot function
  // swaps the coordinates back for upright ellipses, so the rest handles one orientation only.
  const double f = (bb - a) / 2, e = (d - c) / 2;
  const double m = (a + bb) / 2, n = (c + d) / 2;
  const double g = e * e + f * f;
  auto plot = [&](long long lng, long long sht) {
    const long long x = horizontal ? lng : sht, y = horizontal ? sht : lng;
    if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height()) b.Pixel(int(x), int(y)) = color;
  };
  // Across the short axis.
  double k = e * e / std::sqrt(g);
  for (long long s = (long long)std::floor(n - k); s <= (long long)std::ceil(n + k); ++s) {
    const double t = (double(s) - n) / e, q = 1 - t * t;
    // Rounding the range outwards can step past the ellipse's end, where the square root would
    // have no real value.
    if (q < 0) continue;
    const double w = f * std::sqrt(q);
    const long long u = (long long)std::ceil(m + w);
    plot(u, s);
    plot(u - 1, s);
    const long long o = (long long)std::floor(m - w);
    plot(o + 1, s);
    plot(o, s);
  }
  // Along the long axis.
  k = f * f / std::sqrt(g);
  for (long long s = (long long)std::ceil(m - k); s <= (long long)std::floor(m + k); ++s) {
    const double t = (double(s) - m) / f, q = 1 - t * t;
    if (q < 0) continue;
    const double w = e * std::sqrt(q);
    const long long r = (long long)std::floor(n - w);
    plot(s, r);
    plot(s, r + 1);
    const long long v = (long long)std::ceil(n + w);
    plot(s, v);
    plot(s, v - 1);
  }
  b.Changed(TRect{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                  std::max(rect.Left, rect.Right) + 1, std::max(rect.Top, rect.Bottom) + 1});
}

void FillCheckerboard(TBitmap32& b, int n, TColor32 first, const TRect& r, TColor32 second) {
  // A step of 0 or less would never reach the end of the loops.
  if (n <= 0) return;
  const TRect area = gr::IntersectRect(r, b.ClipRect());
  if (area.IsEmpty()) return;
  // Counting starts at the corner of r, not of the clipped area, so clipping does not shift the
  // pattern. The 64-bit counter keeps y + n from overflowing near the int limit.
  for (long long y = r.Top; y < r.Bottom; y += n) {
    const int y0 = int(std::max<long long>(y, area.Top)), y1 = int(std::min<long long>(y + n, area.Bottom));
    if (y0 >= y1) continue;
    for (long long x = r.Left; x < r.Right; x += n) {
      const int x0 = int(std::max<long long>(x, area.Left)), x1 = int(std::min<long long>(x + n, area.Right));
      if (x0 >= x1) continue;
      const TColor32 c = ((x ^ y) & 1) == 0 ? first : second;
      for (int yy = y0; yy < y1; ++yy) std::fill(b.ScanLine(yy) + x0, b.ScanLine(yy) + x1, c);
    }
  }
  b.Changed(area);
}

void FillCheckerboard(TBitmap32& b, int n, TColor32 first, TColor32 second) {
  FillCheckerboard(b, n, first, b.BoundsRect(), second);
}

void CopyTo(const TBitmap32& src, TBitmap32& target, bool resize) {
  if (resize) target.SetSize(src.Width(), src.Height());
  // Measured after the resize, so a resized target receives the whole source.
  const int w = std::min(src.Width(), target.Width()), h = std::min(src.Height(), target.Height());
  if (w > 0)
    for (int y = 0; y < h; ++y) std::memcpy(target.ScanLine(y), src.ScanLine(y), std::size_t(w) * 4);
  target.Changed();
}

void CopyRectTo(const TBitmap32& src, const TRect& r, TBitmap32& target) {
  target.SetSize(std::max(r.Width(), 0), std::max(r.Height(), 0));
  // Wipes the target before src is read, so the two must be different bitmaps.
  target.Clear(0);
  const TRect in = gr::IntersectRect(r, src.BoundsRect());
  // Only the part inside src is copied, shifted by the corner of r: with r.Left = -2, source
  // column 0 lands in column 2 and the first two columns stay clear.
  for (int y = in.Top; y < in.Bottom; ++y)
    std::memcpy(target.ScanLine(y - r.Top) + (in.Left - r.Left), src.ScanLine(y) + in.Left,
                std::size_t(in.Width()) * 4);
  target.SetDrawMode(src.DrawMode());
  target.SetResampler(src.Resampler());
  target.Changed();
}

std::unique_ptr<TBitmap32> CopyRect(const TBitmap32& src, const TRect& r) {
  auto b = std::make_unique<TBitmap32>();
  CopyRectTo(src, r, *b);
  return b;
}

}  // namespace storage
