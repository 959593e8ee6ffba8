// "Comic Paint...": brush strokes: every pixel takes the mean of the quietest of the four
// squares around it (which flattens texture but keeps edges), then the colours are lifted and
// the darkest areas inked.
#include "filters/plugins/PluginKit.h"

#include <vector>

namespace {

// Builds running totals over the whole picture, then for each pixel compares four overlapping
// squares that meet at it and paints the mean colour of the one whose brightness varies least. The
// totals make the cost per pixel independent of the radius. They must be complete before the
// second pass, which also reads below and to the right of the current pixel.
struct TParams {
  std::int32_t Radius = 4;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Brush radius (pixels)", offsetof(TParams, Radius), 1, 12),
};

struct TComicPaint {
  static pk::TTiling Tiling(const TParams&) { return {}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int w = b.Width, h = b.Height, r = std::clamp(int(p.Radius), 1, 12);
    // Summed-area tables of each channel and of brightness squared give every square's mean
    // and variance at once.
    const int W = w + 1;
    // 64 bits are needed: squared brightness reaches 65025, so about 33000 white pixels would
    // overflow a signed 32-bit total.
    std::vector<std::int64_t> sum[4];
    for (auto& s : sum) s.assign(std::size_t(W) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = b.InRow(y);
      std::int64_t run[4] = {};
      for (int x = 0; x < w; ++x, s += 3) {
        const int l = pk::Luma(s);
        run[0] += s[0];
        run[1] += s[1];
        run[2] += s[2];
        run[3] += l * l;
        // Each entry is this row's total so far plus the entry above. Row 0 and column 0 stay
        // zero, so box needs no border case.
        for (int c = 0; c < 4; ++c) sum[c][std::size_t(y + 1) * W + x + 1] = sum[c][std::size_t(y) * W + x + 1] + run[c];
      }
    }
    std::vector<std::int64_t> lsum(std::size_t(W) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = b.InRow(y);
      std::int64_t run = 0;
      for (int x = 0; x < w; ++x, s += 3) {
        run += pk::Luma(s);
        lsum[std::size_t(y + 1) * W + x + 1] = lsum[std::size_t(y) * W + x + 1] + run;
      }
    }
    // The far corner is exclusive: x0 = 6, x1 = 11 covers columns 6 to 10.
    auto box = [&](const std::vector<std::int64_t>& t, int x0, int y0, int x1, int y1) {
      return t[std::size_t(y1) * W + x1] - t[std::size_t(y0) * W + x1] - t[std::size_t(y1) * W + x0] +
             t[std::size_t(y0) * W + x0];
    };
    for (int y = 0; y < h; ++y) {
      if ((y & 31) == 0) {
        if (task.Aborted()) return;
        task.Progress(y, h);
      }
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < w; ++x, d += 3) {
        double best = 1e300;
        double mean[3] = {};
        for (int q = 0; q < 4; ++q) {
          // Bit 0 of q picks left or right, bit 1 up or down. Every square includes the pixel
          // itself, so n is at least 1 even in a corner.
          const int x0 = std::max(0, q & 1 ? x : x - r), x1 = std::min(w, (q & 1 ? x + r : x) + 1);
          const int y0 = std::max(0, q & 2 ? y : y - r), y1 = std::min(h, (q & 2 ? y + r : y) + 1);
          const double n = double(x1 - x0) * (y1 - y0);
          const double m = box(lsum, x0, y0, x1, y1) / n;
          const double var = box(sum[3], x0, y0, x1, y1) / n - m * m;
          // On a tie the earlier square wins, so flat areas use the upper left one.
          if (var < best) {
            best = var;
            for (int c = 0; c < 3; ++c) mean[c] = box(sum[c], x0, y0, x1, y1) / n;
          }
        }
        const double l = 0.3 * mean[0] + 0.59 * mean[1] + 0.11 * mean[2];
        for (int c = 0; c < 3; ++c) {
          const double v = l + (mean[c] - l) * 1.3;
          // The cut at 40 is abrupt: a grey of 39 drops to about 16, while 40 rises to 42.
          d[c] = l < 40 ? pk::Clamp8(v * 0.4) : pk::Clamp8(v * 1.05);
        }
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Comic Effects", "Comic Paint...", ComicPaintMain, TParams, Controls, TComicPaint)
