/*
 * Applies colour changes, square convolution and edge detection to 32-bit bitmaps, with rows split
 * over threads by ParallelFor. Luminance comes from integer arithmetic corrected by one shared
 * table, which is built on first use and only read afterwards. The colour routines rewrite rows in
 * place and call Changed once the rows are done; the Into variants leave that call to their
 * wrappers. For a convolution, ConvolveRows asks MakeSymmetric for a summing path and a
 * SumConverter, and a kernel it refuses goes pixel by pixel through ComputePixel. Edge detection
 * first reduces the source to a luminance plane, from which PrevittRows derives squared strengths
 * row by row.
 */
#include "effects/xImageFilters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "gr/ThreadPool.h"
#include "gr/TargetClones.h"

namespace effects {

namespace {

constexpr int kRowChunk = 8;

// The weighted sum as the x87 unit computes it, every step rounded to 64 mantissa bits.
int LumExtended(unsigned r, unsigned g, unsigned b) {
  const long double x = 0.3L * static_cast<long double>(r) + 0.59L * static_cast<long double>(g) +
                        0.11L * static_cast<long double>(b);
  // The cast truncates, so a sum that rounding leaves a hair below an integer loses a whole unit.
  // LumLowTable exists to record those cases.
  return std::min(255, static_cast<int>(x));
}

// Calls f once for each row, possibly from several threads at once, so f may write only to data
// belonging to its own row y.
template <class F>
void ForRows(int height, F&& f) {
  gr::ParallelFor(height, [&](int b, int e) {
    for (int y = b; y < e; ++y) f(y);
  }, kRowChunk);
}

}  // namespace

namespace detail {

const std::uint32_t* LumLowTable() {
  // A function-local static is initialised once even when several threads arrive together. Callers
  // fetch the pointer before their pixel loops, which keeps the initialisation check out of them.
  static const std::array<std::uint32_t, 65536> table = [] {
    std::array<std::uint32_t, 65536> t{};
    for (unsigned r = 0; r < 256; ++r)
      for (unsigned g = 0; g < 256; ++g) {
        // 11 * 91 = 1 (mod 100): the blue that completes a multiple of 100, modulo 100.
        const unsigned need = (100 - (30 * r + 59 * g) % 100) % 100;
        // For r = 1, g = 0 the partial sum is 30, so need is 70 and b0 = 91 * 70 mod 100 = 70.
        // Indeed 30 + 11 * 70 = 800, an exact luminance of 8. Adding 100 to b keeps the total a
        // multiple of 100, hence the candidates 70 and 170.
        const unsigned b0 = (91 * need) % 100;
        std::uint32_t bits = 0;
        for (unsigned k = 0; k < 3; ++k) {
          const unsigned b = b0 + 100 * k;
          // Blue values past 255 cannot occur, so their bits stay clear. Bit 2 can be set only
          // when b0 is 55 or less.
          if (b > 255) break;
          const int exact = int((30 * r + 59 * g + 11 * b) / 100);
          if (LumExtended(r, g, b) < exact) bits |= 1u << k;
        }
        t[(r << 8) | g] = bits;
      }
    return t;
  }();
  return table.data();
}

MW_WIDE_VECTOR_CLONES
void LumRow(const TColor32* src, std::uint8_t* out, int n) {
  const std::uint32_t* low = LumLowTable();
#pragma GCC ivdep
  for (int x = 0; x < n; ++x) {
    const TColor32 c = src[x];
    out[x] = std::uint8_t(LumRGB((c >> 16) & 255, (c >> 8) & 255, c & 255, low));
  }
}

// out must hold Width * Height bytes. Rows are packed without gaps, the layout PrevittRows
// expects.
void LumPlane(const TBitmap32& bmp, std::uint8_t* out) {
  const int w = bmp.Width();
  ForRows(bmp.Height(), [&](int y) { LumRow(bmp.ScanLine(y), out + std::size_t(y) * w, w); });
}

}  // namespace detail

int Lum(TColor32 c) { return detail::LumRGB((c >> 16) & 255, (c >> 8) & 255, c & 255, detail::LumLowTable()); }

// Luminance lies in 0..255, so a threshold of 0 or less turns every pixel to 0x00FFFFFF and one
// above 255 turns every pixel to 0.
void ThresholdMask(TBitmap32& bmp, int threshold) {
  const std::uint32_t* low = detail::LumLowTable();
  const int w = bmp.Width();
  ForRows(bmp.Height(), [&](int y) {
    TColor32* p = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor32 c = p[x];
      p[x] = detail::LumRGB((c >> 16) & 255, (c >> 8) & 255, c & 255, low) < threshold ? 0u : 0x00FFFFFFu;
    }
  });
  bmp.Changed();
}

void InvertColors(TBitmap32& bmp) {
  const int w = bmp.Width();
  ForRows(bmp.Height(), [&](int y) {
    TColor32* p = bmp.ScanLine(y);
    // For a byte, v ^ 255 equals 255 - v, so one XOR handles three channels without borrows
    // between them. Applying it twice restores the pixel.
    for (int x = 0; x < w; ++x) p[x] ^= 0x00FFFFFFu;
  });
  bmp.Changed();
}

namespace {
// Applies one table per colour channel (blue, green, red), alpha kept.
MW_WIDE_VECTOR_CLONES
void MapRow(const TColor32* src, TColor32* dst, int n, const std::uint32_t* lut) {
#pragma GCC ivdep
  for (int x = 0; x < n; ++x) {
    const TColor32 c = src[x];
    // lut holds 256 entries each for blue, green and red, in that order. Entries must not exceed
    // 255, or they would spill into the next channel. The pixel is read whole before it is
    // written, so src and dst may be the same row.
    dst[x] = (c & 0xFF000000u) | (lut[512 + ((c >> 16) & 255)] << 16) | (lut[256 + ((c >> 8) & 255)] << 8) | lut[c & 255];
  }
}

// out[x] = table[Lum(src[x])][channel] per colour channel; lum receives Lum of the result.
template <bool kLum>
inline __attribute__((always_inline)) void LogRowT(const TColor32* src, TColor32* dst, std::uint8_t* lum, int n,
                                                   const std::uint32_t* table) {
  const std::uint32_t* low = detail::LumLowTable();
#pragma GCC ivdep
  for (int x = 0; x < n; ++x) {
    const TColor32 c = src[x];
    const unsigned r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    // Shifting the luminance by 8 makes l | r the index luminance * 256 + channel, the layout
    // LogBrightnessInto builds.
    const unsigned l = unsigned(detail::LumRGB(r, g, b, low)) << 8;
    const std::uint32_t nr = table[l | r], ng = table[l | g], nb = table[l | b];
    dst[x] = (c & 0xFF000000u) | (nr << 16) | (ng << 8) | nb;
    // The new channels index the low table again, so this too relies on table entries staying
    // within 0..255.
    if constexpr (kLum) lum[x] = std::uint8_t(detail::LumRGB(nr, ng, nb, low));
  }
}
MW_WIDE_VECTOR_CLONES
void LogRow(const TColor32* src, TColor32* dst, std::uint8_t* lum, int n, const std::uint32_t* table) {
  // The choice is made once per row, so the pixel loop of each variant carries no test for lum.
  if (lum)
    LogRowT<true>(src, dst, lum, n, table);
  else
    LogRowT<false>(src, dst, lum, n, table);
}
}  // namespace

namespace detail {

// Works in two passes: the first finds each channel's extremes over the whole bitmap, the second
// maps the pixels. The passes cannot be merged, because the table depends on every pixel and src
// may be the same bitmap as dst.
void AutoLevelsInto(const TBitmap32& src, TBitmap32& dst) {
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  std::mutex m;
  const int w = src.Width();
  gr::ParallelFor(src.Height(), [&](int b, int e) {
    // Each range of rows gathers its own extremes and takes the lock once at the end. Minimum and
    // maximum do not depend on merging order, so the split into ranges cannot change the result.
    std::array<int, 3> l{255, 255, 255}, h{0, 0, 0};
    for (int y = b; y < e; ++y) {
      const TColor32* p = src.ScanLine(y);
      for (int ch = 0; ch < 3; ++ch) {
        int mn = l[ch], mx = h[ch];
        for (int x = 0; x < w; ++x) {
          const int v = int((p[x] >> (8 * ch)) & 255);
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
        l[ch] = mn;
        h[ch] = mx;
      }
    }
    std::lock_guard<std::mutex> lk(m);
    for (int ch = 0; ch < 3; ++ch) {
      lo[ch] = std::min(lo[ch], l[ch]);
      hi[ch] = std::max(hi[ch], h[ch]);
    }
  }, kRowChunk);
  std::array<std::uint32_t, 768> lut;
  // With extremes 50 and 150, the value 100 becomes 50 * 255 / 100 = 127. Values outside the
  // extremes map to themselves but do not occur in src. The range test also keeps a flat channel
  // away from a division by zero.
  for (int ch = 0; ch < 3; ++ch)
    for (int v = 0; v < 256; ++v)
      lut[std::size_t(ch * 256 + v)] = (lo[ch] != hi[ch] && v >= lo[ch] && v <= hi[ch])
                                           ? std::uint32_t((v - lo[ch]) * 255 / (hi[ch] - lo[ch]))
                                           : std::uint32_t(v);
  ForRows(src.Height(), [&](int y) { MapRow(src.ScanLine(y), dst.ScanLine(y), w, lut.data()); });
}

bool LogBrightnessInto(const TBitmap32& src, TBitmap32& dst, double base, double scale, std::uint8_t* lum) {
  // Written as a negation so that NaN is refused too. Base 1 has logarithm 0, which would become a
  // divisor below.
  if (!(base > 0) || base == 1) return false;  // no logarithm to that base
  // f is a double; log_base and the products are evaluated in extended precision.
  const long double logBase = std::log2l(base);
  // One entry for each pair of luminance and channel value, so the floating-point work is done
  // 65536 times however large the bitmap is.
  std::vector<std::uint32_t> table(256 * 256);
  for (int l = 0; l < 256; ++l) {
    // Luminance 0 is treated as 1 to avoid log(0). Since log(1) is 0, a finite scale gives factor
    // 0 and turns pixels of luminance 0 or 1 black.
    const long double lg = std::log2l(static_cast<long double>(std::max(l, 1))) / logBase;
    const double f = static_cast<double>(static_cast<long double>(scale) * lg / 255.0L);
    for (int c = 0; c < 256; ++c) {
      const long double v = static_cast<long double>(c) * static_cast<long double>(f);
      // With base 2 and scale 32, luminance 128 gives f = 32 * 7 / 255, about 0.878, and channel
      // 200 becomes 175. Negative products, as from a base below 1 with a positive scale, and NaN
      // both end as 0. The bounds are tested before the cast, so the cast sees only values that
      // fit.
      table[std::size_t(l) * 256 + std::size_t(c)] = std::uint32_t(v >= 255.0L ? 255 : v > 0 ? static_cast<int>(v) : 0);
    }
  }
  const int w = src.Width();
  ForRows(src.Height(), [&](int y) {
    LogRow(src.ScanLine(y), dst.ScanLine(y), lum ? lum + std::size_t(y) * std::size_t(w) : nullptr, w, table.data());
  });
  return true;
}

}  // namespace detail

void AutoLevels(TBitmap32& bmp) {
  detail::AutoLevelsInto(bmp, bmp);
  bmp.Changed();
}

void LogBrightness(TBitmap32& bmp, double base, double scale) {
  // Changed is skipped when the base was refused, because no pixel was written.
  if (detail::LogBrightnessInto(bmp, bmp, base, scale, nullptr)) bmp.Changed();
}

namespace {
// pb and pr must add up to 100: the weighted sum then stays at or below 25500 and the quotient
// fits its byte. With weights 70 and 30, base 200 and result 100 give 17000 / 100 = 170.
MW_WIDE_VECTOR_CLONES
void BlendRow(const TColor32* base, TColor32* res, int n, unsigned pb, unsigned pr) {
  for (int x = 0; x < n; ++x) {
    const TColor32 b = base[x], r = res[x];
    TColor32 out = r & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
      out |= ((pb * ((b >> sh) & 255) + pr * ((r >> sh) & 255)) / 100) << sh;
    res[x] = out;
  }
}
}  // namespace

void BlendWithBase(const TBitmap32& base, TBitmap32& result, int percent) {
  // Rows are paired by index with a single width, so unequal bitmaps are left alone, without a
  // call to Changed.
  if (base.Width() != result.Width() || base.Height() != result.Height()) return;
  percent = std::clamp(percent, 0, 100);
  if (percent == 100) return;  // (0 * base + 100 * result) div 100 is the result itself
  const int w = result.Width();
  ForRows(result.Height(), [&](int y) {
    BlendRow(base.ScanLine(y), result.ScanLine(y), w, unsigned(100 - percent), unsigned(percent));
  });
  result.Changed();
}

void CopyAlpha(const TBitmap32& source, TBitmap32& target) {
  if (source.Width() != target.Width() || source.Height() != target.Height()) return;
  const int w = target.Width();
  ForRows(target.Height(), [&](int y) {
    const TColor32* s = source.ScanLine(y);
    TColor32* t = target.ScanLine(y);
    for (int x = 0; x < w; ++x) t[x] = (t[x] & 0x00FFFFFFu) | (s[x] & 0xFF000000u);
  });
  target.Changed();
}

// ---- TImageEffect

void TImageEffect::ComputePixel(int, int, int, int, const TColor32*, TColor32*) const {}

// Runs the virtual ComputePixel for every target pixel, so a derived class gets a working image
// routine from that method alone. dst must be a different bitmap from src, since neighbourhood
// effects still read source pixels after others are written. ComputePixel takes height before
// width.
void TImageEffect::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  const int w = src.Width(), h = src.Height();
  dst.SetSize(w, h);
  const TColor32* s = src.Bits();
  TColor32* d = dst.Bits();
  ForRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) ComputePixel(x, y, h, w, s, d);
  });
}

// The separate target keeps source pixels intact until all results exist. Copying the pixels back
// leaves bmp with its own buffer.
void TImageEffect::Effect(TBitmap32& bmp) const {
  TBitmap32 target(bmp.Width(), bmp.Height());
  ComputeImage(bmp, target);
  std::copy(target.Bits(), target.Bits() + std::size_t(bmp.Width()) * std::size_t(bmp.Height()), bmp.Bits());
  bmp.Changed();
}

// ---- TMatrixEffect

namespace {

// Trunc(sum * Mul) clamped to 0..255 in extended precision.
inline int ConvertSum(long double sum, double mul) {
  const long double v = sum * static_cast<long double>(mul);
  if (!(v > 0)) return 0;  // also NaN
  // Tested before the cast, because converting a value too large for int is undefined.
  if (v >= 255.0L) return 255;
  return static_cast<int>(v);
}

// Turns channel sums into bytes exactly as ConvertSum would, by the fastest way the kernel allows.
struct SumConverter {
  // Setup picks the kind once per kernel and ConvertRow acts on it. kDirect runs ConvertSum for
  // each sum and serves when neither shortcut applies.
  enum Kind { kReciprocal, kTable, kDirect } kind = kDirect;
  double mul = 1.0;
  // kReciprocal: Mul is 1 / s rounded, sums are >= 0; a sum that is an exact multiple q * s gives
  // q - lower (for q > 0), every other sum gives its quotient.
  std::int64_t s = 1;
  float inv = 1.0f;
  std::int32_t lower = 0;
  // kTable: the byte of every sum from minSum on.
  std::int64_t minSum = 0;
  // Indexed by sum - minSum, so negative sums have entries as well.
  std::vector<std::uint8_t> lut;

  // pos and neg are the totals of the positive and negative weights, so every channel sum lies
  // between 255 * neg and 255 * pos. With sums32 the extra limit on pos keeps the products q * s
  // of ReciprocalBytes inside 32 bits.
  void Setup(const TMatrixE& m, std::int64_t pos, std::int64_t neg, bool sums32) {
    mul = m.Mul;
    // Quotients are exact when every rounding error stays far below 1 / s: s below 2^40.
    if (neg == 0 && pos > 0 && pos < (std::int64_t(1) << 40) && (!sums32 || 256 * pos < (std::int64_t(1) << 31)) &&
        m.Mul == static_cast<double>(1.0L / static_cast<long double>(pos))) {
      bool uniform = true;
      // low1 records whether the exact multiple 1 * pos truncates to 0 rather than 1. For pos = 3
      // the double nearest 1/3 is slightly too small, so in extended precision 3 * mul falls below
      // 1 and low1 is 1. The sum 6 then gives 1, while 7 still gives 2.
      const int low1 = int(ConvertSum(static_cast<long double>(pos), mul) == 0);
      // A single correction is valid only if all multiples up to 255 behave alike. If they do not,
      // the kernel goes on to the table or direct kind.
      for (std::int64_t q = 1; q <= 255 && uniform; ++q)
        uniform = ConvertSum(static_cast<long double>(q * pos), mul) == int(q) - low1;
      if (uniform) {
        kind = kReciprocal;
        s = pos;
        inv = 1.0f / float(pos);
        lower = low1;
        return;
      }
    }
    // These are the extreme sums. With pos = 8 and neg = -4 they run from -1020 to 2040, which
    // takes 3061 entries. The limit below keeps the table at no more than 2^22 bytes.
    const std::int64_t lo = 255 * neg, hi = 255 * pos;
    if (hi - lo < (1 << 22)) {
      kind = kTable;
      minSum = lo;
      lut.resize(std::size_t(hi - lo + 1));
      for (std::int64_t v = lo; v <= hi; ++v) lut[std::size_t(v - lo)] = std::uint8_t(ConvertSum(static_cast<long double>(v), mul));
      return;
    }
    kind = kDirect;
  }
};

inline __attribute__((always_inline)) void ReciprocalBytes(const std::int32_t* sums, std::uint8_t* out, int n,
                                                           std::int32_t s, float inv, std::int32_t lower) {
#pragma GCC ivdep
  for (int k = 0; k < n; ++k) {
    const std::int32_t v = sums[k];
    // For s = 3 and v = 7 the estimate is 2 with remainder 1, so 2 stands. For v = 6 the remainder
    // is 0, and with lower = 1 the result is 1.
    std::int32_t q = std::int32_t(float(v) * inv);  // within one of v div s
    std::int32_t r = v - q * s;
    // Float rounding can put the estimate one too high or one too low. A negative remainder takes
    // one off, a remainder of s or more adds one, and afterwards 0 <= r < s holds. Conditional
    // arithmetic replaces branches so that the loop can be vectorised.
    q -= std::int32_t(r < 0);
    r += r < 0 ? s : 0;
    q += std::int32_t(r >= s);
    r -= r >= s ? s : 0;
    // The test q > 0 keeps a sum of 0 at 0 instead of letting it drop to -1.
    q -= (r == 0 && q > 0) ? lower : 0;
    out[k] = std::uint8_t(std::min(q, 255));
  }
}

MW_WIDE_VECTOR_CLONES
void ReciprocalRow(const std::int32_t* sums, std::uint8_t* out, int n, std::int32_t s, float inv, std::int32_t lower) {
  ReciprocalBytes(sums, out, n, s, inv, lower);
}

// Converts n sums, all four channels of each pixel included. The alpha bytes it yields carry no
// meaning and are replaced later in ConvolveRows.
template <class T>
void ConvertRow(const SumConverter& cv, const T* sums, std::uint8_t* out, int n) {
  switch (cv.kind) {
    case SumConverter::kReciprocal:
      if constexpr (sizeof(T) == 4) {
        // The narrowing of s is sound because Setup, told that sums are 32-bit, accepts this kind
        // only for 256 * s below 2^31.
        ReciprocalRow(sums, out, n, std::int32_t(cv.s), cv.inv, cv.lower);
      } else {
        for (int k = 0; k < n; ++k) {
          const std::int64_t v = sums[k];
          std::int64_t q = v / cv.s;
          if (q > 0 && q * cv.s == v) q -= cv.lower;
          out[k] = std::uint8_t(std::min<std::int64_t>(q, 255));
        }
      }
      return;
    case SumConverter::kTable:
      // No bounds check is needed: each sum adds weights times bytes, so it stays within the range
      // the table was built for.
      for (int k = 0; k < n; ++k) out[k] = cv.lut[std::size_t(std::int64_t(sums[k]) - cv.minSum)];
      return;
    case SumConverter::kDirect:
      for (int k = 0; k < n; ++k) out[k] = std::uint8_t(ConvertSum(static_cast<long double>(sums[k]), cv.mul));
      return;
  }
}

// A kernel symmetric in both directions: rows c - t and c + t share their weights, and so do
// columns c - a and c + a. The sums are float while they stay exact integers (below 2^24), else
// 32- or 64-bit integers.
struct SymmetricKernel {
  enum Path { kFloat, kInt32, kInt64 } path = kInt64;
  int c = 0;
  // Only the lower-right quarter of the kernel, centre lines included, is stored; symmetry
  // supplies the rest.
  std::vector<std::int64_t> w;  // w[t * (c + 1) + a] = Val(c + t, c + a)
  std::vector<float> wf;
  SumConverter convert;
};

// Returns false for an empty, even-sized, wrongly sized or asymmetric kernel, or one with huge
// weights, and k is then untouched. Otherwise k holds everything the row loops need and is only
// read from there on.
bool MakeSymmetric(const TMatrixE& m, SymmetricKernel& k) {
  const int n = m.Size;
  if (n <= 0 || n % 2 == 0 || int(m.Val.size()) != n * n) return false;
  // 128 bits, so that adding up 64-bit weights cannot overflow before the range is checked.
  __int128 pos = 0, neg = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::int64_t v = m.At(i, j);
      if (v != m.At(n - 1 - i, j) || v != m.At(i, n - 1 - j)) return false;
      (v > 0 ? pos : neg) += v;
    }
  // The largest magnitude a sum can reach, partial sums included, because positive and negative
  // weights are totalled separately.
  const __int128 range = 255 * (pos > -neg ? pos : -neg);
  // Large Gaussians can land here. At size 13 and sigma 1 the centre weight is about e^36 = 4.3e15
  // and the total about 2.7e16; times 255 that is 6.9e18, above 2^62 = 4.6e18. Such a kernel is
  // left to ComputePixel with its 128-bit sums.
  if (range >= (__int128(1) << 62)) return false;
  k.c = n / 2;
  // A 5 x 5 kernel of ones has range 255 * 25 = 6375 and takes the float path. Raising the 2^24
  // limit would let float sums lose their low bits.
  k.path = range < (1 << 24) && k.c <= 4 ? SymmetricKernel::kFloat
           : range < (std::int64_t(1) << 31) ? SymmetricKernel::kInt32
                                              : SymmetricKernel::kInt64;
  k.w.assign(std::size_t(k.c + 1) * std::size_t(k.c + 1), 0);
  k.wf.assign(k.w.size(), 0.0f);
  for (int t = 0; t <= k.c; ++t)
    for (int a = 0; a <= k.c; ++a) {
      const std::size_t i = std::size_t(t * (k.c + 1) + a);
      k.w[i] = m.At(k.c + t, k.c + a);
      k.wf[i] = float(k.w[i]);
    }
  // The float path also counts as 32-bit, since its sums are converted to std::int32_t before they
  // become bytes.
  k.convert.Setup(m, std::int64_t(pos), std::int64_t(neg), k.path != SymmetricKernel::kInt64);
  return true;
}

// Float sums for C = 1..4 over rows padded by C repeated pixels at each side, in blocks that stay
// in the first-level cache: the C + 1 column profiles of the row pairs, then the columns c - a
// and c + a combined. Exact because every value is an integer below 2^24; with kRecip the bytes
// come out directly (sums below 2^24 / 256), else the integer sums.
template <int C, bool kRecip>
inline __attribute__((always_inline)) void FloatRowT(const std::uint8_t* const* rows, int n, const float* w,
                                                     std::int32_t s, float inv, std::int32_t lower, std::uint8_t* out,
                                                     std::int32_t* sums) {
  // The halo is counted in bytes, four per pixel, and lets a block reach columns up to C pixels
  // outside itself. Each block recomputes its halo, so blocks do not depend on one another.
  constexpr int kBlock = 512, kHalo = 4 * C;
  alignas(32) float prof[C + 1][kBlock + 2 * kHalo];
  alignas(32) std::int32_t block[kBlock];
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    // For the first block base is negative. That is valid because the row pointers point past C
    // pixels of left padding.
    const int len = std::min(kBlock, n - k0), base = k0 - kHalo;
#pragma GCC ivdep
    for (int j = 0; j < len + 2 * kHalo; ++j) {
      const int k = base + j;
      float p[C + 1];
      p[0] = float(rows[C][k]);
      // Rows at equal distance above and below the centre share a weight, so they are added first
      // and multiplied once.
      for (int t = 1; t <= C; ++t) p[t] = float(int(rows[C - t][k]) + int(rows[C + t][k]));
      for (int a = 0; a <= C; ++a) {
        float acc = w[a] * p[0];
        for (int t = 1; t <= C; ++t) acc += w[t * (C + 1) + a] * p[t];
        prof[a][j] = acc;
      }
    }
#pragma GCC ivdep
    for (int j = 0; j < len; ++j) {
      float acc = prof[0][j + kHalo];
      // Steps of 4 * a bytes stay within the same colour channel. For C = 2 the sum is prof[0] at
      // j, prof[1] at j - 4 and j + 4, and prof[2] at j - 8 and j + 8.
      for (int a = 1; a <= C; ++a) acc += prof[a][j + kHalo - 4 * a] + prof[a][j + kHalo + 4 * a];
      block[j] = std::int32_t(acc);
    }
    if constexpr (kRecip) {
      ReciprocalBytes(block, out + k0, len, s, inv, lower);
    } else {
      std::memcpy(sums + k0, block, std::size_t(len) * 4);
    }
  }
}

MW_WIDE_VECTOR_CLONES
void FloatRow(int c, bool recip, const std::uint8_t* const* rows, int n, const float* w, std::int32_t s, float inv,
              std::int32_t lower, std::uint8_t* out, std::int32_t* sums) {
  // Turns the run-time size into a template argument, giving the inner loops constant bounds: c =
  // 2 with recip gives 5, which selects FloatRowT<2, true>.
  switch (c * 2 + int(recip)) {
    case 2: FloatRowT<1, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 3: FloatRowT<1, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 4: FloatRowT<2, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 5: FloatRowT<2, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 6: FloatRowT<3, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 7: FloatRowT<3, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 8: FloatRowT<4, false>(rows, n, w, s, inv, lower, out, sums); break;
    default: FloatRowT<4, true>(rows, n, w, s, inv, lower, out, sums); break;
  }
}

// Two bytes add up to as much as 510, hence the 16-bit output. WidenRow brings the unpaired centre
// row to the same type.
MW_WIDE_VECTOR_CLONES
void PairRow(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = std::uint16_t(a[k] + b[k]);
}
MW_WIDE_VECTOR_CLONES
void WidenRow(const std::uint8_t* a, std::uint16_t* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = a[k];
}
// The first row overwrites acc instead of adding to it, so profile buffers can be reused for the
// next target row without clearing.
template <class T>
void AccumulateRow(T* acc, const std::uint16_t* row, T w, int n, bool first) {
  if (first)
    for (int k = 0; k < n; ++k) acc[k] = w * T(row[k]);
  else
    for (int k = 0; k < n; ++k) acc[k] += w * T(row[k]);
}

// Integer sums for any c: profiles of the row pairs, then the columns c - a and c + a combined.
template <class T>
void IntSums(const SymmetricKernel& k, const std::uint8_t* const* rows, int n, std::vector<std::uint16_t>& pair,
             std::vector<T>& prof, T* sums) {
  // n counts bytes and w pixels. pair holds c + 1 rows of n entries, one for each row distance t,
  // and prof holds as many, one for each column distance a.
  const int c = k.c, w = n / 4;
  const std::size_t sn = std::size_t(n);
  WidenRow(rows[c], pair.data(), n);
  for (int t = 1; t <= c; ++t) PairRow(rows[c - t], rows[c + t], pair.data() + std::size_t(t) * sn, n);
  for (int a = 0; a <= c; ++a)
    for (int t = 0; t <= c; ++t)
      AccumulateRow<T>(prof.data() + std::size_t(a) * sn, pair.data() + std::size_t(t) * sn,
                       T(k.w[std::size_t(t * (c + 1) + a)]), n, t == 0);
  for (int x = 0; x < w; ++x)
    for (int ch = 0; ch < 4; ++ch) {
      T s = prof[std::size_t(4 * x + ch)];
      // Columns are clamped here, so this path does not read the side padding. At x = 0 and a = 2
      // the left column is max(-2, 0) = 0, the repeated edge pixel.
      for (int a = 1; a <= c; ++a)
        s += prof[std::size_t(a) * sn + std::size_t(4 * std::max(x - a, 0) + ch)] +
             prof[std::size_t(a) * sn + std::size_t(4 * std::min(x + a, w - 1) + ch)];
      sums[4 * x + ch] = s;
    }
}

}  // namespace

namespace detail {

// src needs at least one pixel. dst, when given, must already have src's size and be another
// bitmap, because other threads may still be reading rows that this one writes. sink can be called
// from several threads at once.
bool ConvolveRows(const TMatrixE& m, const TBitmap32& src, TBitmap32* dst,
                  const std::function<void(int y, const TColor32* row)>& sink) {
  SymmetricKernel k;
  if (!MakeSymmetric(m, k)) return false;
  const int w = src.Width(), h = src.Height(), c = k.c, n = 4 * w, pad = 4 * c;
  const std::size_t sn = std::size_t(n), profiles = std::size_t(c + 1) * sn;
  const bool recip = k.path == SymmetricKernel::kFloat && k.convert.kind == SumConverter::kReciprocal &&
                     256 * k.convert.s < (1 << 24);
  gr::ParallelFor(h, [&](int yb, int ye) {
    // The 2c + 1 source rows around the target row, padded with c repeated pixels at each side.
    const int ringSize = 2 * c + 1;
    const std::size_t rowLen = sn + 2 * std::size_t(pad);
    std::vector<std::uint8_t> ring(std::size_t(ringSize) * rowLen);
    // INT_MIN marks an empty slot; no real row index comes near it, even with the negative ones
    // above the top edge.
    std::vector<int> loaded(std::size_t(ringSize), INT_MIN);
    auto padded = [&](int i) -> const std::uint8_t* {
      // Adding ringSize makes the remainder non-negative: with five slots, row -2 lands in slot 3.
      // Any 2c + 1 consecutive rows occupy different slots, so the pointers gathered for one
      // target row stay valid together. Moving down by one row replaces only the oldest.
      const int slot = ((i % ringSize) + ringSize) % ringSize;
      std::uint8_t* p = ring.data() + std::size_t(slot) * rowLen;
      if (loaded[std::size_t(slot)] != i) {
        // The row index is clamped only for reading. Rows beyond an edge keep their own index and
        // slot and hold copies of the edge row.
        const auto* s = reinterpret_cast<const std::uint8_t*>(src.ScanLine(std::clamp(i, 0, h - 1)));
        std::memcpy(p + pad, s, sn);
        for (int e = 0; e < c; ++e) {
          std::memcpy(p + 4 * e, s, 4);
          std::memcpy(p + pad + sn + 4 * e, s + sn - 4, 4);
        }
        loaded[std::size_t(slot)] = i;
      }
      // Points at the first real pixel, so callers may index from -pad up to n + pad - 1.
      return p + pad;
    };
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(ringSize));
    std::vector<std::int32_t> sum32, prof32;
    std::vector<std::int64_t> sum64, prof64;
    std::vector<std::uint16_t> pair;
    // Only the buffers of the chosen path get memory. With recip the bytes come straight from
    // FloatRow and sum32 stays empty.
    if (k.path == SymmetricKernel::kInt64) sum64.resize(sn); else if (!recip) sum32.resize(sn);
    if (k.path != SymmetricKernel::kFloat) pair.resize(profiles);
    if (k.path == SymmetricKernel::kInt32) prof32.resize(profiles);
    if (k.path == SymmetricKernel::kInt64) prof64.resize(profiles);
    // Without dst all rows of this range share one buffer, so a sink must use or copy its row
    // before it returns.
    std::vector<TColor32> temp(dst ? 0 : std::size_t(w));
    for (int y = yb; y < ye; ++y) {
      for (int i = -c; i <= c; ++i) rows[std::size_t(i + c)] = padded(y + i);
      TColor32* out = dst ? dst->ScanLine(y) : temp.data();
      auto* bytes = reinterpret_cast<std::uint8_t*>(out);
      switch (k.path) {
        case SymmetricKernel::kFloat:
          FloatRow(c, recip, rows.data(), n, k.wf.data(), std::int32_t(k.convert.s), k.convert.inv, k.convert.lower,
                   bytes, sum32.data());
          if (!recip) ConvertRow(k.convert, sum32.data(), bytes, n);
          break;
        case SymmetricKernel::kInt32:
          IntSums<std::int32_t>(k, rows.data(), n, pair, prof32, sum32.data());
          ConvertRow(k.convert, sum32.data(), bytes, n);
          break;
        case SymmetricKernel::kInt64:
          IntSums<std::int64_t>(k, rows.data(), n, pair, prof64, sum64.data());
          ConvertRow(k.convert, sum64.data(), bytes, n);
          break;
      }
      // Alpha of the bottom-right neighbour, clamped (the padding repeats the last pixel).
      const std::uint8_t* alphaRow = rows[std::size_t(2 * c)];
      // Has to follow the conversion, which has just filled the alpha bytes with convolved values.
      // Index x + c may run into the right padding, which is what clamps the column.
      for (int x = 0; x < w; ++x) bytes[4 * x + 3] = alphaRow[4 * (x + c) + 3];
      if (sink) sink(y, out);
    }
  }, kRowChunk);
  return true;
}

}  // namespace detail

// During base construction the virtual call reaches the empty BuildMatrix of this class. That is
// why TGausianBlur calls it again in its own constructor. A plain TMatrixEffect keeps Size 0 until
// SetMatrix, and with Size 0 each result pixel is 0.
TMatrixEffect::TMatrixEffect() { BuildMatrix(); }

// Serves any square kernel, even-sized ones included: size 4 covers offsets -2 to 1. The last
// pixel visited is the clamped bottom-right neighbour, and its alpha goes to the result.
void TMatrixEffect::ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const {
  const int n = FMatrixE.Size, c = n / 2;
  // 128-bit sums hold any weights exactly.
  __int128 sr = 0, sg = 0, sb = 0;
  TColor32 last = 0;
  for (int i = 0; i < n; ++i) {
    const int yy = std::clamp(y + i - c, 0, height - 1);
    for (int j = 0; j < n; ++j) {
      const int xx = std::clamp(x + j - c, 0, width - 1);
      last = src[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
      const __int128 v = FMatrixE.At(i, j);
      sr += v * ((last >> 16) & 255);
      sg += v * ((last >> 8) & 255);
      sb += v * (last & 255);
    }
  }
  const double mul = FMatrixE.Mul;
  dst[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
      (last & 0xFF000000u) | (TColor32(ConvertSum(static_cast<long double>(sr), mul)) << 16) |
      (TColor32(ConvertSum(static_cast<long double>(sg), mul)) << 8) |
      TColor32(ConvertSum(static_cast<long double>(sb), mul));
}

void TMatrixEffect::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  dst.SetSize(src.Width(), src.Height());
  if (src.Empty()) return;
  // False means that nothing was written to dst, so the generic loop can compute the whole image.
  if (!detail::ConvolveRows(FMatrixE, src, &dst, nullptr)) TImageEffect::ComputeImage(src, dst);
}

// ---- TGausianBlur

TGausianBlur::TGausianBlur() { BuildMatrix(); }

void TGausianBlur::SetSize(int v) {
  v = std::clamp(v, 3, 12);
  if (v % 2 == 0) ++v;
  FSize = v;
  BuildMatrix();
}

void TGausianBlur::SetSigma(double v) {
  FSigma = std::clamp(v, 1.0, 5.0);
  BuildMatrix();
}

// Samples the Gaussian, divides by its smallest non-zero weight and rounds to integers, then sets
// Mul to bring the total back to 1. Any matrix given through SetMatrix is replaced.
void TGausianBlur::BuildMatrix() {
  const int n = FSize, c = n / 2;
  FMatrixE.Size = n;
  FMatrixE.Mul = 1.0;
  FMatrixE.Val.assign(std::size_t(n) * std::size_t(n), 0);
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double s2 = static_cast<long double>(FSigma) * static_cast<long double>(FSigma);
  std::vector<double> k(std::size_t(n) * std::size_t(n));
  double m = 1.7e308;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const long double d2 = static_cast<long double>((i - c) * (i - c) + (j - c) * (j - c));
      const double v = static_cast<double>(std::exp(-d2 / (2 * s2)) / (2 * pi * s2));
      k[std::size_t(i * n + j)] = v;
      // Weights that underflowed to zero are passed over, because m becomes a divisor below.
      if (v != 0 && std::fabs(v) < m) m = std::fabs(v);
    }
  // A smaller divisor keeps one more decimal digit in small kernels. At size 3 and sigma 1 the
  // weights become 10 at the corners, 16 at the edges and 27 in the centre, with total 131.
  if (n <= 7) m = static_cast<double>(static_cast<long double>(m) / 10);
  std::int64_t s = 0;
  for (std::size_t i = 0; i < k.size(); ++i) {
    // Ties to even, the rounding mode in force.
    FMatrixE.Val[i] = static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(k[i]) / m));
    s += FMatrixE.Val[i];
  }
  // This is the same expression that SumConverter::Setup compares Mul with. If the rounding
  // differed here, blurs would lose the quick reciprocal conversion.
  FMatrixE.Mul = s != 0 ? static_cast<double>(1.0L / static_cast<long double>(s)) : 1.0;
}

// ---- TPrevittEdges

void TPrevittEdges::SetLineSize(int v) {
  v = std::clamp(v, 3, 15);
  if (v % 2 == 0) ++v;
  FLineSize = v;
}

void TPrevittEdges::SetShift(int v) { FShift = std::clamp(v, 1, 15); }

void TPrevittEdges::ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const {
  const int l = FLineSize, s = FShift, h = l / 2;
  auto at = [&](int xx, int yy) {
    return src[std::size_t(std::clamp(yy, 0, height - 1)) * std::size_t(width) + std::size_t(std::clamp(xx, 0, width - 1))];
  };
  // d is the left vertical line minus the right one, g the upper horizontal line minus the lower.
  // With at most 15 luminances a line, each is at most 3825 in magnitude, so d * d + g * g is at
  // most 29261250 and fits an int.
  int d = 0, g = 0;
  for (int k = 0; k < l; ++k) d += Lum(at(x - s, y + k - h)) - Lum(at(x + s, y + k - h));
  TColor32 last = 0;
  for (int k = 0; k < l; ++k) {
    // last ends as the right end of the lower line, and its alpha goes to the result. ComputeImage
    // must pick the same pixel.
    last = at(x + k - h, y + s);
    g += Lum(at(x + k - h, y - s)) - Lum(last);
  }
  const TColor32 v = TColor32(detail::EdgeGrey(d * d + g * g));
  dst[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (last & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

namespace detail {

namespace {
// out[x] = sum of in[x .. x + l - 1].
MW_WIDE_VECTOR_CLONES
void BoxRow(const std::int16_t* in, std::int16_t* out, int n, int l) {
  // in must hold n + l - 1 entries. Adding one shifted copy at a time keeps the inner loop free of
  // dependencies between elements, and sums of up to 15 bytes fit 16 bits.
  for (int x = 0; x < n; ++x) out[x] = in[x];
  for (int k = 1; k < l; ++k)
    for (int x = 0; x < n; ++x) out[x] = std::int16_t(out[x] + in[x + k]);
}
MW_WIDE_VECTOR_CLONES
void AddRow(std::int16_t* acc, const std::uint8_t* row, int n, bool first) {
  if (first)
    for (int x = 0; x < n; ++x) acc[x] = row[x];
  else
    for (int x = 0; x < n; ++x) acc[x] = std::int16_t(acc[x] + row[x]);
}
MW_WIDE_VECTOR_CLONES
void StrengthRow(const std::int16_t* v, int s2, const std::int16_t* up, const std::int16_t* down, std::int32_t* out, int n) {
  for (int x = 0; x < n; ++x) {
    // v carries s extra columns at the left, so v[x] is the column at x - s and v[x + s2], with s2
    // = 2 * s, the one at x + s.
    const std::int32_t d = v[x] - v[x + s2], g = up[x] - down[x];
    out[x] = d * d + g * g;
  }
}
}  // namespace

// Follows the arithmetic of TPrevittEdges::ComputePixel, but sums whole rows at a time. out is
// reused for each row, so a sink must not keep the pointer.
void PrevittRows(const std::uint8_t* lum, int width, int height, int lineSize, int shift,
                 const std::function<void(int y, const std::int32_t* squared)>& sink) {
  const int l = lineSize, s = shift, h = l / 2, w = width;
  auto row = [&](int y) { return lum + std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(w); };
  gr::ParallelFor(height, [&](int yb, int ye) {
    const auto width = static_cast<std::size_t>(w);
    std::vector<std::int16_t> col(width), padV(width + 2 * std::size_t(s)), padH(width + std::size_t(l - 1));
    std::vector<std::int16_t> up(width), down(width);
    std::vector<std::int32_t> out(width);
    // Horizontal line sums of one row, columns clamped.
    auto lineSums = [&](const std::uint8_t* r, std::int16_t* dst) {
      // Entry i stands for column i - h, so BoxRow's window starting at x covers x - h to x + h,
      // with edge columns repeated.
      for (int i = 0; i < w + l - 1; ++i) padH[std::size_t(i)] = r[std::clamp(i - h, 0, w - 1)];
      BoxRow(padH.data(), dst, w, l);
    };
    for (int y = yb; y < ye; ++y) {
      // Adds the l rows around y into one sum per column; these are the vertical lines. They are
      // rebuilt for every y, so no row depends on an earlier one.
      for (int k = 0; k < l; ++k) AddRow(col.data(), row(y + k - h), w, k == 0);
      for (int i = 0; i < w + 2 * s; ++i) padV[std::size_t(i)] = col[std::size_t(std::clamp(i - s, 0, w - 1))];
      lineSums(row(y - s), up.data());
      lineSums(row(y + s), down.data());
      StrengthRow(padV.data(), 2 * s, up.data(), down.data(), out.data(), w);
      sink(y, out.data());
    }
  }, kRowChunk);
}

}  // namespace detail

void TPrevittEdges::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  const int w = src.Width(), hgt = src.Height();
  dst.SetSize(w, hgt);
  if (src.Empty()) return;
  std::vector<std::uint8_t> lum(std::size_t(w) * std::size_t(hgt));
  // Each luminance is computed once here, although many target pixels use it.
  detail::LumPlane(src, lum.data());
  const int half = FLineSize / 2;
  detail::PrevittRows(lum.data(), w, hgt, FLineSize, FShift, [&](int y, const std::int32_t* sq) {
    // Takes alpha from the right end of the lower line, as ComputePixel does: row y + FShift,
    // column x + half, both clamped to the bitmap.
    const TColor32* alphaRow = src.ScanLine(std::min(y + FShift, hgt - 1));
    TColor32* out = dst.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor32 v = TColor32(detail::EdgeGrey(sq[x]));
      out[x] = (alphaRow[std::min(x + half, w - 1)] & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
  });
}

}  // namespace effects
