/*
 * Decides between registering the shell integration and running the editor. Startup looks for the
 * install switch first and, if it is there, registers and returns; otherwise control passes to
 * runEditor, by default RunEditor. That function builds the application object, shows the optional
 * splash, creates the main window and enters the event loop. Events delivered through the
 * application object pass through HandleEventErrors, so an exception in a handler does not leave
 * the loop.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <exception>
#include <memory>

#include "app/Commons.h"
#include "app/_Shell.h"
#include "app/window/frmMain.h"

namespace app {

// Everything after the first character must match: "-install" and "/INSTALL" count, "--install"
// and a bare "install" do not.
bool HasInstallSwitch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    QString arg = QString::fromLocal8Bit(argv[i]);
    if ((arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('/'))) &&
        arg.mid(1).compare(QLatin1String("install"), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

bool HandleEventErrors(const std::function<bool()>& handle) {
  try {
    return handle();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
  return false;
}

namespace {

// The application's default error display.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    return HandleEventErrors([&] { return QApplication::notify(receiver, event); });
  }
};

// Deletes the widget at the window's first paint, when the window is on the screen.
class TFreeAtFirstPaint : public QObject {
 public:
  // The window is this object's parent, so if no paint ever comes, the filter and the widget it
  // still owns are deleted with the window.
  TFreeAtFirstPaint(QWidget& window, std::unique_ptr<QWidget> widget) : QObject(&window), widget_(std::move(widget)) {
    window.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && widget_) {
      watched->removeEventFilter(this);
      // Ownership is given up before the deletion is scheduled, else the unique_ptr would delete
      // the widget a second time. Both deletions are deferred because this code runs inside an
      // event delivery.
      widget_.release()->deleteLater();
      deleteLater();
    }
    return false;
  }

 private:
  std::unique_ptr<QWidget> widget_;
};

}  // namespace

void FreeAfterFirstShow(QWidget& window, std::unique_ptr<QWidget> widget) {
  if (widget) new TFreeAtFirstPaint(window, std::move(widget));
}

int RunEditor(int& argc, char** argv, const TSplashMaker& makeSplash) {
  // Declared first so that it outlives the widgets below. QApplication takes its own options out
  // of argc and argv, so argv[1] is looked at only after this point.
  TApplication application(argc, argv);
  std::unique_ptr<QWidget> splash = makeSplash ? makeSplash() : nullptr;
  if (splash) {
    splash->show();
    splash->repaint();
    // The event loop is not running yet, so pending events are handled by hand to bring the splash
    // up before the main window is built.
    QCoreApplication::processEvents();
  }
  QCoreApplication::setApplicationName(QStringLiteral("Mugwright"));
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                              .arg(FileVersion().Major)
                                              .arg(FileVersion().Minor)
                                              .arg(FileVersion().Release)
                                              .arg(FileVersion().Build));
  // Made absolute, so that the recent-files list finds it again from any folder.
  const QString file = argc > 1 && argv[1][0] ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() : QString();
  TVantor window(file);
  // Without a window manager "maximised" means nothing: start at the screen's size anyway.
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.resize(screen->availableSize());
  // Must come before the window is shown, or the first paint could be missed.
  FreeAfterFirstShow(window, std::move(splash));
  window.showMaximized();
  return application.exec();
}

int Startup(int& argc, char** argv, const std::function<int(int&, char**)>& runEditor) {
  if (HasInstallSwitch(argc, argv)) {
    // Only the cache tools' processes need an application object, and no display.
    std::unique_ptr<QCoreApplication> core;
    if (!QCoreApplication::instance()) core = std::make_unique<QCoreApplication>(argc, argv);
    InstallShellExtensions();
    return 0;
  }
  return runEditor(argc, argv);
}

}  // namespace app
