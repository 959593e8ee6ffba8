// "Kaleidoscope Frame...": the border is made of the picture itself, folded like the mirrors of
// a kaleidoscope: every corner and side repeats the same fourfold pattern, tinted like glass.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 12;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

struct TKaleidoscopeFrame {
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height, fw = pk::FrameWidth(w, h, p.WidthPercent);
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, w, h);
        if (inset >= fw) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        // Fold into the top-left quarter, then across its diagonal, then reflect the border
        // inwards so that it samples the picture just inside the frame.
        int fx = std::min(x, w - 1 - x), fy = std::min(y, h - 1 - y);
        if (fx < fw && fy < fw && fy > fx) std::swap(fx, fy);
        const int period = 2 * fw;
        const int along = (fx % period < fw ? fx % period : period - 1 - fx % period);
        const int sx = std::clamp(fw + along, 0, w - 1), sy = std::clamp(2 * fw - 1 - fy, 0, h - 1);
        const std::uint8_t* src = b.InRow(sy) + 3 * sx;
        // Coloured glass: the tint turns with the distance from the rim.
        const double t = double(fy) / fw;
        const double tint[3] = {1.1 - 0.3 * t, 0.8 + 0.3 * t, 1.0 + 0.2 * std::sin(t * 6)};
        for (int c = 0; c < 3; ++c) d[c] = pk::Clamp8(src[c] * tint[c] * (fy < 2 ? 0.4 : 1.0));
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Kaleidoscope Frame...", KaleidoscopeFrameMain, TParams, Controls, TKaleidoscopeFrame)
