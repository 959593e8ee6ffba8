// The caricature panel inside the composed main window: its commands choose the brushes, its
// controls feed the distortion brush, and a stroke made with the pointer shows in the view.
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

#include "app/Commons.h"
#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/panels/FeaturesUI.h"
#include "app/Options.h"
#include "app/window/PaintBox.h"
#include "app/window/frmMain.h"
#include "features/ftCaricature.h"
#include "tests/Fixtures.h"
#include "tests/app/UserFolders.h"

using namespace app;
using layers::TDocument;
using namespace gr;
using features::TCaricature;
using features::TUpDown;

namespace {

// The scoped folders are declared before the window, so they are in place when it is built and
// outlive it when it closes.
struct Editor {
  TScopedUserFolders folders;
  std::unique_ptr<TVantor> window;

  Editor() {
    // The options are global, so they go back to their defaults before the window is built;
    // otherwise an earlier test could shape this one.
    AppOptions = TOptions{};
    window = std::make_unique<TVantor>();
    window->resize(1000, 800);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Shortcuts reach only an active window, so the test that presses W depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }
  void Open(const std::string& file) {
    window->OpenImage(QString::fromStdString(file), 0);
    // Events queued by opening the picture are handled here, so the tests start from a settled
    // view.
    QCoreApplication::processEvents();
  }

  layers::TDocument& doc() { return window->Document(); }
  TCaricature& panel() { return *window->Features().FeatureAs<TCaricature>(TPanelRole::Caricature); }
  template <class T>
  T* child(const char* name) { return panel().findChild<T*>(name); }
  QWidget* viewport() { return window->PaintBox()->viewport(); }
  const effects::TDistortionStroke& stroke() { return window->Tools().Stroke(); }
  void Trigger(const char* action) { window->Action(action)->trigger(); }
  // The view point of a canvas point.
  QPoint At(float x, float y) {
    // The quarter pixel aims inside the canvas pixel instead of at its corner, before the result
    // is rounded down to a whole view pixel.
    const TFloatPoint p = doc().Layers().LocalToViewport({x + 0.25f, y + 0.25f}, true);
    return QPoint(int(std::floor(p.X)), int(std::floor(p.Y)));
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    // A press names the button both as the cause and as held, a release names it only as the
    // cause, and a plain move names neither. sendEvent returns after the event is handled, so the
    // bitmap can be read straight away.
    QMouseEvent e(type, QPointF(p), viewport()->mapToGlobal(QPointF(p)), button, held, {});
    QApplication::sendEvent(viewport(), &e);
  }
  QImage Shown() {
    // repaint draws at once instead of queueing, so the view is up to date before it is captured.
    window->PaintBox()->viewport()->repaint();
    return viewport()->grab().toImage();
  }
};

}  // namespace

class CaricaturePanelTest : public QObject {
  Q_OBJECT

 private slots:
  void theCommandsChooseTheirToolAndPressItsButton() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    const struct {
      const char* action;
      QKeySequence key;
      int tool;
      const char* button;
    } rows[] = {
        {"_CaricaturePutty", QKeySequence(Qt::Key_P), 192, "tbPutty"},
        {"_CaricatureWarp", QKeySequence(Qt::Key_W), 193, "tbWarp"},
        {"_CaricatureTwirl", QKeySequence(Qt::Key_R), 194, "tbTwirl"},
        {"_CaricatureWizard", QKeySequence(Qt::CTRL | Qt::Key_W), 202, "tbWizard"},
    };
    // Each row runs in the same window, so every command after the first also has to replace the
    // tool and the pressed button left by the one before it.
    for (const auto& row : rows) {
      QCOMPARE(e.window->Action(row.action)->shortcut(), row.key);
      e.Trigger(row.action);
      QCOMPARE(e.window->Decorations().ActiveTool(), row.tool);
      QVERIFY(e.child<QToolButton>(row.button)->isChecked());
      QVERIFY(e.window->Features().IsPanelExpanded(TPanelRole::Caricature));
    }
    // Ctrl+W starts the face rectangle on the crop shade.
    QVERIFY(e.window->Decorations().CropLayer()->Visible());
    // Ctrl+1 only opens the panel: the move tool, the last button left down.
    QCOMPARE(e.window->Action("_ApplyCaricature")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    e.Trigger("_ApplyCaricature");
    QCOMPARE(e.window->Decorations().ActiveTool(), 0);
    // The pressed button and the active tool are separate: the tool is 0, yet the wizard's button
    // stays down from the last row of the loop.
    QVERIFY(e.child<QToolButton>("tbWizard")->isChecked());
  }

  void clickingAButtonChoosesItsBrushAndBuildsIt() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    e.window->Features().ActivatePanel(TPanelRole::Caricature, kActivateByUser);
    e.child<QToolButton>("tbTwirl")->click();
    QCOMPARE(e.window->Decorations().ActiveTool(), 194);
    // The brush map exists right after the click, before any stroke, and is as wide as the
    // starting size of 100.
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 100);
    QCOMPARE(e.child<QToolButton>("tbTwirl")->iconSize(), QSize(90, 90));
    // Counting the pressed buttons proves that they exclude each other; checking only the clicked
    // one would miss a second button left down.
    int down = 0;
    for (const char* name : {"tbPutty", "tbWarp", "tbTwirl", "tbWizard"}) down += e.child<QToolButton>(name)->isChecked();
    QCOMPARE(down, 1);
  }

  void expandingThePanelByItsHeaderSelectsNoTool() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    // Warp is chosen and then left for the move tool, so its button is down while the tool is 0.
    // Expanding the panel must not take that pressed button as a wish to start the brush again.
    e.Trigger("_CaricatureWarp");
    e.Trigger("_GraphicMove");
    e.window->CollapsePanels();
    // The panel sits directly inside its category panel, whose header button opens and closes it.
    // A different parent would make the cast give null.
    TCategoryPanel* header = qobject_cast<TCategoryPanel*>(e.panel().parentWidget());
    QVERIFY(header);
    header->findChild<QToolButton*>("CategoryHeader")->click();
    QVERIFY(!header->Collapsed());
    QCOMPARE(e.window->Decorations().ActiveTool(), 0);
    QVERIFY(e.child<QToolButton>("tbWarp")->isChecked());
  }

  void theSizeIsKeptWithinZeroToAThousandAndRebuildsTheBrush() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    e.Trigger("_CaricatureWarp");
    auto* edit = e.child<QLineEdit>("SizeEdit");
    const struct {
      const char* typed;
      int kept;
    } rows[] = {{"1500", 1000}, {"40", 40}, {"-7", 0}};
    for (const auto& row : rows) {
      // setText runs the change handler before it returns, and the handler writes the limited
      // number back into the box: "1500" becomes "1000" and "-7" becomes "0".
      edit->setText(row.typed);
      QCOMPARE(e.child<QSlider>("SizeBar")->value(), row.kept);
      QCOMPARE(edit->text(), QString::number(row.kept));
      QCOMPARE(e.child<TUpDown>("SizeUpDown")->Position(), row.kept);
      QCOMPARE(e.panel().BrushSize(), row.kept);
    }
    // A size of 0 keeps the maps of the last brush built.
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 40);
    // One step of five takes the size from 0 to 5, which is enough to build the maps again.
    e.child<TUpDown>("SizeUpDown")->Click(true);
    QCOMPARE(e.child<QSlider>("SizeBar")->value(), 5);
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 5);
    edit->setText("1500");
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 1000);
    // The left and right buttons have maps of their own, and both must follow the new size.
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmRight).Width(), 1000);
  }

  void theEffectReachesTheBrushWithinMinusToPlusAHundred() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    e.Trigger("_CaricatureTwirl");
    auto* edit = e.child<QLineEdit>("PinchEdit");
    const struct {
      const char* typed;
      int bar;
      float pinch;
    } rows[] = {{"150", 100, 1.0f}, {"-250", -100, -1.0f}, {"30", 30, 0.3f}};
    for (const auto& row : rows) {
      edit->setText(row.typed);
      QCOMPARE(e.child<QSlider>("PinchBar")->value(), row.bar);
      QCOMPARE(e.child<TUpDown>("PinchUpDown")->Position(), row.bar);
      QCOMPARE(e.panel().BrushPinch(), row.bar);
      // The brush takes the limited percentage as a fraction: 150 is cut to 100 and arrives as
      // 1.0, -250 arrives as -1.0, and 30 as 0.3.
      QCOMPARE(e.stroke().GenericBrush().Pinch(), row.pinch);
    }
  }

  void aClearedSizeBoxWaitsAndLettersAreRefused() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    e.Trigger("_CaricaturePutty");
    auto* edit = e.child<QLineEdit>("SizeEdit");
    // Unlike a number out of range, an empty text is not replaced, so that the user can go on
    // typing. The slider, the up-down and the brush keep 100 until then.
    edit->clear();
    QCOMPARE(e.child<QSlider>("SizeBar")->value(), 100);
    QCOMPARE(e.child<TUpDown>("SizeUpDown")->Position(), 100);
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 100);
    TRecordingMessageBoxes boxes;
    IMessageBoxes* old = SetMessageBoxes(&boxes);
    QTest::keyClicks(edit, "x");
    // The earlier message handler is put back before the records are compared, since a failing
    // check leaves the function while the global would still point at the local recorder.
    SetMessageBoxes(old);
    QCOMPARE(e.child<QSlider>("SizeBar")->value(), 100);
    QCOMPARE(int(boxes.Records.size()), 1);
    QCOMPARE(boxes.Records[0].Text, QString("'x' is not a valid integer value"));
    // The refused letter leaves nothing behind that blocks input: the next valid number builds the
    // brush as usual.
    edit->setText("60");
    QCOMPARE(e.stroke().BrushMap(effects::TBrushToolMode::btmLeft).Width(), 60);
  }

  // The whole road of a user's stroke: the key chooses the brush through the panel, the
  // pointer presses on the view, the 50 ms timer repeats the brush, and the view shows it.
  void aWarpHeldOnAnEyeChangesThePictureTheViewShows() {
    Editor e;
    e.Open(mwtest::Fixture("astronaut.png"));
    QTest::keyClick(e.window.get(), Qt::Key_W);
    QCOMPARE(e.window->Decorations().ActiveTool(), 193);
    // This must be a copy, as the stroke changes the layer's bitmap in place.
    const TBitmap32 photo(e.doc().BackgroundLayer()->Bitmap());
    const QImage before = e.Shown();
    const QPoint eye = e.At(200, 110);
    e.Mouse(QEvent::MouseMove, eye, Qt::NoButton, Qt::NoButton);
    e.Mouse(QEvent::MouseButtonPress, eye, Qt::LeftButton, Qt::LeftButton);
    // Taken between the press and the wait, so it holds what the press alone did. Comparing the
    // end with this copy instead of with the photo counts only what the timer added.
    const TBitmap32 once(e.doc().BackgroundLayer()->Bitmap());
    // At 50 ms a tick, 260 ms leaves room for about five repeats while the pointer stands still.
    QTest::qWait(260);
    e.Mouse(QEvent::MouseButtonRelease, eye, Qt::LeftButton, Qt::NoButton);
    const TBitmap32& now = e.doc().BackgroundLayer()->Bitmap();
    int changedByTimer = 0;
    // The area is 100 x 100 around the eye at (200, 110), as large as the brush. More than 500 of
    // its 10000 pixels must change, which leaves room for flat areas where moved pixels look
    // alike.
    for (int y = 60; y < 160; ++y)
      for (int x = 150; x < 250; ++x) changedByTimer += now.Pixel(x, y) != once.Pixel(x, y);
    QVERIFY2(changedByTimer > 500, qPrintable(QString::number(changedByTimer)));
    // Far from the brush nothing moved.
    QCOMPARE(now.Pixel(10, 500), photo.Pixel(10, 500));
    // Move the pointer off so that the outline does not count as a change.
    e.Mouse(QEvent::MouseMove, e.At(500, 500), Qt::NoButton, Qt::NoButton);
    const QImage after = e.Shown();
    // Both captures are read at the same coordinates below, which is meaningful only if they are
    // equally large.
    QCOMPARE(after.size(), before.size());
    const QPoint c = e.At(200, 110);
    int shownChanged = 0;
    // This counts view pixels and not canvas pixels, in a square of 80 x 80 around the eye. It
    // catches the case where the layer has changed but the view was not redrawn.
    for (int y = c.y() - 40; y < c.y() + 40; ++y)
      for (int x = c.x() - 40; x < c.x() + 40; ++x) shownChanged += before.pixel(x, y) != after.pixel(x, y);
    QVERIFY2(shownChanged > 500, qPrintable(QString::number(shownChanged)));
  }
};

QTEST_MAIN(CaricaturePanelTest)
#include "qtest_caricature.moc"
