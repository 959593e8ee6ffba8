// "Grainy Frame...": a torn-paper white border whose inner edge is ragged and speckled, as if
// the picture were printed on rough grainy stock.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 8;
  std::int32_t Roughness = 60;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
    pk::Integer("Roughness (%)", offsetof(TParams, Roughness), 0, 100),
};

struct TGrainyFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const double rough = std::clamp(int(p.Roughness), 0, 100) / 100.0;
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        // The edge wanders by the coarse noise; grains of the fine noise reach further in.
        const double wander = pk::ValueNoise(x, y, fw * 0.6, 11) * fw * rough;
        const double grain = (pk::Hash(std::uint32_t(x), std::uint32_t(y), 3) & 255) / 255.0;
        const double edge = fw * (1 - rough * 0.5) + wander * 0.8;
        const double t = inset < edge ? 1.0 : inset < edge + fw * 0.4 * rough && grain > 0.72 ? 0.85 : 0.0;
        for (int c = 0; c < 3; ++c) d[c] = pk::Mix(s[c], 250 - int(grain * 12), t);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Grainy Frame...", GrainyFrameMain, TParams, Controls, TGrainyFrame)
