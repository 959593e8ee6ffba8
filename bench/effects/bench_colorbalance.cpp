// One step of the colour balance slider on a 6000 x 4000 photo (the coffee fixture scaled up
// ten times): the whole picture redone from the master copy, on two threads (/2, run under
// `taskset -c 0,1` for two cores) and on every core (/0), beside the same work done as a copy and then an in-place
// pass, and beside a plain memcpy of the picture (the memory floor).
//   of_budget: the time over the 50 ms a step may take for the slider to feel live.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "effects/xColorBalance.h"
#include "gr/Bitmap32.h"
#include "gr/ThreadPool.h"
#include "storage/_GR32.h"

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr double kBudgetSeconds = 0.050;

const gr::TBitmap32& Master() {
  static const gr::TBitmap32 photo = [] {
    gr::TBitmap32 small;
    storage::LoadFromImageFile(small, std::string(MW_FIXTURES_DIR) + "/coffee.png");
    gr::TBitmap32 big(kW, kH);
    small.SetResampler(gr::TResamplerKind::Linear);
    small.DrawTo(big, big.BoundsRect());
    return big;
  }();
  return photo;
}

gr::TBitmap32& Work() {
  static gr::TBitmap32 work = Master();
  return work;
}

void Budget(benchmark::State& state) {
  state.counters["of_budget"] =
      benchmark::Counter(kBudgetSeconds * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}

void BM_Memcpy(benchmark::State& state) {
  const gr::TBitmap32& m = Master();
  gr::TBitmap32& w = Work();
  for (auto _ : state) {
    std::memcpy(w.Bits(), m.Bits(), std::size_t(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
}

void BM_SliderStep(benchmark::State& state) {
  const gr::TBitmap32& m = Master();
  gr::TBitmap32& w = Work();
  gr::SetThreadCount(int(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    // A new red value each step, as the slider moves.
    fx::AdjustColorsFrom(m, w, 40, ++step % 200 - 100, -20, 10, fx::GammaFromBrightness(25));
    benchmark::ClobberMemory();
  }
  Budget(state);
  gr::SetThreadCount(0);
}

void BM_CopyThenAdjust(benchmark::State& state) {
  const gr::TBitmap32& m = Master();
  gr::TBitmap32& w = Work();
  gr::SetThreadCount(int(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    w.Assign(m);
    fx::AdjustColors(w, 40, ++step % 200 - 100, -20, 10, fx::GammaFromBrightness(25));
    benchmark::ClobberMemory();
  }
  Budget(state);
  gr::SetThreadCount(0);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliderStep)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyThenAdjust)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
