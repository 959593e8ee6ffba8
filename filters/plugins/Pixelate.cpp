// "Pixelate...": the picture as flat square cells, each the average colour of its pixels.
#include "filters/plugins/PluginKit.h"

namespace {

// Averages square cells and writes each mean back over its own cell, visiting the picture cell by
// cell within the band it is given. Tiling and Render must agree on the cell size, because Render
// starts its grid at the band's top row.
struct TParams {
  std::int32_t Cell = 12;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Cell size (pixels)", offsetof(TParams, Cell), 2, 200),
};

struct TPixelate {
  // Aligning bands to the cell keeps the grid unbroken: a cell of 12 gives 256 / 12 * 12 = 252
  // rows a band.
  static pk::TTiling Tiling(const TParams& p) { return {256, std::max(1, int(p.Cell))}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int cell = std::clamp(int(p.Cell), 1, 1000);
    for (int y0 = b.Top; y0 < b.Bottom; y0 += cell) {
      if (task.Aborted()) return;
      const int y1 = std::min(y0 + cell, b.Bottom);
      for (int x0 = 0; x0 < b.Width; x0 += cell) {
        const int x1 = std::min(x0 + cell, b.Width);
        // Even a cell of 1000 by 1000 sums to at most 255,000,000, which fits 32 bits.
        std::uint32_t sum[3] = {};
        for (int y = y0; y < y1; ++y) {
          const std::uint8_t* s = b.InRow(y) + x0 * 3;
          for (int x = x0; x < x1; ++x, s += 3) {
            sum[0] += s[0];
            sum[1] += s[1];
            sum[2] += s[2];
          }
        }
        const std::uint32_t n = std::uint32_t((y1 - y0) * (x1 - x0));
        // Adding n / 2 rounds to nearest; n counts just the pixels present, so cut-off edge cells
        // average correctly.
        const std::uint8_t c[3] = {std::uint8_t((sum[0] + n / 2) / n), std::uint8_t((sum[1] + n / 2) / n),
                                   std::uint8_t((sum[2] + n / 2) / n)};
        for (int y = y0; y < y1; ++y) {
          std::uint8_t* d = b.OutRow(y) + x0 * 3;
          for (int x = x0; x < x1; ++x, d += 3) {
            d[0] = c[0];
            d[1] = c[1];
            d[2] = c[2];
          }
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Fun Effects", "Pixelate...", PixelateMain, TParams, Controls, TPixelate)
