// The face finder on a 6000 x 4000 photo (the sample astronaut enlarged into it) with the
// process held to two cores, beside a memcpy of the photo's bytes. "budget_ratio" is the time
// per search divided by 0.3 s.
#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/TwoCores.h"
#include "faces/FaceFinder.h"

using namespace gr;

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr double kBudgetSeconds = 0.3;

// Built on the first call and kept for the whole run. Both benchmarks fetch it before their loops,
// so loading and scaling the sample are not timed.
const TBitmap32& Photo() {
  static const TBitmap32 photo = [] {
    const QImage sample = QImage(QStringLiteral(MW_SOURCE_DIR "/assets/samples/astronaut.png"))
                              .scaled(kH, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    TBitmap32 b(kW, kH);
    // The square picture is 4000 wide and starts at column (6000 - 4000) / 2 = 1000, so this
    // colour stays visible in a band of 1000 columns on either side.
    b.Clear(Color32(90, 110, 130));
    for (int y = 0; y < kH; ++y)
      std::memcpy(b.ScanLine(y) + (kW - kH) / 2, sample.constScanLine(y), std::size_t(kH) * 4);
    return b;
  }();
  return photo;
}

void BM_FindFaces_6000x4000(benchmark::State& state) {
  const TBitmap32& photo = Photo();
  std::size_t found = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    found = faces::FindFaces(photo).size();
    // Wall time is summed by hand because the budget counter needs the seconds inside the
    // benchmark, where the library's own result is not yet available.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["faces"] = double(found);
  // Ten searches taking 6 s in total are 0.6 s each and give 2.0; a value up to 1.0 is within the
  // budget.
  state.counters["budget_ratio"] = seconds / double(state.iterations()) / kBudgetSeconds;
}

void BM_Memcpy_Photo6000x4000(benchmark::State& state) {
  const TBitmap32& photo = Photo();
  std::vector<TColor32> copy(std::size_t(kW) * kH);
  for (auto _ : state) {
    std::memcpy(copy.data(), photo.Bits(), copy.size() * sizeof(TColor32));
    benchmark::DoNotOptimize(copy.data());
  }
}

}  // namespace

BENCHMARK(BM_FindFaces_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy_Photo6000x4000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchutil::HoldToTwoCores();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
