#include "gr/Bitmap32.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "gr/Blend.h"
#include "gr/PixelRuns.h"
#include "gr/ThreadPool.h"

namespace gr {

const char* TBitmapAllocError::what() const noexcept { return "Not enough memory for the picture"; }

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}  // namespace

void* AllocatePixels(std::size_t bytes) {
  if (bytes < 8 * kHugePage) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // only advice: without it the pages are small
  return p;
}

void FreePixels(void* p, std::size_t) noexcept { std::free(p); }

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::TBitmap32(const TBitmap32& o)
    : width_(o.width_), height_(o.height_), pixels_(o.pixels_), outer_color_(o.outer_color_),
      draw_mode_(o.draw_mode_), combine_mode_(o.combine_mode_), master_alpha_(o.master_alpha_),
      resampler_(o.resampler_), clip_(o.clip_) {}

TBitmap32& TBitmap32::operator=(const TBitmap32& o) {
  if (this != &o) Assign(o);
  return *this;
}

TBitmap32::TBitmap32(TBitmap32&&) noexcept = default;
TBitmap32& TBitmap32::operator=(TBitmap32&&) noexcept = default;
TBitmap32::~TBitmap32() = default;

void TBitmap32::CopySettings(const TBitmap32& o) {
  width_ = o.width_;
  height_ = o.height_;
  outer_color_ = o.outer_color_;
  draw_mode_ = o.draw_mode_;
  combine_mode_ = o.combine_mode_;
  master_alpha_ = o.master_alpha_;
  resampler_ = o.resampler_;
  clip_ = o.clip_;
}

void TBitmap32::Assign(const TBitmap32& o) {
  if (this == &o) return;
  pixels_ = o.pixels_;
  CopySettings(o);
  Changed();
}

void TBitmap32::Assign(TBitmap32&& o) {
  if (this == &o) return;
  pixels_ = std::move(o.pixels_);
  CopySettings(o);
  o.pixels_.clear();
  o.width_ = o.height_ = 0;
  o.clip_ = TRect{};
  o.Changed();
  Changed();
}

namespace {

// Both sides at least 1, or the empty 0 x 0.
void NormaliseSize(int& width, int& height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
}

// Runs the allocation; a failure names the size that was asked for.
template <class F>
void Allocating(int width, int height, F&& allocate) {
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    throw TBitmapAllocError(width, height);
  } catch (const std::length_error&) {
    throw TBitmapAllocError(width, height);
  }
}

}  // namespace

bool TBitmap32::SetSize(int width, int height) {
  NormaliseSize(width, height);
  if (width == width_ && height == height_) return false;
  // Allocated before anything changes, so a failure leaves the bitmap as it was.
  Allocating(width, height, [&] { decltype(pixels_)(std::size_t(width) * height, 0).swap(pixels_); });
  SizeChanged(width, height);
  return true;
}

bool TBitmap32::SetSizeUninitialised(int width, int height) {
  NormaliseSize(width, height);
  if (width == width_ && height == height_) return false;
  // The old pixels go first, so the two never need memory at once.
  decltype(pixels_)().swap(pixels_);
  width_ = height_ = 0;
  Allocating(width, height, [&] { pixels_.resize(std::size_t(width) * height); });
  SizeChanged(width, height);
  return true;
}

void TBitmap32::SizeChanged(int width, int height) {
  width_ = width;
  height_ = height;
  clip_ = BoundsRect();
  Changed();
}

TColor32 TBitmap32::PixelS(int x, int y) const {
  return clip_.Contains(x, y) ? Pixel(x, y) : outer_color_;
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c) {
  if (clip_.Contains(x, y)) Pixel(x, y) = c;
}

void TBitmap32::CombinePixel(TColor32& d, TColor32 s) const {
  d = combine_mode_ == TCombineMode::cmBlend ? BlendRegEx(s, d, master_alpha_) : MergeRegEx(s, d, master_alpha_);
}

void TBitmap32::SetPixelTS(int x, int y, TColor32 c) {
  if (clip_.Contains(x, y)) CombinePixel(Pixel(x, y), c);
}

void TBitmap32::SetDrawMode(TDrawMode m) {
  if (m == draw_mode_) return;
  draw_mode_ = m;
  Changed();
}

void TBitmap32::SetCombineMode(TCombineMode m) {
  if (m == combine_mode_) return;
  combine_mode_ = m;
  Changed();
}

void TBitmap32::SetMasterAlpha(unsigned a) {
  a = std::min(a, 255u);
  if (a == master_alpha_) return;
  master_alpha_ = a;
  Changed();
}

std::string TBitmap32::ResamplerClassName() const {
  return resampler_ == TResamplerKind::Nearest ? kNearestResampler : kLinearResampler;
}

void TBitmap32::SetResamplerClassName(const std::string& name) {
  if (name == kNearestResampler)
    resampler_ = TResamplerKind::Nearest;
  else if (name == kLinearResampler)
    resampler_ = TResamplerKind::Linear;
  else
    throw std::invalid_argument("Unknown resampler: " + name);
}

void TBitmap32::SetClipRect(const TRect& r) { clip_ = IntersectRect(r, BoundsRect()); }

int TBitmap32::AddChangeListener(ChangeListener l) {
  listeners_.emplace_back(next_listener_, std::move(l));
  return next_listener_++;
}

void TBitmap32::RemoveChangeListener(int id) {
  std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void TBitmap32::Changed() { Changed(BoundsRect()); }

void TBitmap32::Changed(const TRect& area) {
  if (update_count_ > 0 || listeners_.empty()) return;
  // A listener may remove itself while being told.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn(*this, area);
}

void TBitmap32::Clear(TColor32 c) {
  std::fill(pixels_.begin(), pixels_.end(), c);
  Changed();
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 c) {
  TRect r = IntersectRect(TRect{x1, y1, x2, y2}, clip_);
  if (r.IsEmpty()) return;
  for (int y = r.Top; y < r.Bottom; ++y) std::fill(ScanLine(y) + r.Left, ScanLine(y) + r.Right, c);
  Changed(r);
}

void TBitmap32::FillRectTS(const TRect& rect, TColor32 c) {
  TRect r = IntersectRect(rect, clip_);
  if (r.IsEmpty()) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    TColor32* p = ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) CombinePixel(p[x], c);
  }
  Changed(r);
}

void TBitmap32::Invert() {
  for (auto& p : pixels_) p ^= 0x00FFFFFFu;
  Changed();
}

using detail::AllOpaque;
using detail::BilinearRow;
using detail::CombineRun;
using detail::HorizontalRow;
using detail::VerticalRow;
using detail::HorizontalMix;
using detail::VerticalMix;

namespace {

// Rows per parallel chunk: enough pixels to be worth a thread.
int RowsPerChunk(int width) { return std::max(1, 32768 / std::max(width, 1)); }

}  // namespace

void TBitmap32::DrawTo(TBitmap32& dst, int x, int y) const {
  if (Empty() || dst.Empty()) return;
  TRect target = IntersectRect(TRect{x, y, x + width_, y + height_}, dst.clip_);
  if (target.IsEmpty()) return;
  // Drawn onto itself, the rows would read pixels already drawn: draw from a copy.
  if (&dst == this) {
    const TBitmap32 copy(*this);
    copy.DrawTo(dst, x, y);
    return;
  }
  const int n = target.Width();
  ParallelFor(target.Height(), [&](int rb, int re) {
    for (int ty = target.Top + rb; ty < target.Top + re; ++ty) {
      const TColor32* s = ScanLine(ty - y) + (target.Left - x);
      CombineRun(s, dst.ScanLine(ty) + target.Left, n, draw_mode_, combine_mode_, master_alpha_);
    }
  }, RowsPerChunk(n));
  dst.Changed(target);
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const {
  TRect src = IntersectRect(srcRect, BoundsRect());
  if (src.IsEmpty() || dstRect.IsEmpty() || dst.Empty()) return;
  // Sizes in 64 bits: a rectangle from outside data may span more than the int range.
  const std::int64_t dw = std::int64_t(dstRect.Right) - dstRect.Left, dh = std::int64_t(dstRect.Bottom) - dstRect.Top;
  if (dw == src.Width() && dh == src.Height() && src == BoundsRect()) {
    DrawTo(dst, dstRect.Left, dstRect.Top);
    return;
  }
  TRect target = IntersectRect(dstRect, dst.clip_);
  if (target.IsEmpty()) return;
  // Drawn onto itself: from a copy, as above.
  if (&dst == this) {
    const TBitmap32 copy(*this);
    copy.DrawTo(dst, dstRect, srcRect);
    return;
  }
  const int sw = src.Width(), sh = src.Height();
  const int tw = target.Width();
  const bool opaque = draw_mode_ == TDrawMode::dmOpaque;
  if (resampler_ == TResamplerKind::Nearest) {
    // Pixel centres map to pixel centres: sx = sL + floor((dx + 0.5) * sw / dw).
    std::vector<int> xs(static_cast<std::size_t>(tw));
    for (int x = target.Left; x < target.Right; ++x)
      xs[x - target.Left] = src.Left + int(((2 * (std::int64_t(x) - dstRect.Left) + 1) * sw) / (2 * dw));
    ParallelFor(target.Height(), [&](int rb, int re) {
      std::vector<TColor32> row(opaque ? 0 : std::size_t(tw));
      for (int y = target.Top + rb; y < target.Top + re; ++y) {
        int sy = src.Top + int(((2 * (std::int64_t(y) - dstRect.Top) + 1) * sh) / (2 * dh));
        const TColor32* s = ScanLine(sy);
        TColor32* d = dst.ScanLine(y) + target.Left;
        TColor32* o = opaque ? d : row.data();
        for (int i = 0; i < tw; ++i) o[i] = s[xs[std::size_t(i)]];
        if (!opaque) CombineRun(o, d, tw, draw_mode_, combine_mode_, master_alpha_);
      }
    }, RowsPerChunk(tw));
  } else {
    // Bilinear between pixel centres, edges clamped; weights in 1/256 steps, rounded. Whatever
    // the order of mixing below (rows then columns in 16-bit sums, or columns first), the sum is
    // the same exact integer, rounded once.
    using Tap = detail::StretchTap;
    auto taps = [](std::int64_t d0, std::int64_t dn, int s0, int sn, int from, int to) {
      std::vector<Tap> t;
      t.reserve(std::size_t(to - from));
      for (int d = from; d < to; ++d) {
        double f = (double(d - d0) + 0.5) * double(sn) / double(dn) - 0.5;
        if (f < 0) f = 0;
        if (f > sn - 1) f = sn - 1;
        int i = int(f);
        unsigned w = unsigned((f - i) * 256 + 0.5);
        if (w == 256) { ++i; w = 0; }
        t.push_back({s0 + i, s0 + std::min(i + 1, sn - 1), w});
      }
      return t;
    };
    auto tx = taps(dstRect.Left, dw, src.Left, sw, target.Left, target.Right);
    auto ty = taps(dstRect.Top, dh, src.Top, sh, target.Top, target.Bottom);
    // Taps as a pixel and its right neighbour; one clamped to the last column takes all of its
    // weight from the pair on its left instead, the same sum. (A single source column has no
    // pairs: the general order below does it.)
    std::vector<detail::PairTap> px;
    if (sw >= 2) {
      px.resize(tx.size());
      for (std::size_t i = 0; i < tx.size(); ++i) {
        const Tap& t = tx[i];
        px[i] = t.i1 == t.i0 ? detail::PairTap{t.i0 - 1, 256u << 16} : detail::PairTap{t.i0, (t.w << 16) | (256 - t.w)};
      }
    }
    if (sw >= 2 && dh <= sh) {
      // Reducing, each destination row has its own two source rows, and reading them once is the
      // cost that counts: each pixel mixes its four neighbours straight from the rows (the same
      // exact sum, rounded once).
      ParallelFor(target.Height(), [&](int rb, int re) {
        std::vector<TColor32> row(opaque ? 0 : std::size_t(tw));
        for (int y = target.Top + rb; y < target.Top + re; ++y) {
          const Tap& vy = ty[std::size_t(y - target.Top)];
          TColor32* d = dst.ScanLine(y) + target.Left;
          TColor32* o = opaque ? d : row.data();
          BilinearRow(ScanLine(vy.i0), ScanLine(vy.i1), px.data(), vy.w, o, tw);
          if (!opaque) CombineRun(o, d, tw, draw_mode_, combine_mode_, master_alpha_);
        }
      }, RowsPerChunk(tw));
      dst.Changed(target);
      return;
    }
    const int spanL = tx.front().i0, spanR = tx.back().i1 + 1;  // source columns used
    if (sw >= 2) {
      // Enlarging: neighbouring destination rows share their source rows, so each source row is
      // mixed horizontally once (two rows kept) and each destination row mixes two of them.
      // Mixing only opaque pixels gives opaque pixels, which both combine rules copy at full
      // master alpha: rows mixed from source rows opaque over the columns read go straight into
      // the destination.
      const int pairL = px.front().i, pairN = px.back().i + 2 - pairL;
      const bool copies = !opaque && master_alpha_ >= 255;
      ParallelFor(target.Height(), [&](int rb, int re) {
        std::vector<std::uint16_t> mixed[2] = {std::vector<std::uint16_t>(std::size_t(tw) * 4),
                                               std::vector<std::uint16_t>(std::size_t(tw) * 4)};
        int held[2] = {-1, -1};  // the source row in each
        bool solid[2] = {false, false};  // whether it is opaque over the columns read
        auto slot = [&](int sy, int keep) {
          for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return k;
          const int k = keep == 0 ? 1 : 0;
          HorizontalRow(ScanLine(sy), px.data(), mixed[k].data(), tw);
          held[k] = sy;
          solid[k] = copies && AllOpaque(ScanLine(sy) + pairL, pairN);
          return k;
        };
        std::vector<TColor32> row(opaque ? 0 : std::size_t(tw));
        for (int y = target.Top + rb; y < target.Top + re; ++y) {
          const Tap& vy = ty[std::size_t(y - target.Top)];
          const int k0 = slot(vy.i0, -1);
          const int k1 = vy.w == 0 ? k0 : slot(vy.i1, k0);
          TColor32* d = dst.ScanLine(y) + target.Left;
          const bool straight = opaque || (solid[k0] && solid[k1]);
          VerticalRow(mixed[k0].data(), mixed[k1].data(), vy.w, straight ? d : row.data(), tw);
          if (!straight) CombineRun(row.data(), d, tw, draw_mode_, combine_mode_, master_alpha_);
        }
      }, RowsPerChunk(tw));
    } else {
      // One source column: each destination row mixes its two source rows over the span, then
      // the columns of that.
      for (Tap& t : tx) {
        t.i0 = (t.i0 - spanL) * 4;
        t.i1 = (t.i1 - spanL) * 4;
      }
      ParallelFor(target.Height(), [&](int rb, int re) {
        std::vector<std::uint16_t> col(std::size_t(spanR - spanL) * 4);
        std::vector<TColor32> row(opaque ? 0 : std::size_t(tw));
        for (int y = target.Top + rb; y < target.Top + re; ++y) {
          const Tap& vy = ty[std::size_t(y - target.Top)];
          const std::uint8_t* r0 = reinterpret_cast<const std::uint8_t*>(ScanLine(vy.i0) + spanL);
          const std::uint8_t* r1 = reinterpret_cast<const std::uint8_t*>(ScanLine(vy.i1) + spanL);
          VerticalMix(r0, r1, vy.w, col.data(), int(col.size()));
          TColor32* d = dst.ScanLine(y) + target.Left;
          HorizontalMix(col.data(), tx.data(), opaque ? d : row.data(), tw);
          if (!opaque) CombineRun(row.data(), d, tw, draw_mode_, combine_mode_, master_alpha_);
        }
      }, RowsPerChunk(tw));
    }
  }
  dst.Changed(target);
}

void TBitmap32::Rotate90() {
  decltype(pixels_) out(pixels_.size());
  const int nw = height_, nh = width_;
  for (int y = 0; y < height_; ++y) {
    const TColor32* s = ScanLine(y);
    for (int x = 0; x < width_; ++x) out[std::size_t(x) * nw + (nw - 1 - y)] = s[x];
  }
  pixels_.swap(out);
  width_ = nw;
  height_ = nh;
  clip_ = BoundsRect();
  Changed();
}

void TBitmap32::Rotate180() {
  std::reverse(pixels_.begin(), pixels_.end());
  Changed();
}

void TBitmap32::Rotate270() {
  decltype(pixels_) out(pixels_.size());
  const int nw = height_, nh = width_;
  for (int y = 0; y < height_; ++y) {
    const TColor32* s = ScanLine(y);
    for (int x = 0; x < width_; ++x) out[std::size_t(nh - 1 - x) * nw + y] = s[x];
  }
  pixels_.swap(out);
  width_ = nw;
  height_ = nh;
  clip_ = BoundsRect();
  Changed();
}

void TBitmap32::FlipHorz() {
  for (int y = 0; y < height_; ++y) std::reverse(ScanLine(y), ScanLine(y) + width_);
  Changed();
}

void TBitmap32::FlipVert() {
  for (int y = 0; y < height_ / 2; ++y) std::swap_ranges(ScanLine(y), ScanLine(y) + width_, ScanLine(height_ - 1 - y));
  Changed();
}

namespace {

void put16(unsigned char* p, unsigned v) { p[0] = v & 255; p[1] = (v >> 8) & 255; }
void put32(unsigned char* p, std::uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 255; }
unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

void TBitmap32::SaveToStream(std::ostream& out) const {
  unsigned char h[54] = {};
  const std::uint32_t image = std::uint32_t(width_) * std::uint32_t(height_) * 4;
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, 54 + image);
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, std::uint32_t(width_));
  put32(h + 22, std::uint32_t(-height_));
  put16(h + 26, 1);
  put16(h + 28, 32);
  put32(h + 34, image);
  out.write(reinterpret_cast<const char*>(h), 54);
  out.write(reinterpret_cast<const char*>(pixels_.data()), std::streamsize(image));
  if (!out) throw std::runtime_error("Stream write error");
}

void TBitmap32::LoadFromStream(std::istream& in) {
  unsigned char h[54];
  if (!in.read(reinterpret_cast<char*>(h), 54)) throw std::runtime_error("Invalid bitmap");
  const std::int32_t w = std::int32_t(get32(h + 18)), hh = std::int32_t(get32(h + 22));
  if (h[0] != 'B' || h[1] != 'M' || get16(h + 26) != 1 || get16(h + 28) != 32 || get32(h + 30) != 0 || w < 0 ||
      hh == INT32_MIN)
    throw std::runtime_error("Invalid bitmap");
  const int height = hh < 0 ? -hh : hh;
  const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(height) * 4;
  // Never allocate more than the stream holds.
  auto pos = in.tellg();
  if (pos != std::streampos(-1)) {
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    in.seekg(pos);
    if (end == std::streampos(-1) || std::uint64_t(end - pos) < bytes) throw std::runtime_error("Invalid bitmap");
  } else if (bytes > (std::uint64_t(1) << 32)) {
    throw std::runtime_error("Invalid bitmap");
  }
  decltype(pixels_) px(std::size_t(w) * height);
  const std::streamsize rowBytes = std::streamsize(w) * 4;
  for (int r = 0; r < height; ++r) {
    int y = hh < 0 ? r : height - 1 - r;
    if (!in.read(reinterpret_cast<char*>(px.data() + std::size_t(y) * w), rowBytes))
      throw std::runtime_error("Invalid bitmap");
  }
  if (w == 0 || height == 0) {
    SetSize(0, 0);
    return;
  }
  width_ = w;
  height_ = height;
  pixels_.swap(px);
  clip_ = BoundsRect();
  Changed();
}

}  // namespace gr
