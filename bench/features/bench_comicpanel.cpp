// The Comic panel on a 6000 x 4000 photo with 2 threads: one slider step while dragging (the
// preview on the reduced copy, enlarged into the picture), the first step after Apply (which
// also makes the reduced copy), and the whole picture after release; "memcpy" copies the
// picture's bytes once, the memory floor of anything that rewrites it, in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#include "features/ftComicFilter.h"
#include "gr/ThreadPool.h"
#include "layers/VantorGlobals.h"
#include "tests/layers/TestController.h"

using namespace gr;

namespace {

constexpr int kW = 6000, kH = 4000;

TBitmap32 Photo() {
  TBitmap32 b(kW, kH);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = Color32((x / 24 + (seed >> 28)) & 255, (y / 16) & 255, ((x + y) / 40) & 255);
    }
  }
  return b;
}

struct Setup {
  layers::test::TestController controller;
  layers::TLayer layer;
  features::TComicFilter panel;
  Setup() {
    layer.Bitmap().Assign(Photo());
    controller.activeLayer = &layer;
    panel.SetController(&controller);
    panel.SetState(app::stateEnabled);
    panel.Activate(0);
    panel.Apply();
  }
};

Setup& S() {
  static Setup* s = new Setup;
  return *s;
}

void BM_SliderStepPreview(benchmark::State& state) {
  SetThreadCount(2);
  Setup& s = S();
  s.panel.PreviewComicFilter();  // the reduced copy exists from here on
  int v = 10;
  for (auto _ : state) {
    s.panel.gbMaskRadius->blockSignals(true);
    s.panel.gbMaskRadius->setValue(v = v == 10 ? 30 : 10);
    s.panel.gbMaskRadius->blockSignals(false);
    s.panel.PreviewComicFilter();
  }
}
BENCHMARK(BM_SliderStepPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstStepAfterApply(benchmark::State& state) {
  SetThreadCount(2);
  Setup& s = S();
  for (auto _ : state) {
    state.PauseTiming();
    s.panel.Activate(0);  // a new master: the reduced copy is made again
    s.panel.SetActive(true);
    state.ResumeTiming();
    s.panel.PreviewComicFilter();
  }
}
BENCHMARK(BM_FirstStepAfterApply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReleaseWholePicture(benchmark::State& state) {
  SetThreadCount(2);
  Setup& s = S();
  for (auto _ : state) s.panel.RunComicFilter();
}
BENCHMARK(BM_ReleaseWholePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPicture(benchmark::State& state) {
  Setup& s = S();
  TBitmap32 copy(kW, kH);
  for (auto _ : state) {
    std::memcpy(copy.Bits(), s.layer.Bitmap().Bits(), std::size_t(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The panel remembers its sliders in the settings: keep them in a folder of this run.
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
