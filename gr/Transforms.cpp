#include "gr/Transforms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "gr/PixelRuns.h"
#include "gr/ThreadPool.h"

namespace gr {

// ---------------------------------------------------------------------------------------------
// TAffineTransformation

void TAffineTransformation::Clear() {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m_[c][r] = c == r ? 1.0 : 0.0;
}

void TAffineTransformation::Multiply(const double o[3][3]) {
  // Row vectors: p' = p * m, so applying o after m is m * o.
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m_[i][0] * o[0][j] + m_[i][1] * o[1][j] + m_[i][2] * o[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_[i][j] = r[i][j];
}

void TAffineTransformation::Rotate(double cx, double cy, double degrees) {
  Translate(-cx, -cy);
  const double a = degrees * (3.14159265358979323846 / 180.0);
  const double c = std::cos(a), s = std::sin(a);
  const double r[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  Multiply(r);
  Translate(cx, cy);
}

void TAffineTransformation::Scale(double sx, double sy) {
  const double r[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}};
  Multiply(r);
}

void TAffineTransformation::Translate(double dx, double dy) {
  const double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {dx, dy, 1}};
  Multiply(r);
}

void TAffineTransformation::TransformFloat(double x, double y, double& ox, double& oy) const {
  ox = m_[0][0] * x + m_[1][0] * y + m_[2][0];
  oy = m_[0][1] * x + m_[1][1] * y + m_[2][1];
}

TFloatPoint TAffineTransformation::Transform(const TFloatPoint& p) const {
  double x, y;
  TransformFloat(p.X, p.Y, x, y);
  return TFloatPoint{float(x), float(y)};
}

TFloatRect TAffineTransformation::GetTransformedBounds() const { return GetTransformedBounds(src_rect_); }

TFloatRect TAffineTransformation::GetTransformedBounds(const TFloatRect& r) const {
  const double xs[4] = {r.Left, r.Right, r.Left, r.Right}, ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
  double l = 0, t = 0, rr = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    TransformFloat(xs[i], ys[i], x, y);
    if (i == 0 || x < l) l = x;
    if (i == 0 || x > rr) rr = x;
    if (i == 0 || y < t) t = y;
    if (i == 0 || y > b) b = y;
  }
  return TFloatRect{float(l), float(t), float(rr), float(b)};
}

bool TAffineTransformation::GetInverse(double inv[3][3]) const {
  const double a = m_[0][0], b = m_[1][0], c = m_[0][1], d = m_[1][1], e = m_[2][0], f = m_[2][1];
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return false;
  // x = (d (x' - e) - b (y' - f)) / det,  y = (a (y' - f) - c (x' - e)) / det
  inv[0][0] = d / det;
  inv[1][0] = -b / det;
  inv[2][0] = (b * f - d * e) / det;
  inv[0][1] = -c / det;
  inv[1][1] = a / det;
  inv[2][1] = (c * e - a * f) / det;
  inv[0][2] = inv[1][2] = 0;
  inv[2][2] = 1;
  return true;
}

void TAffineTransformation::ReverseTransformFloat(double x, double y, double& ox, double& oy) const {
  double inv[3][3];
  if (!GetInverse(inv)) {
    ox = oy = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  ox = inv[0][0] * x + inv[1][0] * y + inv[2][0];
  oy = inv[0][1] * x + inv[1][1] * y + inv[2][1];
}

TFloatPoint TAffineTransformation::ReverseTransform(const TFloatPoint& p) const {
  double x, y;
  ReverseTransformFloat(p.X, p.Y, x, y);
  return TFloatPoint{float(x), float(y)};
}

TPoint TAffineTransformation::ReverseTransform(const TPoint& p) const {
  double x, y;
  ReverseTransformFloat(p.X + 0.5, p.Y + 0.5, x, y);
  auto pixel = [](double v) {
    if (!(v >= INT_MIN && v < double(INT_MAX))) return INT_MIN;
    return int(std::floor(v));
  };
  return TPoint{pixel(x), pixel(y)};
}

// ---------------------------------------------------------------------------------------------
// Sampling positions in 24-bit fixed point.

namespace {

constexpr int kFrac = 24;
constexpr std::int64_t kOne = std::int64_t(1) << kFrac;
constexpr std::int64_t kHalf = kOne / 2;
constexpr std::int64_t kMask = kOne - 1;

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The k in [k0, k1) with lo <= c + k * a < hi, as a (possibly empty) range inside [k0, k1).
void Span(std::int64_t c, std::int64_t a, std::int64_t lo, std::int64_t hi, int& k0, int& k1) {
  std::int64_t from, to;
  if (a > 0) {
    from = -FloorDiv(c - lo, a);       // ceil((lo - c) / a)
    to = -FloorDiv(c - hi, a);         // ceil((hi - c) / a)
  } else if (a < 0) {
    from = FloorDiv(c - hi, -a) + 1;
    to = FloorDiv(c - lo, -a) + 1;
  } else {
    if (c >= lo && c < hi) return;
    k1 = k0;
    return;
  }
  k0 = int(std::max<std::int64_t>(k0, from));
  k1 = int(std::min<std::int64_t>(k1, to));
  if (k1 < k0) k1 = k0;
}

// Reads a source pixel with the clip rectangle check: the outer colour outside.
inline TColor32 SafePixel(const TBitmap32& src, const TRect& clip, std::int64_t x, std::int64_t y) {
  if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return src.OuterColor();
  return src.Pixel(int(x), int(y));
}

inline TColor32 SafeLinear(const TBitmap32& src, const TRect& clip, std::int64_t s, std::int64_t t) {
  const std::int64_t x = s >> kFrac, y = t >> kFrac;
  const unsigned wx = unsigned(((s & kMask) + (kOne >> 9)) >> (kFrac - 8));
  const unsigned wy = unsigned(((t & kMask) + (kOne >> 9)) >> (kFrac - 8));
  return detail::Bilinear(SafePixel(src, clip, x, y), SafePixel(src, clip, x + 1, y), SafePixel(src, clip, x, y + 1),
                          SafePixel(src, clip, x + 1, y + 1), wx, wy);
}

}  // namespace

// Destination pixel (x, y) is represented by its centre (x + 0.5, y + 0.5); the source position
// u it maps to is taken in 24-bit fixed point, exactly linear across the destination:
// u(x, y) = u(0, 0) + x * du/dx + y * du/dy with each term rounded once. The pixel lies on
// the source when u is inside the source rectangle (left and top inclusive). Nearest sampling
// takes the source pixel floor(u); linear sampling interpolates between pixel centres with
// 1/256 weights rounded to nearest (see detail::Bilinear).
void Transform(TBitmap32& dst, const TBitmap32& src, const TAffineTransformation& t) {
  if (src.Empty() || dst.Empty()) return;
  if (&dst == &src) {
    const TBitmap32 copy(src);
    Transform(dst, copy, t);
    return;
  }
  const TFloatRect& sr0 = t.SrcRect();
  const TFloatRect sr{std::max(sr0.Left, 0.0f), std::max(sr0.Top, 0.0f), std::min(sr0.Right, float(src.Width())),
                      std::min(sr0.Bottom, float(src.Height()))};
  if (!(sr.Right > sr.Left && sr.Bottom > sr.Top)) return;
  double inv[3][3];
  if (!t.GetInverse(inv)) return;
  const TFloatRect b = t.GetTransformedBounds(sr);
  if (!(std::isfinite(b.Left) && std::isfinite(b.Top) && std::isfinite(b.Right) && std::isfinite(b.Bottom))) return;
  const TRect& dclip = dst.ClipRect();
  const double bl = std::max<double>(std::floor(b.Left), dclip.Left), bt = std::max<double>(std::floor(b.Top), dclip.Top);
  const double br = std::min<double>(std::ceil(b.Right), dclip.Right);
  const double bb = std::min<double>(std::ceil(b.Bottom), dclip.Bottom);
  if (!(br > bl && bb > bt)) return;
  const TRect target{int(bl), int(bt), int(br), int(bb)};
  {
    // The lattice starts at destination (0, 0), whatever the clipping. Positions far off the
    // source (extreme reductions) cannot be held in fixed point; nothing lands there anyway.
    const double lim = double(std::int64_t(1) << 36);
    for (double cy : {0.0, double(target.Bottom)})
      for (double cx : {0.0, double(target.Right)}) {
        double u = inv[0][0] * (cx + 0.5) + inv[1][0] * (cy + 0.5) + inv[2][0];
        double v = inv[0][1] * (cx + 0.5) + inv[1][1] * (cy + 0.5) + inv[2][1];
        if (!(std::fabs(u) < lim && std::fabs(v) < lim)) return;
      }
  }
  auto fx = [](double v) { return std::int64_t(std::llround(v * double(kOne))); };
  const std::int64_t u0 = fx(inv[0][0] * 0.5 + inv[1][0] * 0.5 + inv[2][0]);
  const std::int64_t v0 = fx(inv[0][1] * 0.5 + inv[1][1] * 0.5 + inv[2][1]);
  const std::int64_t ua = fx(inv[0][0]), ub = fx(inv[1][0]);
  const std::int64_t va = fx(inv[0][1]), vb = fx(inv[1][1]);
  const std::int64_t sl = fx(sr.Left), st = fx(sr.Top), srr = fx(sr.Right), sb = fx(sr.Bottom);
  const TRect clip = src.ClipRect();
  const bool linear = src.Resampler() == TResamplerKind::Linear;
  // Interior: every tap inside the clip rectangle, so no check per tap.
  std::int64_t il, it, ir, ib;
  if (linear) {
    il = clip.Left * kOne + kHalf;
    ir = (clip.Right - 1) * kOne + kHalf;
    it = clip.Top * kOne + kHalf;
    ib = (clip.Bottom - 1) * kOne + kHalf;
  } else {
    il = clip.Left * kOne;
    ir = clip.Right * kOne;
    it = clip.Top * kOne;
    ib = clip.Bottom * kOne;
  }
  const TDrawMode dm = src.DrawMode();
  const TCombineMode cm = src.CombineMode();
  const unsigned master = src.MasterAlpha();

  constexpr int kPrefetch = 32;
  // Renders the pixels [x0, x1) of destination row y; row is scratch for blended output.
  auto segment = [&](int y, int x0, int x1, TColor32* row) {
    const std::int64_t cu = u0 + y * ub, cv = v0 + y * vb;
    int a0 = x0, a1 = x1;
    Span(cu, ua, sl, srr, a0, a1);
    Span(cv, va, st, sb, a0, a1);
    if (a0 >= a1) return;
    int i0 = a0, i1 = a1;
    Span(cu, ua, il, ir, i0, i1);
    Span(cv, va, it, ib, i0, i1);
    if (i0 >= i1) i0 = i1 = a1;
    TColor32* out = dm == TDrawMode::dmOpaque ? dst.ScanLine(y) + a0 : row;
    auto edge = [&](int from, int to, TColor32* o) {
      for (int k = from; k < to; ++k) {
        const std::int64_t u = cu + k * ua, v = cv + k * va;
        *o++ = linear ? SafeLinear(src, clip, u - kHalf, v - kHalf) : SafePixel(src, clip, u >> kFrac, v >> kFrac);
      }
    };
    edge(a0, i0, out);
    TColor32* o = out + (i0 - a0);
    std::int64_t u = cu + std::int64_t(i0) * ua, v = cv + std::int64_t(i0) * va;
    const TColor32* bits = src.Bits();
    const std::size_t stride = std::size_t(src.Width());
    // The walk crosses source rows; fetching ahead hides the memory latency.
    const std::int64_t pu = kPrefetch * ua, pv = kPrefetch * va;
    if (linear) {
      u -= kHalf;
      v -= kHalf;
      for (int k = i0; k < i1; ++k, u += ua, v += va) {
        const TColor32* p = bits + std::size_t(v >> kFrac) * stride + std::size_t(u >> kFrac);
        if (k + kPrefetch < i1) {
          const TColor32* q = bits + std::size_t((v + pv) >> kFrac) * stride + std::size_t((u + pu) >> kFrac);
          __builtin_prefetch(q);
          __builtin_prefetch(q + stride);
        }
        const unsigned wx = unsigned(((u & kMask) + (kOne >> 9)) >> (kFrac - 8));
        const unsigned wy = unsigned(((v & kMask) + (kOne >> 9)) >> (kFrac - 8));
        *o++ = detail::Bilinear(p[0], p[1], p[stride], p[stride + 1], wx, wy);
      }
    } else {
      for (int k = i0; k < i1; ++k, u += ua, v += va) {
        if (k + kPrefetch < i1) __builtin_prefetch(bits + std::size_t((v + pv) >> kFrac) * stride + std::size_t((u + pu) >> kFrac));
        *o++ = bits[std::size_t(v >> kFrac) * stride + std::size_t(u >> kFrac)];
      }
    }
    edge(i1, a1, out + (i1 - a0));
    if (dm != TDrawMode::dmOpaque) detail::CombineRun(row, dst.ScanLine(y) + a0, a1 - a0, dm, cm, master);
  };
  ParallelFor(target.Height(), [&](int rb, int re) {
    std::vector<TColor32> row(dm == TDrawMode::dmOpaque ? 0 : std::size_t(target.Width()));
    for (int r = rb; r < re; ++r) segment(target.Top + r, target.Left, target.Right, row.data());
  }, 8);
  dst.Changed(target);
}

// ---------------------------------------------------------------------------------------------
// TVectorMap

void TVectorMap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  v_.assign(std::size_t(width) * height, TFixedPoint{});
}

void TVectorMap::Clear() { std::fill(v_.begin(), v_.end(), TFixedPoint{}); }

TFixedPoint TVectorMap::FixedVectorX(TFixed x, TFixed y) const {
  const int ix = x >> 16, iy = y >> 16;
  const std::int64_t fx = x & 0xFFFF, fy = y & 0xFFFF;
  const std::int64_t gx = 65536 - fx, gy = 65536 - fy;
  // Every product is at most 2^31 * 2^32 in size and the four weights sum to 2^32, so the sums
  // stay within 64 bits (-2^63 exactly at worst).
  const std::int64_t w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
  std::int64_t sx, sy;
  if (ix >= 0 && iy >= 0 && ix + 1 < width_ && iy + 1 < height_) {
    const TFixedPoint* r0 = v_.data() + std::size_t(iy) * width_ + ix;
    const TFixedPoint* r1 = r0 + width_;
    sx = r0[0].X * w00 + r0[1].X * w10 + r1[0].X * w01 + r1[1].X * w11;
    sy = r0[0].Y * w00 + r0[1].Y * w10 + r1[0].Y * w01 + r1[1].Y * w11;
  } else {
    const std::int64_t w[4] = {w00, w10, w01, w11};
    const int cx[4] = {ix, ix + 1, ix, ix + 1}, cy[4] = {iy, iy, iy + 1, iy + 1};
    sx = sy = 0;
    for (int i = 0; i < 4; ++i) {
      if (cx[i] < 0 || cy[i] < 0 || cx[i] >= width_ || cy[i] >= height_) continue;
      const TFixedPoint& p = At(cx[i], cy[i]);
      sx += p.X * w[i];
      sy += p.Y * w[i];
    }
  }
  const std::int64_t half = std::int64_t(1) << 31;
  return TFixedPoint{TFixed((sx + half) >> 32), TFixed((sy + half) >> 32)};
}

// ---------------------------------------------------------------------------------------------
// Remap

// Destination pixel (x, y) samples the source at (x, y) + V(x, y) in pixel-centre coordinates:
// nearest takes floor(position + 0.5), linear interpolates with 1/256 weights rounded to nearest.
// Taps outside the source's clip rectangle read its outer colour.
void Transform(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t, const TRect& r) {
  const TVectorMap& map = t.VectorMap();
  if (src.Empty() || dst.Empty() || map.Empty()) return;
  if (&dst == &src) {
    const TBitmap32 copy(src);
    Transform(dst, copy, t, r);
    return;
  }
  const TRect area = IntersectRect(IntersectRect(r, dst.ClipRect()), TRect{0, 0, map.Width(), map.Height()});
  if (area.IsEmpty()) return;
  const TRect clip = src.ClipRect();
  const bool linear = src.Resampler() == TResamplerKind::Linear;
  const TDrawMode dm = src.DrawMode();
  const TCombineMode cm = src.CombineMode();
  const unsigned master = src.MasterAlpha();
  ParallelFor(area.Height(), [&](int rb, int re) {
    std::vector<TColor32> row(std::size_t(area.Width()));
    for (int ry = rb; ry < re; ++ry) {
      const int y = area.Top + ry;
      const TFixedPoint* vec = map.Row(y);
      TColor32* out = dm == TDrawMode::dmOpaque ? dst.ScanLine(y) + area.Left : row.data();
      const TColor32* bits = src.Bits();
      const std::size_t stride = std::size_t(src.Width());
      for (int x = area.Left; x < area.Right; ++x) {
        // 16.16 source position; the taps are read directly when all lie inside the clip.
        const std::int64_t s = std::int64_t(x) * 65536 + vec[x].X;
        const std::int64_t u = std::int64_t(y) * 65536 + vec[x].Y;
        if (linear) {
          const std::int64_t sx = s >> 16, sy = u >> 16;
          if (sx >= clip.Left && sx + 1 < clip.Right && sy >= clip.Top && sy + 1 < clip.Bottom) {
            const TColor32* p = bits + std::size_t(sy) * stride + std::size_t(sx);
            *out++ = detail::Bilinear(p[0], p[1], p[stride], p[stride + 1], unsigned(((s & 0xFFFF) + 128) >> 8),
                                      unsigned(((u & 0xFFFF) + 128) >> 8));
          } else {
            *out++ = SafeLinear(src, clip, s << (kFrac - 16), u << (kFrac - 16));
          }
        } else {
          *out++ = SafePixel(src, clip, (s + 32768) >> 16, (u + 32768) >> 16);
        }
      }
      if (dm != TDrawMode::dmOpaque)
        detail::CombineRun(row.data(), dst.ScanLine(y) + area.Left, area.Width(), dm, cm, master);
    }
  }, 8);
  dst.Changed(area);
}

}  // namespace gr
