// The update check against a server on this machine: versions, credentials, time-outs, a
// version file too large, the signed download, Cancel and the updater hand-over.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <sodium.h>
#include <sys/stat.h>

#include "HttpStub.h"
#include "services/update/UpdateCheck.h"

using namespace services;

namespace {

// Each instance makes a fresh random key pair, so two instances never accept each other's
// signatures. libsodium must be initialised before keys are made, which the constructor does
// itself; repeated calls to sodium_init are harmless.
struct TKeys {
  QByteArray Public, Secret;
  TKeys() {
    Public.resize(crypto_sign_PUBLICKEYBYTES);
    Secret.resize(crypto_sign_SECRETKEYBYTES);
    if (sodium_init() >= 0)
      crypto_sign_keypair(reinterpret_cast<unsigned char*>(Public.data()), reinterpret_cast<unsigned char*>(Secret.data()));
  }
  QByteArray Sign(const QByteArray& data) const {
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                         reinterpret_cast<const unsigned char*>(Secret.constData()));
    return sig;
  }
};

// These must equal the path in the request line exactly, leading slash included, because the stub
// looks them up as they arrive.
const QString kVersion = QStringLiteral("/updates/MW/Mugwright.ini");
const QString kProgram = QStringLiteral("/updates/MW/Mugwright.exe");
const QString kSignature = QStringLiteral("/updates/MW/Mugwright.exe.sig");

}  // namespace

// Every test runs the real check against the stub server and reads the outcome from four lists:
// errors, information, questions and started processes. init() renews the server, the folder and
// the lists, so no test sees what another left behind.
class UpdateTest : public QObject {
  Q_OBJECT

  TKeys keys_;
  std::unique_ptr<THttpStub> stub_;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<QWidget> window_;
  QStringList errors_, infos_, questions_;
  QList<QStringList> started_;

  TUpdateSettings Settings() {
    TUpdateSettings s;
    s.BaseAddress = QUrl(stub_->Base());
    s.User = QStringLiteral("painter");
    s.Password = QStringLiteral("s3cret");
    s.SigningKey = keys_.Public;
    s.Running = {6, 0, 9, 99};
    s.ApplicationFolder = folder_->path();
    s.ProgramName = QStringLiteral("mugwright");
    // Short, so that the server that never answers costs a test well under a second.
    s.TimeoutMs = 400;
    return s;
  }
  // An empty file is enough: the check needs it to be there, and StartProcess is replaced, so it
  // is never run.
  void WriteUpdater() {
    QFile f(QDir(folder_->path()).filePath("mugwright-update"));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // Puts recorders in place of the dialogs, the process start and the closing of the main window,
  // so nothing waits for a user and nothing is launched. StartProcess reports success. The lambdas
  // hold this and window_, so the check has to go before cleanup() runs; the tests keep it as a
  // local variable.
  std::unique_ptr<TUpdateCheck> Check(TUpdateSettings s, bool answerYes = true) {
    auto check = std::make_unique<TUpdateCheck>(window_.get(), std::move(s));
    check->Ask = [this, answerYes](const QString& q) {
      questions_ << q;
      return answerYes;
    };
    check->ShowError = [this](const QString& t) { errors_ << t; };
    check->ShowInformation = [this](const QString& t) { infos_ << t; };
    check->StartProcess = [this](const QString& program, const QStringList& args) {
      started_ << (QStringList{program} + args);
      return true;
    };
    check->CloseMainWindow = [] {};
    return check;
  }
  void Publish(const QByteArray& version, const QByteArray& program, const QByteArray& signature) {
    stub_->Routes[kVersion] = {200, version};
    stub_->Routes[kProgram] = {200, program};
    // A null signature means that no route is made, and the stub then answers 404 for it.
    if (!signature.isNull()) stub_->Routes[kSignature] = {200, signature};
  }

 private slots:
  void init() {
    stub_ = std::make_unique<THttpStub>();
    stub_->Credentials = "painter:s3cret";
    folder_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<QWidget>();
    errors_.clear();
    infos_.clear();
    questions_.clear();
    started_.clear();
  }
  void cleanup() {
    // folder_ is kept here; the next init() replaces it, which deletes the old folder.
    window_.reset();
    stub_.reset();
  }

  void versionsAreComparedFieldByField_data() {
    QTest::addColumn<QByteArray>("published");
    QTest::addColumn<bool>("offered");
    QTest::newRow("minor decides") << QByteArray("6.1.0.12") << true;
    QTest::newRow("the same") << QByteArray("6.0.9.99") << false;
    QTest::newRow("older build") << QByteArray("6.0.9.98") << false;
    QTest::newRow("only a major") << QByteArray("7") << true;
    QTest::newRow("line end") << QByteArray("6.0.10.0\r\n") << true;
    QTest::newRow("not a number") << QByteArray("six.one") << false;
  }
  void versionsAreComparedFieldByField() {
    QFETCH(QByteArray, published);
    QFETCH(bool, offered);
    WriteUpdater();
    stub_->Routes[kVersion] = {200, published};
    // The answer is No, so an offered version ends at the question and no download begins.
    auto check = Check(Settings(), false);
    check->CheckNow();
    QVERIFY(errors_.isEmpty());
    if (offered) {
      // The expected question is built from the trimmed text, so the row with a line end must ask
      // about plain 6.0.10.0.
      QCOMPARE(questions_, QStringList{UpdateQuestion(QString::fromLatin1(published).trimmed())});
      QVERIFY(questions_[0].startsWith("An update is available (Mugwright 6 "));
    } else {
      QCOMPARE(infos_, QStringList{"Your version is actual."});
    }
  }

  // Each failure: silent in the background, a clear message in the manual check.
  void failuresAreSilentInTheBackgroundAndShownByHand_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "password" << "The update service refused the user name or password.";
    QTest::newRow("never answers") << "silent" << "The update service did not answer.";
    QTest::newRow("10 MB version file") << "large" << "The update service sent more than was expected.";
    QTest::newRow("no version file") << "missing" << "";
  }
  // Runs the same failure twice, first in the background and then by hand. For "missing" no branch
  // applies: without a route the stub answers 404, and as the expected message is empty, only the
  // number of errors is checked.
  void failuresAreSilentInTheBackgroundAndShownByHand() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    WriteUpdater();
    TUpdateSettings s = Settings();
    if (failure == "password") s.Password = "wrong";
    if (failure == "silent") stub_->Routes[kVersion] = {200, "", 0, true};
    // 10 << 20 is 10485760 bytes, sent in one go.
    if (failure == "large") stub_->Routes[kVersion] = {200, QByteArray(10 << 20, '7')};
    {
      auto background = Check(s);
      background->CheckInBackground();
      // The background check returns at once and needs the event loop, which this macro keeps
      // running. Five seconds leaves ample room for the 400 ms time-out. The extra processEvents()
      // lets through a message queued just as Busy() turned false.
      QTRY_VERIFY_WITH_TIMEOUT(!background->Busy(), 5000);
      QCoreApplication::processEvents();
      QVERIFY(errors_.isEmpty() && infos_.isEmpty() && questions_.isEmpty());
    }
    auto manual = Check(s);
    // CheckNow() has finished when it returns, so the results can be read without waiting.
    manual->CheckNow();
    QCOMPARE(errors_.size(), 1);
    if (!message.isEmpty()) QCOMPARE(errors_[0], message);
    QVERIFY(questions_.isEmpty());
  }

  // No updater file is written here, so the background check has to ask its question without one.
  void theBackgroundCheckAsksWhenNewer() {
    stub_->Routes[kVersion] = {200, "6.1.0.12"};
    auto check = Check(Settings(), false);
    check->CheckInBackground();
    QTRY_COMPARE(questions_.size(), 1);
    QCOMPARE(questions_[0], UpdateQuestion("6.1.0.12"));
  }

  void aSignedDownloadStartsTheUpdaterWithTheFile() {
    WriteUpdater();
    // Large enough to need many reads, and the signature covers all of it.
    const QByteArray program = QByteArray("#!/bin/sh\necho new\n") + QByteArray(200000, 'x');
    Publish("6.1.0.12", program, keys_.Sign(program));
    QString downloaded;
    auto check = Check(Settings());
    check->OnProgressForm = [&](TUpdateProgressForm& form) {
      // The path is fetched while the form still exists; after CheckNow() returns only this copy
      // is used.
      QObject::connect(&form, &QDialog::finished, [&] { downloaded = form.DownloadedFile(); });
    };
    check->CheckNow();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QCOMPARE(started_.size(), 1);
    // The updater gets the downloaded file first and then the program's name.
    QCOMPARE(started_[0], (QStringList{QDir(folder_->path()).filePath("mugwright-update"), downloaded, "mugwright"}));
    QFile f(downloaded);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), program);
    // A private folder of its own, not a predictable shared path.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(downloaded).absolutePath()).constData(), &st), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    QCOMPARE(st.st_mode & 0777, 0700u);
    QVERIFY(QFileInfo(downloaded).absolutePath() != QDir::tempPath());
    // As the updater was not really started, nobody else removes the download.
    QDir(QFileInfo(downloaded).absolutePath()).removeRecursively();
  }

  void aBadOrMissingSignatureRunsNothingAndLeavesNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("flipped byte") << "flipped";
    QTest::newRow("no signature") << "missing";
    QTest::newRow("signed by someone else") << "other";
  }
  // Three ways to fail the same check. "flipped" keeps the signature of the original and changes
  // byte 1234 from p to q; "missing" publishes no signature; the last one signs the right bytes
  // with a key other than the one in Settings().
  void aBadOrMissingSignatureRunsNothingAndLeavesNoFile() {
    QFETCH(QString, kind);
    WriteUpdater();
    const QByteArray program(5000, 'p');
    QByteArray signature = keys_.Sign(program);
    if (kind == "flipped") {
      QByteArray tampered = program;
      tampered[1234] = 'q';
      Publish("6.1.0.12", tampered, signature);
    } else if (kind == "missing") {
      Publish("6.1.0.12", program, QByteArray());
    } else {
      Publish("6.1.0.12", program, TKeys().Sign(program));
    }
    // The temporary folder is shared and may already hold such folders, so the list is compared
    // with its earlier state, not with an empty one.
    const QStringList before = QDir::temp().entryList({"mugwright-update-*"}, QDir::Dirs);
    auto check = Check(Settings());
    check->CheckNow();
    QVERIFY(started_.isEmpty());
    QCOMPARE(errors_, QStringList{"The downloaded update is not signed by the publisher; it was deleted."});
    QCOMPARE(QDir::temp().entryList({"mugwright-update-*"}, QDir::Dirs), before);
  }

  void cancelInTheMiddleOfASlowDownloadStartsNothing() {
    WriteUpdater();
    const QByteArray program(400000, 'z');
    Publish("6.1.0.12", program, keys_.Sign(program));
    stub_->Routes[kProgram].ChunkBytes = 4000;  // 100 steps of 20 ms
    auto check = Check(Settings());
    int steps = 0;
    check->OnProgressForm = [&](TUpdateProgressForm& form) {
      QObject::connect(form.ProgressBar(), &QProgressBar::valueChanged, &form, [&form, &steps](int v) {
        // Zero is skipped because it shows no data received. The test for exactly 3 presses the
        // button once, even if more values follow.
        if (v > 0 && ++steps == 3) form.Button1Click();
      });
    };
    check->CheckNow();
    // Without this the test would also pass if the download had never begun.
    QVERIFY(steps >= 3);
    QVERIFY(started_.isEmpty());
    QVERIFY(errors_.isEmpty());
  }

  // A newer version is on offer, so the empty request list shows that the updater is looked for
  // before the network is used.
  void theManualCheckWithoutTheUpdaterContactsNoServer() {
    stub_->Routes[kVersion] = {200, "9.0.0.0"};
    auto check = Check(Settings());
    check->CheckNow();
    QCOMPARE(errors_, QStringList{"Unable to update application. Please, re-install Mugwright."});
    QVERIFY(stub_->Requests.isEmpty());
  }

  void credentialsGoOnlyOverHttpsOrToThisMachine_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain http elsewhere") << "http://updates.example.invalid/" << true;
    QTest::newRow("https") << "https://updates.example.invalid/" << false;
    QTest::newRow("loopback") << "http://127.0.0.1:9/" << false;
    QTest::newRow("localhost") << "http://localhost:9/" << false;
    QTest::newRow("not a web address") << "ftp://updates.example.invalid/" << true;
  }
  void credentialsGoOnlyOverHttpsOrToThisMachine() {
    QFETCH(QString, address);
    QFETCH(bool, refused);
    TUpdateSettings s = Settings();
    s.BaseAddress = QUrl(address);
    // A value means refusal. This looks at the settings alone, so the addresses need not exist.
    QCOMPARE(CredentialsRefusal(s).has_value(), refused);
    // Matches only the first row, since the https address has an s before the colon. That row also
    // goes through the whole check, to see that the refusal reaches the user.
    if (address.startsWith("http://updates")) {
      WriteUpdater();
      auto check = Check(s);
      check->CheckNow();
      QCOMPARE(errors_, QStringList{"The update service's password is sent only over HTTPS."});
    }
  }
};

QTEST_MAIN(UpdateTest)
#include "qtest_update.moc"
