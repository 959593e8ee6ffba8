#pragma once
// The two ways into the update: the silent check at start-up, on a worker thread, and the
// "Check For Updates" command, which says what it found.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "services/update/UpdateService.h"

class QNetworkAccessManager;
class QThread;
class QWidget;

namespace services {

class TUpdateCheck : public QObject {
  Q_OBJECT
 public:
  // window: the main window, closed before the updater starts.
  TUpdateCheck(QWidget* window, TUpdateSettings settings);
  ~TUpdateCheck() override;

  // Fetches the version file on a worker thread; every failure is silent. Only a newer version
  // reaches the user thread, as the question.
  void CheckInBackground();
  // The updater must exist (nothing is contacted otherwise); failures are shown.
  void CheckNow();
  // Whether the background check is still fetching.
  bool Busy() const;

  // What the checks ask and show; the program's message boxes unless a test says.
  std::function<bool(const QString&)> Ask;
  std::function<void(const QString&)> ShowError;
  std::function<void(const QString&)> ShowInformation;
  // Handed to the progress window.
  TStartProcess StartProcess;
  std::function<void()> CloseMainWindow;
  // The progress window before it runs, for tests to watch or cancel it.
  std::function<void(TUpdateProgressForm&)> OnProgressForm;

 private:
  void Offer(const QString& versionText);

  QWidget* FWindow;
  TUpdateSettings FSettings;
  std::unique_ptr<QNetworkAccessManager> FNetwork;
  QThread* FThread = nullptr;
};

}  // namespace services
