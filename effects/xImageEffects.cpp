#include "effects/xImageEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gr/ThreadPool.h"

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

void EmbossRow(TColor32* row, const TColor32* nb, int w) {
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

constexpr int kDither[4][4] = {{15, 143, 47, 175}, {207, 79, 239, 111}, {63, 191, 31, 159}, {255, 127, 223, 95}};

}  // namespace

void SepiaTone(TBitmap32& bmp, int depth) {
  ForRows(bmp, [depth](TColor32* row, int w) {
    for (int x = 0; x < w; ++x) {
      const TColor32 p = row[x];
      const int g = int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
      const int gg = std::clamp(g + depth, 0, 255), rr = std::clamp(g + 2 * depth, 0, 255);
      row[x] = (p & 0xFF000000u) | (TColor32(rr) << 16) | (TColor32(gg) << 8) | TColor32(g);
    }
  });
  bmp.Changed();
}

void GrayscaleImage(TBitmap32& bmp) {
  // The exact weighted sum is n / 100 with n = 30 r + 59 g + 11 b; away from a tie (n mod 100
  // = 50) extended precision can only round it the same way. Ties are settled exactly.
  const int w = bmp.Width();
  if (w == 0) return;
  gr::ParallelFor(bmp.Height(), [&](int y0, int y1) {
    std::vector<std::uint32_t> grey(static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
      TColor32* row = bmp.ScanLine(y);
      unsigned tie = 0;
      for (int x = 0; x < w; ++x) {
        const TColor32 p = row[x];
        const unsigned n = 30u * ((p >> 16) & 255) + 59u * ((p >> 8) & 255) + 11u * (p & 255);
        const unsigned q = n / 100u, rem = n - 100u * q;
        grey[std::size_t(x)] = q + (rem > 50u ? 1u : 0u);
        tie |= rem == 50u ? 1u : 0u;
      }
      if (tie)
        for (int x = 0; x < w; ++x) {
          const TColor32 p = row[x];
          const unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
          if ((30u * r + 59u * g + 11u * b) % 100u == 50u)
            grey[std::size_t(x)] = unsigned(std::nearbyint(ExactGrey(r, g, b)));
        }
      for (int x = 0; x < w; ++x) row[x] = (row[x] & 0xFF000000u) | (grey[std::size_t(x)] * 0x010101u);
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
  ForRows(bmp, [](TColor32* row, int w) {
    for (int x = 0; x < w; ++x) row[x] ^= 0x00FFFFFFu;
  });
  bmp.Changed();
}

void DitherHalftone(TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  if (w == 0 || h == 0) return;
  // Two rows of the error grid, shifted by one cell: cell 0 takes what falls left of the first
  // pixel and cell w + 1 what falls right of the last; both are never read.
  std::vector<int> cur(std::size_t(w) + 2, 0), next(std::size_t(w) + 2, 0);
  auto lum = [&](int y, std::vector<int>& g) {
    const TColor32* row = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor32 p = row[x];
      g[std::size_t(x) + 1] = int((76u * ((p >> 16) & 255) + 151u * ((p >> 8) & 255) + 29u * (p & 255)) >> 8);
    }
    g[0] = 0;
    g[std::size_t(w) + 1] = 0;
  };
  lum(0, cur);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) lum(y + 1, next);
    const int* m = kDither[y & 3];
    TColor32* row = bmp.ScanLine(y);
    int* c = cur.data() + 1;
    int* n = next.data() + 1;
    int carry = 0;
    for (int x = 0; x < w; ++x) {
      const int v = c[x] + carry;
      const int out = m[x & 3] <= v ? 255 : 0;
      const int e = v - out;
      carry = 7 * e / 16;
      n[x - 1] += 3 * e / 16;
      n[x] += 5 * e / 16;
      n[x + 1] += e / 16;
      row[x] = (row[x] & 0xFF000000u) | (out ? 0x00FFFFFFu : 0u);
    }
    std::swap(cur, next);
  }
  bmp.Changed();
}

}  // namespace fx
