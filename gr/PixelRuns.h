#pragma once
// Row kernels shared by the bitmap drawing, transformation and line code of gr/.
// Internal to the module: callers outside gr/ use TBitmap32 and Transforms.h.
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr::detail {

// Combines a run of n source pixels onto n destination pixels with a draw mode, combine mode
// and master alpha; exactly BlendRegEx / MergeRegEx per pixel. Blended runs must not overlap.
void CombineRun(const TColor32* s, TColor32* d, int n, TDrawMode dm, TCombineMode cm, unsigned master);

// Bilinear mix of the neighbours a b (upper row) and c d (lower row) with horizontal weight wx
// and vertical weight wy in 1/256 steps (0..256), per channel:
//   top = a * (256 - wx) + b * wx,  bottom = c * (256 - wx) + d * wx,
//   result = (top * (256 - wy) + bottom * wy + 32768) >> 16.
#ifdef __SSE2__
inline TColor32 Bilinear(TColor32 a, TColor32 b, TColor32 c, TColor32 d, unsigned wx, unsigned wy) {
  const __m128i zero = _mm_setzero_si128();
  // Words a0 b0 a1 b1 ... and c0 d0 ...: pmaddwd gives the horizontal sums (at most 65280).
  const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), zero);
  const __m128i cd = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), _mm_cvtsi32_si128(int(d))), zero);
  const __m128i wh = _mm_set1_epi32(int((wx << 16) | (256 - wx)));
  const __m128i top = _mm_madd_epi16(ab, wh), bot = _mm_madd_epi16(cd, wh);
  // Vertical: the sums do not fit signed words, so they go in biased by -32768, which takes
  // 32768 * 256 = 2^23 off the result.
  const __m128i tb = _mm_xor_si128(_mm_or_si128(top, _mm_slli_epi32(bot, 16)), _mm_set1_epi16(std::int16_t(-32768)));
  const __m128i wv = _mm_set1_epi32(int((wy << 16) | (256 - wy)));
  __m128i r = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(tb, wv), _mm_set1_epi32((1 << 23) + 32768)), 16);
  r = _mm_packs_epi32(r, r);
  return TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}
#else
inline TColor32 Bilinear(TColor32 a, TColor32 b, TColor32 c, TColor32 d, unsigned wx, unsigned wy) {
  const std::uint32_t wx0 = 256 - wx, wy0 = 256 - wy, m = 0x00FF00FFu;
  // Horizontal pass two channels a word, in 16-bit lanes (255 * 256 fits): B and R, G and A.
  const std::uint32_t tl = (a & m) * wx0 + (b & m) * wx, th = ((a >> 8) & m) * wx0 + ((b >> 8) & m) * wx;
  const std::uint32_t bl = (c & m) * wx0 + (d & m) * wx, bh = ((c >> 8) & m) * wx0 + ((d >> 8) & m) * wx;
  // Vertical pass in 32-bit lanes.
  auto widen = [](std::uint32_t v) { return std::uint64_t(v & 0xFFFFu) | (std::uint64_t(v >> 16) << 32); };
  const std::uint64_t half = 0x0000800000008000ull;
  const std::uint64_t lo = (widen(tl) * wy0 + widen(bl) * wy + half) >> 16;
  const std::uint64_t hi = (widen(th) * wy0 + widen(bh) * wy + half) >> 16;
  return TColor32(lo & 255) | (TColor32(hi & 255) << 8) | (TColor32((lo >> 32) & 255) << 16) |
         (TColor32((hi >> 32) & 255) << 24);
}
#endif

// One destination column (or row) of a linear stretch: source taps i0 and i1 with weight w of
// i1 in 1/256 steps. For HorizontalMix, i0 and i1 are offsets into the mixed row (column * 4).
struct StretchTap {
  int i0, i1;
  unsigned w;
};

// out[k] = r0[k] * (256 - w) + r1[k] * w for n bytes (channels) of two rows.
void VerticalMix(const std::uint8_t* r0, const std::uint8_t* r1, unsigned w, std::uint16_t* out, int n);
// Destination pixel i from the mixed row: per channel
// (col[t.i0 + c] * (256 - t.w) + col[t.i1 + c] * t.w + 32768) >> 16.
void HorizontalMix(const std::uint16_t* col, const StretchTap* taps, TColor32* out, int n);

// Whether every pixel of p[0, n) has alpha 255.
bool AllOpaque(const TColor32* p, int n);

// A source pixel and its right neighbour (which must be inside the row), with weight w of the
// neighbour held as wpair = (w << 16) | (256 - w).
struct PairTap {
  int i;
  std::uint32_t wpair;
};

// The other order, for enlarging, where consecutive destination rows share source rows: each
// source row is mixed horizontally once, out[4 * i + c] = src[t.i].c * (256 - t.w) +
// src[t.i + 1].c * t.w, and each destination row mixes two such rows:
// out[i].c = (h0[4 * i + c] * (256 - w) + h1[4 * i + c] * w + 32768) >> 16. The sums are the
// same exact integers as VerticalMix then HorizontalMix, so are the pixels.
void HorizontalRow(const TColor32* src, const PairTap* taps, std::uint16_t* out, int n);
void VerticalRow(const std::uint16_t* h0, const std::uint16_t* h1, unsigned w, TColor32* out, int n);

// Strong reductions, where each destination pixel has its own source neighbours: pixel i
// mixes r[t.i] and r[t.i + 1] of both rows, per channel
// (((r0 * (256 - wy) + r1 * wy) at t.i) * (256 - t.w) + (the same at t.i + 1) * t.w + 32768) >> 16,
// the sum of Bilinear.
void BilinearRow(const TColor32* r0, const TColor32* r1, const PairTap* taps, unsigned wy, TColor32* out, int n);

}  // namespace gr::detail
