// The animation panel: frames from the flattened document, their order and selection, the
// list's columns and thumbnails, saving through the writers, and the panel in the window.
#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <fstream>

#include "app/Options.h"
#include "app/window/frmMain.h"
#include "features/ftAnimate.h"
#include "features/ftBrush.h"
#include "program/Composition.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/app/UserFolders.h"
#include "tests/layers/TestController.h"

using namespace features;
using gr::TBitmap32;

namespace {

// The window as the panel sees it: documents to flatten, in turn, and the busy-cursor commands.
class AnimateWindow : public layers::test::TestController {
 public:
  // Each added frame takes the front entry, so a test must not add more frames than there are
  // entries here.
  std::deque<TBitmap32> documents;
  // Kept in call order, so a test can check that the busy cursor comes first and the restore after
  // it.
  std::vector<int> commands;
  std::unique_ptr<TBitmap32> GetFlattenedImage() override {
    auto b = std::make_unique<TBitmap32>(documents.front());
    documents.pop_front();
    return b;
  }
  int ExecuteCommand(int command, int) override {
    commands.push_back(command);
    return 0;
  }
};

TBitmap32 Filled(int w, int h, gr::TColor32 c) {
  TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

// Frame k of the fixture is told apart by its top-left pixel.
const gr::TColor32 kMarks[] = {storage::clAnimationKey32, 0xFF2040C0u, 0xFF30A050u};

// A panel on a fake window with up to three frames already added. The window is declared first
// because the panel is given its address, and so it is also destroyed last.
struct Panel {
  AnimateWindow window;
  TAnimatePanel panel{&window};
  int asked = 0;
  QString answer;
  explicit Panel(int frames = 3) {
    TBitmap32 transparent = Filled(40, 30, 0x00000000u);
    // The transparent document comes back from the panel filled with the key colour, which is why
    // kMarks[0] is that colour. The third one has another size, so the frames are not all alike in
    // shape.
    window.documents = {transparent, Filled(40, 30, kMarks[1]), Filled(50, 20, kMarks[2])};
    // Stands in for the file dialog: it counts how often a name was asked for and returns the
    // prepared answer. An empty answer means the user cancelled.
    panel.AskFileName = [this] {
      ++asked;
      return answer;
    };
    panel.resize(600, TAnimatePanel::kHeight);
    panel.show();
    for (int i = 0; i < frames; ++i) panel.btnAnimationAddClick();
  }
  // Spells the frame order as digits, "021" for instance. A frame that matches no mark adds
  // nothing, so it shows up as a shorter string.
  QString Order() const {
    QString order;
    for (const TBitmap32& f : panel.Frames())
      for (int k = 0; k < 3; ++k)
        if (f.Pixel(0, 0) == kMarks[k]) order += QString::number(k);
    return order;
  }
  QLineEdit* rate() { return panel.findChild<QLineEdit*>("AnimateSpinEdit"); }
  QCheckBox* loop() { return panel.findChild<QCheckBox*>("chLoopAnimation"); }
  // The list as drawn, at the centre of item i's thumbnail.
  QColor ThumbnailCentre(int i) {
    TAnimateListBox* list = panel.AnimateListBox();
    // The uneven margins at the top and bottom move the sampled centre a few pixels below the
    // middle of the item.
    const QRect r = list->visualItemRect(list->item(i)).adjusted(2, 14, -2, -1);
    return list->viewport()->grab().toImage().pixelColor(r.center());
  }
};

std::vector<std::uint8_t> Bytes(const QString& path) {
  // A file that cannot be opened reads as an empty vector, so tests that compare two files also
  // check that one of them is not empty.
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class AnimatePanelTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once, before the first test.
  void initTestCase() { program::ComposeProgram(); }

  void editsOfTheList_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("whiteItem");  // an item whose thumbnail shows white (-1: none looked at)
    QTest::newRow("deleting the last of three selects the new last") << 2 << "delete" << "01" << 1 << 0 << -1;
    QTest::newRow("deleting the first selects the new first") << 0 << "delete" << "12" << 0 << 0 << -1;
    QTest::newRow("deleting the middle selects its follower") << 1 << "delete" << "02" << 1 << 0 << -1;
    QTest::newRow("moving the first left does nothing") << 0 << "left" << "012" << 0 << 0 << -1;
    QTest::newRow("moving the last right does nothing") << 2 << "right" << "012" << 2 << 0 << -1;
    QTest::newRow("moving left keeps the frame selected") << 2 << "left" << "021" << 1 << 0 << -1;
    QTest::newRow("moving right keeps the frame selected") << 0 << "right" << "102" << 1 << 0 << -1;
    // The action is a list of words separated by spaces and carried out in turn; here the list is
    // emptied first and then saved.
    QTest::newRow("saving with no frames shows no dialog") << 1 << "clear save" << "" << -1 << 0 << -1;
    // Item 2 is selected while item 0 is looked at, because a selected item is not filled white.
    QTest::newRow("a transparent document shows white in the list") << 2 << "" << "012" << 2 << 0 << 0;
  }

  void editsOfTheList() {
    QFETCH(int, selected);
    QFETCH(QString, action);
    Panel p;
    p.panel.AnimateListBox()->setCurrentRow(selected);
    for (const QString& a : action.split(' ', Qt::SkipEmptyParts)) {
      if (a == "delete") p.panel.btnAnimationDeleteClick();
      if (a == "left") p.panel.btnAnimationMoveLeftClick();
      if (a == "right") p.panel.btnAnimationMoveRightClick();
      if (a == "clear") p.panel.btnAnimationClearClick();
      if (a == "save") p.panel.btnSaveAnimationClick();
    }
    QFETCH(QString, order);
    QCOMPARE(p.Order(), order);
    // The list widget and the frame vector are separate stores that every edit must keep in step.
    QCOMPARE(p.panel.AnimateListBox()->count(), int(p.panel.Frames().size()));
    QFETCH(int, selection);
    QFETCH(int, dialogs);
    QCOMPARE(p.panel.AnimateListBox()->currentRow(), selection);
    QCOMPARE(p.asked, dialogs);
    // When no name was asked for, the cursor must not have been touched either.
    if (p.asked == 0) QVERIFY(p.window.commands.empty());
    QFETCH(int, whiteItem);
    if (whiteItem >= 0) QCOMPARE(p.ThumbnailCentre(whiteItem), QColor(Qt::white));
  }

  void addedFrameIsKeyedAndSelected() {
    Panel p(1);
    const TBitmap32& frame = p.panel.Frames().front();
    QCOMPARE(frame.Pixel(5, 5), storage::clAnimationKey32);
    // The stored frame keeps the key colour, while the image made for display is fully transparent
    // at the same pixel.
    QCOMPARE(p.panel.Shown(0).pixel(5, 5), 0u);  // the list leaves the key colour out
    QCOMPARE(p.panel.AnimateListBox()->currentRow(), 0);
    QCOMPARE(p.panel.AnimateListBox()->item(0)->text(), QString("name"));
    QVERIFY(p.ThumbnailCentre(0) != QColor(Qt::white));  // a selected item is not filled white
  }

  void oneColumnPer68Pixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The count is the width divided by 68, rounded down, but at least 1: 50 gives 0 and is raised
    // to 1, 135 gives 1, 136 gives 2 and 700 gives 10.
    QTest::newRow("narrower than a column") << 50 << 1;
    QTest::newRow("one column") << 135 << 1;
    QTest::newRow("exactly two") << 136 << 2;
    QTest::newRow("wide") << 700 << 10;
  }

  void oneColumnPer68Pixels() {
    QFETCH(int, width);
    TAnimateListBox list;
    list.resize(width, 80);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QFETCH(int, columns);
    QCOMPARE(list.Columns(), columns);
  }

  void framesPerSecondBetweenOneAndThirty() {
    Panel p(0);
    QCOMPARE(p.rate()->text(), QString("1"));
    QVERIFY(!p.loop()->isChecked());
    auto* upDown = p.panel.findChild<TUpDown*>("UpDown1");
    // False steps down and true steps up. The rate starts at its lower limit, so the step down has
    // no effect, and 40 steps up would pass 30 if nothing held them.
    upDown->Click(false);
    QCOMPARE(p.rate()->text(), QString("1"));
    for (int i = 0; i < 40; ++i) upDown->Click(true);
    QCOMPARE(p.rate()->text(), QString("30"));
  }

  void aTypedRateIsHeldToOneToThirty_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("delay");  // of the first frame, in hundredths of a second
    // The rate is first held to 1 to 30, then the delay is 100 divided by it, rounded down: 45
    // becomes 30 and gives 3, 7 gives 14, and both 0 and -5 become 1 and give 100.
    QTest::newRow("above the range") << "45" << 3;
    QTest::newRow("the top") << "30" << 3;
    QTest::newRow("inside") << "7" << 14;
    QTest::newRow("zero") << "0" << 100;
    QTest::newRow("negative") << "-5" << 100;
  }

  void aTypedRateIsHeldToOneToThirty() {
    QFETCH(QString, typed);
    QTemporaryDir dir;
    Panel p(2);
    // The box already holds "1", which would otherwise mix with the typed digits.
    p.rate()->clear();
    QTest::keyClicks(p.rate(), typed);
    // The box still shows what was typed, so the limit seen in the file is applied when saving.
    QCOMPARE(p.rate()->text(), typed);
    p.answer = dir.filePath("a.gif");
    p.panel.btnSaveAnimationClick();
    // The first graphic control extension: 21 F9 04, flags, then the delay, low byte first.
    const std::vector<std::uint8_t> gif = Bytes(p.answer);
    const std::uint8_t gce[] = {0x21, 0xF9, 0x04};
    const auto at = std::search(gif.begin(), gif.end(), std::begin(gce), std::end(gce));
    // If the marker is missing, the search returns the end and the distance is 0. Six bytes are
    // needed because the delay sits at offsets 4 and 5.
    QVERIFY(gif.end() - at >= 6);
    QFETCH(int, delay);
    QCOMPARE(at[4] | at[5] << 8, delay);
  }

  void saveWritesWithTheRateAndLoopAndRestoresTheCursor() {
    QTemporaryDir dir;
    Panel p(2);
    p.rate()->setText("7");
    p.loop()->setChecked(true);
    // The capital extension checks that the writer is chosen regardless of case.
    p.answer = dir.filePath("a.GIF");
    p.panel.btnSaveAnimationClick();
    QCOMPARE(p.asked, 1);
    QCOMPARE(p.window.commands, (std::vector<int>{layers::cmdBusyCursor, layers::cmdRestoreCursor}));
    const std::string expected = dir.filePath("expected.gif").toStdString();
    // The reference file is made straight from the panel's frames with 7 frames a second and
    // looping on, so any difference comes from what the panel passed to the writer.
    storage::SaveAnimation(p.panel.Frames(), {7, true}, expected);
    QVERIFY(!Bytes(p.answer).empty());
    QVERIFY(Bytes(p.answer) == Bytes(QString::fromStdString(expected)));

    // Cancelled, and an extension no writer takes: nothing is written, the cursor comes back.
    for (const QString& answer : {QString(), dir.filePath("a.png")}) {
      // The log would otherwise still hold the commands of the previous save.
      p.window.commands.clear();
      p.answer = answer;
      p.panel.btnSaveAnimationClick();
      QCOMPARE(p.window.commands, (std::vector<int>{layers::cmdBusyCursor, layers::cmdRestoreCursor}));
    }
    QVERIFY(!QFile::exists(dir.filePath("a.png")));
  }

  void aRateThatIsNotANumberRaisesAndRestoresTheCursor() {
    QTemporaryDir dir;
    Panel p(1);
    p.rate()->setText("abc");
    p.answer = dir.filePath("a.gif");
    QString error;
    try {
      // The slot is called directly and not through a signal, so the exception reaches this
      // handler.
      p.panel.btnSaveAnimationClick();
    } catch (const std::exception& e) {
      error = e.what();
    }
    QCOMPARE(error, QString("'abc' is not a valid integer value"));
    // The restore must follow even though the save ended in an exception.
    QCOMPARE(p.window.commands, (std::vector<int>{layers::cmdBusyCursor, layers::cmdRestoreCursor}));
    QVERIFY(!QFile::exists(p.answer));
  }

  // The panel in the editor and mugwright-cli write the same bytes for the same pictures.
  void windowPanelAndCliWriteTheSameFiles() {
    TScopedUserFolders folders;
    QTemporaryDir dir;
    // Options are reset before the window is built, because the check below that the dock is
    // hidden relies on the defaults.
    app::AppOptions = app::TOptions{};
    app::TVantor w;
    w.show();
    auto* panel = w.findChild<TAnimatePanel*>("AnimatePanel");
    QVERIFY(panel);
    QCOMPARE(panel->height(), TAnimatePanel::kHeight);
    auto* dock = w.findChild<QDockWidget*>("BottomDock");
    QCOMPARE(w.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QVERIFY(dock->isHidden());  // "UI.AnimatePanel" is off by default
    w.Action("_PanelAnimate")->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(panel->AnimateListBox()));
    const QString astronaut = QString::fromStdString(mwtest::Fixture("astronaut.png"));
    w.OpenImage(astronaut, 0);
    panel->btnAnimationAddClick();
    w.Action("_DoFlipHorz")->trigger();
    const QString flipped = dir.filePath("flipped.png");
    // The flipped document is saved so that the command-line tool can read as its second picture
    // what the panel takes as its second frame. PNG is lossless, so the pixels survive the trip.
    w.SaveDocument(flipped);
    panel->btnAnimationAddClick();
    panel->findChild<QLineEdit*>("AnimateSpinEdit")->setText("4");
    panel->findChild<QCheckBox*>("chLoopAnimation")->setChecked(true);
    for (const QString ext : {"gif", "swf", "webp"}) {
      const QString fromPanel = dir.filePath("panel." + ext), fromCli = dir.filePath("cli." + ext);
      // The name is captured by reference, which holds because the panel asks for it within this
      // pass and the next pass installs a new function.
      panel->AskFileName = [&] { return fromPanel; };
      panel->btnSaveAnimationClick();
      // The rate and the loop flag repeat what was set in the panel. All values go into one arg
      // call, so a percent sign in a path is not taken for a placeholder.
      const QString command = QString("'%1' animate '%2' '%3' '%4' --fps 4 --loop").arg(MW_CLI, fromCli, astronaut, flipped);
      QCOMPARE(std::system(command.toLocal8Bit().constData()), 0);
      QVERIFY2(!Bytes(fromPanel).empty(), qPrintable(ext));
      QVERIFY2(Bytes(fromPanel) == Bytes(fromCli), qPrintable(ext));
    }
  }
};

// Supplies main with a Qt application. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(AnimatePanelTest)
#include "qtest_animatepanel.moc"
