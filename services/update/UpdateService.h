#pragma once
// The update check: the version file fetched from the update service, the question, the signed
// download into a private folder and the hand-over to the updater program beside the editor.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "services/update/VersionFile.h"

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

namespace services {

// The installation's update service. Nothing is built in: without an address there is no check.
struct TUpdateSettings {
  QUrl BaseAddress;
  QString User;
  QString Password;
  // The publisher's Ed25519 public key (32 bytes); without it no download is ever run.
  QByteArray SigningKey;
  TVersionNumber Running;
  // Where the updater lives and what the running program is called.
  QString ApplicationFolder;
  QString ProgramName;
  int TimeoutMs = 20000;
};

// From the settings store and the running program.
TUpdateSettings InstalledUpdateSettings();

// The updater program beside the editor.
QString UpdaterPath(const TUpdateSettings& settings);

// Basic authentication travels only over HTTPS or to this machine; the message when it would not.
std::optional<QString> CredentialsRefusal(const TUpdateSettings& settings);

// One answer of the service, or its failure.
struct TFetchResult {
  QByteArray Body;
  QString Error;  // empty on success
  bool Cancelled = false;
};

// Fetches base + path with the service's credentials, waiting in a local event loop (the window
// keeps painting). Bodies over maxBytes, time-outs and HTTP errors are failures. progress is told
// the bytes received and the total (-1 unknown); returning false from it cancels.
TFetchResult FetchFromService(QNetworkAccessManager& network, const TUpdateSettings& settings, const QString& path,
                              qint64 maxBytes, const std::function<bool(qint64, qint64)>& progress = {});

// The published version, or the reason there is none.
struct TVersionCheck {
  std::optional<TVersionNumber> Published;
  QString Text;   // the version file as published
  QString Error;  // empty on success
};
TVersionCheck CheckPublishedVersion(QNetworkAccessManager& network, const TUpdateSettings& settings);

// Whether signature (64 bytes) signs data with the Ed25519 key.
bool SignatureValid(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// Starts the updater with its two arguments; true when it started.
using TStartProcess = std::function<bool(const QString& program, const QStringList& arguments)>;

// "Updating Mugwright 6": downloads the new program and its signature with a progress bar and
// Cancel, keeps it only when the signature verifies, and then hands over to the updater.
class TUpdateProgressForm : public QDialog {
  Q_OBJECT
 public:
  TUpdateProgressForm(TUpdateSettings settings, QNetworkAccessManager& network, QWidget* parent = nullptr);

  // The download, the check and the hand-over; run once the dialog is shown.
  void PerformUpdate();
  void Button1Click();

  // Where the verified program was put (empty until then).
  const QString& DownloadedFile() const { return FDownloaded; }
  QProgressBar* ProgressBar() const { return FProgressBar; }

  TStartProcess StartProcess;
  // Closes the main window before the updater starts (the updater waits for the program to end).
  std::function<void()> CloseMainWindow;
  // Shown errors; the application's error box unless a test says.
  std::function<void(const QString&)> ShowError;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TUpdateSettings FSettings;
  QNetworkAccessManager& FNetwork;
  QProgressBar* FProgressBar;
  QPushButton* FButton1;
  bool ACancel = false;
  bool FStarted = false;
  QString FDownloaded;
};

// The question of both checks, with the application title and the published version text.
QString UpdateQuestion(const QString& versionText);

}  // namespace services
