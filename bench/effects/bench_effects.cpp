// One-step effects, posterize and the dither on a 6000 x 4000 photo (the coffee fixture scaled
// up ten times), beside the closest operation of OpenCV and libvips and memcpy of the same bytes.
//   BM_Memcpy                   the 96 MB picture copied once (the memory floor)
//   BM_<Op>                     ours, in place, on all cores
//   BM_CV<Op>, BM_Vips<Op>      the peers, into a preallocated (OpenCV) or new (vips) image
// Invert: xor of red, green, blue. Grayscale: weighted sum (OpenCV and vips give one band).
// Sepia: a 4 x 4 colour matrix. Posterize: OpenCV's k-means with 8 centres, 3 rounds (vips has
// no quantizer of its own). Dither: no peer diffuses errors; the closest is a grey threshold.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/xImageEffects.h"
#include "effects/xWarhol.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"

#ifdef MW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef MW_HAVE_VIPS
#include <vips/vips8>
#endif

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr std::size_t kBytes = std::size_t(kW) * kH * 4;

// Built on the first call; a throw leaves it unset, so the next call tries again. Callers fetch it
// before their loops to keep the loading untimed.
const gr::TBitmap32& Photo() {
  static const gr::TBitmap32 photo = [] {
    const std::string file = std::string(MW_FIXTURES_DIR) + "/coffee.png";
    gr::TBitmap32 small;
#ifdef MW_HAVE_OPENCV
    const cv::Mat bgr = cv::imread(file, cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("cannot read " + file);
    cv::Mat bgra(bgr.rows, bgr.cols, CV_8UC4);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    small.SetSize(bgra.cols, bgra.rows);
    // Copied row by row so that neither side has to store its rows without gaps. The pixel bytes
    // go over as they are, in blue, green, red, alpha order.
    for (int y = 0; y < bgra.rows; ++y) std::memcpy(small.ScanLine(y), bgra.ptr(y), std::size_t(bgra.cols) * 4);
#else
    storage::LoadFromImageFile(small, file);
#endif
    gr::TBitmap32 big(kW, kH);
    small.SetResampler(gr::TResamplerKind::Linear);
    small.DrawTo(big, big.BoundsRect());
    return big;
  }();
  return photo;
}

// One buffer shared by the cases in turn, so a case must not count on what it holds. It has to
// stay kW x kH, because kBytes are copied into it without a check.
gr::TBitmap32& Work() {
  static gr::TBitmap32 work(kW, kH);
  return work;
}

// Pushes the restored picture out of the last-level cache, so that ours starts as cold as the peers.
void EvictCaches() {
  static std::vector<std::uint8_t> other(std::size_t(64) << 20);
  static std::uint8_t v = 0;
  std::memset(other.data(), ++v, other.size());
  benchmark::DoNotOptimize(other.data());
}

// Times op on a fresh copy of the photo each round.
template <class Op>
void InPlace(benchmark::State& state, Op op) {
  const gr::TBitmap32& photo = Photo();
  gr::TBitmap32& work = Work();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.Bits(), photo.Bits(), kBytes);
    // Comes after the copy: in the other order the copy would leave the end of the picture in the
    // cache.
    EvictCaches();
    state.ResumeTiming();
    op(work);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state) {
  const gr::TBitmap32& photo = Photo();
  gr::TBitmap32& work = Work();
  for (auto _ : state) {
    std::memcpy(work.Bits(), photo.Bits(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Invert(benchmark::State& s) { InPlace(s, fx::InvertImage); }
void BM_Grayscale(benchmark::State& s) { InPlace(s, fx::GrayscaleImage); }
void BM_Sepia(benchmark::State& s) { InPlace(s, [](gr::TBitmap32& b) { fx::SepiaTone(b, 21); }); }
void BM_Dither(benchmark::State& s) { InPlace(s, fx::DitherHalftone); }
// Reads the photo and writes to a separate bitmap, so the source needs no restoring between rounds
// and InPlace is not used.
void BM_Posterize(benchmark::State& state) {
  const gr::TBitmap32& photo = Photo();
  gr::TBitmap32& work = Work();
  for (auto _ : state) {
    fx::PosterizeImage(photo, work);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Posterize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dither)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef MW_HAVE_OPENCV
// A header over the photo's own pixels, not a copy; the ops must not write to it, since the other
// cases read the same picture.
cv::Mat PhotoMat() { return cv::Mat(kH, kW, CV_8UC4, const_cast<gr::TColor32*>(Photo().Bits())); }

template <class Op>
void CV(benchmark::State& state, Op op) {
  const cv::Mat src = PhotoMat();
  cv::Mat dst;
  op(src, dst);  // allocates dst once
  for (auto _ : state) {
    op(src, dst);
    benchmark::ClobberMemory();
  }
}
void BM_CVInvert(benchmark::State& s) {
  // The zero in the fourth place leaves alpha as it is, while a colour value of 200 becomes 200
  // xor 255 = 55.
  CV(s, [](const cv::Mat& a, cv::Mat& b) { cv::bitwise_xor(a, cv::Scalar(255, 255, 255, 0), b); });
}
void BM_CVGrayscale(benchmark::State& s) {
  CV(s, [](const cv::Mat& a, cv::Mat& b) { cv::cvtColor(a, b, cv::COLOR_BGRA2GRAY); });
}
void BM_CVSepia(benchmark::State& s) {
  const cv::Matx44f m(0.272f, 0.534f, 0.131f, 0, 0.349f, 0.686f, 0.168f, 0, 0.393f, 0.769f, 0.189f, 0, 0, 0, 0, 1);
  CV(s, [&](const cv::Mat& a, cv::Mat& b) { cv::transform(a, b, m); });
}
void BM_CVPosterize(benchmark::State& s) {
  CV(s, [](const cv::Mat& a, cv::Mat& b) {
    cv::Mat bgr, samples, labels, centres;
    cv::cvtColor(a, bgr, cv::COLOR_BGRA2BGR);
    // kmeans wants one float sample per row, so the picture becomes 24,000,000 rows of three
    // values.
    bgr.reshape(1, kW * kH).convertTo(samples, CV_32F);
    cv::kmeans(samples, 8, labels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 3, 0), 1, cv::KMEANS_RANDOM_CENTERS,
               centres);
    // Shares the label buffer instead of copying it. The result holds a cluster number per pixel,
    // not a colour.
    b = labels;
  });
}
void BM_CVDither(benchmark::State& s) {
  CV(s, [](const cv::Mat& a, cv::Mat& b) {
    cv::cvtColor(a, b, cv::COLOR_BGRA2GRAY);
    // Values above 127 become 255 and the rest 0, so 127 itself turns black.
    cv::threshold(b, b, 127, 255, cv::THRESH_BINARY);
  });
}
BENCHMARK(BM_CVInvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CVGrayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CVSepia)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fixed count keeps the library from choosing its own; with the call before the loop, a run
// makes three clusterings.
BENCHMARK(BM_CVPosterize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CVDither)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef MW_HAVE_VIPS
vips::VImage PhotoVips() {
  static const bool started = [] {
    if (VIPS_INIT("bench_effects")) throw std::runtime_error("vips did not start");
    vips_cache_set_max(0);
    return true;
  }();
  (void)started;
  // Refers to the photo's memory without copying it, and so relies on the static photo outliving
  // the image.
  return vips::VImage::new_from_memory(const_cast<gr::TColor32*>(Photo().Bits()), kBytes, kW, kH, 4,
                                       VIPS_FORMAT_UCHAR);
}

template <class Op>
void Vips(benchmark::State& state, Op op) {
  const vips::VImage in = PhotoVips();
  for (auto _ : state) {
    std::size_t size = 0;
    // vips evaluates on demand, so op(in) sets up the pipeline and the pixels are computed while
    // writing to memory. The time includes allocating and freeing the result.
    void* out = op(in).write_to_memory(&size);
    benchmark::DoNotOptimize(out);
    g_free(out);
  }
}
void BM_VipsInvert(benchmark::State& s) { Vips(s, [](const vips::VImage& in) { return in.invert(); }); }
void BM_VipsGrayscale(benchmark::State& s) {
  // One row of four weights yields one band, with alpha ignored: blue 100, green 150, red 200 give
  // 11 + 88.5 + 60 = 159.5 before the cast.
  const vips::VImage m = vips::VImage::new_matrixv(4, 1, 0.11, 0.59, 0.3, 0.0);
  Vips(s, [&](const vips::VImage& in) { return in.recomb(m).cast(VIPS_FORMAT_UCHAR); });
}
void BM_VipsSepia(benchmark::State& s) {
  // Each row makes one output band from blue, green, red and alpha; the last row passes alpha
  // through. White gives red 255 x 1.351, about 344.5, which the cast clips to 255.
  const vips::VImage m = vips::VImage::new_matrixv(4, 4, 0.131, 0.534, 0.272, 0.0, 0.168, 0.686, 0.349, 0.0, 0.189,
                                                   0.769, 0.393, 0.0, 0.0, 0.0, 0.0, 1.0);
  Vips(s, [&](const vips::VImage& in) { return in.recomb(m).cast(VIPS_FORMAT_UCHAR); });
}
void BM_VipsDither(benchmark::State& s) {
  const vips::VImage m = vips::VImage::new_matrixv(4, 1, 0.11, 0.59, 0.3, 0.0);
  // The comparison runs on the float sum without a cast, so 127.5 counts as above 127 and gives
  // 255.
  Vips(s, [&](const vips::VImage& in) { return in.recomb(m).relational_const(VIPS_OPERATION_RELATIONAL_MORE, {127.0}); });
}
BENCHMARK(BM_VipsInvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsGrayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsSepia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsDither)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
