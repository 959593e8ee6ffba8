#include "effects/xComicEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "gr/ThreadPool.h"
#include "gr/TargetClones.h"

namespace fx {

using gr::TBitmap32;
using gr::TColor32;

namespace {

MW_VECTOR_CLONES void BaseRow(const TColor32* ref, int T, int* base, int* cnt, int* sum, int n) {
  for (int i = 0; i < n; ++i) {
    base[i] = int(ref[i] & 255u) + T;
    cnt[i] = 0;
    sum[i] = 0;
  }
}

// Counts and sums the neighbours' blue above base.
MW_VECTOR_CLONES void NeighbourRow(const TColor32* nr, const int* base, int* cnt, int* sum, int n) {
  for (int i = 0; i < n; ++i) {
    const int v = int(nr[i] & 255u), b = base[i];
    const bool above = v > b;
    cnt[i] += above ? 1 : 0;
    sum[i] += above ? v - b : 0;
  }
}

// d = F * sum div count, then every posterized channel minus d. The products stay below 2^41
// and the counts at most 21, so the double quotient is never within rounding distance of the
// next integer and truncating it is the integer division. d beyond +-256 saturates anyway.
MW_VECTOR_CLONES void FinishRow(TColor32* row, const int* cnt, const int* sum, const std::uint8_t* post, double F,
                                int n) {
  for (int i = 0; i < n; ++i) {
    const int c = cnt[i];
    const double q = std::trunc(F * double(sum[i]) / double(c > 0 ? c : 1));
    const int d = c > 0 ? int(std::clamp(q, -256.0, 256.0)) : 0;
    const TColor32 p = row[i];
    const int r = std::clamp(int(post[(p >> 16) & 255]) - d, 0, 255);
    const int g = std::clamp(int(post[(p >> 8) & 255]) - d, 0, 255);
    const int b = std::clamp(int(post[p & 255]) - d, 0, 255);
    row[i] = (p & 0xFF000000u) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
  }
}

}  // namespace

void ApplyComicFilter(TBitmap32& target, const TBitmap32& reference, int MaskRadius, int F, int LineWidth,
                      int Posterize) {
  if (target.Width() != reference.Width() || target.Height() != reference.Height())
    throw std::invalid_argument("The comic filter needs a reference of the picture's size");
  const int w = target.Width(), h = target.Height();
  if (w < 8 || h < 8) return;
  TBitmap32 ownCopy;
  const TBitmap32* ref = &reference;
  if (ref == &target) {
    ownCopy = reference;
    ref = &ownCopy;
  }

  // Beyond these limits every outcome is already decided (no neighbour exceeds the base, or
  // every channel saturates), so limiting them keeps the sums small without changing a pixel.
  const int T = int(std::clamp<std::int64_t>(50 - std::int64_t(MaskRadius), -65536, 255));
  const std::int64_t factor = std::clamp(F, -(1 << 20), 1 << 20);
  const int K = std::min(LineWidth, 3);
  const bool diagonals = LineWidth >= 4;
  const int step = std::max(Posterize, 1);

  std::uint8_t post[256];
  for (int c = 0; c < 256; ++c) {
    const double v = std::nearbyint(double(c) / step + 0.5) * step;
    post[c] = std::uint8_t(std::clamp(v, 0.0, 255.0));
  }
  struct Offset { int dx, dy; };
  std::vector<Offset> offsets;
  for (int l = 1; l <= K; ++l) {
    offsets.insert(offsets.end(), {{0, l}, {0, -l}, {l, 0}, {-l, 0}});
    if (diagonals) offsets.insert(offsets.end(), {{l, l}, {-l, -l}, {l, -l}});
  }

  const int x0 = 4, x1 = w - 3;  // processed columns [x0, x1)
  const int n = x1 - x0;
  gr::ParallelFor(h - 7, [&](int r0, int r1) {
    std::vector<int> base(static_cast<std::size_t>(n)), cnt(static_cast<std::size_t>(n)), sum(static_cast<std::size_t>(n));
    for (int y = 4 + r0; y < 4 + r1; ++y) {
      BaseRow(ref->ScanLine(y) + x0, T, base.data(), cnt.data(), sum.data(), n);
      for (const Offset& o : offsets)
        NeighbourRow(ref->ScanLine(y + o.dy) + x0 + o.dx, base.data(), cnt.data(), sum.data(), n);
      FinishRow(target.ScanLine(y) + x0, cnt.data(), sum.data(), post, double(factor), n);
    }
  }, 4);
  target.Changed();
}

}  // namespace fx
