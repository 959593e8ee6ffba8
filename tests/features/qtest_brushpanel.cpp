// The brush panel: three controls per value kept in step, written into the window only while
// a painting tool is active.
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

#include "app/Commons.h"
#include "features/ftBrush.h"
#include "tests/layers/TestController.h"

using namespace app;
using namespace features;

namespace {

// The window as the panel sees it: the active tool and the brush settings it receives.
class BrushWindow : public layers::test::TestController, public IBrushSettings {
 public:
  // Every call is appended, not just the last value kept, so the tests can tell one write from
  // several and can see that nothing was written.
  std::vector<int> sizes, opacities, edgings;
  void SetBrushSize(int size) override { sizes.push_back(size); }
  void SetBrushOpacity(int percent) override { opacities.push_back(percent); }
  void SetBrushEdging(int percent) override { edgings.push_back(percent); }
};

// The window is declared before the panel that holds a pointer to it, so it is destroyed after the
// panel.
struct Panel {
  BrushWindow window;
  TBrushControl panel;
  Panel(int tool) {
    // The tool is set before the panel gets its controller and is enabled, so the panel never sees
    // a different tool.
    window.activeTool = tool;
    panel.SetController(&window);
    panel.SetState(stateEnabled);
  }
  // The lookups go by object name and give null for an unknown one, so renaming a control in the
  // panel breaks these tests at the first use.
  QSlider* bar(const char* name) { return panel.findChild<QSlider*>(name); }
  QLineEdit* edit(const char* name) { return panel.findChild<QLineEdit*>(name); }
  TUpDown* upDown(const char* name) { return panel.findChild<TUpDown*>(name); }
};

}  // namespace

class BrushPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void startsAtTheDefaultsWithOnlyTheRadiusRowShown() {
    Panel p(176);
    // A child widget reports itself visible only once its window is shown, so the checks on the
    // rows below need this call.
    p.panel.show();
    QCOMPARE(p.bar("SizeBar")->minimum(), 1);
    QCOMPARE(p.bar("SizeBar")->maximum(), 500);
    QCOMPARE(p.bar("SizeBar")->value(), 12);
    QCOMPARE(p.edit("SizeEdit")->text(), QString("12"));
    QCOMPARE(p.upDown("SizeUpDown")->Position(), 12);
    QCOMPARE(p.upDown("SizeUpDown")->Increment(), 5);
    QCOMPARE(p.bar("FillBar")->value(), 100);
    QCOMPARE(p.bar("EdgeBar")->value(), 0);
    QVERIFY(p.bar("SizeBar")->isVisible());
    QVERIFY(!p.bar("FillBar")->isVisible());
    QVERIFY(!p.edit("EdgeEdit")->isVisible());
    QCOMPARE(p.panel.property("helpKeyword").toString(), QString("Brush Panel"));
  }

  void withTheMoveToolTheSliderMovesAlone() {
    Panel p(0);
    // Tool 0 is not a painting tool, so the slider's change is passed on neither to the box and
    // the up-down nor to the window.
    p.bar("SizeBar")->setValue(80);
    QCOMPARE(p.bar("SizeBar")->value(), 80);
    QCOMPARE(p.edit("SizeEdit")->text(), QString("12"));
    QCOMPARE(p.upDown("SizeUpDown")->Position(), 12);
    QVERIFY(p.window.sizes.empty());
  }

  void typingIntoTheSizeBoxSetsEveryControlAndTheWindow_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("upDown");
    QTest::addColumn<int>("passed");
    QTest::newRow("brush 250") << 176 << "250" << 250 << 250 << 250;
    // The two limits differ on purpose in this row: the slider and the up-down stop at 500, while
    // the box keeps its text and the window receives the full 900.
    QTest::newRow("eraser 900 beyond the slider") << 177 << "900" << 500 << 500 << 900;
    QTest::newRow("clone 7") << 178 << "7" << 7 << 7 << 7;
    QTest::newRow("fourth brush tool") << 186 << "40" << 40 << 40 << 40;
  }
  void typingIntoTheSizeBoxSetsEveryControlAndTheWindow() {
    QFETCH(int, tool);
    QFETCH(QString, typed);
    QFETCH(int, bar);
    QFETCH(int, upDown);
    QFETCH(int, passed);
    Panel p(tool);
    // The box starts with "12", so without clearing it the typed digits would be added to the old
    // number.
    p.edit("SizeEdit")->clear();
    // The keys arrive one by one and each change is handled, so "250" passes through 2 and 25
    // first. That is why only the last recorded size is compared.
    QTest::keyClicks(p.edit("SizeEdit"), typed);
    QCOMPARE(p.bar("SizeBar")->value(), bar);
    QCOMPARE(p.edit("SizeEdit")->text(), typed);
    QCOMPARE(p.upDown("SizeUpDown")->Position(), upDown);
    QCOMPARE(p.window.sizes.back(), passed);
    // BrushSize follows the slider and not the text, so it gives 500 for a typed 900.
    QCOMPARE(p.panel.BrushSize(), bar);
  }

  void aClearedBoxChangesNothingAndLettersReportTheConversionError() {
    TRecordingMessageBoxes boxes;
    IMessageBoxes* old = SetMessageBoxes(&boxes);
    Panel p(176);
    // An empty box is a normal step while typing a new number, so it is neither treated as 0 nor
    // reported.
    p.edit("SizeEdit")->clear();
    QVERIFY(p.window.sizes.empty());
    QCOMPARE(p.bar("SizeBar")->value(), 12);
    // One letter makes exactly one message, and the last valid size of 12 stays in the slider.
    QTest::keyClicks(p.edit("SizeEdit"), "x");
    SetMessageBoxes(old);
    QVERIFY(p.window.sizes.empty());
    QCOMPARE(p.bar("SizeBar")->value(), 12);
    QCOMPARE(int(boxes.Records.size()), 1);
    QCOMPARE(boxes.Records[0].Text, QString("'x' is not a valid integer value"));
    QCOMPARE(boxes.Records[0].Caption, ApplicationTitle());
  }

  void theUpDownStepsByFiveWithinItsRange() {
    Panel p(176);
    p.upDown("SizeUpDown")->Click(true);
    // The step goes from 12 to 17, and the single entry shows that updating the slider and the box
    // did not write to the window again.
    QCOMPARE(p.window.sizes, std::vector<int>{17});
    QCOMPARE(p.bar("SizeBar")->value(), 17);
    QCOMPARE(p.edit("SizeEdit")->text(), QString("17"));
    p.panel.SetBrushSize(498);
    // A full step would give 503, so it is cut to the upper limit of 500.
    p.upDown("SizeUpDown")->Click(true);
    QCOMPARE(p.window.sizes.back(), 500);
  }

  void theSliderWritesTheWindowOnceWithoutEchoes() {
    Panel p(176);
    p.bar("SizeBar")->setValue(33);
    // Comparing the whole vector is the point here: moving the slider rewrites the box and the
    // up-down, and a handler that answered those changes would add a second 33.
    QCOMPARE(p.window.sizes, std::vector<int>{33});
    QCOMPARE(p.edit("SizeEdit")->text(), QString("33"));
  }

  void theHiddenRowsStoreOpacityAndEdging() {
    Panel p(176);
    p.panel.SetBrushOpacity(55);
    // The value is above the slider's 100, and each place treats it differently: the window and
    // the box get 150, while the slider and BrushEdging stop at 100.
    p.panel.SetBrushEdging(150);
    QCOMPARE(p.window.opacities, std::vector<int>{55});
    QCOMPARE(p.window.edgings, std::vector<int>{150});
    QCOMPARE(p.panel.BrushOpacity(), 55);
    QCOMPARE(p.panel.BrushEdging(), 100);
    QCOMPARE(p.edit("EdgeEdit")->text(), QString("150"));
  }
};

QTEST_MAIN(BrushPanelTest)
#include "qtest_brushpanel.moc"
