// The splash window (its picture, shape and place, and its end once the main window shows) and
// the filter progress window.
#include <QBitmap>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>

#include <memory>

#include "app/Startup.h"
#include "dialogs/frmProgress.h"
#include "dialogs/frmSplash.h"

using namespace dialogs;

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void splashIsItsPictureCentredWithoutBorder() {
    TSplashForm splash;
    QCOMPARE(splash.size(), QSize(504, 317));
    QCOMPARE(splash.Picture().size(), QSize(504, 317));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    // Centred on the whole screen, not on the area that panels leave free.
    QCOMPARE(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
  }

  void splashShowsNoPureBlue() {
    TSplashForm splash;
    const QImage picture = splash.Picture().toImage();
    const QRegion shape = splash.mask();
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // The mask drops alpha, so a pixel counts as pure blue by its colour alone.
        const bool isBlue = (picture.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
        blue += isBlue;
        // Fails when both sides agree: a pixel has to be inside the shape exactly when it is not
        // blue, so a blue pixel showing and another colour cut away are both caught.
        if (shape.contains(QPoint(x, y)) == isBlue) QFAIL(qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
      }
    // The rounded corners are the blue.
    QVERIFY(blue > 0);
    QVERIFY(!shape.contains(QPoint(0, 0)));
    QVERIFY(shape.contains(QPoint(252, 158)));
  }

  void splashIsFreedOnceTheWindowShows() {
    QWidget window;
    window.resize(200, 100);
    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    // The QPointer turns null when the splash is deleted, so it can be asked after the unique_ptr
    // has given up ownership.
    QPointer<QWidget> watched = splash.get();
    app::FreeAfterFirstShow(window, std::move(splash));
    QCoreApplication::processEvents();
    // processEvents called outside an event loop leaves deferred deletions waiting, so they are
    // sent by hand; otherwise a splash freed too early would go unnoticed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!watched);
  }

  void progressLabelNamesTheFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "Twirl" << "Applying Filter Twirl...";
    QTest::newRow("own dots") << "Lens Flare..." << "Applying Filter Lens Flare...";
    // Just a full "..." at the end is replaced. Two dots are kept as part of the name and three
    // more follow, which makes five.
    QTest::newRow("two dots") << "Glow.." << "Applying Filter Glow.....";
  }
  void progressLabelNamesTheFilter() {
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(ApplyingFilterText(name), label);
  }

  void progressShowsTheFirstFilterNameUntilDone() {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    TProgressForm form(&owner);
    QCOMPARE(form.windowTitle(), QString("Progress"));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    form.Progress("Twirl", 3, 10);
    QVERIFY(form.isVisible());
    // Placed over the middle of its owner, not of the screen.
    QCOMPARE(form.geometry().center(), owner.geometry().center());
    QCOMPARE(form.Label()->text(), QString("Applying Filter Twirl..."));
    QCOMPARE(form.ProgressBar()->maximum(), 10);
    QCOMPARE(form.ProgressBar()->value(), 3);
    // While showing, the label keeps the name it was shown with.
    form.Progress("Other", 250, 400);
    QCOMPARE(form.Label()->text(), QString("Applying Filter Twirl..."));
    // 250 lies beyond the earlier maximum of 10, and QProgressBar ignores a value outside its
    // range, so the maximum has to be raised to 400 before the value is set.
    QCOMPARE(form.ProgressBar()->value(), 250);
    QElapsedTimer clock;
    clock.start();
    form.FilterDone();
    // FilterDone holds a visible window for at least 200 ms before hiding it, so even a fast
    // filter's progress can be seen.
    QVERIFY(clock.elapsed() >= 200);
    QVERIFY(!form.isVisible());
    // A hidden window ends at once and shows the next filter's name.
    clock.restart();
    form.FilterDone();
    QVERIFY(clock.elapsed() < 200);
    form.Progress("Blur", 0, 5);
    QCOMPARE(form.Label()->text(), QString("Applying Filter Blur..."));
  }
};

QTEST_MAIN(DialogsTest)
#include "qtest_dialogs.moc"
