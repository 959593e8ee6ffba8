#include "effects/xColorBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gr/ThreadPool.h"

namespace fx {

long double GammaFromBrightness(int p) {
  return p < 0 ? ((long double)p + 100) / 100 : (6 * (long double)p + 100) / 100;
}

void AdjustColors(gr::TBitmap32& bmp, int contrast, int dR, int dG, int dB, long double gamma) {
  std::uint8_t t[256];
  t[0] = 0;
  for (int i = 1; i < 256; ++i)
    t[i] = gamma > 0 ? std::uint8_t(std::nearbyint(255 * std::pow((long double)i / 255, 1 / gamma))) : 0;
  auto clamp = [](std::int64_t c) { return std::uint8_t(std::clamp<std::int64_t>(c, 0, 255)); };
  // Every step depends on the channel value alone, so the whole chain is one table per channel.
  std::uint32_t lr[256], lg[256], lb[256];
  for (int i = 0; i < 256; ++i) {
    const std::int64_t c = t[i];
    const std::uint8_t k = clamp(c + (c - 127) * contrast / 255);
    lr[i] = std::uint32_t(clamp(std::int64_t(k) + dR)) << 16;
    lg[i] = std::uint32_t(clamp(std::int64_t(k) + dG)) << 8;
    lb[i] = clamp(std::int64_t(k) + dB);
  }
  const int w = bmp.Width();
  gr::ParallelFor(w > 0 ? bmp.Height() : 0, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      gr::TColor32* row = bmp.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const gr::TColor32 p = row[x];
        row[x] = (p & 0xFF000000u) | lr[(p >> 16) & 255] | lg[(p >> 8) & 255] | lb[p & 255];
      }
    }
  }, 8);
  bmp.Changed();
}

}  // namespace fx
