#pragma once
// Row kernels shared by the bitmap drawing, transformation and line code of gr/.
// Internal to the module: callers outside gr/ use TBitmap32 and Transforms.h.
#include <cstdint>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr::detail {

// Combines a run of n source pixels onto n destination pixels with a draw mode, combine mode
// and master alpha; exactly BlendRegEx / MergeRegEx per pixel.
void CombineRun(const TColor32* s, TColor32* d, int n, TDrawMode dm, TCombineMode cm, unsigned master);

// Bilinear mix of the neighbours a b (upper row) and c d (lower row) with horizontal weight wx
// and vertical weight wy in 1/256 steps (0..256), per channel:
//   top = a * (256 - wx) + b * wx,  bottom = c * (256 - wx) + d * wx,
//   result = (top * (256 - wy) + bottom * wy + 32768) >> 16.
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

}  // namespace gr::detail
