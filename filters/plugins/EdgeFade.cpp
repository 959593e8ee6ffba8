// "Edge Fade...": the picture fades out towards its edges into white, evenly on all four sides,
// with rounded corners.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 14;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Fade width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

struct TEdgeFade {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      const double dy = std::max(0, fw - std::min(y, b.Height - 1 - y));
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const double dx = std::max(0, fw - std::min(x, b.Width - 1 - x));
        // Distance into the fading band, round in the corners.
        const double into = std::min(1.0, std::sqrt(dx * dx + dy * dy) / fw);
        const double t = pk::Smooth(0.0, 1.0, into);
        for (int c = 0; c < 3; ++c) d[c] = pk::Mix(s[c], 255, t);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Edge Effects", "Edge Fade...", EdgeFadeMain, TParams, Controls, TEdgeFade)
