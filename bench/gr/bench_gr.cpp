// Imaging platform kernels beside their peers and beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/ThreadPool.h"
#include "gr/Transforms.h"

#ifdef MW_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef MW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace gr;

namespace {

constexpr int kW = 4000, kH = 3000;
// Both sides shrink by the same factor, 3000 / 4000 = 2250 / 3000 = 0.75, so the stretch keeps the
// proportions.
constexpr int kSW = 3000, kSH = 2250;
constexpr double kAngle = 30;

// Random colours with every alpha, so no case takes an opaque or empty shortcut.
TBitmap32 Noise(int w, int h, unsigned seed) {
  // The generator yields 32 random bits per call, which fill one pixel with its alpha. A fixed
  // seed gives the same picture in every run.
  TBitmap32 b(w, h);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) b.Bits()[i] = rng();
  return b;
}

// Built once and shared. The benchmarks take a copy of it, because draw mode, combine mode and
// resampler are set on the source bitmap itself.
const TBitmap32& Layer() {
  static const TBitmap32 b = Noise(kW, kH, 1);
  return b;
}

// The 30 degree turn of the layer into its bounding box.
TAffineTransformation Rotation(int& outW, int& outH) {
  // The turn is about the centre, which pushes corners to negative coordinates; the translation
  // then moves the bounds' top left corner to 0, 0. The box is about 4964.1 x 4598.1 (4000 cos 30
  // + 3000 sin 30, and 4000 sin 30 + 3000 cos 30), and rounding up keeps the partly covered last
  // column and row.
  TAffineTransformation t;
  t.SetSrcRect(TFloatRect{0, 0, float(kW), float(kH)});
  t.Rotate(kW / 2.0, kH / 2.0, kAngle);
  TFloatRect b = t.GetTransformedBounds();
  t.Translate(-b.Left, -b.Top);
  outW = int(std::ceil(b.Width()));
  outH = int(std::ceil(b.Height()));
  return t;
}

// Thread count for one case (0: all the hardware's), restored afterwards. pixman always runs
// on one thread; OpenCV takes the same argument for its own pool.
struct Threads {
  explicit Threads(int n) { SetThreadCount(n); }
  ~Threads() { SetThreadCount(0); }
};

void Memcpy(benchmark::State& state, std::size_t bytes) {
  // Both vectors are filled on construction, so their memory pages are already in place and the
  // loop times the copy rather than first-touch page faults.
  std::vector<unsigned char> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_Memcpy_Layer(benchmark::State& state) { Memcpy(state, std::size_t(kW) * kH * 4); }
void BM_Memcpy_Stretched(benchmark::State& state) { Memcpy(state, std::size_t(kSW) * kSH * 4); }
// The transformation itself is not needed here, just the size of the output that the rotation
// benchmarks write.
void BM_Memcpy_Rotated(benchmark::State& state) {
  int w, h;
  Rotation(w, h);
  Memcpy(state, std::size_t(w) * h * 4);
}

void BM_Gr_BlendMerge(benchmark::State& state) {
  Threads threads(int(state.range(0)));
  TBitmap32 src = Layer();
  src.SetDrawMode(TDrawMode::dmBlend);
  src.SetCombineMode(TCombineMode::cmMerge);
  TBitmap32 dst = Noise(kW, kH, 2);
  // The destination is not refilled between passes, since that would be timed as well: from the
  // second pass on, the layer is blended onto the previous result.
  for (auto _ : state) {
    src.DrawTo(dst, 0, 0);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Gr_StretchLinear(benchmark::State& state) {
  Threads threads(int(state.range(0)));
  TBitmap32 src = Layer();
  src.SetResampler(TResamplerKind::Linear);
  TBitmap32 dst(kSW, kSH);
  for (auto _ : state) {
    src.DrawTo(dst, TRect{0, 0, kSW, kSH});
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Gr_Rotate30Linear(benchmark::State& state) {
  Threads threads(int(state.range(0)));
  TBitmap32 src = Layer();
  src.SetResampler(TResamplerKind::Linear);
  int w, h;
  TAffineTransformation t = Rotation(w, h);
  // Allocated once at the size of the turned box, so the loop times the transform without the
  // allocation.
  TBitmap32 dst(w, h);
  for (auto _ : state) {
    Transform(dst, src, t);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

#ifdef MW_HAVE_PIXMAN
// The image refers to the bitmap's own pixels and copies nothing, so the bitmap must outlive it,
// and dropping the image leaves the pixels alone. The last argument is the row stride in bytes,
// not pixels.
pixman_image_t* Wrap(TBitmap32& b) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, b.Width(), b.Height(), reinterpret_cast<uint32_t*>(b.Bits()),
                                  b.Width() * 4);
}

void BM_Pixman_Over(benchmark::State& state) {
  TBitmap32 src = Layer(), dst = Noise(kW, kH, 2);
  pixman_image_t* s = Wrap(src);
  pixman_image_t* d = Wrap(dst);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst.Bits());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

void BM_Pixman_StretchBilinear(benchmark::State& state) {
  TBitmap32 src = Layer(), dst(kSW, kSH);
  pixman_image_t* s = Wrap(src);
  pixman_image_t* d = Wrap(dst);
  pixman_transform_t tr;
  // pixman's transform leads from destination to source, so shrinking 4000 columns to 3000 needs
  // the factor 4000 / 3000 = 1.333, not 0.75.
  pixman_transform_init_scale(&tr, pixman_double_to_fixed(double(kW) / kSW), pixman_double_to_fixed(double(kH) / kSH));
  pixman_image_set_transform(s, &tr);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Bilinear samples at the border can reach past the source. Padding repeats the edge pixels
  // there; without it they would mix with transparent black.
  pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSW, kSH);
    benchmark::DoNotOptimize(dst.Bits());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}
#endif

#ifdef MW_HAVE_OPENCV
void BM_OpenCV_WarpAffine30Linear(benchmark::State& state) {
  // 1: one thread; 0: OpenCV's own pool over every core.
  cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
  TBitmap32 src = Layer();
  int w, h;
  TAffineTransformation t = Rotation(w, h);
  TBitmap32 dst(w, h);
  // Both matrices wrap the bitmaps' memory, rows before columns. As d already has the size and
  // type that warpAffine produces, the result goes straight into dst without a new allocation.
  cv::Mat s(kH, kW, CV_8UC4, src.Bits()), d(h, w, CV_8UC4, dst.Bits());
  // The same forward matrix: x' = m00 x + m10 y + m20, y' = m01 x + m11 y + m21.
  cv::Mat m = (cv::Mat_<double>(2, 3) << t.Matrix(0, 0), t.Matrix(1, 0), t.Matrix(2, 0), t.Matrix(0, 1),
               t.Matrix(1, 1), t.Matrix(2, 1));
  for (auto _ : state) {
    // Without the inverse-map flag OpenCV takes the matrix as source to destination and inverts it
    // itself, which is the direction Rotation describes.
    cv::warpAffine(s, d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    benchmark::DoNotOptimize(dst.Bits());
  }
  // The thread setting is global to OpenCV; a negative count brings back its default for whatever
  // runs next.
  cv::setNumThreads(-1);
}
#endif

}  // namespace

BENCHMARK(BM_Memcpy_Layer)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each kernel follows a memcpy of as many bytes as it writes. Real time is reported because
// processor time would by default cover just the main thread and miss work done by a pool.
BENCHMARK(BM_Gr_BlendMerge)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef MW_HAVE_PIXMAN
BENCHMARK(BM_Pixman_Over)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_Memcpy_Stretched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gr_StretchLinear)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef MW_HAVE_PIXMAN
BENCHMARK(BM_Pixman_StretchBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_Memcpy_Rotated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gr_Rotate30Linear)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef MW_HAVE_OPENCV
BENCHMARK(BM_OpenCV_WarpAffine30Linear)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_MAIN();
