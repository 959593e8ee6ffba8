// "Transparent Frame...": a frosted glass mount: the border shows the picture through half-white
// glass, set off from it by a thin white line.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 10;
  std::int32_t Opacity = 50;  // percent of white in the glass
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
    pk::Integer("Opacity (%)", offsetof(TParams, Opacity), 0, 100),
};

struct TTransparentFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const int line = std::max(1, fw / 12);
    const int opacity = std::clamp(int(p.Opacity), 0, 100);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        if (inset >= fw + line) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else if (inset >= fw) {
          d[0] = d[1] = d[2] = 255;
        } else {
          for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((s[c] * (100 - opacity) + 255 * opacity + 50) / 100);
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Transparent Frame...", TransparentFrameMain, TParams, Controls, TTransparentFrame)
