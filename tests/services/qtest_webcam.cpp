// The webcam window with a picture standing in for the camera, and with no camera at all: the
// capture's name, the file it writes and the document it opens, and what it says without one.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../app/UserFolders.h"
#include "app/Commons.h"
#include "app/window/frmMain.h"
#include "layers/Document.h"
#include "services/webcam/frmUseWebcam.h"
#include "storage/_GR32.h"

using namespace services;

namespace {

// One camera whose every frame is the same picture.
class TPictureSource : public TFrameSource {
 public:
  explicit TPictureSource(QImage picture) : FPicture(std::move(picture)) {}
  QStringList Cameras() const override { return FCameras; }
  QStringList Formats(int) const override { return {QStringLiteral("6 × 4, 30 fps")}; }
  void Connect(int camera, int format) override {
    // Everything happens inside the call: the frame is stored and sent before Connected, so a slot
    // on either signal already finds CurrentFrame() filled.
    Connects << qMakePair(camera, format);
    FFrame = FPicture;
    emit FrameArrived(FFrame);
    emit Connected();
  }
  // A null frame afterwards is how a test can tell that the preview was stopped.
  void Disconnect() override { FFrame = QImage(); }
  QImage CurrentFrame() const override { return FFrame; }

  QStringList FCameras{QStringLiteral("Picture Camera")};
  // Camera and format of each Connect(), in order; empty means that no camera was ever opened.
  QList<QPair<int, int>> Connects;

 private:
  QImage FPicture;
  QImage FFrame;
};

// 6 × 4 pixels, each of its own colour.
QImage Picture() {
  // Red grows by 40 per column, green by 60 per row and blue falls by 30 per column, so pixel (5,
  // 3) is 200, 180, 105. A flipped row, a shifted column or swapped channels would therefore show
  // in a comparison.
  QImage image(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(40 * x, 60 * y, 255 - 30 * x));
  return image;
}

// Finds a control by its object name and type. A missing one ends the whole test program through
// qFatal, so callers use the result without a check.
template <typename T>
T* Child(QWidget* form, const char* name) {
  T* child = form->findChild<T*>(QLatin1String(name));
  if (!child) qFatal("no control %s", name);
  return child;
}

}  // namespace

// Drives the form through its named controls, with TPictureSource in place of a camera in all
// tests but the last. Message boxes are recorded in boxes_, so an error is counted instead of
// blocking the run.
class WebcamTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TScopedUserFolders> folders_;
  app::TRecordingMessageBoxes boxes_;
  app::IMessageBoxes* saved_ = nullptr;

 private slots:
  void init() {
    folders_ = std::make_unique<TScopedUserFolders>();
    boxes_.Records.clear();
    // The former handler is kept and put back in cleanup(), because the setting outlives a single
    // test.
    saved_ = app::SetMessageBoxes(&boxes_);
  }
  void cleanup() {
    app::SetMessageBoxes(saved_);
    folders_.reset();
  }

  void captureNameIsTheTimeInTheCapturesFolder() {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Two digits each for year, month, day, minute and second: 24, 03, 05, 07, 09.
    QCOMPARE(CaptureFileName("/home/u/QVP/Capture", when), QString("/home/u/QVP/Capture/2403050709.bmp"));
    TUseWebcamForm form(std::make_unique<TPictureSource>(Picture()));
    QCOMPARE(form.windowTitle(), QString("Capture Web-camera"));
    const QString name = form.FileName();
    QCOMPARE(QFileInfo(name).absolutePath(), QDir(app::DocumentsFolder() + "Capture").absolutePath());
    // The form uses the current time, so only the shape of the name can be checked: ten digits and
    // the extension.
    QVERIFY2(QRegularExpression("^\\d{10}\\.bmp$").match(QFileInfo(name).fileName()).hasMatch(), qPrintable(name));
  }

  // An ending of .bmp in any case is left as typed; another extension is kept and .bmp added after
  // it. The last row shows that only the end of the name counts, not a folder called a.bmp.
  void chosenNamesEndInBmp_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << "/tmp/shot" << "/tmp/shot.bmp";
    QTest::newRow("bmp") << "/tmp/shot.bmp" << "/tmp/shot.bmp";
    QTest::newRow("capitals") << "/tmp/shot.BMP" << "/tmp/shot.BMP";
    QTest::newRow("other") << "/tmp/shot.png" << "/tmp/shot.png.bmp";
    QTest::newRow("dot bmp folder") << "/tmp/a.bmp/shot" << "/tmp/a.bmp/shot.bmp";
  }
  void chosenNamesEndInBmp() {
    QFETCH(QString, chosen);
    QFETCH(QString, name);
    TUseWebcamForm form(std::make_unique<TPictureSource>(Picture()));
    const QString first = form.FileName();
    QString offered;
    form.ChooseFileName = [&](const QString& current) {
      offered = current;
      // An empty answer stands for a cancelled dialog and must leave the name as it was.
      return QString();
    };
    QTest::mouseClick(Child<QPushButton>(&form, "btnBrowse"), Qt::LeftButton);
    QCOMPARE(offered, first);
    QCOMPARE(form.FileName(), first);  // cancelled
    form.ChooseFileName = [&](const QString&) { return chosen; };
    QTest::mouseClick(Child<QPushButton>(&form, "btnBrowse"), Qt::LeftButton);
    QCOMPARE(form.FileName(), name);
  }

  // The form belongs to window and the source to the form, so both raw pointers stay valid after
  // the form has closed, and the test can still ask them for the name and the frame.
  void makeImageWritesTheFrameAndOpensIt() {
    app::TVantor window;
    window.show();
    auto* source = new TPictureSource(Picture());
    auto* form = new TUseWebcamForm(std::unique_ptr<TFrameSource>(source), &window);
    // Read before the form is shown, when no camera is connected yet and the button has to be
    // disabled.
    const bool enabledBeforeShow = Child<QPushButton>(form, "btnMakeImage")->isEnabled();
    bool previewShown = false;
    // trigger() below does not return while the form is modal, so the clicks are queued first and
    // run inside its event loop. A failed check in here leaves only the lambda; previewShown is
    // carried out and tested afterwards.
    QTimer::singleShot(0, [&] {
      QCOMPARE(QApplication::activeModalWidget(), form);
      previewShown = Child<QWidget>(form, "VideoCap")->isVisible();
      QTest::mouseClick(Child<QPushButton>(form, "btnMakeImage"), Qt::LeftButton);
    });
    window.Action("_CaptureWebcam")->trigger();
    QVERIFY(!enabledBeforeShow);
    QVERIFY(previewShown);
    QVERIFY(!form->isVisible());
    // Connected exactly once, to camera 0 with format -1.
    QCOMPARE(source->Connects, (QList<QPair<int, int>>{{0, -1}}));
    QVERIFY(source->CurrentFrame().isNull());  // the preview stops with the window
    // Into the captures folder, which did not exist yet.
    const QString name = form->FileName();
    QVERIFY(QFileInfo(name).isFile());
    gr::TBitmap32 written;
    // Reads the file back through the program's own loader; the loop below then compares every
    // pixel with the source picture.
    storage::LoadFromImageFile(written, QFile::encodeName(name).toStdString());
    QCOMPARE(written.Width(), 6);
    QCOMPARE(written.Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) QCOMPARE(QRgb(written.Pixel(x, y)), Picture().pixel(x, y));
    // The document must carry the capture's own name and have the picture as its background.
    QCOMPARE(window.Document().FileName(), name);
    QCOMPARE(window.Document().BackgroundImage()->Width(), 6);
    QVERIFY(boxes_.Records.empty());
  }

  void aNameThatCannotBeWrittenKeepsTheWindowOpen() {
    app::TVantor window;
    window.show();
    auto* form = new TUseWebcamForm(std::make_unique<TPictureSource>(Picture()), &window);
    // A file stands where the folder should be.
    const QString blocker = folders_->Path("blocker");
    QFile(blocker).open(QIODevice::WriteOnly);
    bool stayed = false;
    QTimer::singleShot(0, [&] {
      Child<QLineEdit>(form, "edtFileName")->setText(blocker + "/shot.bmp");
      QTest::mouseClick(Child<QPushButton>(form, "btnMakeImage"), Qt::LeftButton);
      // Taken straight after the click, while the modal loop still runs. The close that follows is
      // needed for trigger() to return.
      stayed = form->isVisible();
      Child<QPushButton>(form, "btnClose")->click();
    });
    window.Action("_CaptureWebcam")->trigger();
    QVERIFY(stayed);
    QCOMPARE(int(boxes_.Records.size()), 1);
    // The single message has to name the path, so that the user can see what went wrong.
    QVERIFY2(boxes_.Records[0].Text.contains(blocker), qPrintable(boxes_.Records[0].Text));
    QVERIFY(!window.Document().HasDocument());
  }

  void withoutCameraTheWindowSaysSo() {
    auto* source = new TPictureSource(Picture());
    // The list is emptied before the form is made, so the form never sees a camera.
    source->FCameras.clear();
    TUseWebcamForm form{std::unique_ptr<TFrameSource>(source)};
    form.show();
    auto* message = Child<QLabel>(&form, "lblMessage");
    QVERIFY(message->isVisible());
    QVERIFY(!Child<QWidget>(&form, "VideoCap")->isVisible());
    QVERIFY(message->text().startsWith("No camera was found."));
    QVERIFY(!Child<QPushButton>(&form, "btnMakeImage")->isEnabled());
    QVERIFY(!Child<QPushButton>(&form, "btnSettings")->isEnabled());
    QVERIFY(!Child<QComboBox>(&form, "cbCamera")->isEnabled());
    QVERIFY(source->Connects.isEmpty());
    // Plugged in later: Driver looks again and starts the preview.
    source->FCameras = {"Picture Camera"};
    QTest::mouseClick(Child<QPushButton>(&form, "btnDriver"), Qt::LeftButton);
    QVERIFY(Child<QWidget>(&form, "VideoCap")->isVisible());
    QVERIFY(!message->isVisible());
    QVERIFY(Child<QPushButton>(&form, "btnMakeImage")->isEnabled());
    QCOMPARE(source->Connects.size(), 1);
  }

  void aCameraThatFailsSaysWhy() {
    auto* source = new TPictureSource(Picture());
    TUseWebcamForm form{std::unique_ptr<TFrameSource>(source)};
    form.show();
    // Sent by hand after the form is up: the reason must appear in the label, and the button must
    // be disabled although the source had a picture to give.
    emit source->Failed("Device busy");
    QCOMPARE(Child<QLabel>(&form, "lblMessage")->text(), QString("The camera cannot be used: Device busy"));
    QVERIFY(Child<QLabel>(&form, "lblMessage")->isVisible());
    QVERIFY(!Child<QPushButton>(&form, "btnMakeImage")->isEnabled());
  }

  // No form is made here, so the command creates its own and looks for the machine's real cameras;
  // a machine that has one skips the test.
  void theEditorsCommandWithoutCamera() {
    if (!QMediaDevices::videoInputs().isEmpty()) QSKIP("this machine has a camera");
    app::TVantor window;
    window.show();
    QString title, message;
    // Starts as true, and the texts start empty, so the checks at the end fail if the lambda never
    // ran or stopped early.
    bool makeImage = true;
    QTimer::singleShot(0, [&] {
      QWidget* form = QApplication::activeModalWidget();
      QVERIFY(form);
      title = form->windowTitle();
      // A hidden label counts as no message at all.
      message = Child<QLabel>(form, "lblMessage")->isVisible() ? Child<QLabel>(form, "lblMessage")->text() : QString();
      makeImage = Child<QPushButton>(form, "btnMakeImage")->isEnabled();
      Child<QPushButton>(form, "btnClose")->click();
    });
    window.Action("_CaptureWebcam")->trigger();
    QCOMPARE(title, QString("Capture Web-camera"));
    QVERIFY2(message.startsWith("No camera was found."), qPrintable(message));
    QVERIFY(!makeImage);
    QVERIFY(!window.Document().HasDocument());
  }
};

QTEST_MAIN(WebcamTest)
#include "qtest_webcam.moc"
