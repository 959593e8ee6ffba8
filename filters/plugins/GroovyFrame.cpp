// "Groovy Frame...": a seventies border of wavy stripes in orange, brown, mustard and cream
// that ripple along every side.
#include "filters/plugins/PluginKit.h"

namespace {

// Bends the distance from the nearest edge with a sine wave and uses the result both to pick a
// stripe and to decide where the picture begins. Each pixel depends only on its position and its
// own input, so bands can be rendered independently.
struct TParams {
  std::int32_t WidthPercent = 12;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

constexpr std::uint8_t kStripes[4][3] = {{110, 55, 25}, {230, 120, 30}, {225, 180, 60}, {245, 225, 180}};

struct TGroovyFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const double wave = fw / 5.0, period = fw * 1.6;
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        // On the corner diagonals both distances are equal and the pixel counts as horizontal.
        const bool horizontal = inset == std::min(y, b.Height - 1 - y);
        const double along = horizontal ? x : y;
        const double depth = inset + wave * std::sin(along / period * 6.2832);
        if (depth >= fw) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        // With fw = 50, inset 5 and a wave of +10, depth is 15 and the stripe is 2. Near the rim
        // depth can be negative, hence the lower limit.
        const int stripe = std::clamp(int(depth / fw * 8), 0, 7);
        const std::uint8_t* c = kStripes[stripe % 4];
        // A dark line between stripes gives them their drawn look.
        const double frac = depth / fw * 8 - std::floor(depth / fw * 8);
        // Because floor rounds down, the fraction stays at or above 0 for negative depth too;
        // truncation would darken those pixels.
        const double line = frac < 0.08 ? 0.6 : 1.0;
        for (int k = 0; k < 3; ++k) d[k] = pk::Clamp8(c[k] * line);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Groovy Frame...", GroovyFrameMain, TParams, Controls, TGroovyFrame)
