// Layer rendering: the rotation cache of a large layer and full repaints of the view, beside
// memcpy of the same bytes. Repaints also report their share of a 60 Hz frame (budget_ratio:
// 1.0 is 1/60 s per repaint).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/ThreadPool.h"
#include "gr/Transforms.h"
#include "layers/VantorGlobals.h"

#ifdef MW_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

using namespace gr;
using namespace layers;

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180;
constexpr int kViewW = 1920, kViewH = 1080;

// A photo-like picture: smooth colours with every alpha opaque, optionally a transparent disc.
TBitmap32 Picture(int w, int h, unsigned seed, bool hole) {
  TBitmap32 b(w, h);
  std::mt19937 rng(seed);
  const unsigned r0 = rng() & 255, g0 = rng() & 255;
  for (int y = 0; y < h; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const long dx = x - w / 2, dy = y - h / 2;
      const bool out = hole && dx * dx + dy * dy < long(h / 4) * (h / 4);
      row[x] = out ? 0u : Color32(r0 + x, g0 + y, (x ^ y) & 255, 255);
    }
  }
  return b;
}

TLayer* AddPicture(TLayerCollection& c, const TBitmap32& pic, TFloatRect at, float angle) {
  TLayer* l = c.Add<TLayer>();
  l->SetBitmap(pic);
  l->Init(false);
  l->Position(at, angle);
  return l;
}

// --------------------------------------------------------------- rotation cache

void BM_RotationCache_4000x3000(benchmark::State& state) {
  SetThreadCount(int(state.range(0)));
  TLayerCollection c;
  TLayer* l = AddPicture(c, Picture(4000, 3000, 1, false), {0, 0, 4000, 3000}, 30 * kDeg);
  bool flip = false;
  for (auto _ : state) {
    l->SetAngle((flip ? 30 : 31) * kDeg);  // a new angle re-renders the cache
    flip = !flip;
    benchmark::DoNotOptimize(l->DrawBitmap().Bits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(l->DrawBitmap().Width()) * l->DrawBitmap().Height() * 4);
  SetThreadCount(0);
}
BENCHMARK(BM_RotationCache_4000x3000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The bytes of the 30 degree cache (about 4964 x 4598 pixels) copied once.
void BM_Memcpy_RotationCache(benchmark::State& state) {
  const std::size_t n = std::size_t(4964) * 4598 * 4;
  std::vector<unsigned char> a(n, 1), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(BM_Memcpy_RotationCache)->Unit(benchmark::kMillisecond);

#ifdef MW_HAVE_OPENCV
// The same turn with OpenCV, bilinear, into the bounding box, one thread.
void BM_OpenCV_RotationCache(benchmark::State& state) {
  cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
  TBitmap32 pic = Picture(4000, 3000, 1, false);
  cv::Mat src(3000, 4000, CV_8UC4, pic.Bits());
  const double a = 30 * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  const int w = int(std::lround(4000 * cs + 3000 * sn)), h = int(std::lround(4000 * sn + 3000 * cs));
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(2000, 1500), 30, 1);
  m.at<double>(0, 2) += (w - 4000) / 2.0;
  m.at<double>(1, 2) += (h - 3000) / 2.0;
  cv::Mat dst(h, w, CV_8UC4);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(w) * h * 4);
  cv::setNumThreads(-1);
}
BENCHMARK(BM_OpenCV_RotationCache)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

// --------------------------------------------------------------- view repaint

// A 3840 x 2160 document: background, three pictures (one turned by 20 degrees, one with a
// transparent hole at 80 % opacity), a wide mostly transparent strip, and the frame on the
// turned picture.
struct Document {
  TLayerCollection c;
  Document() {
    AddPicture(c, Picture(3840, 2160, 2, false), {0, 0, 3840, 2160}, 0);
    AddPicture(c, Picture(1600, 1200, 3, false), {200, 200, 1800, 1400}, 0);
    TLayer* turned = AddPicture(c, Picture(1200, 900, 4, false), {1500, 700, 2700, 1600}, 20 * kDeg);
    TLayer* holed = AddPicture(c, Picture(800, 800, 5, true), {2600, 300, 3400, 1100}, 0);
    holed->SetOpacity(80);
    TBitmap32 strip(2400, 300);
    strip.Clear(0);
    strip.FillRect(100, 100, 2300, 200, 0xC0FF2020u);
    AddPicture(c, strip, {700, 1700, 3100, 2000}, 0);
    c.Add<TRubberbandLayerEx>()->BindTo(turned);
  }
};

void Repaint(benchmark::State& state, float zoom) {
  SetThreadCount(int(state.range(0)));
  Document doc;
  // Centred on the document.
  doc.c.SetViewport(zoom, zoom, kViewW / 2.0f - 1920 * zoom, kViewH / 2.0f - 1080 * zoom);
  TBitmap32 view(kViewW, kViewH);
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    view.Clear(0xFF808080u);
    doc.c.PaintTo(view);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(view.Bits());
  }
  state.counters["budget_ratio"] = seconds / double(state.iterations()) * 60.0;
  state.SetBytesProcessed(state.iterations() * std::int64_t(kViewW) * kViewH * 4);
  SetThreadCount(0);
}

void BM_Repaint1920x1080_Zoom050(benchmark::State& state) { Repaint(state, 0.5f); }
void BM_Repaint1920x1080_Zoom200(benchmark::State& state) { Repaint(state, 2.0f); }
BENCHMARK(BM_Repaint1920x1080_Zoom050)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint1920x1080_Zoom200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One view's bytes copied once per layer drawn into it (six layers).
void BM_Memcpy_View6(benchmark::State& state) {
  const std::size_t n = std::size_t(kViewW) * kViewH * 4;
  std::vector<unsigned char> a(n, 1), b(n);
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(n) * 6);
}
BENCHMARK(BM_Memcpy_View6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
