/*
 * Compares the published version with the running one, either silently on a worker thread or at
 * the user's command. A newer version leads to Offer, which asks first and then runs the progress
 * window. The worker passes only the version text back to the application's thread.
 */
#include "services/update/UpdateCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include "app/Commons.h"

namespace services {

TUpdateCheck::TUpdateCheck(QWidget* window, TUpdateSettings settings)
    : QObject(window), FWindow(window), FSettings(std::move(settings)), FNetwork(std::make_unique<QNetworkAccessManager>()) {
  Ask = [](const QString& text) { return app::AskYesNo(text, app::MB_ICONQUESTION); };
  ShowError = [](const QString& text) { app::ShowError(text); };
  ShowInformation = [](const QString& text) { app::ShowInformation(text); };
  CloseMainWindow = [this] {
    if (FWindow) FWindow->window()->close();
  };
}

TUpdateCheck::~TUpdateCheck() {
  // The interruption request lets a running fetch abort within about 100 ms, so the wait is short.
  // A QThread must not be deleted while it still runs.
  if (FThread) {
    FThread->requestInterruption();
    FThread->wait();
    delete FThread;
  }
}

bool TUpdateCheck::Busy() const { return FThread && FThread->isRunning(); }

void TUpdateCheck::CheckInBackground() {
  if (Busy() || CredentialsRefusal(FSettings)) return;
  const TUpdateSettings settings = FSettings;
  QPointer<TUpdateCheck> self(this);
  // Busy was false, so an earlier thread has finished. The new one gets a copy of the settings and
  // its own network manager, which has to be used in the thread it belongs to.
  delete FThread;
  FThread = QThread::create([settings, self] {
    QNetworkAccessManager network;
    const TVersionCheck check = CheckPublishedVersion(network, settings);
    if (!check.Error.isEmpty() || !check.Published || !IsNewer(*check.Published, settings.Running)) return;
    const QString text = check.Text;
    // The guarded pointer is tested in the application's thread when the queued call runs, so a
    // checker deleted in the meantime is skipped.
    QMetaObject::invokeMethod(
        qApp, [self, text] { if (self) self->Offer(text); }, Qt::QueuedConnection);
  });
  FThread->start();
}

void TUpdateCheck::CheckNow() {
  if (!QFileInfo(UpdaterPath(FSettings)).isFile()) {
    ShowError(QStringLiteral("Unable to update application. Please, re-install %1.").arg(QStringLiteral("Mugwright")));
    return;
  }
  const TVersionCheck check = CheckPublishedVersion(*FNetwork, FSettings);
  if (!check.Error.isEmpty()) {
    ShowError(check.Error);
    return;
  }
  if (check.Published && IsNewer(*check.Published, FSettings.Running)) Offer(check.Text);
  else ShowInformation(QStringLiteral("Your version is actual."));
}

void TUpdateCheck::Offer(const QString& versionText) {
  if (!Ask(UpdateQuestion(versionText))) return;
  TUpdateProgressForm form(FSettings, *FNetwork, FWindow);
  form.ShowError = ShowError;
  if (StartProcess) form.StartProcess = StartProcess;
  form.CloseMainWindow = CloseMainWindow;
  if (OnProgressForm) OnProgressForm(form);
  form.exec();
}

}  // namespace services
