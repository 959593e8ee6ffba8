#include "effects/xComicEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "gr/ThreadPool.h"

namespace fx {

using gr::TBitmap32;
using gr::TColor32;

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
      const TColor32* rr = ref->ScanLine(y) + x0;
      for (int i = 0; i < n; ++i) {
        base[std::size_t(i)] = int(rr[i] & 255u) + T;
        cnt[std::size_t(i)] = 0;
        sum[std::size_t(i)] = 0;
      }
      for (const Offset& o : offsets) {
        const TColor32* nr = ref->ScanLine(y + o.dy) + x0 + o.dx;
        for (int i = 0; i < n; ++i) {
          const int v = int(nr[i] & 255u), b = base[std::size_t(i)];
          const bool above = v > b;
          cnt[std::size_t(i)] += above ? 1 : 0;
          sum[std::size_t(i)] += above ? v - b : 0;
        }
      }
      TColor32* row = target.ScanLine(y) + x0;
      for (int i = 0; i < n; ++i) {
        const int c = cnt[std::size_t(i)];
        const std::int64_t d = c > 0 ? factor * sum[std::size_t(i)] / c : 0;
        const TColor32 p = row[i];
        auto ch = [&](unsigned v) { return TColor32(std::clamp<std::int64_t>(post[v] - d, 0, 255)); };
        row[i] = (p & 0xFF000000u) | (ch((p >> 16) & 255) << 16) | (ch((p >> 8) & 255) << 8) | ch(p & 255);
      }
    }
  }, 4);
  target.Changed();
}

}  // namespace fx
