// "Cool Comic...": a night-blue comic: the picture in three cool inks by brightness, cyan
// highlights and black outlines.
#include "filters/plugins/PluginKit.h"

#include <vector>

namespace {

// Keeps only the brightness of the picture: steep changes become black lines, and the rest is
// coloured by blending two neighbouring entries of a four-ink table. Brightness is computed for
// all rows before any output, because the edge test needs the rows above and below. Like that
// first pass, the output loop runs over the full height, so the work cannot be split into bands as
// it stands.
struct TParams {
  std::int32_t InkThreshold = 60;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Ink threshold", offsetof(TParams, InkThreshold), 1, 360),
};

// Ordered from dark to light; the factor 3 and the limit 2 in Render depend on there being four
// inks.
constexpr std::uint8_t kInks[4][3] = {{10, 20, 60}, {30, 70, 150}, {80, 160, 220}, {200, 245, 255}};

struct TCoolComic {
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height;
    std::vector<std::uint8_t> luma(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) luma[std::size_t(y) * w + x] = std::uint8_t(pk::Luma(b.InRow(y) + 3 * x));
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      std::uint8_t* d = b.OutRow(y);
      const std::uint8_t* row = &luma[std::size_t(y) * w];
      const std::uint8_t* up = &luma[std::size_t(std::max(0, y - 1)) * w];
      const std::uint8_t* dn = &luma[std::size_t(std::min(h - 1, y + 1)) * w];
      for (int x = 0; x < w; ++x, d += 3) {
        const int gx = row[std::min(w - 1, x + 1)] - row[std::max(0, x - 1)], gy = dn[x] - up[x];
        if (gx * gx + gy * gy > p.InkThreshold * p.InkThreshold) {
          d[0] = d[1] = d[2] = 0;
          continue;
        }
        // Smooth steps between inks keep faces from banding.
        const double t = row[x] / 255.0 * 3;
        // Brightness 100 gives t = 1.18 and i = 1. At 255 t is exactly 3, and without the limit i
        // + 1 would read past the last ink.
        const int i = std::min(2, int(t));
        const double f = pk::Smooth(0.35, 0.65, t - i);
        for (int c = 0; c < 3; ++c) d[c] = pk::Mix(kInks[i][c], kInks[i + 1][c], f);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Comic Effects", "Cool Comic...", CoolComicMain, TParams, Controls, TCoolComic)
