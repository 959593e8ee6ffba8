// "Comic Posterize...": flat poster colours: every channel stepped to a few levels after a
// lift in saturation, so that skin, sky and shadow become clean printed areas.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t Levels = 4;
  std::int32_t Saturation = 140;  // percent
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Levels", offsetof(TParams, Levels), 2, 16),
    pk::Integer("Saturation (%)", offsetof(TParams, Saturation), 0, 300),
};

struct TComicPosterize {
  static pk::TTiling Tiling(const TParams&) { return {256, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int levels = std::clamp(int(p.Levels), 2, 16);
    const double sat = std::clamp(int(p.Saturation), 0, 300) / 100.0;
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
      const int step = std::min(levels - 1, v * levels / 256);
      table[v] = std::uint8_t(step * 255 / (levels - 1));
    }
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 63) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const double l = pk::Luma(s);
        for (int c = 0; c < 3; ++c) d[c] = table[pk::Clamp8(l + (s[c] - l) * sat)];
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Comic Effects", "Comic Posterize...", ComicPosterizeMain, TParams, Controls, TComicPosterize)
