// Tools, Options on the real window: what OK writes and what it changes at once.
#include <QtTest>

#include <QCheckBox>
#include <QRadioButton>
#include <QSettings>

#include "qtest_filecmds_fake.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/frmOptions.h"

using namespace app;

namespace {

template <class T>
T* Child(QObject* parent, const char* name) {
  // Throws instead of returning null, so a renamed control gives its name in the error rather than
  // a crash.
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::logic_error(std::string("no control ") + name);
  return child;
}

// Answers the next modal dialogs with fill, then OK when it returns true.
class TAnswer {
 public:
  explicit TAnswer(std::function<bool(QDialog&)> fill) {
    // Swaps the program's modal runner for fill, whose result stands for OK or Cancel. The
    // previous runner is kept and put back by the destructor, so answers can be nested as long as
    // they end in reverse order, which scope guarantees.
    previous_ = dialogs::SetModalRunner([fill](QDialog& d) { return fill(d); });
  }
  ~TAnswer() { dialogs::SetModalRunner(previous_); }

 private:
  dialogs::TModalRunner previous_;
};

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  void Trigger(const char* action) { F().Window->Action(action)->trigger(); }
  static QByteArray Bytes(const QString& path) {
    // A file that cannot be read gives an empty array, the same as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QString Setting(const QString& name) {
    QSettings s(SettingsFilePath(), QSettings::IniFormat);
    // A key that is not there reads as an empty string, which differs from the "0" and "1" the
    // tests expect.
    return s.value(name).toString();
  }

 private slots:
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  void captionsNameTheProgram() {
    dialogs::TOptionsDialog d;
    QCOMPARE(d.windowTitle(), ApplicationTitle() + QStringLiteral(" Options"));
    QCOMPARE(Child<QCheckBox>(&d, "cbShellQVP")->text(),
             QStringLiteral("Register %1 as .QVP files handler").arg(ApplicationTitle()));
    // A dialog that has not been filled from the options starts on the prompt choice.
    QVERIFY(Child<QRadioButton>(&d, "rbARPrompt")->isChecked());
  }

  void okWritesEverySettingAndCancelNothing() {
    AppOptions.AutoResize = QStringLiteral("on");
    const QByteArray before = Bytes(SettingsFilePath());
    TAnswer cancel([](QDialog& d) {
      // The button is changed before cancelling, so a Cancel that saved anyway would show up as
      // "off".
      Child<QRadioButton>(&d, "rbAROff")->setChecked(true);
      return false;
    });
    Trigger("_ToolsOptions");
    QCOMPARE(AppOptions.AutoResize, QStringLiteral("on"));
    QCOMPARE(Bytes(SettingsFilePath()), before);

    // Changed on the window, not in the dialog, to show further down that OK also saves the
    // current state of this action.
    F().Window->Action("_HelpTooltips")->setChecked(false);
    const QString qvp = F().Path("data/applications/QVP.Project.desktop");
    const QString verb = F().Path("data/applications/Mugwright.Caricaturize.desktop");
    // Both files are removed first, so one that exists after OK must have been written by that OK.
    QFile::remove(qvp);
    QFile::remove(verb);
    // Takes over from the cancelling answer, which is still in scope, and hands back to it when
    // the test ends.
    TAnswer ok([](QDialog& d) {
      // Returning false cancels when the dialog did not take up "on" from the options; the
      // comparisons after it then fail.
      if (!Child<QRadioButton>(&d, "rbAROn")->isChecked()) return false;
      Child<QRadioButton>(&d, "rbAROff")->setChecked(true);
      Child<QCheckBox>(&d, "cbAutoCheckUpdates")->setChecked(false);
      Child<QCheckBox>(&d, "cbShellExt")->setChecked(false);
      return true;
    });
    Trigger("_ToolsOptions");
    QCOMPARE(AppOptions.AutoResize, QStringLiteral("off"));
    QCOMPARE(Setting("AutoResize"), QStringLiteral("off"));
    QCOMPARE(Setting("Updates.CheckAtStartup"), QStringLiteral("0"));
    QCOMPARE(Setting("Shell.Caricaturize"), QStringLiteral("0"));
    QCOMPARE(Setting("Shell.QVP"), QStringLiteral("1"));
    // The rest is written too, the window's tool-tip state as it is now.
    QCOMPARE(Setting("UI.ShowToolTip"), QStringLiteral("0"));
    // The dialog has not touched this value; finding it in the file shows that the whole set of
    // options is saved.
    QCOMPARE(Setting("Alpha.Face"), QStringLiteral("15"));
    // The file handler is registered again at once; the turned-off action is not.
    QVERIFY(QFile::exists(qvp));
    QVERIFY(!QFile::exists(verb));
  }

  void anUnknownWordLeavesEveryButtonOffAndBecomesPrompt() {
    AppOptions.AutoResize = QStringLiteral("sometimes");
    // Filled inside the answer and checked afterwards, because QVERIFY returns without a value and
    // cannot be used in a lambda that returns bool.
    bool allOff = false;
    TAnswer ok([&](QDialog& d) {
      allOff = !Child<QRadioButton>(&d, "rbAROn")->isChecked() && !Child<QRadioButton>(&d, "rbAROff")->isChecked() &&
               !Child<QRadioButton>(&d, "rbARPrompt")->isChecked();
      return true;
    });
    Trigger("_ToolsOptions");
    QVERIFY(allOff);
    // With no button chosen OK does not keep the unknown word but stores "prompt".
    QCOMPARE(Setting("AutoResize"), QStringLiteral("prompt"));
  }

  void theLargePictureRuleChangesForTheNextPicture() {
    const QString big = F().Picture("big.png", 2400, 12, 0xFF336699u);
    // Starts from the opposite rule, so the shrinking below can come only from the choice made in
    // the dialog.
    AppOptions.AutoResize = QStringLiteral("off");
    TAnswer ok([](QDialog& d) {
      Child<QRadioButton>(&d, "rbAROn")->setChecked(true);
      return true;
    });
    Trigger("_ToolsOptions");
    F().Window->OpenImage(big, 0);
    // A width of 2400 is brought down to 2000, a factor of 5/6, and the height follows in
    // proportion: 12 becomes 10.
    QCOMPARE(F().Doc().CanvasWidth(), 2000);
    QCOMPARE(F().Doc().CanvasHeight(), 10);
  }
};

QTEST_MAIN(OptionsDialogTest)
#include "qtest_options_dialog.moc"
