/*
 * Fetches the version file and the new program from the update service, checks the program's
 * signature and hands the program to the updater. FetchFromService carries every download and
 * reports failure as text in its result. The progress window takes the steps in a fixed order:
 * program, signature, check, private folder, file, updater. Cancelling is a flag that the
 * download's progress callback reads and that is tested again between the steps.
 */
#include "services/update/UpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sodium.h>
#include <stdlib.h>

#include "app/Commons.h"
#include "app/Options.h"

namespace services {

namespace {

const QString kVersionPath = QStringLiteral("updates/MW/Mugwright.ini");
const QString kProgramPath = QStringLiteral("updates/MW/Mugwright.exe");
// The detached signature published beside the program.
const QString kSignaturePath = QStringLiteral("updates/MW/Mugwright.exe.sig");
// A new program is large but not unbounded.
constexpr qint64 kMaxProgramBytes = qint64(512) << 20;

// Only the name localhost and numeric loopback addresses count. Other host names are not looked
// up, so one that leads to this machine is still treated as remote.
bool IsLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// A private folder for the download (mode 0700, an unpredictable name); empty on failure.
QString MakePrivateFolder() {
  // mkdtemp writes the generated name over the X characters, so it needs a buffer of its own, in
  // the file system's encoding.
  QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/mugwright-update-XXXXXX"));
  if (!::mkdtemp(pattern.data())) return QString();
  return QFile::decodeName(pattern);
}

}  // namespace

TUpdateSettings InstalledUpdateSettings() {
  TUpdateSettings s;
  s.BaseAddress = QUrl(app::AppOptions.UpdatesBaseAddress);
  s.User = app::AppOptions.UpdatesUser;
  s.Password = app::AppOptions.UpdatesPassword;
  // The key is stored as hexadecimal digits, two to a byte. One of the wrong length is not noticed
  // here; SignatureValid then refuses every signature.
  s.SigningKey = QByteArray::fromHex(app::AppOptions.UpdatesSigningKey.toLatin1());
  const app::TVersion& v = app::FileVersion();
  s.Running = {v.Major, v.Minor, v.Release, v.Build};
  s.ApplicationFolder = app::ApplicationFolder();
  s.ProgramName = QFileInfo(app::ProgramFilePath()).fileName();
  return s;
}

QString UpdaterPath(const TUpdateSettings& settings) {
  return QDir(settings.ApplicationFolder).filePath(QStringLiteral("mugwright-update"));
}

// An empty result means the service may be contacted. Plain HTTP passes for a loopback host, or
// for any host when neither user name nor password is set, so credentials do not start out over an
// unencrypted connection to another machine.
std::optional<QString> CredentialsRefusal(const TUpdateSettings& settings) {
  const QUrl& base = settings.BaseAddress;
  if (!base.isValid() || base.host().isEmpty()) return QStringLiteral("No update service is set up.");
  const bool https = base.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  const bool http = base.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0;
  if (!https && !http) return QStringLiteral("The update service must be an HTTPS address.");
  if (!https && !IsLoopback(base) && (!settings.User.isEmpty() || !settings.Password.isEmpty()))
    return QStringLiteral("The update service's password is sent only over HTTPS.");
  return std::nullopt;
}

// Waits for an asynchronous request in a local event loop. On the user thread, events are still
// handled meanwhile, so buttons work and the caller's window can be closed before this returns.
// Body is filled only on success; otherwise Error says why.
TFetchResult FetchFromService(QNetworkAccessManager& network, const TUpdateSettings& settings, const QString& path,
                              qint64 maxBytes, const std::function<bool(qint64, qint64)>& progress) {
  TFetchResult result;
  if (const std::optional<QString> refusal = CredentialsRefusal(settings)) {
    result.Error = *refusal;
    return result;
  }
  QUrl base = settings.BaseAddress;
  // Resolving a relative path replaces whatever follows the last slash. From a base path of /files
  // the result would be /updates/..., from /files/ it is /files/updates/....
  if (!base.path().endsWith('/')) base.setPath(base.path() + '/');
  QNetworkRequest request(base.resolved(QUrl(path)));
  // Redirects are followed, but not from HTTPS down to HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (!settings.User.isEmpty() || !settings.Password.isEmpty())
    request.setRawHeader("Authorization",
                         "Basic " + (settings.User + ':' + settings.Password).toUtf8().toBase64());
  // The reply may be deleted while the loop runs; the guarded pointer then turns null, which is
  // tested after the loop.
  QPointer<QNetworkReply> reply = network.get(request);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false, tooLarge = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    if (reply) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
    timer.start(settings.TimeoutMs);  // a slow but moving download is not a time-out
    // The total is -1 while the size is unknown, so the received count is tested as well. An
    // announced size above the limit stops the download early.
    if (received > maxBytes || total > maxBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    if (progress && !progress(received, total)) {
      result.Cancelled = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A check on a worker thread ends early when the program does.
  QTimer interrupted;
  // An interruption request only sets a flag and does not wake an event loop, so the flag is
  // polled.
  QObject::connect(&interrupted, &QTimer::timeout, &loop, [&] {
    if (QThread::currentThread()->isInterruptionRequested() && reply) {
      result.Cancelled = true;
      reply->abort();
    }
  });
  interrupted.start(100);
  timer.start(settings.TimeoutMs);
  // A reply that has already finished would not emit finished again, and the loop would never
  // quit.
  if (reply->isRunning()) loop.exec();
  if (!reply) {
    result.Error = QStringLiteral("The update service did not answer.");
    return result;
  }
  // An aborted reply also carries a network error, so the reasons recorded here are tested before
  // it.
  if (result.Cancelled) {
    result.Error = QStringLiteral("Cancelled.");
  } else if (timedOut) {
    result.Error = QStringLiteral("The update service did not answer.");
  } else if (tooLarge) {
    result.Error = QStringLiteral("The update service sent more than was expected.");
  } else if (reply->error() != QNetworkReply::NoError) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.Error = status == 401 || status == 403 ? QStringLiteral("The update service refused the user name or password.")
                                                  : reply->errorString();
  } else {
    result.Body = reply->readAll();
    // Checks what was really read, in case the last bytes came without a progress report.
    if (result.Body.size() > maxBytes) {
      result.Body.clear();
      result.Error = QStringLiteral("The update service sent more than was expected.");
    }
  }
  reply->deleteLater();
  return result;
}

// Text is for showing to the user, while Published is parsed from the raw bytes for comparing.
// Both Error and Published can be empty, when an answer came but held no version, so callers test
// the two separately.
TVersionCheck CheckPublishedVersion(QNetworkAccessManager& network, const TUpdateSettings& settings) {
  TVersionCheck check;
  const TFetchResult fetched = FetchFromService(network, settings, kVersionPath, qint64(kMaxVersionFileSize));
  if (!fetched.Error.isEmpty()) {
    check.Error = fetched.Error;
    return check;
  }
  check.Text = QString::fromLatin1(fetched.Body).trimmed();
  check.Published = ParseVersion(std::string_view(fetched.Body.constData(), std::size_t(fetched.Body.size())));
  return check;
}

bool SignatureValid(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
  if (sodium_init() < 0) return false;
  // The check reads a fixed number of bytes through both pointers, 64 for the signature and 32 for
  // the key. Shorter arrays would be read past their end.
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                     reinterpret_cast<const unsigned char*>(data.constData()),
                                     static_cast<unsigned long long>(data.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QString UpdateQuestion(const QString& versionText) {
  return QStringLiteral("An update is available (%1 %2).\r\nDo you want to download and install it now?")
      .arg(app::ApplicationTitle(), versionText);
}

// ---------------------------------------------------------------- the progress window

TUpdateProgressForm::TUpdateProgressForm(TUpdateSettings settings, QNetworkAccessManager& network, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FSettings(std::move(settings)),
      FNetwork(network) {
  setObjectName(QStringLiteral("UpdateProgressForm"));
  setWindowTitle(QStringLiteral("Updating %1").arg(app::ApplicationTitle()));
  setProperty("helpKeyword", QStringLiteral("Auto Updates"));
  setFixedSize(443, 86);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // An empty range shows a busy bar until the size of the download is known.
  FProgressBar->setRange(0, 0);
  FButton1 = new QPushButton(QStringLiteral("Cancel"), this);
  FButton1->setObjectName(QStringLiteral("Button1"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(FProgressBar);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(FButton1);
  column->addLayout(row);
  connect(FButton1, &QPushButton::clicked, this, &TUpdateProgressForm::Button1Click);
  ShowError = [](const QString& text) { app::ShowError(text); };
  StartProcess = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
}

void TUpdateProgressForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the update must run only once.
  if (FStarted) return;
  FStarted = true;
  // After the dialog has painted itself.
  QTimer::singleShot(0, this, [this] { PerformUpdate(); });
}

void TUpdateProgressForm::Button1Click() {
  // The flag has to be set as well as closing: the fetch is still waiting in its own loop and
  // stops when its next progress report sees the flag.
  ACancel = true;
  close();
}

void TUpdateProgressForm::PerformUpdate() {
  const auto fail = [this](const QString& text) {
    if (ShowError) ShowError(text);
    close();
  };
  const auto progress = [this](qint64 received, qint64 total) {
    // The bar counts in int, so larger sizes are cut to its maximum. A total of 0 or -1 leaves the
    // bar in its busy state.
    if (total > 0 && FProgressBar->maximum() != int(std::min<qint64>(total, INT32_MAX)))
      FProgressBar->setRange(0, int(std::min<qint64>(total, INT32_MAX)));
    FProgressBar->setValue(int(std::min<qint64>(received, INT32_MAX)));
    return !ACancel;
  };
  const TFetchResult program = FetchFromService(FNetwork, FSettings, kProgramPath, kMaxProgramBytes, progress);
  // A cancelled fetch carries an error text too, so this test comes first; otherwise the user's
  // own cancelling would be shown as a failure.
  if (ACancel || program.Cancelled) {
    close();
    return;
  }
  if (!program.Error.isEmpty()) return fail(program.Error);
  // A signature is only 64 bytes, so it gets a far smaller limit than the program.
  const TFetchResult signature = FetchFromService(FNetwork, FSettings, kSignaturePath, 4096);
  if (ACancel || signature.Cancelled) {
    close();
    return;
  }
  // Nothing unsigned is ever written where the updater could take it.
  if (!signature.Error.isEmpty() || !SignatureValid(program.Body, signature.Body, FSettings.SigningKey))
    return fail(QStringLiteral("The downloaded update is not signed by the publisher; it was deleted."));

  const QString folder = MakePrivateFolder();
  if (folder.isEmpty()) return fail(QStringLiteral("Asses error to temp file!"));
  const QString file = QDir(folder).filePath(FSettings.ProgramName);
  QFile out(file);
  // A full disk can show up as a short write or only at the flush, so both are tested. The file is
  // removed before the folder, because rmdir takes only an empty one.
  if (!out.open(QIODevice::WriteOnly) || out.write(program.Body) != program.Body.size() || !out.flush()) {
    out.remove();
    QDir().rmdir(folder);
    return fail(QStringLiteral("Asses error to temp file!"));
  }
  out.close();
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  FDownloaded = file;
  if (ACancel) {
    close();
    return;
  }
  // The main window closes before the updater starts. The updater receives the path of the
  // download and the name of the program.
  if (CloseMainWindow) CloseMainWindow();
  if (!StartProcess || !StartProcess(UpdaterPath(FSettings), {file, FSettings.ProgramName}))
    fail(QStringLiteral("Unable to update application. Please, re-install %1.").arg(QStringLiteral("Mugwright")));
  accept();
}

}  // namespace services
