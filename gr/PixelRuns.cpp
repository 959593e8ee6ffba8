#include "gr/PixelRuns.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "gr/TargetClones.h"

namespace gr::detail {

namespace {

// The loops below are the per-pixel formulas of Blend.h written without branches on the
// data (the special cases of BlendRegEx and MergeRegEx fall out of the general formula, except
// merge's a = 0, which is a select), so the compiler vectorises them; built for AVX2 as well,
// chosen at run time.

template <bool kFullMaster>
MW_VECTOR_CLONES void BlendLoop(const TColor32* __restrict s,
                                TColor32* __restrict d, int n, int master) {
  for (int i = 0; i < n; ++i) {
    const TColor32 sp = s[i], dp = d[i];
    const int sa = int(sp >> 24);
    const int w = kFullMaster ? sa : (sa * master + 127) / 255;
    TColor32 r = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const int sc = int((sp >> sh) & 255), dc = int((dp >> sh) & 255);
      const int v = (sc - dc) * w;
      // DivRound255 for both signs: round half away from zero (no ties occur).
      const int q = v >= 0 ? (v + 127) / 255 : -((127 - v) / 255);
      r |= TColor32(dc + q) << sh;
    }
    d[i] = r;
  }
}

template <bool kFullMaster>
MW_VECTOR_CLONES void MergeLoop(const TColor32* __restrict s,
                                TColor32* __restrict d, int n, int master) {
  for (int i = 0; i < n; ++i) {
    const TColor32 sp = s[i], dp = d[i];
    const int sa = int(sp >> 24);
    const int a = kFullMaster ? sa : (sa * master + 127) / 255;
    const int da = int(dp >> 24);
    const int wd = da * (255 - a), ws = a * 255;
    const int t = ws + wd;  // the result alpha times 255; 0 only when a = da = 0
    const int half = t >> 1;
    // x / t for x < 2^24 with t >= 255 (or t = 0, whose result is not used): x times a float
    // reciprocal is within 2^-23 * 255.5 of the exact quotient, so the truncated value is off by
    // at most one; the remainder check corrects it.
    const int td = t + (t == 0);
    const float rf = 1.0f / float(td);
    auto div = [&](int x) {
      int q = int(float(x) * rf);
      const int r = x - q * td;
      q -= r < 0;
      q += r >= td;
      return TColor32(q);
    };
    const int xr = int((sp >> 16) & 255) * ws + int((dp >> 16) & 255) * wd + half;
    const int xg = int((sp >> 8) & 255) * ws + int((dp >> 8) & 255) * wd + half;
    const int xb = int(sp & 255) * ws + int(dp & 255) * wd + half;
    const TColor32 res = (TColor32((t + 127) / 255) << 24) | (div(xr) << 16) | (div(xg) << 8) | div(xb);
    const TColor32 keep = TColor32(0) - TColor32(a == 0);  // all ones when the source is invisible
    d[i] = (dp & keep) | (res & ~keep);
  }
}

// Merge onto a fully opaque destination. There A255 = a * 255 + 255 * (255 - a) = 65025 and
// Ra = 255 whatever a is, and with X = Sc * a + Dc * (255 - a) (at most 65025) the colour
// (255 * X + 32512) div 65025 equals (X + 127) div 255: writing X + 127 = 255 k + r with
// 0 <= r < 255 makes the numerator 65025 k + 255 r + 127, whose remainder is below 65025. The
// special cases agree (a = 0 gives D, a = 255 gives S with alpha 255). The division by 255 of
// v <= 65152 is (v + 1 + (v >> 8)) >> 8, exact below 65535, in 16-bit lanes.
template <bool kFullMaster>
MW_VECTOR_CLONES void MergeOntoOpaqueLoop(const TColor32* __restrict s, TColor32* __restrict d, int n,
                                          int master) {
  for (int i = 0; i < n; ++i) {
    const TColor32 sp = s[i], dp = d[i];
    const unsigned sa = sp >> 24;
    const std::uint16_t a = std::uint16_t(kFullMaster ? sa : (sa * unsigned(master) + 127) / 255);
    const std::uint16_t b = std::uint16_t(255 - a);
    TColor32 r = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
      const std::uint16_t v = std::uint16_t(((sp >> sh) & 255) * a + ((dp >> sh) & 255) * b + 127);
      r |= TColor32(std::uint16_t((v + 1 + (v >> 8)) >> 8)) << sh;
    }
    d[i] = r;
  }
}

}  // namespace

void CombineRun(const TColor32* s, TColor32* d, int n, TDrawMode dm, TCombineMode cm, unsigned master) {
  if (n <= 0) return;
  if (dm == TDrawMode::dmOpaque) {
    std::memmove(d, s, std::size_t(n) * sizeof(TColor32));
    return;
  }
  if (master == 0) return;  // both rules leave the destination
  auto onOpaque = [&](const TColor32* rs, TColor32* rd, int m) {
    if (master >= 255)
      MergeOntoOpaqueLoop<true>(rs, rd, m, 255);
    else
      MergeOntoOpaqueLoop<false>(rs, rd, m, int(master));
  };
  auto mixed = [&](const TColor32* rs, TColor32* rd, int m) {
    if (cm == TCombineMode::cmBlend) {
      if (master >= 255)
        BlendLoop<true>(rs, rd, m, 255);
      else
        BlendLoop<false>(rs, rd, m, int(master));
    } else {
      if (master >= 255)
        MergeLoop<true>(rs, rd, m, 255);
      else
        MergeLoop<false>(rs, rd, m, int(master));
    }
  };
  // Photos are opaque and covers mostly clear: both rules copy a fully opaque source pixel (at
  // full master alpha) and keep the destination under a clear one, so blocks of only such
  // pixels skip the arithmetic, and a stretch of opaque blocks is copied in one go. The results
  // are the same pixel for pixel. Merged blocks over an opaque destination (the usual case in a
  // view) take the shorter form above.
  const bool full = master >= 255, merge = cm == TCombineMode::cmMerge;
  enum Kind { kMixed, kClear, kOpaque, kOntoOpaque };
  auto flush = [&](Kind k, int from, int to) {
    if (from >= to) return;
    if (k == kMixed)
      mixed(s + from, d + from, to - from);
    else if (k == kOntoOpaque)
      onOpaque(s + from, d + from, to - from);
    else if (k == kOpaque)
      std::memcpy(d + from, s + from, std::size_t(to - from) * sizeof(TColor32));
  };
  constexpr int kBlock = 16;
  Kind run = kMixed;
  int start = 0, i = 0;
  while (i < n) {
    const int len = n - i < kBlock ? n - i : kBlock;
    Kind k;
#ifdef __SSE2__
    if (len == kBlock) {
      const __m128i* p = reinterpret_cast<const __m128i*>(s + i);
      const __m128i a0 = _mm_loadu_si128(p), a1 = _mm_loadu_si128(p + 1), a2 = _mm_loadu_si128(p + 2),
                    a3 = _mm_loadu_si128(p + 3);
      const __m128i all = _mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3));
      const __m128i any = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, a3));
      // Alpha is the top byte of each pixel: mask bits 3, 7, 11 and 15.
      const int ones = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi32(-1))) & 0x8888;
      const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) & 0x8888;
      k = zeros == 0x8888 ? kClear : ones == 0x8888 && full ? kOpaque : kMixed;
      if (k == kMixed && merge) {
        const __m128i* q = reinterpret_cast<const __m128i*>(d + i);
        const __m128i dall = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                           _mm_and_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(dall, _mm_set1_epi32(-1))) & 0x8888) == 0x8888) k = kOntoOpaque;
      }
    } else
#endif
    {
      TColor32 all = 0xFF000000u, any = 0, dall = 0xFF000000u;
      for (int j = 0; j < len; ++j) {
        all &= s[i + j];
        any |= s[i + j];
        dall &= d[i + j];
      }
      k = (any >> 24) == 0 ? kClear : (all >> 24) == 255 && full ? kOpaque : kMixed;
      if (k == kMixed && merge && (dall >> 24) == 255) k = kOntoOpaque;
    }
    if (k != run) {
      flush(run, start, i);
      run = k;
      start = i;
    }
    i += len;
  }
  flush(run, start, n);
}

MW_VECTOR_CLONES bool AllOpaque(const TColor32* __restrict p, int n) {
  TColor32 all = 0xFF000000u;
  for (int i = 0; i < n; ++i) all &= p[i];
  return (all >> 24) == 255;
}

MW_VECTOR_CLONES void VerticalMix(const std::uint8_t* __restrict r0,
                                                                   const std::uint8_t* __restrict r1, unsigned w,
                                                                   std::uint16_t* __restrict out, int n) {
  const std::uint16_t w1 = std::uint16_t(w), w0 = std::uint16_t(256 - w);
  for (int k = 0; k < n; ++k) out[k] = std::uint16_t(r0[k] * w0 + r1[k] * w1);
}

#ifdef __SSE2__
void HorizontalMix(const std::uint16_t* __restrict col, const StretchTap* __restrict taps, TColor32* __restrict out,
                   int n) {
  // Per channel c0 * w0 + c1 * w1 with pmaddwd, which multiplies signed words: the 16-bit sums
  // are biased by -32768 (flipping the top bit), which takes 32768 * (w0 + w1) = 2^23 off.
  const __m128i flip = _mm_set1_epi16(std::int16_t(-32768));
  const __m128i bias = _mm_set1_epi32((1 << 23) + 32768);
  auto mix = [&](const StretchTap& t) {
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + t.i0));
    const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + t.i1));
    const __m128i pq = _mm_xor_si128(_mm_unpacklo_epi16(p, q), flip);
    const __m128i w = _mm_set1_epi32(int(((t.w) << 16) | (256 - t.w)));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pq, w), bias), 16);
  };
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i r = _mm_packs_epi32(mix(taps[i]), mix(taps[i + 1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
  }
  if (i < n) {
    const __m128i r = _mm_packs_epi32(mix(taps[i]), mix(taps[i]));
    out[i] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
  }
}
#else
void HorizontalMix(const std::uint16_t* __restrict col, const StretchTap* __restrict taps, TColor32* __restrict out,
                   int n) {
  // The four 16-bit channels of a mixed column are one 64-bit word; split into two words of
  // two 32-bit lanes each (channels 0 and 2, 1 and 3), the weighted sums cannot carry across.
  constexpr std::uint64_t kLanes = 0x0000FFFF0000FFFFull, kHalf = 0x0000800000008000ull;
  for (int i = 0; i < n; ++i) {
    const StretchTap t = taps[i];
    const std::uint64_t w1 = t.w, w0 = 256 - t.w;
    std::uint64_t p, q;
    std::memcpy(&p, col + t.i0, 8);
    std::memcpy(&q, col + t.i1, 8);
    const std::uint64_t even = (p & kLanes) * w0 + (q & kLanes) * w1 + kHalf;
    const std::uint64_t odd = ((p >> 16) & kLanes) * w0 + ((q >> 16) & kLanes) * w1 + kHalf;
    out[i] = TColor32((even >> 16) & 255) | (TColor32((odd >> 16) & 255) << 8) | (TColor32((even >> 48) & 255) << 16) |
             (TColor32((odd >> 48) & 255) << 24);
  }
}
#endif

#ifdef __SSE2__
constexpr int kPrefetchAhead = 512;  // pixels

namespace {

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// The pixel pairs of two taps as words: the first tap's in the low lane.
__attribute__((target("avx2"), always_inline)) inline __m256i PairsAvx2(const TColor32* r, int a, int b) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + a)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + b))));
}

// Four pixels a step in 256-bit lanes; the tail goes to the SSE2 loop.
__attribute__((target("avx2"))) int BilinearRowAvx2(const TColor32* __restrict r0, const TColor32* __restrict r1,
                                                    const PairTap* __restrict taps, unsigned wy,
                                                    TColor32* __restrict out, int n) {
  const __m256i w0 = _mm256_set1_epi16(std::int16_t(256 - wy)), w1 = _mm256_set1_epi16(std::int16_t(wy));
  // Words a0 a1 a2 a3 b0 b1 b2 b3 of each lane to a0 b0 a1 b1 ...
  const __m256i pair = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                        11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i even = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3), odd = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
  const __m256i flip = _mm256_set1_epi16(std::int16_t(-32768));
  const __m256i bias = _mm256_set1_epi32((1 << 23) + 32768);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_prefetch(reinterpret_cast<const char*>(r0 + taps[i].i + kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(r1 + taps[i].i + kPrefetchAhead), _MM_HINT_T0);
    const int a = taps[i].i, b = taps[i + 1].i, c = taps[i + 2].i, d = taps[i + 3].i;
    const __m256i v01 = _mm256_add_epi16(_mm256_mullo_epi16(PairsAvx2(r0, a, b), w0),
                                         _mm256_mullo_epi16(PairsAvx2(r1, a, b), w1));
    const __m256i v23 = _mm256_add_epi16(_mm256_mullo_epi16(PairsAvx2(r0, c, d), w0),
                                         _mm256_mullo_epi16(PairsAvx2(r1, c, d), w1));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + i));  // i, wpair, ...
    const __m256i s01 = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(v01, pair), flip),
                                           _mm256_permutevar8x32_epi32(t, even)), bias), 16);
    const __m256i s23 = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(v23, pair), flip),
                                           _mm256_permutevar8x32_epi32(t, odd)), bias), 16);
    // Lanes hold pixels 0 and 2, 1 and 3 after the packs.
    const __m256i p = _mm256_packs_epi32(s01, s23);
    const __m256i r = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p, p), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(r));
  }
  return i;
}

}  // namespace

void BilinearRow(const TColor32* __restrict r0, const TColor32* __restrict r1, const PairTap* __restrict taps,
                 unsigned wy, TColor32* __restrict out, int n) {
  const int done = kHaveAvx2 ? BilinearRowAvx2(r0, r1, taps, wy, out, n) : 0;
  taps += done;
  out += done;
  n -= done;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w0 = _mm_set1_epi16(std::int16_t(256 - wy)), w1 = _mm_set1_epi16(std::int16_t(wy));
  const __m128i flip = _mm_set1_epi16(std::int16_t(-32768));
  const __m128i bias = _mm_set1_epi32((1 << 23) + 32768);
  auto mix = [&](const PairTap& t) {
    // Rows first: each word at most 65280, so the low halves of the products are exact.
    const __m128i ab = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + t.i)), zero);
    const __m128i cd = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + t.i)), zero);
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(ab, w0), _mm_mullo_epi16(cd, w1));
    // Then the two columns, channel by channel, biased for the signed multiply as above.
    const __m128i pq = _mm_xor_si128(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)), flip);
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pq, _mm_set1_epi32(int(t.wpair))), bias), 16);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // The rows stream in from memory: ask for them well ahead of the walk.
    _mm_prefetch(reinterpret_cast<const char*>(r0 + taps[i].i + kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(r1 + taps[i].i + kPrefetchAhead), _MM_HINT_T0);
    const __m128i a = _mm_packs_epi32(mix(taps[i]), mix(taps[i + 1]));
    const __m128i b = _mm_packs_epi32(mix(taps[i + 2]), mix(taps[i + 3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) {
    const __m128i r = _mm_packs_epi32(mix(taps[i]), zero);
    out[i] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
  }
}

namespace {

// Four taps a step in 256-bit lanes; the tail goes to the SSE2 loop.
__attribute__((target("avx2"))) int HorizontalRowAvx2(const TColor32* __restrict src, const PairTap* __restrict taps,
                                                      std::uint16_t* __restrict out, int n) {
  // Pixels a and b of a tap side by side to a0 b0 a1 b1 ... for the multiply-add.
  const __m128i pair = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i even = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3), odd = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
  const __m256i bias = _mm256_set1_epi32(32768);
  const __m256i flip = _mm256_set1_epi16(std::int16_t(-32768));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto at = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + taps[i + k].i)); };
    const __m128i x01 = _mm_unpacklo_epi64(at(0), at(1)), x23 = _mm_unpacklo_epi64(at(2), at(3));
    const __m256i p01 = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(x01, pair));  // tap 0 low lane, 1 high
    const __m256i p23 = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(x23, pair));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + i));  // i, wpair, ...
    const __m256i r01 = _mm256_sub_epi32(_mm256_madd_epi16(p01, _mm256_permutevar8x32_epi32(t, even)), bias);
    const __m256i r23 = _mm256_sub_epi32(_mm256_madd_epi16(p23, _mm256_permutevar8x32_epi32(t, odd)), bias);
    // The pack gives taps 0, 2, 1, 3: back in order.
    const __m256i r = _mm256_permute4x64_epi64(_mm256_packs_epi32(r01, r23), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_xor_si256(r, flip));
  }
  return i;
}

}  // namespace

void HorizontalRow(const TColor32* __restrict src, const PairTap* __restrict taps, std::uint16_t* __restrict out,
                   int n) {
  int i = kHaveAvx2 ? HorizontalRowAvx2(src, taps, out, n) : 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(32768);
  auto mix = [&](const PairTap& t) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + t.i));
    const __m128i pq = _mm_unpacklo_epi8(_mm_unpacklo_epi8(x, _mm_srli_si128(x, 4)), zero);
    // At most 65280: biased by -32768 to fit the signed pack, unbiased after it.
    return _mm_sub_epi32(_mm_madd_epi16(pq, _mm_set1_epi32(int(t.wpair))), bias);
  };
  const __m128i flip = _mm_set1_epi16(std::int16_t(-32768));
  for (; i + 2 <= n; i += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                     _mm_xor_si128(_mm_packs_epi32(mix(taps[i]), mix(taps[i + 1])), flip));
  if (i < n) {
    const __m128i r = _mm_xor_si128(_mm_packs_epi32(mix(taps[i]), mix(taps[i])), flip);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), r);
  }
}

namespace {

// Four pixels of each row; the lanes keep pixels 0-1 and 2-3.
__attribute__((target("avx2"), always_inline)) inline __m256i MixRowsAvx2(const std::uint16_t* h0,
                                                                         const std::uint16_t* h1, __m256i wv) {
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0));
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1));
  const __m256i flip = _mm256_set1_epi16(std::int16_t(-32768));
  const __m256i bias = _mm256_set1_epi32((1 << 23) + 32768);
  const __m256i lo = _mm256_xor_si256(_mm256_unpacklo_epi16(p, q), flip);
  const __m256i hi = _mm256_xor_si256(_mm256_unpackhi_epi16(p, q), flip);
  const __m256i rl = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo, wv), bias), 16);
  const __m256i rh = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi, wv), bias), 16);
  return _mm256_packs_epi32(rl, rh);
}

// Eight pixels a step in 256-bit lanes; the tail goes to the SSE2 loop.
__attribute__((target("avx2"))) int VerticalRowAvx2(const std::uint16_t* __restrict h0,
                                                    const std::uint16_t* __restrict h1, unsigned w,
                                                    TColor32* __restrict out, int n) {
  const __m256i wv = _mm256_set1_epi32(int((w << 16) | (256 - w)));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = MixRowsAvx2(h0 + 4 * i, h1 + 4 * i, wv), b = MixRowsAvx2(h0 + 4 * i + 16, h1 + 4 * i + 16, wv);
    // The pack interleaves the lanes: pixels 0-1, 4-5, 2-3, 6-7; put them back in order.
    const __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
  }
  return i;
}

}  // namespace

void VerticalRow(const std::uint16_t* __restrict h0, const std::uint16_t* __restrict h1, unsigned w,
                 TColor32* __restrict out, int n) {
  const int done = kHaveAvx2 ? VerticalRowAvx2(h0, h1, w, out, n) : 0;
  h0 += 4 * done;
  h1 += 4 * done;
  out += done;
  n -= done;
  // As in HorizontalMix: the unsigned words go in biased by -32768, which takes 2^23 off.
  const __m128i flip = _mm_set1_epi16(std::int16_t(-32768));
  const __m128i bias = _mm_set1_epi32((1 << 23) + 32768);
  const __m128i wv = _mm_set1_epi32(int((w << 16) | (256 - w)));
  auto mix = [&](__m128i p, __m128i q) {  // two pixels of each row, eight words
    const __m128i lo = _mm_xor_si128(_mm_unpacklo_epi16(p, q), flip);
    const __m128i hi = _mm_xor_si128(_mm_unpackhi_epi16(p, q), flip);
    const __m128i rl = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(lo, wv), bias), 16);
    const __m128i rh = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(hi, wv), bias), 16);
    return _mm_packs_epi32(rl, rh);
  };
  auto at = [](const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = mix(at(h0 + 4 * i), at(h1 + 4 * i)), b = mix(at(h0 + 4 * i + 8), at(h1 + 4 * i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) {
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(h0 + 4 * i));
    const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(h1 + 4 * i));
    const __m128i r = mix(p, q);
    out[i] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
  }
}
#else
void BilinearRow(const TColor32* __restrict r0, const TColor32* __restrict r1, const PairTap* __restrict taps,
                 unsigned wy, TColor32* __restrict out, int n) {
  for (int i = 0; i < n; ++i) {
    const PairTap t = taps[i];
    out[i] = Bilinear(r0[t.i], r0[t.i + 1], r1[t.i], r1[t.i + 1], t.wpair >> 16, wy);
  }
}

void HorizontalRow(const TColor32* __restrict src, const PairTap* __restrict taps, std::uint16_t* __restrict out,
                   int n) {
  for (int i = 0; i < n; ++i) {
    const PairTap t = taps[i];
    const TColor32 p = src[t.i], q = src[t.i + 1];
    for (int c = 0; c < 4; ++c)
      out[4 * i + c] = std::uint16_t(((p >> (8 * c)) & 255) * (t.wpair & 0xFFFF) + ((q >> (8 * c)) & 255) * (t.wpair >> 16));
  }
}

void VerticalRow(const std::uint16_t* __restrict h0, const std::uint16_t* __restrict h1, unsigned w,
                 TColor32* __restrict out, int n) {
  for (int i = 0; i < n; ++i) {
    TColor32 r = 0;
    for (int c = 0; c < 4; ++c)
      r |= TColor32((std::uint32_t(h0[4 * i + c]) * (256 - w) + std::uint32_t(h1[4 * i + c]) * w + 32768) >> 16)
           << (8 * c);
    out[i] = r;
  }
}
#endif

}  // namespace gr::detail
