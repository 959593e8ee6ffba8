// "Rain Forrest Frame...": a mossy border with vines hanging over the top edge, dark wet greens
// with glints of rain.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 9;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

struct TRainForrestFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const int vineCell = std::max(6, fw / 2);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        const double moss = pk::ValueNoise(x, y, fw * 0.3, 5);
        bool covered = inset < fw * (0.7 + 0.3 * moss);
        // Vines: each column cell has one hanging down to its own length, swaying a little.
        const int col = x / vineCell;
        const std::uint32_t h = pk::Hash(std::uint32_t(col), 0, 17);
        const double length = fw * (1.5 + (h & 255) / 255.0 * 3.5);
        const double cx = col * vineCell + vineCell / 2.0 + std::sin(y / (fw * 0.5) + col) * vineCell * 0.2;
        const bool vine = y < length && std::abs(x - cx) < std::max(1.5, vineCell * 0.12);
        if (!covered && !vine) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        const double shade = vine ? 0.75 : 0.4 + 0.6 * moss;
        double r = 25 * shade, g = 95 * shade + 20, bl = 35 * shade;
        // Raindrops catch the light.
        if ((pk::Hash(std::uint32_t(x), std::uint32_t(y), 29) & 1023) < 6) r = g = bl = 230;
        d[0] = pk::Clamp8(r);
        d[1] = pk::Clamp8(g);
        d[2] = pk::Clamp8(bl);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Rain Forrest Frame...", RainForrestFrameMain, TParams, Controls, TRainForrestFrame)
