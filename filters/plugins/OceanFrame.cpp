// "Ocean Frame...": rolling waves frame the picture: deep blue at the rim, lighter towards the
// crests, and white foam where they break against the picture.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 13;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

struct TOceanFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        const bool horizontal = inset == std::min(y, b.Height - 1 - y);
        const double along = horizontal ? x : y;
        const double crest = fw * (0.78 + 0.16 * std::sin(along / fw * 2.4) + 0.06 * std::sin(along / fw * 7.1));
        if (inset >= crest + 2) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        const double t = inset / crest;  // 0 at the rim, 1 at the crest
        double r = 10 + 60 * t, g = 50 + 120 * t, bl = 110 + 120 * t;
        // Foam: white along the crest, flecked by noise.
        const double foam = pk::Smooth(0.82, 1.0, t) * (0.6 + 0.4 * pk::ValueNoise(x, y, 5, 9));
        r += (255 - r) * foam, g += (255 - g) * foam, bl += (255 - bl) * foam;
        // Swell lines parallel to the rim.
        const double swell = 0.9 + 0.1 * std::sin(inset * 0.9 + along * 0.05);
        d[0] = pk::Clamp8(r * swell);
        d[1] = pk::Clamp8(g * swell);
        d[2] = pk::Clamp8(bl * swell);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Ocean Frame...", OceanFrameMain, TParams, Controls, TOceanFrame)
