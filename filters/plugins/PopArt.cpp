// "Pop Art...": a screen print in four bold inks by brightness, with black contour lines where
// the picture has edges.
#include "filters/plugins/PluginKit.h"

#include <vector>

namespace {

// Reduces the picture to a brightness plane, then paints each pixel either black, where brightness
// changes sharply around it, or in one of four flat inks. The plane is completed first because the
// contour test looks at the rows above and below.
struct TParams {
  std::int32_t EdgeStrength = 60;  // 0: no contour lines
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Contour strength", offsetof(TParams, EdgeStrength), 0, 100),
};

constexpr std::uint8_t kInks[4][3] = {{30, 20, 110}, {230, 30, 120}, {250, 205, 20}, {120, 225, 240}};

struct TPopArt {
  // The default asks for one band of the whole picture; Render indexes rows from 0 to the height
  // and relies on it.
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height;
    std::vector<std::uint8_t> luma(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = b.InRow(y);
      for (int x = 0; x < w; ++x) luma[std::size_t(y) * w + x] = std::uint8_t(pk::Luma(s + 3 * x));
    }
    // Strength 60 gives a threshold of 135, and 100 gives 55, so more strength draws more lines.
    const int threshold = 255 - std::clamp(int(p.EdgeStrength), 0, 100) * 2;
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      std::uint8_t* d = b.OutRow(y);
      const std::uint8_t* row = &luma[std::size_t(y) * w];
      const std::uint8_t* up = &luma[std::size_t(std::max(y - 1, 0)) * w];
      const std::uint8_t* down = &luma[std::size_t(std::min(y + 1, h - 1)) * w];
      for (int x = 0; x < w; ++x, d += 3) {
        // At a border the missing neighbour is replaced by the pixel itself.
        const int l = std::max(0, x - 1), r = std::min(w - 1, x + 1);
        const int gx = std::abs(row[r] - row[l]), gy = std::abs(down[x] - up[x]);
        // gx + gy can reach 510, above the 255 threshold of strength 0, so zero needs its own
        // test.
        if (p.EdgeStrength > 0 && gx + gy > threshold) {
          d[0] = d[1] = d[2] = 0;
          continue;
        }
        // Brightness 130 gives 130 / 64 = 2, the third ink.
        const std::uint8_t* ink = kInks[std::min(3, row[x] / 64)];
        d[0] = ink[0];
        d[1] = ink[1];
        d[2] = ink[2];
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Color Effects", "Pop Art...", PopArtMain, TParams, Controls, TPopArt)
