// "Bad TV...": a television with a poor signal: dark scan lines, rows torn sideways, the colour
// channels drifted apart and snow over everything.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t Tear = 12;    // largest sideways shift of a torn row, in pixels
  std::int32_t Drift = 4;    // colour channel offset, in pixels
  std::int32_t Snow = 40;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Tearing (pixels)", offsetof(TParams, Tear), 0, 100),
    pk::Integer("Colour drift (pixels)", offsetof(TParams, Drift), 0, 40),
    pk::Integer("Snow", offsetof(TParams, Snow), 0, 255),
};

struct TBadTV {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width;
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      // Bands of torn rows: the shift grows and fades over a few rows.
      const double band = pk::ValueNoise(0, y, 9, 41);
      const int shift = band > 0.7 ? int((band - 0.7) / 0.3 * p.Tear) : 0;
      const bool dark = (y & 1) == 1;
      for (int x = 0; x < w; ++x, d += 3) {
        const int base = std::clamp(x - shift, 0, w - 1);
        const int rx = std::clamp(base + p.Drift, 0, w - 1), bx = std::clamp(base - p.Drift, 0, w - 1);
        const int snow = int(pk::Hash(std::uint32_t(x), std::uint32_t(y), 77) & 255) - 128;
        int c[3] = {s[3 * rx], s[3 * base + 1], s[3 * bx + 2]};
        for (int k = 0; k < 3; ++k) {
          int v = c[k] + snow * p.Snow / 256;
          if (dark) v = v * 3 / 5;
          d[k] = pk::Clamp8i(v);
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Fun Effects", "Bad TV...", BadTVMain, TParams, Controls, TBadTV)
