// A thumbnail list of a folder of 200 JPEG photos of 4000 x 3000 (the rocket fixture scaled up,
// written once and copied under 200 names into a temporary folder), shown as in the panels,
// scrolled a page every frame (16 ms) from top to bottom like a user flicking through it.
// Run under `taskset -c 0,1` for two cores.
//   fill_ms      how long listing the folder held the UI thread (the first five thumbnails)
//   max_stall_ms the longest gap between two ticks of a 5 ms UI-thread timer while filling
//   complete_s   until every row has its thumbnail
//   *_of_budget  over 50 ms (UI stall) and 5 s (complete)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <string>

#include "features/ImageListBox.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"

namespace {

constexpr int kFiles = 200;

QString MakeFolder(QTemporaryDir& dir) {
  gr::TBitmap32 small;
  storage::LoadFromImageFile(small, std::string(MW_FIXTURES_DIR) + "/rocket.jpg");
  gr::TBitmap32 big(4000, 3000);
  small.SetResampler(gr::TResamplerKind::Linear);
  small.DrawTo(big, big.BoundsRect());
  const QString first = dir.filePath("photo_000.jpg");
  storage::SaveToImageFile(big, first.toStdString());
  for (int i = 1; i < kFiles; ++i) QFile::copy(first, dir.filePath(QString("photo_%1.jpg").arg(i, 3, 10, QChar('0'))));
  return dir.path();
}

void BM_ThumbnailList200(benchmark::State& state) {
  QTemporaryDir dir;
  const QString folder = MakeFolder(dir);
  for (auto _ : state) {
    features::TThumbnailCache::Instance().Clear();
    features::TImageListBox list;
    list.resize(264, 700);
    list.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTick = 0, maxGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      maxGap = std::max(maxGap, now - lastTick);
      lastTick = now;
    });
    QTimer scroller;
    scroller.setInterval(16);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
      QScrollBar* bar = list.verticalScrollBar();
      bar->setValue(std::min(bar->maximum(), bar->value() + list.viewport()->height()));
    });

    clock.start();
    ticker.start();
    list.LoadList(folder);
    const qint64 fill = clock.elapsed();
    maxGap = std::max(maxGap, fill);
    lastTick = fill;
    scroller.start();
    auto complete = [&] {
      for (int i = 0; i < list.count(); ++i)
        if (!list.Thumbnail(i)) return false;
      return list.count() == kFiles;
    };
    while (!complete() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double seconds = clock.elapsed() / 1000.0;
    state.SetIterationTime(seconds);
    state.counters["fill_ms"] = double(fill);
    state.counters["max_stall_ms"] = double(maxGap);
    state.counters["complete_s"] = seconds;
    state.counters["stall_of_budget"] = double(maxGap) / 50.0;
    state.counters["complete_of_budget"] = seconds / 5.0;
  }
}

BENCHMARK(BM_ThumbnailList200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
