// "Soft Border...": the picture goes out of focus towards its edges, more the nearer it is, and
// a faint white haze lies over the softest part.
#include "filters/plugins/PluginKit.h"

#include <vector>

namespace {

// Builds running sums of the picture for each colour, then copies the interior unchanged and
// blends border pixels towards a whitened local average. The sums make the cost of an average
// independent of the blur radius. They must be complete before the second pass, whose windows
// reach below the current row.
struct TParams {
  std::int32_t WidthPercent = 12;
  std::int32_t Blur = 9;  // radius at the very edge
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Border width (%)", offsetof(TParams, WidthPercent), 1, 40),
    pk::Integer("Blur radius (pixels)", offsetof(TParams, Blur), 1, 40),
};

struct TSoftBorder {
  // One band of the whole picture, since the sums start at row 0 and windows cross rows freely.
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height, fw = pk::FrameWidth(w, h, p.WidthPercent);
    const int radius = std::clamp(int(p.Blur), 1, 40);
    // A box-blurred copy by summed-area table; each border pixel mixes towards it.
    const int W = w + 1;
    std::vector<std::uint32_t> sum[3];
    // The extra row and column stay zero, so windows touching the top or left need no special
    // case.
    for (auto& s : sum) s.assign(std::size_t(W) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = b.InRow(y);
      std::uint32_t run[3] = {};
      for (int x = 0; x < w; ++x, s += 3)
        for (int c = 0; c < 3; ++c) {
          run[c] += s[c];
          // Entry (y + 1, x + 1) holds the total of the pixels from the top left corner through
          // (x, y).
          sum[c][std::size_t(y + 1) * W + x + 1] = sum[c][std::size_t(y) * W + x + 1] + run[c];
        }
    }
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
        // Falls from 1 at the rim to 0 at fw, so the border joins the untouched interior without a
        // step.
        const double t = pk::Smooth(0.0, 1.0, 1.0 - double(inset) / fw);
        // The window is half-open and clipped to the picture: x = 0 with radius 9 covers columns 0
        // to 9, and n counts just those. Its radius is the same across the border; the mix weight
        // t alone varies.
        const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
        const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
        const double n = double(x1 - x0) * (y1 - y0);
        for (int c = 0; c < 3; ++c) {
          const auto& t0 = sum[c];
          // Subtracting the strips above and left removes their shared corner twice, so it is
          // added back.
          const double mean = (double(t0[std::size_t(y1) * W + x1]) - t0[std::size_t(y0) * W + x1] -
                               t0[std::size_t(y1) * W + x0] + t0[std::size_t(y0) * W + x0]) / n;
          // At the rim a mean of 100 becomes 100 + 155 * 0.25 = 138.75, which replaces the pixel
          // entirely.
          const double soft = mean + (255 - mean) * 0.25 * t;
          d[c] = pk::Clamp8(s[c] + (soft - s[c]) * t);
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Edge Effects", "Soft Border...", SoftBorderMain, TParams, Controls, TSoftBorder)
