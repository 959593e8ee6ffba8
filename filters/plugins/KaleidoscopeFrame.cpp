// "Kaleidoscope Frame...": a border of stained-glass panes, each a twelvefold kaleidoscope of
// the middle of the picture, set in dark lead. Everything depends
// on the distance from the nearest edges only, so the frame is mirrored left to right and top
// to bottom, and the middle pane of each side sits on its centre line.
#include <cmath>

#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 12;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

constexpr double kPi = 3.14159265358979323846;
// Half the angle between two mirrors of the kaleidoscope: twelve segments.
constexpr double kWedge = kPi / 6;

// Panes along half of a side of `half` pixels: a whole number and a half of them, so that the
// middle pane is centred on the side's centre line; none narrower than about `size`.
double PaneLength(double half, double size) {
  const double count = std::max(0.0, std::round(half / size - 0.5));
  return half / (count + 0.5);
}

// Bilinear sample of the input at (x, y), kept inside `lo`..`hi` on both axes.
void Sample(const pk::TBand& b, double x, double y, int lox, int loy, int hix, int hiy, double out[3]) {
  x = std::clamp(x, double(lox), double(hix));
  y = std::clamp(y, double(loy), double(hiy));
  const int x0 = std::min(int(x), std::max(lox, hix - 1)), y0 = std::min(int(y), std::max(loy, hiy - 1));
  const int x1 = std::min(x0 + 1, hix), y1 = std::min(y0 + 1, hiy);
  const double tx = x - x0, ty = y - y0;
  const std::uint8_t *a = b.InRow(y0) + 3 * x0, *c = b.InRow(y0) + 3 * x1, *d = b.InRow(y1) + 3 * x0,
                     *e = b.InRow(y1) + 3 * x1;
  for (int k = 0; k < 3; ++k) {
    const double top = a[k] + (c[k] - a[k]) * tx, bottom = d[k] + (e[k] - d[k]) * tx;
    out[k] = top + (bottom - top) * ty;
  }
}

struct TKaleidoscopeFrame {
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height, fw = pk::FrameWidth(w, h, p.WidthPercent);
    // The kaleidoscope looks at a disc in the middle of the picture, inside the frame.
    const double cx = w / 2.0, cy = h / 2.0;
    const double radius = std::max(2.0, std::min(w, h) / 2.0 - fw) * 0.8;
    const int lox = std::min(fw, w - 1), loy = std::min(fw, h - 1);
    const int hix = std::max(lox, w - 1 - fw), hiy = std::max(loy, h - 1 - fw);
    // Panes: squares of the frame's width along the top and bottom, and between those along
    // the sides.
    const double across = PaneLength(w / 2.0, fw);
    const double down = PaneLength(std::max(1.0, h / 2.0 - fw), fw);
    const double lead = std::max(1.0, fw / 14.0);
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        const int fx = std::min(x, w - 1 - x), fy = std::min(y, h - 1 - y);
        if (fx >= fw && fy >= fw) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        // Where the pixel lies in its pane, from the pane's centre, and the pane's size.
        double du, dv, pw, ph;
        if (fy < fw) {
          const double along = fx + 0.5;
          du = along - (std::floor(along / across) + 0.5) * across;
          dv = fy + 0.5 - fw / 2.0;
          pw = across;
          ph = fw;
        } else {
          const double along = fy + 0.5 - fw;
          du = fx + 0.5 - fw / 2.0;
          dv = along - (std::floor(along / down) + 0.5) * down;
          pw = fw;
          ph = down;
        }
        // The lead between the panes and along both edges of the frame.
        const double toPane = std::min(pw / 2 - std::abs(du), ph / 2 - std::abs(dv));
        const double toInner = fw - 0.5 - (fx < fw && fy < fw ? std::max(fx, fy) : std::min(fx, fy));
        const double toLead = std::min({toPane, toInner, std::min(fx, fy) + 0.5});
        // Twelve mirrors: the angle folded into one wedge, the distance out to the pane's rim.
        const double r = std::hypot(du, dv) / (std::min(pw, ph) / 2);
        double a = std::fmod(std::atan2(std::abs(dv), std::abs(du)), 2 * kWedge);
        if (a > kWedge) a = 2 * kWedge - a;
        const double reach = r <= 1 ? r : 2 - std::min(r, 2.0);
        double c[3];
        Sample(b, cx + radius * reach * std::cos(a + kPi / 4), cy + radius * reach * std::sin(a + kPi / 4), lox, loy,
               hix, hiy, c);
        // Glass: colours a little deeper, lit from the pane's middle.
        const double grey = (c[0] + c[1] + c[2]) / 3;
        const double light = 1.12 - 0.3 * std::min(1.0, r);
        for (int k = 0; k < 3; ++k) c[k] = (grey + (c[k] - grey) * 1.45) * light;
        // The lead: dark grey with a thin highlight on its middle.
        if (toLead < lead) {
          const double t = toLead / lead;
          const double metal = 38 + 50 * (1 - std::abs(2 * t - 1));
          const double mix = pk::Smooth(0.6, 1.0, t);
          for (int k = 0; k < 3; ++k) c[k] = metal + (c[k] - metal) * mix;
        }
        for (int k = 0; k < 3; ++k) d[k] = pk::Clamp8(c[k]);
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Kaleidoscope Frame...", KaleidoscopeFrameMain, TParams, Controls, TKaleidoscopeFrame)
