/*
 * Checks the window's commands and its column of panels: the actions, the menus and toolbars built
 * from them, the surface that reacts to them, and the host that creates and drives panels. The
 * window tests make a plain QMainWindow, create an action map for it, hand that map to the
 * builders or to TCommandSurface, and then trigger actions or compare object names in order. The
 * panel tests use a test controller in place of a document and two small panel classes. AppOptions
 * is global, so the test that changes it puts a saved copy back.
 */
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/window/ActionList.h"
#include "app/window/CommandSurface.h"
#include "app/panels/PanelRegistry.h"
#include "features/Register.h"
#include "app/panels/FeaturesUI.h"
#include "app/Options.h"
#include "tests/layers/TestController.h"

using namespace app;

namespace {

// Turns a menu into a list that can be compared in order. A submenu gives "menu:" and its object
// name, an unnamed separator gives "-", and a separator with a name gives that name, so a named
// slot can be told from a plain line.
QStringList MenuItems(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    out << (a->menu() ? "menu:" + a->menu()->objectName() : a->isSeparator() ? (a->objectName().isEmpty() ? "-" : a->objectName()) : a->objectName());
  return out;
}

// Unlike in MenuItems, a separator gives "-" here even if it has a name.
QStringList BarItems(QToolBar* bar) {
  QStringList out;
  for (QAction* a : bar->actions()) out << (a->isSeparator() ? "-" : a->objectName());
  return out;
}

// A panel that counts how it is driven.
class CountingFeature : public TFeatureEx {
  Q_OBJECT
 public:
  using TFeatureEx::TFeatureEx;
  // Keeps the codes in call order, so a test sees both how often the panel was activated and with
  // what.
  QList<unsigned> activations;
  int resets = 0;
  // The code is noted first, then the base does the real work. That includes resetting the tool:
  // one Activate(0) on a fresh panel leaves resets at 1.
  void Activate(unsigned param) override {
    activations << param;
    TFeatureEx::Activate(param);
  }
  void ResetTool() override { ++resets; }
};
// Derives from TFeature directly, which gives expandingRules a second, plainer panel to switch to.
class OtherFeature : public TFeature {
  Q_OBJECT
 public:
  using TFeature::TFeature;
};

}  // namespace

// Qt Test runs the private slots one after another. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once for a row.
class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void actionsCarryNamesCaptionsAndEveryShortcut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Holds the shortcuts in order, joined by ", ". "Ctrl+V, Shift+Ins" therefore means two
    // shortcuts for one command, and swapping them in the program would fail the row.
    QTest::addColumn<QString>("shortcuts");
    QTest::newRow("open") << "_FileOpen" << "&Open" << "Ctrl+O";
    QTest::newRow("save as") << "_FileSaveAs" << "Save &As..." << "F12";
    QTest::newRow("paste") << "_DoPaste" << "Paste" << "Ctrl+V, Shift+Ins";
    QTest::newRow("paste new") << "_DoPasteNew" << "Paste as new image" << "Ctrl+Alt+V, Alt+Shift+Ins";
    QTest::newRow("comic") << "_CaricatureComicFilter" << "Comic &Effect" << "Ctrl+E, Ctrl+3";
    QTest::newRow("background") << "_ApplyBackground" << "Change Back&ground" << "F7, Ctrl+5";
    // The empty caption is an expected value: this command has a shortcut but no text.
    QTest::newRow("keyboard only") << "_ApplySwap" << "" << "Ctrl+2";
    // A keypad shortcut has a plain twin: Qt on X11 delivers keypad keys to shortcuts without
    // the keypad flag.
    QTest::newRow("zoom in") << "_ViewZoomIn" << "Zoom &In" << "Ctrl+Num++, Ctrl++";
    QTest::newRow("fit") << "_ViewFitToWindow" << "&Fit To Window" << "Ctrl+Num+*, Ctrl+*";
    QTest::newRow("scale down") << "_LayerScaleDown" << "Scale Dow&n" << "Ctrl+Shift+Num+-, Ctrl+Shift+-";
    QTest::newRow("to front") << "_LayerBringToFront" << "Bring to &Front" << "Ctrl+Shift+Up, Ctrl+Shift+]";
    QTest::newRow("warhol") << "_EffectWarholC" << "Warhol (classic)" << "Alt+Shift+W";
    QTest::newRow("help") << "_HelpHelp" << "Mugwright &Help" << "F1";
    QTest::newRow("brush") << "_GraphicBrush" << "&Brush" << "B";
  }
  void actionsCarryNamesCaptionsAndEveryShortcut() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcuts);
    QObject owner;
    TActionMap actions = CreateActions(&owner);
    QAction* a = actions.value(name);
    // A name missing from the map gives a null pointer, and QVERIFY leaves the test before it is
    // used.
    QVERIFY(a);
    QCOMPARE(a->objectName(), name);
    QCOMPARE(a->text(), caption);
    QStringList keys;
    // PortableText does not depend on the platform or language, so the table can hold fixed
    // strings.
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
    QCOMPARE(keys.join(", "), shortcuts);
  }

  // Compares both lists sorted, since the order within the map does not matter. A command that
  // starts enabled without being listed fails the test, and so does a listed one that starts
  // disabled.
  void onlyTheCommandsThatNeedNoDocumentStartEnabled() {
    QObject owner;
    TActionMap actions = CreateActions(&owner);
    QStringList enabled;
    for (QAction* a : actions)
      if (a->isEnabled()) enabled << a->objectName();
    enabled.sort();
    QStringList want = ActionsWithoutDocument();
    want.sort();
    QCOMPARE(enabled, want);
    QVERIFY(!actions.value("_FiltersLastFilter")->isVisible());
    // The toggle starts checked because the bar starts shown. mainToolbarFollowsItsToggle builds
    // on this: its first trigger hides the bar.
    QVERIFY(actions.value("_PanelMain")->isChecked() && actions.value("_PanelMain")->isCheckable());
    QVERIFY(actions.value("_HelpHelp")->toolTip() == "View Mugwright help");
  }

  void menusHoldTheirCommandsInOrder() {
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    BuildMainMenu(w.menuBar(), actions);
    QStringList menus;
    for (QAction* a : w.menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Caricature", "&Instrument", "Effect&s", "&Layer",
                                 "Ac&quire", "&Tools", "&Help"}));
    // findChild searches below the menu bar at any depth, so it also reaches mnuFilters, whose
    // title is not among those on the bar.
    auto* file = w.menuBar()->findChild<QMenu*>("mnuFile");
    QCOMPARE(MenuItems(file), (QStringList{"_FileNew", "_FileOpen", "_FileSave", "_FileSaveAs", "-", "_FilePrint",
                                            "-", "_FileEmail", "-", "_LoadPlugins", "mniMRUListStart",
                                            "mniMRUListEnd", "_Exit"}));
    auto* layer = w.menuBar()->findChild<QMenu*>("mnuLayer");
    // Just the two ends of this menu are fixed here: a submenu first and the opacity command last.
    QCOMPARE(MenuItems(layer).first(), QString("menu:mnuInsert"));
    QVERIFY(MenuItems(layer).endsWith("_LayerOpacity"));
    auto* filters = w.menuBar()->findChild<QMenu*>("mnuFilters");
    // The comparison is exact, so the trailing blank belongs to the title.
    QCOMPARE(filters->title(), QString("&Filters "));
    QCOMPARE(MenuItems(filters), (QStringList{"_FiltersLastFilter", "mniLastFilter"}));
    // Keyboard-only commands still answer their shortcuts on the window.
    QVERIFY(w.actions().contains(actions.value("_ApplyCaricature")));
  }

  void toolbarsCarryTheirCommandsOnFixedButtons() {
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    QToolBar* top = BuildMainToolbar(&w, actions);
    QToolBar* left = BuildLeftToolbar(&w, actions);
    QCOMPARE(BarItems(top), (QStringList{"_FileOpen", "_FileSave", "_FilePrint", "_FileEmail", "-",
                                         "_CaptureBrowse", "_CaptureWebcam", "-", "_HelpHelp", "_HelpTutorial"}));
    QCOMPARE(BarItems(left), (QStringList{"_GraphicMove", "_GraphicCrop", "_GraphicEraser", "_GraphicBrush",
                                          "_GraphicClone", "_GraphicEyedropper", "_GraphicSelectColor",
                                          "_GraphicText", "-", "_DoUndo", "_DoReload", "_LayerDelete", "-",
                                          "_ViewZoomIn", "_ViewZoomOut", "_ViewOriginalSize", "-", "_InsertClipart",
                                          "_LayersMerge", "_LayerSendDown", "_LayerBringUp",
                                          "_SetTransparencySelection"}));
    QCOMPARE(w.toolBarArea(left), Qt::LeftToolBarArea);
    for (QAction* a : left->actions()) {
      // A separator has no tool button, and the cast below would give null for it.
      if (a->isSeparator()) continue;
      auto* b = qobject_cast<QToolButton*>(left->widgetForAction(a));
      // The window is not shown in this test, so the size has to be set when the bar is built and
      // cannot come from a layout pass.
      QCOMPARE(b->size(), QSize(31, 30));
      QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    }
  }

  // Checking the action must drop the frame and remember the geometry; unchecking it must bring
  // both back.
  void fullScreenRoundTripRestoresTheBounds() {
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    TCommandSurface surface(&w, actions);
    w.setGeometry(100, 120, 640, 480);
    w.show();
    // Read after show(), because the window system may place the window elsewhere than setGeometry
    // asked.
    const QRect before = w.geometry();
    actions.value("_ViewFullScreen")->setChecked(true);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(surface.SavedBounds(), before);
    actions.value("_ViewFullScreen")->setChecked(false);
    QVERIFY(!(w.windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(w.geometry(), before);
  }

  void mainToolbarFollowsItsToggle() {
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    TCommandSurface surface(&w, actions);
    QToolBar* top = BuildMainToolbar(&w, actions);
    // The surface acts on the bar it is given, so this comes before the toggle is triggered.
    surface.SetMainToolbar(top);
    // isVisible() is false for a child of a hidden window, so without this the last check would
    // fail.
    w.show();
    actions.value("_PanelMain")->trigger();
    QVERIFY(!top->isVisible());
    actions.value("_PanelMain")->trigger();
    QVERIFY(top->isVisible());
  }

  void tutorialAndAboutOpenTheConfiguredPages() {
    QCOMPARE(AboutVersionLine(), QString("version 6.0, build 001"));
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    TCommandSurface surface(&w, actions);
    QList<QUrl> opened;
    // Takes the place of opening a page: nothing leaves the test, and the addresses are kept in
    // order.
    surface.OpenUrl = [&](const QUrl& u) { opened << u; return true; };
    const TOptions saved = AppOptions;
    AppOptions.WebTutorial = "https://example.test/tutorial";
    AppOptions.WebSite = "https://example.test/";
    actions.value("_HelpTutorial")->trigger();
    QString title, version;
    QSize picture;
    // The About box is modal, so the trigger below does not return until it closes. The timer has
    // to be set first; it then fires in the box's event loop, copies what the box shows and
    // accepts it.
    QTimer::singleShot(0, [&] {
      auto* box = w.findChild<QDialog*>("AboutBox");
      QVERIFY(box);
      title = box->windowTitle();
      picture = box->findChild<QLabel*>("imgAbout")->pixmap().size();
      version = box->findChild<QLabel*>("lblVersion")->text();
      auto* link = box->findChild<QLabel*>("lblLink");
      QVERIFY(link->text().contains("Visit us online at https://example.test/"));
      // The signal is sent by hand in place of a click and must reach the same OpenUrl hook.
      emit link->linkActivated("https://example.test/");
      box->accept();
    });
    actions.value("_HelpAbout")->trigger();
    // Put back before the comparisons, since a failing QCOMPARE leaves the function and would skip
    // a later restore.
    AppOptions = saved;
    QCOMPARE(title, QString("About Mugwright"));
    QCOMPARE(version, AboutVersionLine());
    QCOMPARE(picture, QSize(128, 128));
    QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.test/tutorial"), QUrl("https://example.test/")}));
  }

  void helpKeywordOfTheTools_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("keyword");
    // The expected keyword is the answer when the present one is "Panel". Tool 0 keeps it, 176
    // empties it, and the other rows replace it with a topic of their own.
    QTest::newRow("move keeps") << 0 << "Panel";
    QTest::newRow("crop") << 2 << "Cropping Images";
    QTest::newRow("clone") << 178 << "Clone Stamp";
    QTest::newRow("warp") << 193 << "Caricature Panel";
    QTest::newRow("wizard") << 202 << "Caricature Panel";
    QTest::newRow("head on body") << 251 << "Face and Body Swap Panel";
    QTest::newRow("brush empties") << 176 << "";
  }
  void helpKeywordOfTheTools() {
    QFETCH(int, tool);
    QFETCH(QString, keyword);
    QCOMPARE(HelpKeywordForTool(tool, "Panel"), keyword);
  }

  // Registers the real panels, lets the host create them from the registry and checks the column
  // from top to bottom.
  void panelColumnHoldsTheTenRegistryPanelsCollapsed() {
    TCategoryPanelGroup group;
    layers::test::TestController ctl;
    TFeatureHost host(&group, &ctl);
    TPanelRegistry registry;
    features::RegisterPanels(registry);
    host.CreateRegisteredPanels(registry);
    QStringList captions;
    for (TCategoryPanel* p : group.Panels()) {
      captions << p->Caption();
      QVERIFY(p->Collapsed());
      // A collapsed panel is one pixel higher than its header.
      QCOMPARE(p->height(), TCategoryPanel::kHeaderHeight + 1);
      QCOMPARE(p->Feature()->Controller(), &ctl);
      QVERIFY(!p->Feature()->isEnabled());
    }
    QCOMPARE(captions, (QStringList{"Caricature", "Face / Body Swap", "Comic", "Effects", "Change Background",
                                    "Zandry Overlays", "Speech Bubbles", "Brush", "Color Balance", "Text Tool"}));
    // Positions count from 0, so 8 is the ninth panel, "Color Balance", and its image has the same
    // number.
    QCOMPARE(group.Panels()[8]->ImageIndex(), 8);
    QCOMPARE(group.width(), 264);
    QVERIFY(dynamic_cast<TFeatureEx*>(host.FeatureOf(TPanelRole::ColorBalance)));
    QCOMPARE(host.FindFeaturePanel(TPanelRole::TextTool), group.Panels()[9]);
    host.BroadcastState(stateEnabled);
    QVERIFY(group.Panels()[0]->Feature()->isEnabled());
    // A broadcast replaces the former state: 0 lacks stateEnabled, so the panel enabled a moment
    // ago is disabled again.
    host.BroadcastState(0);
    QVERIFY(!group.Panels()[0]->Feature()->isEnabled());
  }

  // Follows two panels through opening by hand, by command, and with several kept open. The steps
  // build on each other, because the recorded codes add up from one to the next.
  void expandingRules() {
    TCategoryPanelGroup group;
    layers::test::TestController ctl;
    TFeatureHost host(&group, &ctl);
    TCategoryPanel* a = host.CreateFeaturePanel(
        {TPanelRole::Caricature, "x", 0, [](const TPanelContext& c) -> TFeature* { return new CountingFeature(c.Owner); }});
    TCategoryPanel* b = host.CreateFeaturePanel(
        {TPanelRole::Swap, "y", 1, [](const TPanelContext& c) -> TFeature* { return new OtherFeature(c.Owner); }});
    auto* counting = static_cast<CountingFeature*>(a->Feature());
    int moveTool = 0;
    host.OnSelectMoveTool = [&] { ++moveTool; };
    group.CollapseAll();
    // By hand: the others collapse and the panel is activated as opened by the user.
    b->Expand();
    a->Expand();
    QVERIFY(b->Collapsed());
    QCOMPARE(counting->activations, (QList<unsigned>{kActivateByUser}));
    QCOMPARE(host.ActiveFeature(), counting);
    // A command on the already active panel activates it once, with its code.
    host.SelectPanel(TPanelRole::Caricature, 193);
    // The count covers the two openings by hand as well: the whole sequence so far may choose the
    // move tool just once.
    QCOMPARE(moveTool, 1);
    QCOMPARE(counting->activations, (QList<unsigned>{kActivateByUser, 193}));
    // Keeping panels open: expanding another leaves this one open.
    host.SetExpandingUI(true);
    host.ActivatePanel(TPanelRole::Swap, 0);
    QVERIFY(!a->Collapsed());
    QVERIFY(!b->Collapsed());
    host.SetExpandingUI(false);
    host.ClearActiveFeature();
    QCOMPARE(host.ActiveFeature(), nullptr);
  }

  // The master copy is the picture that Reset() puts back. Here a white 2 × 1 layer becomes the
  // master, the layer is resized to 5 × 5, and Reset() must bring back width 2 and the white
  // pixel.
  void masterCopyNeedsAnActiveImageAndResetPutsItBack() {
    layers::test::TestController ctl;
    CountingFeature f;
    f.SetController(&ctl);
    f.Activate(0);  // no active image: master stays empty, the tool is still reset
    QVERIFY(f.MasterImage().Empty());
    QCOMPARE(f.resets, 1);
    gr::TLayerCollection c;
    auto* layer = c.Add<layers::TLayer>();
    layer->Bitmap().SetSize(2, 1);
    layer->Bitmap().Clear(gr::clWhite32);
    ctl.activeLayer = layer;
    // This message makes the panel take its copy of the layer that is now active.
    f.Notify(msgLayerChanged);
    QCOMPARE(f.MasterImage().Width(), 2);
    layer->Bitmap().SetSize(5, 5);
    f.Reset();
    QCOMPARE(layer->Bitmap().Width(), 2);
    QCOMPARE(layer->Bitmap().Pixel(1, 0), gr::clWhite32);
    // One reset came from Activate; the layer message and Reset() together add two.
    QCOMPARE(f.resets, 3);
  }

  // Apply() marks the panel active. Enabling the panel takes the mark off, and so does a change of
  // layer.
  void applyStateClearsOnEnableAndLayerChange() {
    TFeatureFx f;
    f.Apply();
    QVERIFY(f.Active());
    f.SetState(stateEnabled);
    QVERIFY(!f.Active() && f.isEnabled());
    f.Apply();
    f.Notify(msgLayerChanged);
    QVERIFY(!f.Active());
  }

  // The key B is both a letter and the brush's shortcut. It goes to the text while BoundTextLayer
  // gives a layer that is being edited, and to the action when there is no such layer.
  void typingIntoABoundTextLayerIsNotAShortcut() {
    QMainWindow w;
    TActionMap actions = CreateActions(&w);
    BuildMainMenu(w.menuBar(), actions);
    TCommandSurface surface(&w, actions);
    QAction* brush = actions.value("_GraphicBrush");
    // A disabled action does not answer its shortcut, and no document is open here to enable this
    // one.
    brush->setEnabled(true);
    int brushChosen = 0;
    connect(brush, &QAction::triggered, [&] { ++brushChosen; });
    gr::TLayerCollection c;
    layers::test::TestController ctl;
    auto* text = c.Add<layers::TTextLayer>();
    text->SetController(&ctl);
    text->Init(false);
    text->SetText("A");
    layers::TTextLayer* bound = nullptr;
    // Captures bound by reference, so assigning it later changes the answer without setting the
    // hook again.
    surface.BoundTextLayer = [&] { return bound; };
    auto* focus = new QWidget(&w);
    w.setCentralWidget(focus);
    focus->setFocusPolicy(Qt::StrongFocus);
    w.show();
    // Window shortcuts work while the window is active, so keys sent earlier could miss the
    // action.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_B);
    QCOMPARE(brushChosen, 1);  // no text layer: the shortcut runs
    bound = text;
    text->SetEditing(true);
    QTest::keyClick(focus, Qt::Key_B);
    QCOMPARE(brushChosen, 1);
    // The letter is added after the "A", in lower case because no Shift was sent.
    QCOMPARE(text->Text(), QString("Ab"));
    text->SetEditing(false);
  }
};

// QTEST_MAIN makes the QApplication that widgets need. The .moc include follows because classes
// with Q_OBJECT are defined in this source file.
QTEST_MAIN(CommandsTest)
#include "qtest_commands.moc"
