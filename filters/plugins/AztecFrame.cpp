// "Aztec Frame...": a border of stepped fret patterns in terracotta, turquoise and gold,
// between two dark bands.
#include "filters/plugins/PluginKit.h"

namespace {

struct TParams {
  std::int32_t WidthPercent = 10;
};

constexpr pk::TControl Controls[] = {
    pk::Integer("Frame width (%)", offsetof(TParams, WidthPercent), 1, 40),
};

constexpr std::uint8_t kDark[3] = {60, 28, 18}, kTerracotta[3] = {178, 84, 44}, kTurquoise[3] = {40, 160, 150},
                       kGold[3] = {226, 178, 60};

struct TAztecFrame {
  static pk::TTiling Tiling(const TParams&) { return {128, 1}; }
  static void Render(const pk::TBand& b, const TParams& p, pk::TTask& task) {
    const int fw = pk::FrameWidth(b.Width, b.Height, p.WidthPercent);
    const int band = std::max(1, fw / 8), cell = std::max(4, (fw - 2 * band) / 2);
    for (int y = b.Top; y < b.Bottom; ++y) {
      if ((y & 31) == 0 && task.Aborted()) return;
      const std::uint8_t* s = b.InRow(y);
      std::uint8_t* d = b.OutRow(y);
      for (int x = 0; x < b.Width; ++x, s += 3, d += 3) {
        const int inset = pk::Inset(x, y, b.Width, b.Height);
        const std::uint8_t* c;
        if (inset >= fw) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        if (inset < band || inset >= fw - band) {
          c = kDark;
        } else {
          // Along the frame and across it, in cells; the step pattern is a staircase in each
          // cell that flips every other cell.
          const bool horizontal = inset == std::min(y, b.Height - 1 - y);
          const int along = horizontal ? x : y, across = inset - band;
          const int u = along % (2 * cell), v = across % cell;
          const int k = (along / (2 * cell)) & 1;
          const int stair = (u < cell ? u : 2 * cell - 1 - u) * cell / std::max(1, cell);
          const bool step = (v * 2 < stair) != bool(k);
          c = step ? kTerracotta : ((u / std::max(1, cell / 2)) & 1 ? kGold : kTurquoise);
        }
        d[0] = c[0], d[1] = c[1], d[2] = c[2];
      }
    }
  }
};

}  // namespace

MW_FILTER_PLUGIN("Frames", "Aztec Frame...", AztecFrameMain, TParams, Controls, TAztecFrame)
