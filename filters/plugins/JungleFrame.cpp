// "Jungle Frame...": a thicket of leaves of many greens crowding in from every edge, lit at
// their centres and darker at their rims.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 14;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

struct TJungleFrame {
  static pk::TTiling Tiling(const TParams&) { return {64, 1}; }
  // The leaf, if any, covering a point: leaves sit on a jittered grid; each is an ellipse with
  // its own angle. Returns how near its midrib the point is (0 none).
  static double Leaf(double x, double y, double cell, std::uint32_t& which) {
    const int gx = int(std::floor(x / cell)), gy = int(std::floor(y / cell));
    double best = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) {
        const std::uint32_t h = pk::Hash(std::uint32_t(gx + i), std::uint32_t(gy + j), 21);
        const double cx = (gx + i + (h & 255) / 255.0) * cell, cy = (gy + j + ((h >> 8) & 255) / 255.0) * cell;
        const double a = ((h >> 16) & 255) / 255.0 * 3.1416;
        const double dx = x - cx, dy = y - cy;
        const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
        const double len = cell * 0.95, wid = cell * 0.38;
        const double e = (u * u) / (len * len) + (v * v) / (wid * wid);
        if (e < 1 && 1 - e > best) {
          best = 1 - e;
          which = h;
        }
      }
    return best;
  }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const double cell = fw * 0.45;
    // Where the thinning leaves none: a leaf's value never reaches 1.
    const int reach = int(std::ceil(fw * 2.0 / 3 / 0.6 - fw * 2.0 / 3));
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 15) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        // The last leaves reach a little past the frame's width and end in their own tips.
        if (inset >= fw + reach) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        std::uint32_t which = 0;
        const double leaf = Leaf(x, y, cell, which);
        // Leaves grow thinner towards the picture, down to nothing a little past the frame's
        // width; the outer rim is a solid dark thicket.
        const double cover = inset < fw / 3 ? 1.0 : leaf > double(inset - fw / 3) / (fw * 2.0 / 3) * 0.6 ? 1.0 : 0.0;
        if (cover == 0) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        const double shade = leaf > 0 ? 0.45 + 0.55 * std::sqrt(leaf) : 0.3;
        const int tone = int(which >> 24) % 3;
        const int g = 110 + tone * 35, r = 20 + tone * 25, bl = 15 + tone * 10;
        d[0] = pk::Clamp8(r * shade);
        d[1] = pk::Clamp8(g * shade);
        d[2] = pk::Clamp8(bl * shade);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Jungle Frame...", JungleFrameMain, TParams, Controls, TJungleFrame)
