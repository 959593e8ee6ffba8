// Distortion brushes and caricature templates.
//   BM_WarpApply/N      one warp application of an N-pixel brush on a 6000 x 4000 layer, one core
//   BM_WarpCopyFloor/N  memcpy of the bytes an application touches (the square's pixels and field)
//   BM_OpenCVRemap/N    OpenCV's bilinear remap of the same square (render only, no composition)
//   BM_Template/T       automatic template T on the astronaut's face, two cores
// The "of_budget" counter is the mean time over the budget: 5 ms for size 300, 50 ms for 1000,
// 0.5 s for a template.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/grComic.h"
#include "gr/ThreadPool.h"
#include "storage/_GR32.h"

#ifdef MW_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kLayerW = 6000, kLayerH = 4000;

gr::TBitmap32& Layer() {
  static gr::TBitmap32 layer = [] {
    gr::TBitmap32 b(kLayerW, kLayerH);
    std::uint32_t s = 1;
    for (int y = 0; y < kLayerH; ++y) {
      gr::TColor32* row = b.ScanLine(y);
      for (int x = 0; x < kLayerW; ++x) {
        s = s * 1664525u + 1013904223u;
        row[x] = 0xFF000000u | (s >> 8);
      }
    }
    b.SetResampler(gr::TResamplerKind::Linear);
    return b;
  }();
  return layer;
}

double BudgetFor(int size) { return size <= 100 ? 0.0 : (size <= 300 ? 5e-3 : 50e-3); }

void Report(benchmark::State& state, double seconds, double budget) {
  if (budget > 0 && state.iterations() > 0)
    state.counters["of_budget"] = seconds / double(state.iterations()) / budget;
}

void BM_WarpApply(benchmark::State& state) {
  const int size = int(state.range(0));
  gr::SetThreadCount(1);
  gr::TBitmap32& layer = Layer();
  effects::TDistortionStroke stroke;
  stroke.UpdateBrush(effects::ToolWarp, size, 0, true);
  stroke.MouseDown(layer, true, false, gr::TPoint{kLayerW / 2, kLayerH / 2});
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(stroke.TimerTick(layer));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  stroke.MouseUp();
  Report(state, seconds, BudgetFor(size));
  gr::SetThreadCount(0);
}
BENCHMARK(BM_WarpApply)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_WarpCopyFloor(benchmark::State& state) {
  const int size = int(state.range(0));
  // Per cell: a pixel read and written, a field vector read and written.
  std::vector<std::uint8_t> a(std::size_t(size) * size * 12), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_WarpCopyFloor)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

#ifdef MW_HAVE_OPENCV
void BM_OpenCVRemap(benchmark::State& state) {
  const int size = int(state.range(0));
  cv::setNumThreads(1);
  gr::TBitmap32& layer = Layer();
  cv::Mat src(kLayerH, kLayerW, CV_8UC4, layer.Bits());
  cv::Mat out(size, size, CV_8UC4), mx(size, size, CV_32F), my(size, size, CV_32F);
  const int x0 = kLayerW / 2 - size / 2, y0 = kLayerH / 2 - size / 2;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      mx.at<float>(j, i) = float(x0 + i) + 0.3f;
      my.at<float>(j, i) = float(y0 + j) - 0.2f;
    }
  for (auto _ : state) {
    cv::remap(src, out, mx, my, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCVRemap)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
#endif

void BM_Template(benchmark::State& state) {
  gr::TBitmap32 face;
  try {
    storage::LoadFromImageFile(face, std::string(MW_FIXTURES_DIR) + "/astronaut.png");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  face.SetResampler(gr::TResamplerKind::Linear);
  gr::SetThreadCount(2);
  effects::TDistortionTemplates templates = effects::CreateAutoFaceFeatureTemplates();
  const auto map = effects::AutoMapEvent(gr::TRect{165, 50, 290, 200});
  double seconds = 0;
  for (auto _ : state) {
    gr::TBitmap32 b = face;
    const auto t0 = std::chrono::steady_clock::now();
    templates[state.range(0)]->Apply(b, map);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(b.Bits());
  }
  Report(state, seconds, 0.5);
  gr::SetThreadCount(0);
}
BENCHMARK(BM_Template)->DenseRange(1, 13)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
