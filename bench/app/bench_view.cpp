// Repainting the image view of a 6000 x 4000 photo in a 1920 x 1080 view, on one core: the
// paint stage, the layers and the cover into the back buffer, as the view does for a full
// repaint, at zoom 0.2, 1 and 5; once standing still and once scrolling between repaints.
// "budget" is the time per repaint divided by 8 ms; "memcpy" copies the buffer's bytes, the
// memory floor of any repaint, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/window/PaintBox.h"
#include "gr/ThreadPool.h"

using namespace gr;

namespace {

constexpr int kViewW = 1920, kViewH = 1080;
constexpr int kCanvasW = 6000, kCanvasH = 4000;
constexpr double kBudgetSeconds = 0.008;

// A photo-like picture: smooth gradients with some per-pixel variation.
TBitmap32 Photo() {
  TBitmap32 b(kCanvasW, kCanvasH);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kCanvasH; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < kCanvasW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = Color32((x / 24 + (seed >> 28)) & 255, (y / 16) & 255, ((x + y) / 40) & 255);
    }
  }
  return b;
}

// The document with the window's decorations over it.
app::TViewDecorations& Document() {
  static app::TViewDecorations* view = [] {
    auto* d = new layers::TDocument;
    auto* v = new app::TViewDecorations(*d);
    d->SetHost(v);
    TBitmap32 photo = Photo();
    d->OpenImage(photo, 0);
    v->SetViewSize(kViewW, kViewH);
    return v;
  }();
  return *view;
}

// The view at the given zoom, centred on the canvas and moved by (dx, dy) view pixels.
void PlaceView(app::TViewDecorations& d, double zoom, int dx, int dy) {
  const double cw = kCanvasW * zoom, ch = kCanvasH * zoom;
  const float sx = float(cw <= kViewW ? (kViewW - cw) / 2 : (kViewW - cw) / 2 + dx);
  const float sy = float(ch <= kViewH ? (kViewH - ch) / 2 : (kViewH - ch) / 2 + dy);
  d.Document().Layers().SetViewport(float(zoom), float(zoom), float(int(sx)), float(int(sy)));
  d.UpdateSystemLayers();
}

void SetBudget(benchmark::State& state) {
  state.counters["budget"] = benchmark::Counter(double(state.iterations()) * kBudgetSeconds,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Repaint(benchmark::State& state) {
  SetThreadCount(1);
  app::TViewDecorations& d = Document();
  const double zoom = state.range(0) / 100.0;
  PlaceView(d, zoom, 0, 0);
  TBitmap32 buffer(kViewW, kViewH);
  for (auto _ : state) {
    app::PaintView(buffer, buffer.BoundsRect(), d.Document().Layers(), d.CanvasViewRect(), 0xFFF0F0F0u, d.CoverLayer());
    benchmark::DoNotOptimize(buffer.Bits());
  }
  SetBudget(state);
  SetThreadCount(0);
}
BENCHMARK(BM_Repaint)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ScrollRepaint(benchmark::State& state) {
  SetThreadCount(1);
  app::TViewDecorations& d = Document();
  const double zoom = state.range(0) / 100.0;
  TBitmap32 buffer(kViewW, kViewH);
  int step = 0;
  for (auto _ : state) {
    const int offset = (step++ % 64) * 17 - 544;
    PlaceView(d, zoom, offset, offset / 2);
    app::PaintView(buffer, buffer.BoundsRect(), d.Document().Layers(), d.CanvasViewRect(), 0xFFF0F0F0u, d.CoverLayer());
    benchmark::DoNotOptimize(buffer.Bits());
  }
  SetBudget(state);
  SetThreadCount(0);
}
BENCHMARK(BM_ScrollRepaint)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_MemcpyBuffer(benchmark::State& state) {
  std::vector<TColor32> a(std::size_t(kViewW) * kViewH, 0xFF123456u), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  SetBudget(state);
}
BENCHMARK(BM_MemcpyBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
