#include "effects/xImageEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gr/ThreadPool.h"
#include "gr/TargetClones.h"

namespace fx {

using gr::TBitmap32;
using gr::TColor32;

namespace {

// Runs fn(row pointer, width) over every row, rows split across the pool.
template <class Fn>
void ForRows(TBitmap32& bmp, Fn fn) {
  const int w = bmp.Width();
  if (w == 0) return;
  gr::ParallelFor(bmp.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) fn(bmp.ScanLine(y), w);
  }, 8);
}

// Per-channel floor((c + 255 - n) / 2) on red, green and blue; c's alpha.
inline TColor32 EmbossPixel(TColor32 c, TColor32 n) {
  const TColor32 a = c, b = ~n;
  const TColor32 avg = (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
  return (avg & 0x00FFFFFFu) | (c & 0xFF000000u);
}

MW_VECTOR_CLONES void EmbossRow(TColor32* row, const TColor32* nb, int w) {
  const int split = std::max(0, w - 3);
  for (int x = 0; x < split; ++x) row[x] = EmbossPixel(row[x], nb[x + 3]);
  for (int x = split; x < w; ++x) row[x] = EmbossPixel(row[x], nb[x]);
}

// Blue, green and red in three 16-bit lanes, so four of them add without carries.
inline std::uint64_t Spread(TColor32 p) {
  return std::uint64_t(p & 0xFFu) | (std::uint64_t(p & 0xFF00u) << 8) | (std::uint64_t(p & 0xFF0000u) << 16);
}
inline TColor32 Pack(std::uint64_t v) {
  return TColor32(v & 0xFFu) | TColor32((v >> 8) & 0xFF00u) | TColor32((v >> 16) & 0xFF0000u);
}

long double ExactGrey(unsigned r, unsigned g, unsigned b) {
  return 0.3L * (long double)r + 0.59L * (long double)g + 0.11L * (long double)b;
}

// The exact weighted sum is n / 100 with n = 30 r + 59 g + 11 b; away from a tie (n mod 100
// = 50) extended precision can only round it the same way. Ties keep the rounded-down value
// and a mark in the high byte; tieBlocks[k] tells whether pixels 16 k .. 16 k + 15 hold one.
constexpr int kTieBlock = 16;

MW_VECTOR_CLONES void GreyRow(const TColor32* row, std::uint16_t* grey, std::uint8_t* tieBlocks, int w) {
  // 16-bit lanes throughout: n is at most 25500.
  for (int x = 0; x < w; ++x) {
    const TColor32 p = row[x];
    const std::uint16_t r = std::uint16_t((p >> 16) & 255), g = std::uint16_t((p >> 8) & 255), b = std::uint16_t(p & 255);
    const std::uint16_t n = std::uint16_t(30 * r + 59 * g + 11 * b);
    const std::uint16_t q = std::uint16_t(n / 100);
    const std::uint16_t rem = std::uint16_t(n - q * 100);
    grey[x] = std::uint16_t(q + (rem > 50 ? 1 : 0) + (rem == 50 ? 0x100 : 0));
  }
  const int full = w / kTieBlock;
  for (int k = 0; k < full; ++k) {
    std::uint16_t t = 0;
    for (int i = 0; i < kTieBlock; ++i) t |= grey[k * kTieBlock + i];
    tieBlocks[k] = std::uint8_t(t >> 8);
  }
  if (full * kTieBlock < w) {
    std::uint16_t t = 0;
    for (int x = full * kTieBlock; x < w; ++x) t |= grey[x];
    tieBlocks[full] = std::uint8_t(t >> 8);
  }
}

MW_VECTOR_CLONES void PutGreyRow(TColor32* row, const std::uint16_t* grey, int w) {
  for (int x = 0; x < w; ++x) row[x] = (row[x] & 0xFF000000u) | (TColor32(grey[x]) * 0x010101u);
}

MW_VECTOR_CLONES void LumRow(const TColor32* row, int* lum, int w) {
  for (int x = 0; x < w; ++x) {
    const TColor32 p = row[x];
    lum[x] = int((76u * ((p >> 16) & 255) + 151u * ((p >> 8) & 255) + 29u * (p & 255)) >> 8);
  }
}

MW_VECTOR_CLONES void SepiaRow(TColor32* row, int w, int depth) {
  for (int x = 0; x < w; ++x) {
    const TColor32 p = row[x];
    const int g = int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
    const int gg = std::clamp(g + depth, 0, 255), rr = std::clamp(g + 2 * depth, 0, 255);
    row[x] = (p & 0xFF000000u) | (TColor32(rr) << 16) | (TColor32(gg) << 8) | TColor32(g);
  }
}

MW_VECTOR_CLONES void InvertRow(TColor32* row, int w) {
  for (int x = 0; x < w; ++x) row[x] ^= 0x00FFFFFFu;
}

constexpr int kDither[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};

}  // namespace

void SepiaTone(TBitmap32& bmp, int depth) {
  ForRows(bmp, [depth](TColor32* row, int w) { SepiaRow(row, w, depth); });
  bmp.Changed();
}

void GrayscaleImage(TBitmap32& bmp) {
  const int w = bmp.Width();
  if (w == 0) return;
  gr::ParallelFor(bmp.Height(), [&](int y0, int y1) {
    std::vector<std::uint16_t> grey(static_cast<std::size_t>(w));
    std::vector<std::uint8_t> tieBlocks(static_cast<std::size_t>((w + kTieBlock - 1) / kTieBlock));
    for (int y = y0; y < y1; ++y) {
      TColor32* row = bmp.ScanLine(y);
      GreyRow(row, grey.data(), tieBlocks.data(), w);
      for (std::size_t k = 0; k < tieBlocks.size(); ++k) {
        if (!tieBlocks[k]) continue;
        for (int x = int(k) * kTieBlock, x1 = std::min(w, x + kTieBlock); x < x1; ++x) {
          const unsigned g = grey[std::size_t(x)];
          if (g <= 0xFFu) continue;
          // Settle the tie: the extended sum lies just below, on or above q + 0.5.
          const TColor32 p = row[x];
          const unsigned q = g & 0xFFu;
          const long double sum = ExactGrey((p >> 16) & 255, (p >> 8) & 255, p & 255), half = q + 0.5L;
          grey[std::size_t(x)] = std::uint16_t(sum > half || (sum == half && (q & 1u)) ? q + 1 : q);
        }
      }
      PutGreyRow(row, grey.data(), w);
    }
  }, 8);
  bmp.Changed();
}

void SmoothImage(TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  if (w < 3 || h < 3) return;
  std::vector<std::uint64_t> part(static_cast<std::size_t>(w));
  constexpr std::uint64_t mask = 0x00FF00FF00FFull;
  for (int y = 1; y < h - 1; ++y) {
    const TColor32* n = bmp.ScanLine(y - 1);
    const TColor32* s = bmp.ScanLine(y + 1);
    TColor32* c = bmp.ScanLine(y);
    for (int x = 1; x < w - 1; ++x) part[std::size_t(x)] = Spread(n[x]) + Spread(s[x]) + Spread(c[x + 1]);
    std::uint64_t west = Spread(c[0]);
    for (int x = 1; x < w - 1; ++x) {
      west = ((part[std::size_t(x)] + west) >> 2) & mask;
      c[x] = (c[x] & 0xFF000000u) | Pack(west);
    }
  }
  bmp.Changed();
}

void EmbossImage(TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  if (w == 0 || h == 0) return;
  if (h == 1) {
    const std::vector<TColor32> own(bmp.ScanLine(0), bmp.ScanLine(0) + w);
    EmbossRow(bmp.ScanLine(0), own.data(), w);
    bmp.Changed();
    return;
  }
  // Rows 0 .. h-2 each read the unchanged row below. They are cut into bands; the first row of
  // every band but the first is saved first, so that the band above reads it unchanged.
  const int rows = h - 1;
  const int bands = std::min(rows, 64);
  auto start = [&](int k) { return int(std::int64_t(rows) * k / bands); };
  std::vector<TColor32> saved(std::size_t(bands) * std::size_t(w));
  for (int k = 1; k < bands; ++k)
    std::memcpy(saved.data() + std::size_t(k) * std::size_t(w), bmp.ScanLine(start(k)), std::size_t(w) * 4);
  gr::ParallelFor(bands, [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
      const int e = start(k + 1);
      for (int y = start(k); y < e; ++y) {
        const TColor32* nb = (y + 1 == e && k + 1 < bands) ? saved.data() + std::size_t(k + 1) * std::size_t(w)
                                                           : bmp.ScanLine(y + 1);
        EmbossRow(bmp.ScanLine(y), nb, w);
      }
    }
  }, 1);
  EmbossRow(bmp.ScanLine(h - 1), bmp.ScanLine(h - 2), w);
  bmp.Changed();
}

void InvertImage(TBitmap32& bmp) {
  ForRows(bmp, InvertRow);
  bmp.Changed();
}

void DitherHalftone(TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  if (w == 0 || h == 0) return;
  // Two rows of the error grid: the current one and the next. What falls left of the first
  // pixel, right of the last one or below the last row is dropped, as it is never read.
  std::vector<int> cur(static_cast<std::size_t>(w)), next(static_cast<std::size_t>(w));
  LumRow(bmp.ScanLine(0), cur.data(), w);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) LumRow(bmp.ScanLine(y + 1), next.data(), w);
    const int* m = kDither[y & 3];
    TColor32* row = bmp.ScanLine(y);
    const int* c = cur.data();
    int* n = next.data();
    // The error shares for the row below are summed in registers: pending0 for x - 1 (from
    // x - 2 and x - 1), pending1 for x (from x - 1); each cell is written once, when the
    // pixel to its right adds its share.
    int carry = 0, pending0 = 0, pending1 = 0;
    for (int x = 0; x < w; ++x) {
      const int v = c[x] + carry;
      const int white = m[x & 3] <= v ? 1 : 0;
      const int e = v - 255 * white;
      carry = 7 * e / 16;
      if (x > 0) n[x - 1] += pending0 + 3 * e / 16;
      pending0 = pending1 + 5 * e / 16;
      pending1 = e / 16;
      row[x] = (row[x] & 0xFF000000u) | (0x00FFFFFFu * TColor32(white));
    }
    n[w - 1] += pending0;
    std::swap(cur, next);
  }
  bmp.Changed();
}

}  // namespace fx
