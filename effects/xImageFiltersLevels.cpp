// Luminance, threshold mask, inversion, auto levels and logarithmic brightness.
#include "effects/xImageFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "effects/xImageFiltersRows.h"
#include "gr/TargetClones.h"

namespace effects {

using detail::ForRows;
using detail::kRowChunk;

namespace {

// The weighted sum as the x87 unit computes it, every step rounded to 64 mantissa bits.
int LumExtended(unsigned r, unsigned g, unsigned b) {
  // The decimal factors have no exact binary form, so a sum that should be a whole number can land
  // just below it, and the cast then drops it by one.
  const long double x = 0.3L * static_cast<long double>(r) + 0.59L * static_cast<long double>(g) +
                        0.11L * static_cast<long double>(b);
  return std::min(255, static_cast<int>(x));
}

}  // namespace

namespace detail {

// Lists the colours for which LumExtended falls one below the integer formula. Only sums divisible
// by 100 can do so, since the others lie at least 0.01 from a whole number. Bit k of entry (r <<
// 8) | g stands for the k-th blue that completes such a sum.
const std::uint32_t* LumLowTable() {
  static const std::array<std::uint32_t, 65536> table = [] {
    std::array<std::uint32_t, 65536> t{};
    for (unsigned r = 0; r < 256; ++r)
      for (unsigned g = 0; g < 256; ++g) {
        // 11 * 91 = 1 (mod 100): the blue that completes a multiple of 100, modulo 100.
        const unsigned need = (100 - (30 * r + 59 * g) % 100) % 100;
        // For r = 1 and g = 0 the sum is 30, need is 70 and b0 is 6370 % 100 = 70; indeed 30 + 11
        // * 70 = 800.
        const unsigned b0 = (91 * need) % 100;
        std::uint32_t bits = 0;
        // Suitable blues repeat every 100, so at most three of them fit into 0..255.
        for (unsigned k = 0; k < 3; ++k) {
          const unsigned b = b0 + 100 * k;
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
  // Fetched once per row, so the check whether the static table is already built stays out of the
  // pixel loop.
  const std::uint32_t* low = LumLowTable();
#pragma GCC ivdep
  for (int x = 0; x < n; ++x) {
    const TColor32 c = src[x];
    out[x] = std::uint8_t(LumRGB((c >> 16) & 255, (c >> 8) & 255, c & 255, low));
  }
}

void LumPlane(const TBitmap32& bmp, std::uint8_t* out) {
  const int w = bmp.Width();
  // The plane is packed: row y starts at y * w, so out must hold width times height bytes.
  ForRows(bmp.Height(), [&](int y) { LumRow(bmp.ScanLine(y), out + std::size_t(y) * w, w); });
}

}  // namespace detail

int Lum(TColor32 c) { return detail::LumRGB((c >> 16) & 255, (c >> 8) & 255, c & 255, detail::LumLowTable()); }

// A luminance equal to threshold turns white. Alpha becomes 0 for black and white pixels alike.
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
    // The XOR turns each colour value v into 255 - v and leaves alpha alone, so a second call
    // restores the picture.
    for (int x = 0; x < w; ++x) p[x] ^= 0x00FFFFFFu;
  });
  bmp.Changed();
}

namespace {
// Applies one table per colour channel (blue, green, red), alpha kept.
MW_WIDE_VECTOR_CLONES
void MapRow(const TColor32* src, TColor32* dst, int n, const std::uint32_t* lut) {
#pragma GCC ivdep
  // src and dst may be the same row, because each pixel is read before its own slot is written and
  // no other slot is used. The table entries must not exceed 255, as nothing masks them.
  for (int x = 0; x < n; ++x) {
    const TColor32 c = src[x];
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
    // The luminance selects one table row of 256 entries, which then serves all three channels.
    const unsigned l = unsigned(detail::LumRGB(r, g, b, low)) << 8;
    const std::uint32_t nr = table[l | r], ng = table[l | g], nb = table[l | b];
    dst[x] = (c & 0xFF000000u) | (nr << 16) | (ng << 8) | nb;
    if constexpr (kLum) lum[x] = std::uint8_t(detail::LumRGB(nr, ng, nb, low));
  }
}
MW_WIDE_VECTOR_CLONES
void LogRow(const TColor32* src, TColor32* dst, std::uint8_t* lum, int n, const std::uint32_t* table) {
  // Choosing the variant here keeps the test of lum out of the pixel loop.
  if (lum)
    LogRowT<true>(src, dst, lum, n, table);
  else
    LogRowT<false>(src, dst, lum, n, table);
}
}  // namespace

namespace detail {

// The extremes of the whole picture are known before the first pixel is written, so src and dst
// may be the same bitmap. dst must already have the size of src.
void AutoLevelsInto(const TBitmap32& src, TBitmap32& dst) {
  // The reversed start values let the first pixel set both ends.
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  std::mutex m;
  const int w = src.Width();
  gr::ParallelFor(src.Height(), [&](int b, int e) {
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
    // Each chunk gathers its own extremes and takes the lock once, not for every pixel.
    std::lock_guard<std::mutex> lk(m);
    for (int ch = 0; ch < 3; ++ch) {
      lo[ch] = std::min(lo[ch], l[ch]);
      hi[ch] = std::max(hi[ch], h[ch]);
    }
  }, kRowChunk);
  std::array<std::uint32_t, 768> lut;
  // Stretches lo..hi to 0..255: with lo 50 and hi 200, the value 100 becomes 50 * 255 / 150 = 85.
  // A channel with a single value keeps it, which also avoids a division by zero.
  for (int ch = 0; ch < 3; ++ch)
    for (int v = 0; v < 256; ++v)
      lut[std::size_t(ch * 256 + v)] = (lo[ch] != hi[ch] && v >= lo[ch] && v <= hi[ch])
                                           ? std::uint32_t((v - lo[ch]) * 255 / (hi[ch] - lo[ch]))
                                           : std::uint32_t(v);
  ForRows(src.Height(), [&](int y) { MapRow(src.ScanLine(y), dst.ScanLine(y), w, lut.data()); });
}

bool LogBrightnessInto(const TBitmap32& src, TBitmap32& dst, double base, double scale, std::uint8_t* lum) {
  // Written as a negation so that NaN is refused too. dst is untouched when the result is false.
  if (!(base > 0) || base == 1) return false;  // no logarithm to that base
  // f is a double; log_base and the products are evaluated in extended precision.
  const long double logBase = std::log2l(base);
  std::vector<std::uint32_t> table(256 * 256);
  for (int l = 0; l < 256; ++l) {
    // Luminance 0 is treated as 1, whose logarithm is 0, so pixels of either luminance turn black.
    const long double lg = std::log2l(static_cast<long double>(std::max(l, 1))) / logBase;
    const double f = static_cast<double>(static_cast<long double>(scale) * lg / 255.0L);
    for (int c = 0; c < 256; ++c) {
      const long double v = static_cast<long double>(c) * static_cast<long double>(f);
      // For base 2, scale 100 and luminance 64 the factor is 600 / 255, so a channel of 50 becomes
      // 117. Negative products, as from a base below 1 with a positive scale, and NaN give 0.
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
  // Passing null for lum skips the luminance output, and a refused base leads to no Changed call.
  if (detail::LogBrightnessInto(bmp, bmp, base, scale, nullptr)) bmp.Changed();
}

}  // namespace effects
