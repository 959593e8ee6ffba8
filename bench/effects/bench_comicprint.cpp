// Comic print and its 5 x 5 Gaussian blur on a 6000 x 4000 photo, beside libvips, OpenCV and a
// memcpy of the same bytes, all in one run. Every case uses 2 threads (memcpy one).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/xComicPrint.h"
#include "gr/ThreadPool.h"
#include "storage/_GR32.h"

#ifdef MW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef MW_HAVE_VIPS
#include <vips/vips8>
#endif

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kThreads = 2;

// Built on the first call and kept for the rest of the run. The cases reach it before their loops
// or while timing is paused, so loading and scaling stay out of the figures.
const gr::TBitmap32& Photo() {
  static const gr::TBitmap32 photo = [] {
    auto small = storage::CreateFromImageFile(std::string(MW_FIXTURES_DIR) + "/coffee.png");
    gr::TBitmap32 big(kWidth, kHeight);
    small->SetResampler(gr::TResamplerKind::Linear);
    small->DrawTo(big, big.BoundsRect());
    return big;
  }();
  return photo;
}

std::size_t Bytes() { return std::size_t(kWidth) * kHeight * 4; }

// Counts the picture once per iteration, not separately for reading and writing: 10 iterations
// report 960,000,000 bytes.
void Finish(benchmark::State& state) { state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Bytes())); }

void BM_Memcpy(benchmark::State& state) {
  const gr::TBitmap32& src = Photo();
  std::vector<std::uint8_t> dst(Bytes());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.Bits(), Bytes());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussBlur5_Mugwright(benchmark::State& state) {
  gr::SetThreadCount(kThreads);
  const gr::TBitmap32& src = Photo();
  gr::TBitmap32 dst(kWidth, kHeight);
  effects::TGausianBlur g;
  g.SetSigma(1.4);
  g.SetSize(5);
  for (auto _ : state) {
    g.ComputeImage(src, dst);
    benchmark::DoNotOptimize(dst.Bits());
  }
  Finish(state);
}
// Wall time is used because the library would otherwise go by the main thread's CPU time, which
// misses work done on other threads.
BENCHMARK(BM_GaussBlur5_Mugwright)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef MW_HAVE_OPENCV
void BM_GaussBlur5_OpenCV(benchmark::State& state) {
  cv::setNumThreads(kThreads);
  const gr::TBitmap32& photo = Photo();
  // Wraps the photo's pixels without copying them, rows before columns. The constructor wants a
  // non-const pointer, hence the cast; src must stay read-only because the other cases share these
  // pixels.
  const cv::Mat src(kHeight, kWidth, CV_8UC4, const_cast<gr::TColor32*>(photo.Bits()));
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  for (auto _ : state) {
    cv::GaussianBlur(src, dst, cv::Size(5, 5), 1.4, 1.4, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  Finish(state);
}
BENCHMARK(BM_GaussBlur5_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef MW_HAVE_VIPS
// The same integer 5 x 5 kernel as ours, convolved with integer precision.
void BM_GaussBlur5_Vips(benchmark::State& state) {
  static const bool started = [] {
    VIPS_INIT("bench_comicprint");
    // Turns off the operation cache; with it on, later iterations could be answered from the first
    // one's stored result.
    vips_cache_set_max(0);
    return true;
  }();
  (void)started;
  vips_concurrency_set(kThreads);
  const gr::TBitmap32& photo = Photo();
  effects::TGausianBlur g;
  g.SetSigma(1.4);
  g.SetSize(5);
  std::vector<double> k(g.Matrix().Val.begin(), g.Matrix().Val.end());
  // vips divides each weighted sum by this scale, so using the weights' total keeps flat areas
  // unchanged: weights 1, 2, 1 over a value of 100 give 400 / 4 = 100.
  double scale = 0;
  for (double v : k) scale += v;
  vips::VImage mask = vips::VImage::new_matrix(5, 5, k.data(), int(k.size()));
  mask.set("scale", scale);
  mask.set("offset", 0.0);
  vips::VImage in = vips::VImage::new_from_memory(const_cast<gr::TColor32*>(photo.Bits()), Bytes(), kWidth, kHeight, 4,
                                                  VIPS_FORMAT_UCHAR);
  for (auto _ : state) {
    vips::VImage out = in.conv(mask, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER));
    std::size_t size = 0;
    // conv merely describes the work; the pixels are computed here. The returned buffer belongs to
    // the caller, so each round frees it.
    void* mem = out.write_to_memory(&size);
    benchmark::DoNotOptimize(mem);
    g_free(mem);
  }
  Finish(state);
}
BENCHMARK(BM_GaussBlur5_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_ComicPrintPreset0_Mugwright(benchmark::State& state) {
  gr::SetThreadCount(kThreads);
  gr::TBitmap32 work;
  for (auto _ : state) {
    // StampImage works on the bitmap it is given, so each round starts again from the photo;
    // otherwise the preset would be applied to its own previous output. The copy is not timed.
    state.PauseTiming();
    work = Photo();
    state.ResumeTiming();
    effects::StampImage(work, effects::kStampPresets[0]);
    benchmark::DoNotOptimize(work.Bits());
  }
  Finish(state);
}
BENCHMARK(BM_ComicPrintPreset0_Mugwright)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
