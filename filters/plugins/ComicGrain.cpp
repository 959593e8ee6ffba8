// "Comic Grain...": a printed comic look: softly posterized colours, dark ink where the picture
// has edges, and the grain of cheap paper over all of it.
#include "filters/plugins/PluginKit.h"

#include <vector>

namespace {

// Takes the brightness of the whole picture first, then in a second pass turns steep brightness
// changes into ink and steps the other pixels to six levels per channel with noise added. Render
// covers rows 0 to Height, not Top to Bottom, so it relies on the empty tiling handing it the
// whole picture at once.
struct TParams {
  std::int32_t Grain = 28;       // strength of the paper grain
  std::int32_t InkThreshold = 70;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Grain", offsetof(TParams, Grain), 0, 100),
    pk::Integer("Ink threshold", offsetof(TParams, InkThreshold), 1, 360),
};

struct TComicGrain {
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height;
    std::vector<std::uint8_t> luma(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) luma[std::size_t(y) * w + x] = std::uint8_t(pk::Luma(b.InRow(y) + 3 * x));
    const int grain = std::clamp(int(p.Grain), 0, 100);
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      const std::uint8_t* up = &luma[std::size_t(std::max(0, y - 1)) * w];
      const std::uint8_t* dn = &luma[std::size_t(std::min(h - 1, y + 1)) * w];
      const std::uint8_t* row = &luma[std::size_t(y) * w];
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        // Clamped neighbours make the difference one-sided at the borders, so no read leaves the
        // picture.
        const int gx = row[std::min(w - 1, x + 1)] - row[std::max(0, x - 1)], gy = dn[x] - up[x];
        // Comparing squares avoids a root. The largest gradient, 2 * 255 * 255 = 130050, still
        // exceeds 360 squared.
        const bool ink = gx * gx + gy * gy > p.InkThreshold * p.InkThreshold;
        const int noise = int(pk::Hash(std::uint32_t(x), std::uint32_t(y), 7) % 256) - 128;
        for (int c = 0; c < 3; ++c) {
          // A channel of 100 gives 2 * 51 + 25 = 127; 255 gives 280, which the clamp cuts.
          const int poster = (s[c] / 43) * 51 + 25;
          const int v = ink ? poster / 5 : poster + noise * grain / 256;
          d[c] = pk::Clamp8i(v);
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Comic Effects", "Comic Grain...", ComicGrainMain, TParams, Controls, TComicGrain)
