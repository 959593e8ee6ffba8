// The editor's memory stays in proportion to the picture: a 6000 x 4000 photo opened in the
// window, and then warped on the face, costs a small multiple of its own pixels' bytes, measured
// as the process's peak resident memory.
#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "app/Options.h"
#include "app/commands/FileCommands.h"
#include "app/panels/FeaturesUI.h"
#include "app/panels/PanelRegistry.h"
#include "app/window/PaintBox.h"
#include "app/window/ViewDecorations.h"
#include "app/window/frmMain.h"
#include "features/ftCaricature.h"
#include "layers/Document.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/app/UserFolders.h"

using namespace app;
using namespace gr;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kPictureBytes = double(kWidth) * kHeight * 4;

// A /proc/self/status value in bytes ("VmHWM", "VmRSS").
double StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) * 1024;
  return -1;
}

// The peak from now on starts at the current resident size.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return bool(out);
}

}  // namespace

class MemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void aLargePhotoOpenedAndWarpedCostsAFewTimesItsPixels() {
    TScopedUserFolders folders;
    AppOptions = TOptions{};
    AppOptions.AutoResize = QStringLiteral("off");
    QTemporaryDir dir;
    const QString photo = dir.filePath("large.jpg");
    {
      // The sample face upscaled to the size of a camera's photo.
      const auto face = storage::CreateFromImageFile(mwtest::Fixture("astronaut.png"));
      TBitmap32 large(kWidth, kHeight);
      face->SetResampler(TResamplerKind::Linear);
      face->DrawTo(large, large.BoundsRect());
      storage::SaveToImageFile(large, QFile::encodeName(photo).toStdString());
    }
    auto window = std::make_unique<TVantor>();
    window->resize(1000, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();

    QVERIFY(ResetPeak());
    const double base = StatusBytes("VmRSS");
    window->FileCommands().OpenFile(photo);
    window->FileCommands().WaitForFile();
    QCoreApplication::processEvents();
    QCOMPARE(window->Document().CanvasWidth(), kWidth);
    const double opened = StatusBytes("VmHWM");

    // The warp brush held on the face and moved across it.
    QTest::keyClick(window.get(), Qt::Key_W);
    QCOMPARE(window->Decorations().ActiveTool(), 193);
    auto* panel = window->Features().FeatureAs<features::TCaricature>(TPanelRole::Caricature);
    QVERIFY(panel);
    panel->findChild<QSlider*>("SizeBar")->setValue(panel->findChild<QSlider*>("SizeBar")->maximum());
    QWidget* view = window->PaintBox()->viewport();
    const auto at = [&](double x, double y) {
      const TFloatPoint p = window->Document().Layers().LocalToViewport(
          {float(x * kWidth / 512), float(y * kHeight / 512)}, true);
      return QPointF(std::floor(p.X), std::floor(p.Y));
    };
    const auto mouse = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
      QMouseEvent e(type, p, view->mapToGlobal(p), b, held, {});
      QApplication::sendEvent(view, &e);
    };
    // The face's middle as it was (a copy of the whole would count against the editor).
    const int cx = 210 * kWidth / 512, cy = 125 * kHeight / 512;
    const auto middle = [&] {
      std::vector<TColor32> row(200);
      const TBitmap32& b = window->Document().BackgroundLayer()->Bitmap();
      std::copy_n(b.ScanLine(cy) + cx - 100, 200, row.begin());
      return row;
    };
    const std::vector<TColor32> before = middle();
    mouse(QEvent::MouseButtonPress, at(180, 110), Qt::LeftButton, Qt::LeftButton);
    for (int k = 0; k <= 10; ++k) {
      mouse(QEvent::MouseMove, at(180 + 6 * k, 110 + 3 * k), Qt::NoButton, Qt::LeftButton);
      QTest::qWait(60);
    }
    mouse(QEvent::MouseButtonRelease, at(240, 140), Qt::LeftButton, Qt::NoButton);
    QVERIFY(middle() != before);
    const double warped = StatusBytes("VmHWM");

    const QString report = QStringLiteral("base %1 MB; peak opened %2 MB = %3x, warped %4 MB = %5x the picture's %6 MB")
                               .arg(base / 1e6, 0, 'f', 0)
                               .arg(opened / 1e6, 0, 'f', 0)
                               .arg(opened / kPictureBytes, 0, 'f', 2)
                               .arg(warped / 1e6, 0, 'f', 0)
                               .arg(warped / kPictureBytes, 0, 'f', 2)
                               .arg(kPictureBytes / 1e6, 0, 'f', 0);
    qInfo("%s", qPrintable(report));
    QVERIFY2(opened < 3 * kPictureBytes, qPrintable(report));
    QVERIFY2(warped < 3.5 * kPictureBytes, qPrintable(report));
  }
};

QTEST_MAIN(MemoryTest)
#include "qtest_memory.moc"
