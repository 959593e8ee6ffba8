/*
 * Turns a picture into a 2 x 2 grid of recoloured tiles, or redraws it with a few colours at its
 * own size. The painter's constructor quantizes the source once into a palette and an index per
 * pixel; the two painting modes then build four palettes, and PaintTiles draws the same index map
 * through each. Colours are therefore chosen per palette entry, not per pixel. PosterizeImage runs
 * the same quantizer directly, without tiles.
 */
#include "effects/xWarhol.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "gr/ThreadPool.h"

namespace fx {

using gr::TBitmap32;
using gr::TColor32;

// A tie goes to green, then red, so grey counts as green; (200, 100, 50) gives 30 * 200 = 6000,
// and black gives 0.
int ColorWeight(TColor32 c) {
  const int r = int(gr::RedComponent(c)), g = int(gr::GreenComponent(c)), b = int(gr::BlueComponent(c));
  const int m = std::max({r, g, b});
  if (g == m) return 59 * m;
  if (r == m) return 30 * m;
  return 11 * m;
}

namespace {

// first, rest per quadrant: top left, top right, bottom left, bottom right
constexpr TColor32 kQuadrant[4][2] = {
    {gr::Color32(0, 255, 0), gr::Color32(255, 0, 0)},
    {gr::Color32(0, 0, 255), gr::Color32(0, 255, 0)},
    {gr::Color32(255, 0, 0), gr::Color32(255, 0, 255)},
    {gr::Color32(255, 255, 0), gr::Color32(0, 255, 255)},
};

// Scales q by the ratio of the two weights. With p (200, 100, 50) and q pure green the ratio is
// 6000 / 15045, so green becomes 101. White onto pure red gives a ratio of about 1.97, which the
// limit of 255 catches. q must not be black, since its weight is the divisor; each quadrant colour
// has a channel at 255.
TColor32 Recolour(TColor32 p, TColor32 q) {
  const double ratio = double(ColorWeight(p)) / double(ColorWeight(q));
  auto ch = [&](unsigned v) { return unsigned(std::min(255.0, std::trunc(double(v) * ratio))); };
  return gr::Color32(ch(gr::RedComponent(q)), ch(gr::GreenComponent(q)), ch(gr::BlueComponent(q)), 255);
}

// Dividing by 30 makes the range 0 to 850, not 0 to 255, so compare results only with each other.
int Brightness(TColor32 c) {
  return (30 * int(gr::RedComponent(c)) + 59 * int(gr::GreenComponent(c)) + 11 * int(gr::BlueComponent(c))) / 30;
}

// Uniform in [0, n) from 32-bit draws, the same on every standard library.
unsigned Uniform(std::mt19937& rng, unsigned n) {
  // The last value below the largest multiple of n that fits in 32 bits. Draws above it are
  // repeated, as they would favour small remainders: for n = 3 only 4294967295 is rejected. n must
  // not be 0.
  const std::uint32_t limit = std::uint32_t(0x100000000ull / n * n - 1);
  for (;;) {
    const std::uint32_t v = std::uint32_t(rng());
    if (v <= limit) return v % n;
  }
}

struct Candidates {
  std::array<TColor32, 17 * 17 * 17> colour;
  std::array<int, 17 * 17 * 17> L;
  Candidates() {
    // Step 16 would give 256, hence the cap at 255.
    auto level = [](int i) { return unsigned(std::min(255, i * 16)); };
    int k = 0;
    for (int r = 0; r < 17; ++r)
      for (int g = 0; g < 17; ++g)
        for (int b = 0; b < 17; ++b, ++k) {
          colour[std::size_t(k)] = gr::Color32(level(r), level(g), level(b), 255);
          L[std::size_t(k)] = Brightness(colour[std::size_t(k)]);
        }
  }
};

}  // namespace

TQuadrantPalettes TWarholRandomPalette::GetMonochromePalettes4Q(const std::vector<std::int64_t>& APaletteWeights) {
  TQuadrantPalettes q;
  const std::size_t n = APaletteWeights.size();
  if (n == 0) return q;
  // Element 0 exists only because the empty case has returned above.
  const int heaviest = OrderByWeight(APaletteWeights)[0];
  for (int i = 0; i < 4; ++i) {
    q[std::size_t(i)].assign(n, kQuadrant[i][1]);
    q[std::size_t(i)][std::size_t(heaviest)] = kQuadrant[i][0];
  }
  return q;
}

TColor32 TWarholRandomPalette::RandomEntry(TColor32 p, std::mt19937& rng) {
  static const Candidates cand;
  const int lp = Brightness(p);
  std::vector<int> ok;
  // A brightness of 0 would divide by zero, so black goes straight to the closest-match search.
  // The division truncates: at 100 a difference of 4 passes and 5 does not.
  if (lp > 0)
    for (int k = 0; k < int(cand.L.size()); ++k)
      if (std::abs(lp - cand.L[std::size_t(k)]) * 100 / lp < 5) ok.push_back(k);
  if (ok.empty()) {
    int best = 1 << 30;
    for (int k = 0; k < int(cand.L.size()); ++k) {
      const int d = std::abs(lp - cand.L[std::size_t(k)]);
      // A closer candidate empties the list and then passes the next test itself, so the list ends
      // with all ties for the smallest distance and is never empty for the draw below.
      if (d < best) ok.clear(), best = d;
      if (d == best) ok.push_back(k);
    }
  }
  return cand.colour[std::size_t(ok[Uniform(rng, unsigned(ok.size()))])];
}

TWarholPainter::TWarholPainter(const TBitmap32& ABmp, int Inks) {
  Inks = std::max(Inks, 2);
  TOctreeColorQuantizer q(std::min(Inks, 7), 8);
  q.ProcessImage(ABmp);
  FIndexedImage = std::make_unique<TIndexedImage>(ABmp, q.GetPaletteArray());
}

void TWarholPainter::PaintTiles(TBitmap32& ABmp, const TQuadrantPalettes& palettes) const {
  const TImageIndexes& ix = FIndexedImage->ImageIndexes();
  const int W = ix.Width, H = ix.Height;
  ABmp.SetSize(2 * W, 2 * H);
  ABmp.SetDrawMode(gr::TDrawMode::dmOpaque);
  gr::ParallelFor(2 * H, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      // Tile row 0 or 1: with H = 100, y = 130 gives tile row 1 and source row 30. 2 * i + j then
      // follows the order of kQuadrant.
      const int i = y / H;
      const int* idx = ix.Row(y - i * H);
      TColor32* dst = ABmp.ScanLine(y);
      for (int j = 0; j < 2; ++j) {
        const TArrayOfColor32Entry& pal = palettes[std::size_t(2 * i + j)];
        const int n = int(pal.size());
        TColor32* d = dst + j * W;
        // A tile starts cleared; pixels without a valid index stay so.
        for (int x = 0; x < W; ++x) d[x] = idx[x] >= 0 && idx[x] < n ? pal[std::size_t(idx[x])] : 0;
      }
    }
  }, 8);
  ABmp.Changed();
}

void TWarholPainter::SetWarholImageMonochromePalette(TBitmap32& ABmp) const {
  const TArrayOfColor32Entry& pal = FIndexedImage->Palette();
  TQuadrantPalettes quad = TWarholRandomPalette::GetMonochromePalettes4Q(FIndexedImage->PalleteWeights());
  // The quadrant colours are replaced in place by their scaled versions, so entry k must mean the
  // same ink in both palettes.
  for (auto& qp : quad)
    for (std::size_t k = 0; k < qp.size(); ++k) qp[k] = Recolour(pal[k], qp[k]);
  PaintTiles(ABmp, quad);
}

void TWarholPainter::SetWarholImageRandomColors(TBitmap32& ABmp, std::mt19937& rng) const {
  const TArrayOfColor32Entry& pal = FIndexedImage->Palette();
  TQuadrantPalettes quad;
  // Draws go tile by tile, then entry by entry; changing this order changes the picture a given
  // seed produces.
  for (auto& qp : quad)
    for (TColor32 p : pal) qp.push_back(TWarholRandomPalette::RandomEntry(p, rng));
  PaintTiles(ABmp, quad);
}

void PaintWarhol(const TBitmap32& source, TBitmap32& target, int mode, int inks, std::optional<std::uint32_t> seed) {
  TWarholPainter painter(source, inks);
  if (mode == 0) {
    painter.SetWarholImageMonochromePalette(target);
  } else if (mode == 2) {
    std::mt19937 rng(seed ? *seed
                          : std::uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    painter.SetWarholImageRandomColors(target, rng);
  }
  // Has to follow the painting, because PaintTiles leaves the target opaque.
  target.SetDrawMode(gr::TDrawMode::dmBlend);
}

void PosterizeImage(const TBitmap32& source, TBitmap32& target) {
  TOctreeColorQuantizer q(8, 8);
  q.ProcessImage(source);
  const TIndexedImage img(source, q.GetPaletteArray());
  const TArrayOfColor32Entry& pal = img.Palette();
  const int w = source.Width(), h = source.Height();
  // When both are the same bitmap it is not resized; each pixel is read before it is overwritten,
  // so working in place is possible.
  if (&target != &source) target.SetSize(w, h);
  if (pal.empty()) return;
  gr::ParallelFor(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int* idx = img.ImageIndexes().Row(y);
      const TColor32* src = source.ScanLine(y);
      TColor32* dst = target.ScanLine(y);
      for (int x = 0; x < w; ++x) dst[x] = (src[x] & 0xFF000000u) | (pal[std::size_t(idx[x])] & 0x00FFFFFFu);
    }
  }, 8);
  target.Changed();
}

}  // namespace fx
