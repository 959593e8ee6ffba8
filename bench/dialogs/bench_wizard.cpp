// The caricature wizard's preview on a 2000 x 2000 face: repainting the preview control (the
// picture scaled into it with linear resampling, as the dialog paints it) on one core while the
// worker applies a template on the other (the process is held to two cores), beside the same repaint with the worker idle and a
// memcpy of the picture's bytes. "budget_ratio" is the time per repaint divided by 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "bench/TwoCores.h"
#include "dialogs/PreviewImage.h"
#include "effects/grComic.h"

using namespace gr;

namespace {

constexpr int kFace = 2000;
constexpr double kBudgetSeconds = 0.008;
// The preview control's size in the dialog at its first size.
constexpr int kPreviewW = 360, kPreviewH = 330;

TBitmap32 Face() {
  TBitmap32 b(kFace, kFace);
  std::uint32_t seed = 7;
  for (int y = 0; y < kFace; ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < kFace; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = Color32((x / 8 + (seed >> 29)) & 255, (y / 8) & 255, ((x + y) / 16) & 255);
    }
  }
  return b;
}

// Applies template 1 over and over on its own thread until stopped.
class TBusyWorker {
 public:
  explicit TBusyWorker(const TBitmap32& face) : thread_([this, &face] {
      const TRect rect{0, 0, kFace, kFace};
      const effects::TDistortionTemplates templates = effects::CreateAutoFaceFeatureTemplates();
      while (!stop_) {
        TBitmap32 bmp = face;
        bmp.SetResampler(TResamplerKind::Linear);
        templates[1]->Apply(bmp, effects::AutoMapEvent(rect));
      }
    }) {}
  ~TBusyWorker() {
    stop_ = true;
    thread_.join();
  }
 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void Repaint(benchmark::State& state, bool busy) {
  static const TBitmap32 face = Face();
  dialogs::TPreviewImage preview;
  preview.resize(kPreviewW, kPreviewH);
  preview.SetPicture(dialogs::ToImage(face));
  QImage target(kPreviewW, kPreviewH, QImage::Format_ARGB32_Premultiplied);
  std::unique_ptr<TBusyWorker> worker = busy ? std::make_unique<TBusyWorker>(face) : nullptr;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    preview.render(&target);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["budget_ratio"] = seconds / double(state.iterations()) / kBudgetSeconds;
}

void BM_WizardPreviewRepaint_WorkerBusy(benchmark::State& state) { Repaint(state, true); }
void BM_WizardPreviewRepaint_WorkerIdle(benchmark::State& state) { Repaint(state, false); }

void BM_Memcpy_Face2000(benchmark::State& state) {
  static const TBitmap32 face = Face();
  std::vector<TColor32> copy(std::size_t(kFace) * kFace);
  for (auto _ : state) {
    std::memcpy(copy.data(), face.Bits(), copy.size() * sizeof(TColor32));
    benchmark::DoNotOptimize(copy.data());
  }
}

}  // namespace

BENCHMARK(BM_WizardPreviewRepaint_WorkerBusy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WizardPreviewRepaint_WorkerIdle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy_Face2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchutil::HoldToTwoCores();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
