// "3D Frame...": a raised bevelled frame, lit from the top left, with a thin shadow where it
// meets the picture.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 7;
  std::uint8_t Color[3] = {150, 120, 80};
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 30),
    pk::Color("Frame colour", offsetof(TParams, Color)),
};

struct TFrame3D {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int side = std::min(b.Width, b.Height);
    const int fw = std::max(2, side * std::clamp(int(p.WidthPercent), 1, 30) / 100);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int left = x, top = y, right = b.Width - 1 - x, bottom = b.Height - 1 - y;
        const int inset = std::min({left, top, right, bottom});
        if (inset >= fw) {
          // A soft shadow on the picture just inside the frame's top and left.
          const int shade = std::min(left, top) - fw;
          const double k = shade < fw / 3 ? 0.55 + 0.45 * shade / std::max(1.0, fw / 3.0) : 1.0;
          for (int c = 0; c < 3; ++c) d[c] = pk::Clamp8(s[c] * k);
          continue;
        }
        // Which side this pixel's bevel faces, and how far across the bevel it lies.
        double light;
        if (inset == top || inset == left)
          light = 1.45 - 0.5 * inset / fw;
        else
          light = 0.45 + 0.3 * inset / fw;
        // A groove in the middle of the frame.
        if (std::abs(inset - fw / 2) <= std::max(1, fw / 20)) light *= 0.7;
        for (int c = 0; c < 3; ++c) d[c] = pk::Clamp8(p.Color[c] * light);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "3D Frame...", Frame3DMain, TParams, Controls, TFrame3D)
