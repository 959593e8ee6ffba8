// "Edge Beveler...": the picture's own edges raised into a bevel: lit along the top and left,
// shaded along the bottom and right, the picture still showing through.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 6;
  std::int32_t Depth = 55;  // percent of light and shade
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Bevel width (%)", offsetof(TParams, WidthPercent), 1, 40),
    pk::Integer("Depth (%)", offsetof(TParams, Depth), 0, 100),
};

struct TEdgeBeveler {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const double depth = std::clamp(int(p.Depth), 0, 100) / 100.0;
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int top = y, left = x, bottom = b.Height - 1 - y, right = b.Width - 1 - x;
        const int inset = std::min({top, left, bottom, right});
        if (inset >= fw) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        // Light falls on the faces turned up and left; the bevel is steepest at the rim.
        const double strength = depth * (1.0 - double(inset) / fw) * 0.6 + depth * 0.4;
        const bool lit = inset == top || inset == left;
        for (int c = 0; c < 3; ++c)
          d[c] = lit ? pk::Mix(s[c], 255, strength) : pk::Mix(s[c], 0, strength);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Edge Effects", "Edge Beveler...", EdgeBevelerMain, TParams, Controls, TEdgeBeveler)
