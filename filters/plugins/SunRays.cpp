// "Sun Rays...": warm light streaming in from the top left corner in soft rays, brightest near
// the sun.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t Strength = 70;
  std::int32_t Rays = 14;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Strength (%)", offsetof(TParams, Strength), 0, 100),
    pk::Integer("Rays", offsetof(TParams, Rays), 2, 60),
};

struct TSunRays {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const double sx = -b.Width * 0.05, sy = -b.Height * 0.08;
    const double reach = std::hypot(double(b.Width), double(b.Height));
    const double strength = std::clamp(int(p.Strength), 0, 100) / 100.0;
    const int rays = std::clamp(int(p.Rays), 2, 60);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const double dx = x - sx, dy = y - sy;
        const double dist = std::hypot(dx, dy) / reach;
        const double angle = std::atan2(dy, dx);
        // Rays of uneven width: two waves of different count over the quarter circle.
        const double ray = 0.5 + 0.35 * std::sin(angle * rays * 4) + 0.15 * std::sin(angle * rays * 9 + 1.3);
        const double glow = std::exp(-dist * 3.2);
        const double light = strength * (glow * 0.75 + ray * glow * 0.6);
        const double warm[3] = {255, 236, 180};
        for (int c = 0; c < 3; ++c) d[c] = pk::Clamp8(s[c] + (warm[c] - s[c] * 0.3) * light);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Edge Effects", "Sun Rays...", SunRaysMain, TParams, Controls, TSunRays)
