// The real message boxes: caption, icon, buttons and the answer they return.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/Commons.h"

using namespace app;

// Each test arms PressOnNextBox before it calls the function that shows a box, because that call
// blocks until the box is answered. The timer's callback runs inside the box's own event loop,
// copies what the box shows into the fields and then clicks, which lets the blocked call return.
// The checks that follow read those fields, which hold the last box's values until the next one
// overwrites them.
class MessageBoxesTest : public QObject {
  Q_OBJECT

 private:
  // Presses the button with the given role on the next box shown and remembers what it showed.
  void PressOnNextBox(QMessageBox::StandardButton press) {
    QTimer::singleShot(0, this, [this, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No modal box is up yet on this pass of the event loop, so a new zero timer is queued and
      // the lookup repeats until one appears.
      if (!box) return PressOnNextBox(press);
      caption_ = box->windowTitle();
      text_ = box->text();
      icon_ = box->icon();
      buttons_ = box->standardButtons();
      defaultButton_ = box->standardButton(box->defaultButton());
      box->button(press)->click();
    });
  }

  QString caption_, text_;
  QMessageBox::Icon icon_ = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons_;
  QMessageBox::StandardButton defaultButton_ = QMessageBox::NoButton;

 private slots:
  void askYesNoIsTrueOnlyForYes() {
    PressOnNextBox(QMessageBox::Yes);
    QVERIFY(AskYesNo("<b>Replace</b> the picture?"));
    QCOMPARE(caption_, QString("Mugwright 6"));
    QCOMPARE(text_, QString("<b>Replace</b> the picture?"));
    QCOMPARE(icon_, QMessageBox::Question);
    QCOMPARE(buttons_, QMessageBox::Yes | QMessageBox::No);

    PressOnNextBox(QMessageBox::No);
    QVERIFY(!AskYesNo("Again?", MB_ICONWARNING));
    QCOMPARE(icon_, QMessageBox::Warning);
  }

  void styleFlagsChooseButtonsIconAndDefault() {
    PressOnNextBox(QMessageBox::Ignore);
    // The default and the answer are independent: the second of Abort, Retry, Ignore is Retry,
    // while the pressed Ignore decides the returned value.
    QCOMPARE(ShowMessageBox("Failed", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2), IDIGNORE);
    QCOMPARE(buttons_, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    QCOMPARE(icon_, QMessageBox::Critical);
    QCOMPARE(defaultButton_, QMessageBox::Retry);

    PressOnNextBox(QMessageBox::Ok);
    ShowInformation("Done");
    QCOMPARE(buttons_, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon_, QMessageBox::Information);
    QCOMPARE(text_, QString("Done"));
  }
};

QTEST_MAIN(MessageBoxesTest)
#include "qtest_messageboxes.moc"
