// "Oval Matte...": an oval window on a white card; the corners are cleared to the card and the
// oval's edge fades softly into it.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t MarginPercent = 6;   // between the oval and the picture's edge
  std::int32_t FeatherPercent = 8;  // width of the soft edge
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Margin (%)", offsetof(TParams, MarginPercent), 0, 40),
    pk::Integer("Feather (%)", offsetof(TParams, FeatherPercent), 0, 50),
};

struct TOvalMatte {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const double side = std::min(b.Width, b.Height);
    const double margin = side * std::clamp(int(p.MarginPercent), 0, 40) / 100.0;
    const double feather = std::max(1.0, side * std::clamp(int(p.FeatherPercent), 0, 50) / 100.0);
    const double cx = b.Width / 2.0, cy = b.Height / 2.0;
    const double rx = std::max(1.0, cx - margin), ry = std::max(1.0, cy - margin);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      const double dy = (y + 0.5 - cy) / ry;
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const double dx = (x + 0.5 - cx) / rx;
        // Distance outside the oval in pixels, approximately, along the shorter radius.
        const double dist = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
        const double t = pk::Smooth(-feather, 0.0, dist);
        for (int c = 0; c < 3; ++c) d[c] = pk::Mix(s[c], 255, t);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Oval Matte...", OvalMatteMain, TParams, Controls, TOvalMatte)
