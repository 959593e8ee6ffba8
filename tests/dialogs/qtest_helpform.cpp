// The tool help window on the real window: which tools show it, where, its fade and dimming,
// the X mark, and what closes it.
#include <QtTest>

#include <QLabel>

#include "qtest_filecmds_fake.h"

#include "app/Commons.h"
#include "app/panels/FeaturesUI.h"
#include "dialogs/frmHelp.h"
#include "layers/VantorController.h"

using namespace app;
using dialogs::HelpForm;
using dialogs::THelpForm;

class HelpFormTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  TVantor& W() { return *F().Window; }

  // A form whose fade has run to the end.
  static std::unique_ptr<THelpForm> FadedIn() {
    // False asks for a form without a translucent background.
    auto form = std::make_unique<THelpForm>(false);
    // The unique_ptr owns the form; a close that also deleted it would free it twice.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The fade is stepped by calling the tick handler until it stops the timer itself, so no real
    // time passes. The timer has to be started first, or the loop would end before its first step.
    form->Timer1.start();
    while (form->Timer1.isActive()) form->Timer1Timer();
    return form;
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    W().NewImage(300, 200, gr::clWhite32);
  }
  void cleanup() {
    f_.reset();
    // Checked after every test: once the window is gone, no help form may be left.
    QVERIFY(!HelpForm());
  }

  void eachHelpToolShowsItsPictureBesideTheColumn_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("picture");
    QTest::newRow("putty") << 192 << "Help/putty.png";
    QTest::newRow("warp") << 193 << "Help/warp.png";
    QTest::newRow("twirl") << 194 << "Help/twirl.png";
    QTest::newRow("wizard rectangle") << 202 << "Help/WZ.Picture.png";
    QTest::newRow("face swap") << 250 << "Help/faceswap.png";
    QTest::newRow("head on body") << 251 << "Help/HeadOnBody.png";
  }
  void eachHelpToolShowsItsPictureBesideTheColumn() {
    QFETCH(int, code);
    QFETCH(QString, picture);
    QCOMPARE(dialogs::HelpPicture(code), picture);
    W().SetActiveTool(code);
    THelpForm* form = HelpForm();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form->size(), QSize(242, 545));
    // Read before any event loop runs, so the timer has started but has not ticked yet.
    QCOMPARE(form->AlphaBlendValue(), 0);
    QVERIFY(form->Timer1.isActive());
    // The picture shipped beside the program, pure blue made see-through.
    QImage shipped(ApplicationFolder() + picture);
    QCOMPARE(shipped.size(), QSize(242, 545));
    QCOMPARE(form->Hint().size(), shipped.size());
    const QPoint column = W().FeaturesUI->mapTo(&W(), QPoint(0, 0));
    // The form is 242 wide and overlaps the column by 10 pixels, starting 20 above its top. With
    // the column at x = 800 it goes to 568 and ends at 810.
    QCOMPARE(form->pos(), QPoint(column.x() - 242 + 10, column.y() - 20));

    // Choosing a tool without a help picture closes the form that was open.
    W().SetActiveTool(1);
    QVERIFY(!HelpForm());
  }

  void otherToolsShowNothing_data() {
    QTest::addColumn<int>("code");
    for (int code : {0, 1, 2, 3, 4, 176, 177, 178}) QTest::newRow(qPrintable(QString::number(code))) << code;
  }
  void otherToolsShowNothing() {
    QFETCH(int, code);
    W().SetActiveTool(code);
    QVERIFY(!HelpForm());
  }

  void choosingTheSameToolAgainStartsANewFade() {
    W().SetActiveTool(layers::tcPutty);
    // Watches the first form so that its deletion can be seen after HelpForm has moved on to the
    // new one.
    QPointer<THelpForm> first = HelpForm();
    while (first->Timer1.isActive()) first->Timer1Timer();
    QCOMPARE(first->AlphaBlendValue(), 255);
    W().SetActiveTool(layers::tcPutty);
    // The old form is deleted later rather than within SetActiveTool, and no event loop runs here,
    // so the pending deletion is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(HelpForm());
    QCOMPARE(HelpForm()->AlphaBlendValue(), 0);
    QVERIFY(HelpForm()->Timer1.isActive());
    W().SetActiveTool(0);
  }

  void toolTipsOffShowsNoneAndTurningThemOffCloses() {
    QAction* tips = W().Action("_HelpTooltips");
    W().SetActiveTool(layers::tcWarp);
    QVERIFY(HelpForm());
    tips->setChecked(false);
    // Switching the tips off closes the open form at once; it does not wait for another tool.
    QVERIFY(!HelpForm());
    W().SetActiveTool(layers::tcWarp);
    // The tool is chosen, but no form is made while the tips are off.
    QVERIFY(!HelpForm());
    tips->setChecked(true);
    W().SetActiveTool(layers::tcWarp);
    QVERIFY(HelpForm());
    W().SetActiveTool(0);
  }

  void theComicCommandAndTheXMarkClose() {
    W().SetActiveTool(layers::tcTwirl);
    W().ExecuteCommand(layers::cmdShowComicPanel, 0);
    QVERIFY(!HelpForm());

    W().SetActiveTool(layers::tcFaceRectangle);
    QLabel* mark = HelpForm()->Label1;
    QCOMPARE(mark->text(), QStringLiteral("X"));
    QCOMPARE(mark->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(HelpForm()->Panel1->geometry(), QRect(202, 22, 12, 20));
    // HelpForm has to be null as soon as the click returns. mark belongs to the form, so it is not
    // used after this.
    QTest::mouseClick(mark, Qt::LeftButton);
    QVERIFY(!HelpForm());
  }

  void closingTheMainWindowClosesIt() {
    W().SetActiveTool(layers::tcHeadOnBody);
    QVERIFY(HelpForm());
    // Destroys the main window alone; the fixture itself stays until cleanup.
    F().Window.reset();
    QVERIFY(!HelpForm());
  }

  void fadesInBy15In17Ticks() {
    THelpForm form(false);
    form.Timer1.start();
    // Sixteen ticks of 15 give 240, and the seventeenth reaches 255, full opacity, and stops the
    // timer. No event loop runs in between, so real timeouts cannot add steps.
    for (int tick = 1; tick <= 16; ++tick) form.Timer1Timer();
    QCOMPARE(form.AlphaBlendValue(), 240);
    QVERIFY(form.Timer1.isActive());
    form.Timer1Timer();
    QCOMPARE(form.AlphaBlendValue(), 255);
    QVERIFY(!form.Timer1.isActive());
    QCOMPARE(form.windowOpacity(), 1.0);
  }

  void dimsOnDeactivationAndBrightensOnActivation() {
    auto form = FadedIn();
    form->FormActivate();  // never dimmed: nothing to undo
    QCOMPARE(form->AlphaBlendValue(), 255);
    form->FormDeactivate();
    // Losing activation drops a fully shown form to 150 and sets Dimmed, which tells a later
    // activation that there is something to restore.
    QCOMPARE(form->AlphaBlendValue(), 150);
    QVERIFY(form->Dimmed());
    form->FormActivate();
    QCOMPARE(form->AlphaBlendValue(), 255);
  }

  void deactivationDuringTheFadeLeavesItFading() {
    THelpForm form(false);
    form.Timer1.start();
    for (int tick = 0; tick < 4; ++tick) form.Timer1Timer();
    form.FormDeactivate();
    // Four ticks of 15 make 60. Deactivation changes neither the value nor Dimmed while the timer
    // runs; dimming to 150 here would make the form jump brighter.
    QCOMPARE(form.AlphaBlendValue(), 60);
    QVERIFY(!form.Dimmed());
    QVERIFY(form.Timer1.isActive());
  }

  void thePointerStopsTheFadeAndSetsTheOpacity() {
    THelpForm form(false);
    form.Timer1.start();
    form.Timer1Timer();
    form.Image161MouseLeave();
    // One tick had brought it to 15. Leaving the picture ends the fade and sets 155 directly, a
    // value of its own, not the 150 of a deactivated form.
    QCOMPARE(form.AlphaBlendValue(), 155);
    QVERIFY(!form.Timer1.isActive());
    form.Image161MouseEnter();
    QCOMPARE(form.AlphaBlendValue(), 255);
    form.Image161MouseLeave();
    // The X mark is a separate widget, so moving onto it can count as leaving the picture;
    // entering the mark has to bring back full opacity.
    form.Label1MouseEnter();
    QCOMPARE(form.AlphaBlendValue(), 255);
  }

  void pureBlueAndTheUncoveredWindowAreSeeThrough() {
    // Opaque pure blue, half-transparent pure blue, a blue one step off, opaque red.
    gr::TBitmap32 picture(4, 1);
    picture.Pixel(0, 0) = 0xFF0000FFu;
    picture.Pixel(1, 0) = 0x800000FFu;
    picture.Pixel(2, 0) = 0xFF0001FFu;
    picture.Pixel(3, 0) = 0xFFFF0000u;
    const QString file = F().Path("hint.png");
    storage::SaveToImageFile(picture, QFile::encodeName(file).toStdString());

    THelpForm translucent(true);
    QVERIFY(translucent.testAttribute(Qt::WA_TranslucentBackground));
    translucent.LoadHint(file);
    QImage shown(translucent.size(), QImage::Format_ARGB32);
    // Starts from clear pixels, because a new QImage is uninitialised and whatever the form leaves
    // unpainted must read as 0.
    shown.fill(Qt::transparent);
    translucent.render(&shown);
    QCOMPARE(shown.pixel(0, 0), 0u);
    QCOMPARE(shown.pixel(1, 0), 0u);
    // The match is exact: a green value of 1 is enough to keep the pixel. The half-transparent
    // blue above goes by its colour, whatever its alpha.
    QCOMPARE(shown.pixel(2, 0), 0xFF0001FFu);
    QCOMPARE(shown.pixel(3, 0), 0xFFFF0000u);
    // Far outside the 4 by 1 picture, so this is the bare window, which must not paint a
    // background.
    QCOMPARE(qAlpha(shown.pixel(100, 100)), 0);

    THelpForm opaque(false);
    QVERIFY(!opaque.testAttribute(Qt::WA_TranslucentBackground));
    opaque.LoadHint(file);
    const QRgb window = opaque.palette().color(QPalette::Window).rgb();
    // Without translucency a see-through pixel cannot show what lies behind the form, so it takes
    // the palette's window colour.
    QCOMPARE(opaque.Hint().pixel(0, 0), window);
    QCOMPARE(opaque.Hint().pixel(3, 0), 0xFFFF0000u);
    QCOMPARE(opaque.grab().toImage().pixel(100, 100), window);
  }

  void aMissingPictureRaisesTheReadersError() {
    THelpForm form(false);
    const QString missing = F().Path("no such.png");
    try {
      form.LoadHint(missing);
      // Reached when nothing was thrown; QFAIL records the failure and returns, so it does not end
      // up in the catch below.
      QFAIL("no error");
    } catch (const std::exception& e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unable to open file: ") + missing);
    }
    // After the failed load the form holds no picture.
    QVERIFY(form.Hint().isNull());
  }
};

QTEST_MAIN(HelpFormTest)
#include "qtest_helpform.moc"
