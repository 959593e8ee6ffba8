// "Pixelate..." on a 6000 × 4000 picture through the host in this process, beside the same
// plug-in in a mugwright-filter process (the process, its block memory, the requests on the
// socket), beside a memcpy of the picture's bytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "filters/core/FilterRunner.h"
#include "filters/core/PSFilterHost.h"
#include "gr/Bitmap32.h"

namespace {

// Processor time of this process and of its ended children, in milliseconds.
double CpuMs() {
  auto ms = [](const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return ms(self) + ms(children);
}

// Both processes' processor time per run: unlike the wall time, it does not depend on how busy
// the machine is when two processes need a core each.
struct TCpuCounter {
  benchmark::State& State;
  double Start = CpuMs();
  ~TCpuCounter() { State.counters["cpu_ms_all_processes"] = (CpuMs() - Start) / double(State.iterations()); }
};

constexpr int kW = 6000, kH = 4000;
const char* const kPlugin = MW_PLUGIN_DIR "/Pixelate.8bf";

const gr::TBitmap32& Source() {
  static const gr::TBitmap32 b = [] {
    gr::TBitmap32 p(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p.ScanLine(y)[x] = gr::Color32(x * 7, y * 3, (x ^ y) & 255);
    return p;
  }();
  return b;
}

// As the editor does: the input a copy of the layer, the layer the output.
void BM_Pixelate_InProcess(benchmark::State& state) {
  gr::TBitmap32 layer = Source();
  TCpuCounter cpu{state};
  for (auto _ : state) {
    gr::TBitmap32 input = layer;
    filters::TPSFilterHost host;
    host.SetBuffers({input.Bits(), kW, kH}, {layer.Bits(), kW, kH});
    if (!host.LoadPlugin(kPlugin, "PixelateMain", nullptr) || !host.ExecuteFilter()) state.SkipWithError("failed");
    host.UnloadPlugin();
    benchmark::DoNotOptimize(layer.Bits());
  }
}

void BM_Pixelate_OwnProcess(benchmark::State& state) {
  gr::TBitmap32 layer = Source();
  TCpuCounter cpu{state};
  for (auto _ : state) {
    filters::TFilterJob job;
    job.Program = MW_FILTER_PROGRAM;
    job.PluginFile = kPlugin;
    job.EntryPoint = "PixelateMain";
    if (!filters::RunFilterProcess(job, {layer.Bits(), kW, kH}, {})) state.SkipWithError("failed");
    benchmark::DoNotOptimize(layer.Bits());
  }
}

void BM_Memcpy_Picture(benchmark::State& state) {
  const gr::TBitmap32& src = Source();
  gr::TBitmap32 dst(kW, kH);
  for (auto _ : state) {
    std::memcpy(dst.Bits(), src.Bits(), std::size_t(kW) * kH * 4);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

BENCHMARK(BM_Pixelate_InProcess)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Pixelate_OwnProcess)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy_Picture)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

// Repetitions of the three interleaved at random, so that a machine whose speed drifts treats
// them alike.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
