// The real main window: opening from the command line, pictures and projects, the caption,
// recent files, the document commands, fit and zoom, the view's pointer and repaint handling.
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "UserFolders.h"

#include "app/Commons.h"
#include "app/panels/PanelRegistry.h"
#include "app/panels/FeaturesUI.h"
#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/Options.h"
#include "app/window/PaintBox.h"
#include "app/window/frmMain.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;
using layers::TLayer;

namespace {

QString Astronaut() { return QString::fromStdString(mwtest::Fixture("astronaut.png")); }

// Maps the window's named commands to their enabled state, so that two moments can be compared as
// a whole. findChildren also searches nested children.
QHash<QString, bool> EnabledStates(const QMainWindow& w) {
  QHash<QString, bool> states;
  for (QAction* a : w.findChildren<QAction*>())
    // Commands only: the recent-files separator shows and hides with the list.
    if (!a->objectName().isEmpty() && !a->isSeparator()) states.insert(a->objectName(), a->isEnabled());
  return states;
}

}  // namespace

// Each test gets temporary user folders, default options and recorded message boxes before it
// makes its own window. Most work goes through the window's actions or controller commands, and
// the results are read from the document, the title, the options and the view. Where the window
// answers later, from the event loop, the checks use the QTRY macros. Tests that depend on view
// coordinates first fix the view area to 1000 × 800, so that scales and margins can be worked out
// by hand.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // The reference stays valid until cleanup or the next call, since window_ owns the window.
  // Showing it only starts things: the first resize and its work may come later, from the event
  // loop.
  TVantor& MakeWindow(const QString& file = QString()) {
    window_ = std::make_unique<TVantor>(file);
    window_->show();
    return *window_;
  }

  // Resizes the window so that the view's area without scroll bars has the given size.
  bool SetViewArea(int w, int h) {
    TPaintBox* box = window_->PaintBox();
    // Each pass corrects the window by what the view still lacks: with 780 × 560 measured and 1000
    // × 800 wanted, it grows by 220 × 240. Events must run before the next measurement, and the
    // limit of 20 ends the loop if the window cannot take that size.
    for (int i = 0; i < 20 && box->FitArea() != QSize(w, h); ++i) {
      const QSize a = box->FitArea();
      window_->resize(window_->size() + QSize(w - a.width(), h - a.height()));
      QCoreApplication::processEvents();
    }
    return box->FitArea() == QSize(w, h);
  }

  TLayer* AddPicture(int w, int h, TColor32 c, const TFloatRect& where) {
    TBitmap32 b = mwtest::Uniform(w, h, c);
    TLayer* l = window_->AddLayerFromBitmap(b, 0);
    // The rectangle sets the drawn size: a 10 × 10 bitmap placed at (5, 6, 25, 26) covers 20 × 20
    // canvas pixels.
    l->SetLocation(where);
    return l;
  }

  layers::TTextLayer* AddText(const QString& text) {
    auto* t = window_->Document().Layers().Add<layers::TTextLayer>();
    t->SetController(window_.get());
    t->SetText(text);
    t->Init(false);
    t->MoveTo(10, 10);
    // The new layer was added above the cover, which has to lie over the document's layers again
    // before the text becomes active.
    window_->Decorations().CoverLayer()->BringToFront();
    window_->SetActiveLayer(t);
    return t;
  }

  // Members are destroyed in reverse order, so the window would go before the boxes and folders it
  // uses even without cleanup.
  std::unique_ptr<TScopedUserFolders> folders_;
  TRecordingMessageBoxes boxes_;
  IMessageBoxes* previous_ = nullptr;
  std::unique_ptr<TVantor> window_;

 private slots:
  void init() {
    // The folders come first, so that the window made later finds no settings of the real user.
    folders_ = std::make_unique<TScopedUserFolders>();
    QVERIFY(folders_->IsValid());
    // The options are global, and recent files or a resize setting from an earlier test would
    // change the results of the next.
    AppOptions = TOptions{};
    boxes_ = TRecordingMessageBoxes{};
    previous_ = SetMessageBoxes(&boxes_);
  }

  void cleanup() {
    // The window goes while its message boxes and folders are still in place; only then are the
    // previous boxes set again.
    window_.reset();
    SetMessageBoxes(previous_);
    folders_.reset();
  }

  void opensTheCommandLineFileOnTheFirstResize() {
    TVantor& w = MakeWindow(Astronaut());
    // The constructor and show have not opened the picture yet, so the title has no file name.
    QCOMPARE(w.windowTitle(), QString("Mugwright 6"));
    QTRY_VERIFY(w.Document().HasDocument());
    QVERIFY(w.Initialized());
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"astronaut.png\""));
    QCOMPARE(w.Document().CanvasWidth(), 512);
    QCOMPARE(AppOptions.RecentFiles, QStringList{Astronaut()});
    QSettings saved(SettingsFilePath(), QSettings::IniFormat);
    // The list is on disk right after opening, without waiting for the window to close, and each
    // name ends with a bar.
    QCOMPARE(saved.value("MRUList").toString(), Astronaut() + "|");
    // Fitted to the view.
    QCOMPARE(w.Zoom(), ClampZoom(w.PaintBox()->FitScale()));
    // Scale 1 would also be the result of no fitting at all, so it is ruled out.
    QVERIFY(w.Zoom() != 1);
  }

  void firstDocumentEnablesExactlyTheDocumentActions() {
    TVantor& w = MakeWindow();
    QTRY_VERIFY(w.Initialized());
    const QHash<QString, bool> before = EnabledStates(w);
    QCOMPARE(DocumentActions().size(), 59);
    // As a set the names still count 59, so none is listed twice.
    QCOMPARE(QSet<QString>(DocumentActions().begin(), DocumentActions().end()).size(), 59);
    for (const QString& name : DocumentActions()) {
      QVERIFY2(w.Action(name), qPrintable(name));
      QVERIFY2(!w.Action(name)->isEnabled(), qPrintable(name));
    }
    w.OpenImage(Astronaut(), 0);
    const QHash<QString, bool> after = EnabledStates(w);
    for (auto it = after.begin(); it != after.end(); ++it) {
      // A listed action must now be enabled and any other must be as it was, so an action enabled
      // by mistake fails as well.
      const bool expected = DocumentActions().contains(it.key()) || before.value(it.key());
      QVERIFY2(it.value() == expected, qPrintable(it.key()));
    }
    // A second document changes nothing.
    w.NewImage(10, 10, 0xFFFFFFFFu);
    QCOMPARE(EnabledStates(w), after);
  }

  void newImageForgetsTheFileAndKeepsTheRecentFiles() {
    TVantor& w = MakeWindow();
    w.NewImage(20, 10, 0xFFFFFFFFu);
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    QVERIFY(AppOptions.RecentFiles.isEmpty());
    w.OpenImage(Astronaut(), 0);
    w.NewImage(20, 10, 0xFFFFFFFFu);
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    QCOMPARE(AppOptions.RecentFiles, QStringList{Astronaut()});
    // Save must ask for a name rather than write the new picture over the astronaut.
    QCOMPARE(w.Document().FileName(), QString());
    // So is a picture made the document directly.
    w.OpenImage(Astronaut(), 0);
    TBitmap32 pasted = mwtest::Uniform(8, 8, 0xFF00FF00u);
    w.OpenImage(pasted, 0);
    // The pasted picture replaces an opened file, and neither its title nor its name may remain.
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    QCOMPARE(w.Document().FileName(), QString());
  }

  void savedProjectOpensWithItsLayers() {
    TVantor& w = MakeWindow();
    w.NewImage(60, 40, 0xFFFF0000u);
    TLayer* layer = AddPicture(10, 10, 0xFF0000FFu, {5, 6, 25, 26});
    w.SetActiveLayer(layer);
    const QString project = folders_->Path("work.qvp");
    w.SaveDocument(project);
    QCOMPARE(AppOptions.RecentFiles, QStringList{project});
    const QString png = folders_->Path("flat.png");
    w.SaveDocument(png);
    QCOMPARE(AppOptions.RecentFiles, (QStringList{png, project}));

    // A different document in between makes sure that what is checked next was read from the
    // project.
    w.NewImage(5, 5, 0xFFFFFFFFu);
    w.OpenImage(project, 0);
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"work.qvp\""));
    // The newest file comes first, and opening one already listed moves it: {flat.png, work.qvp}
    // becomes {work.qvp, flat.png} without a second entry.
    QCOMPARE(AppOptions.RecentFiles, (QStringList{project, png}));
    QCOMPARE(w.Document().FileName(), project);
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(2));
    QCOMPARE(w.Document().CanvasWidth(), 60);
    TLayer* active = w.GetActiveLayer();
    // The active layer comes back with the project, and it has to be a layer of the document
    // rather than the view's frame or cover.
    QVERIFY(w.Document().IsDocumentLayer(active));
    QCOMPARE(active->Location(), (TFloatRect{5, 6, 25, 26}));
    QCOMPARE(w.GetBackgroundImage()->Pixel(0, 0), 0xFFFF0000u);
    QVERIFY(w.Decorations().CoverLayer()->Index() > active->Index());

    // The flattened picture went through the real encoder.
    w.OpenImage(png, 0);
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(1));
    // (10, 10) lies inside the blue layer's (5, 6, 25, 26) and (40, 30) outside it, so one shows
    // the layer and the other the background.
    QCOMPARE(w.GetBackgroundImage()->Pixel(10, 10), 0xFF0000FFu);
    QCOMPARE(w.GetBackgroundImage()->Pixel(40, 30), 0xFFFF0000u);
  }

  void largePicturesOnOpening_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("newHeight");
    // A side of 2000 already counts as large, but the reduction factor is 2000 / 2000 = 1, so even
    // a yes leaves the size alone.
    QTest::newRow("prompt, factor 1") << 2000 << 1000 << "prompt" << true << 2000 << 1000;
    // Reduced without a question: the factor is 4000 / 2000 = 2, which halves both sides.
    QTest::newRow("on") << 4000 << 3000 << "on" << false << 2000 << 1500;
    // One pixel under the limit on both sides. Its area is larger than that of the first row, yet
    // it is neither asked about nor reduced.
    QTest::newRow("below") << 1999 << 1999 << "on" << false << 1999 << 1999;
  }

  void largePicturesOnOpening() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, setting);
    QFETCH(bool, asks);
    QFETCH(int, newWidth);
    QFETCH(int, newHeight);
    TVantor& w = MakeWindow();
    const QString file = folders_->Path("large.png");
    storage::SaveToImageFile(mwtest::Uniform(width, height, 0xFF204060u), file.toStdString());
    AppOptions.AutoResize = setting;
    // The yes is ready in all rows, but only the prompt row may use it; the count of boxes shows
    // that.
    boxes_.Answers = {IDYES};
    w.OpenImage(file, 0);
    QCOMPARE(boxes_.Records.size(), size_t(asks ? 1 : 0));
    if (asks) {
      QCOMPARE(boxes_.Records[0].Caption, QString("Mugwright 6"));
      QCOMPARE(boxes_.Records[0].Flags, MB_YESNO | MB_ICONQUESTION);
      QVERIFY(boxes_.Records[0].Text.startsWith("Your image is very large. Some effects may not function properly.\r"));
    }
    QCOMPARE(w.Document().CanvasWidth(), newWidth);
    QCOMPARE(w.Document().CanvasHeight(), newHeight);
    QCOMPARE(w.GetBackgroundImage()->Width(), newWidth);
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"large.png\""));
    // Fitted to the reduced canvas.
    QCOMPARE(w.Zoom(), ClampZoom(w.PaintBox()->FitScale()));
  }

  void fitScale_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("top");
    // The smaller of 1000 / 4000 and 800 / 1000 is 0.25. The canvas is then 250 high, and centring
    // leaves (800 - 250) / 2 = 275 above it.
    QTest::newRow("wide") << 4000 << 1000 << 0.25 << 275;
    // 800 / 100 = 8 would fit, but the upper limit of 5 holds: 500 high, with (800 - 500) / 2 =
    // 150 above.
    QTest::newRow("small") << 100 << 100 << 5.0 << 150;
    // The height decides, 800 / 1600 = 0.5, and fills the view exactly, so nothing is left above.
    QTest::newRow("tall") << 500 << 1600 << 0.5 << 0;
    // 1000 / 10000 = 0.1 is raised to the lower limit of 0.2. The -1 means that the top is not
    // checked.
    QTest::newRow("below the limit") << 10000 << 100 << 0.2 << -1;
  }

  void fitScale() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, scale);
    QFETCH(int, top);
    TVantor& w = MakeWindow();
    QVERIFY(SetViewArea(1000, 800));
    w.NewImage(width, height, 0xFFFFFFFFu);
    QCOMPARE(w.Zoom(), scale);
    if (top >= 0) QCOMPARE(w.Decorations().CanvasViewRect().Top, top);
    // At the lower limit the canvas may be wider than the view, here 10000 × 0.2 = 2000 pixels, so
    // only the other rows can ask for no scroll bar.
    if (scale > 0.2) QVERIFY(!w.PaintBox()->horizontalScrollBar()->isVisible());
  }

  void zoomCommandsStayWithinTheLimits() {
    TVantor& w = MakeWindow();
    QVERIFY(SetViewArea(1000, 800));
    w.NewImage(400, 300, 0xFFFFFFFFu);
    // A step of 0.1 from here would give 5.05, so the first zoom in is cut to 5 and the second
    // changes nothing.
    w.SetZoom(4.95);
    w.Action("_ViewZoomIn")->trigger();
    QCOMPARE(w.Zoom(), 5.0);
    w.Action("_ViewZoomIn")->trigger();
    QCOMPARE(w.Zoom(), 5.0);
    // A full step down would give 0.15, below the lower limit, so the result is 0.2.
    w.SetZoom(0.25);
    w.Action("_ViewZoomOut")->trigger();
    QCOMPARE(w.Zoom(), 0.2);
    w.Action("_ViewOriginalSize")->trigger();
    QCOMPARE(w.Zoom(), 1.0);
    w.Action("_ViewZoomIn")->trigger();
    // 1.1 has no exact binary form, hence the tolerance.
    QVERIFY(qAbs(w.Zoom() - 1.1) < 1e-9);
    w.Action("_ViewFitToWindow")->trigger();
    // The smaller of 1000 / 400 = 2.5 and 800 / 300 = 2.67.
    QCOMPARE(w.Zoom(), 2.5);
    // The brush outline follows the scale.
    w.SetZoom(0.5);
    QCOMPARE(w.Decorations().BrushLayer()->Radius(), 25);
  }

  void viewMapsControlPointsThroughScaleAndScroll() {
    TVantor& w = MakeWindow();
    QVERIFY(SetViewArea(1000, 800));
    w.NewImage(400, 300, 0xFFFFFFFFu);
    // The canvas becomes 2000 × 1500, larger than the view both ways, so both scroll bars are
    // needed before scrolling can be tested.
    w.SetZoom(5);
    TPaintBox* box = w.PaintBox();
    QTRY_VERIFY(box->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(box->verticalScrollBar()->isVisible());
    box->ScrollTo(100, 60);
    // ScrollTo takes canvas pixels while the offset is in view pixels: 100 × 5 = 500 and 60 × 5 =
    // 300.
    QCOMPARE(box->ScrollOffset(), (TPoint{500, 300}));
    TPoint q;
    w.ControlToBitmap({0, 0}, q);
    QCOMPARE(q, (TPoint{100, 60}));
    w.ControlToBitmap({12, 7}, q);
    // (500 + 12) / 5 = 102.4 and (300 + 7) / 5 = 61.4, both rounded down.
    QCOMPARE(q, (TPoint{102, 61}));
    // The cover's clear window moved with the canvas.
    const TBitmap32& cover = w.Decorations().CoverLayer()->Bitmap();
    QCOMPARE(cover.Width(), box->viewport()->width());
    // The canvas reaches under this corner, so the cover is fully transparent there.
    QCOMPARE(cover.Pixel(0, 0), 0x00FFFFFFu);
    box->ScrollTo(0, 0);
    w.SetZoom(1);
    // At scale 1 the 400 × 300 canvas leaves margins of 300 and 250 pixels, so the corner is
    // covered again. The reference to the cover's bitmap has to show this redrawn state.
    QCOMPARE(AlphaComponent(cover.Pixel(0, 0)), kCoverAlpha);
  }

  void changedLayersRepaintOnlyTheirArea() {
    TVantor& w = MakeWindow();
    QVERIFY(SetViewArea(1000, 800));
    w.NewImage(400, 300, 0xFFFFFFFFu);
    w.SetZoom(1);
    TLayer* layer = AddPicture(10, 10, 0xFF0000FFu, {20, 20, 30, 30});
    QTRY_VERIFY(w.PaintBox()->LastPaintedArea().Width() > 0);
    // Lets repaints still waiting from the set-up finish, so that the last painted area comes from
    // the move below.
    QTest::qWait(100);
    layer->SetLocation({40, 40, 50, 50});
    const TRect canvas = w.Decorations().CanvasViewRect();
    // The move touches the old place from 20 and the new one up to 50, so the repaint has to stay
    // within those bounds with 4 pixels to spare. A repaint of the whole view would start at 0 and
    // fail.
    QTRY_VERIFY(w.PaintBox()->LastPaintedArea().Left >= canvas.Left + 20 - 4);
    const TRect painted = w.PaintBox()->LastPaintedArea();
    QVERIFY(painted.Right <= canvas.Left + 50 + 4);
    QVERIFY(painted.Bottom <= canvas.Top + 50 + 4);
    // The back buffer holds the layer at its new place.
    QTRY_COMPARE(w.PaintBox()->Buffer().Pixel(canvas.Left + 45, canvas.Top + 45), 0xFF0000FFu);
  }

  void clickingWithTheMoveToolSelectsLayers() {
    TVantor& w = MakeWindow();
    QVERIFY(SetViewArea(1000, 800));
    w.NewImage(400, 300, 0xFFFFFFFFu);
    w.SetZoom(1);
    TLayer* layer = AddPicture(50, 50, 0xFF0000FFu, {100, 100, 150, 150});
    const TRect canvas = w.Decorations().CanvasViewRect();
    QWidget* view = w.PaintBox()->viewport();
    // At scale 1, adding the canvas corner is enough to turn a canvas point into a view point;
    // (125, 125) is the middle of the layer.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(canvas.Left + 125, canvas.Top + 125));
    QCOMPARE(w.GetActiveLayer(), layer);
    QVERIFY(w.Decorations().FrameLayer()->Visible());
    // Ctrl held: no selection change.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(canvas.Left + 300, canvas.Top + 250));
    QCOMPARE(w.GetActiveLayer(), layer);
    // The same empty spot without Ctrl selects the background, which gets no frame.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(canvas.Left + 300, canvas.Top + 250));
    QCOMPARE(w.GetActiveLayer(), w.Document().BackgroundLayer());
    QVERIFY(!w.Decorations().FrameLayer()->Visible());
  }

  void layerCommandsThroughTheirActions() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    // With only the background left, deleting changes nothing and the count stays 1.
    w.Action("_LayerDelete")->trigger();
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(1));
    w.Action("_DoRotate90CW")->trigger();
    QCOMPARE(w.Document().CanvasWidth(), 100);
    QCOMPARE(w.Document().CanvasHeight(), 200);

    TLayer* layer = AddPicture(100, 50, 0xFF0000FFu, {0, 0, 100, 50});
    w.SetActiveLayer(layer);
    // Each step scales by 1.1: 100 becomes 110 and then 121, 50 becomes 55 and then 60.5.
    w.Action("_LayerScaleUp")->trigger();
    w.Action("_LayerScaleUp")->trigger();
    QCOMPARE(layer->Location().Width(), 121.0f);
    QCOMPARE(layer->Location().Height(), 60.5f);
    w.Action("_LayerSendToBack")->trigger();
    QVERIFY(layer->Index() < w.Document().BackgroundLayer()->Index());
    // The picture is still the active layer although it now lies behind the background, so it is
    // the one deleted.
    w.Action("_LayerDelete")->trigger();
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(1));

    w.Action("_SetTransparencySelection")->trigger();
    QVERIFY(w.Action("_SetTransparencySelection")->isChecked());
    QVERIFY(!w.Document().BackgroundLayer()->AlphaHit());
    // The setting has to reach layers added after the switch as well as those already there.
    TLayer* clear = AddPicture(4, 4, 0, {0, 0, 4, 4});
    QVERIFY(!clear->AlphaHit());
  }

  void rasterizingAsksFirst() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    layers::TTextLayer* text = AddText("Hello");
    const TFloatRect place = text->Location();
    boxes_.Answers = {IDNO};
    w.Action("_LayerRasterize")->trigger();
    QCOMPARE(boxes_.Records.size(), size_t(1));
    QCOMPARE(boxes_.Records[0].Text, QString("Rasterized text will no longer be editable. Proceed?"));
    QCOMPARE(boxes_.Records[0].Flags, MB_YESNO | MB_ICONWARNING);
    // After a no, the very same text layer is still active.
    QCOMPARE(w.GetActiveLayer(), text);

    boxes_.Answers = {IDYES};
    w.Action("_LayerRasterize")->trigger();
    TLayer* picture = w.GetActiveLayer();
    QVERIFY(picture != nullptr);
    QVERIFY(!dynamic_cast<layers::TTextLayer*>(picture));
    // The picture takes the text's place and rectangle; together with the background that leaves
    // two layers, neither of them text.
    QCOMPARE(picture->Location(), place);
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(2));
    for (TLayer* l : w.Document().DocumentLayers()) QVERIFY(!dynamic_cast<layers::TTextLayer*>(l));
    // A picture layer is not asked about.
    w.Action("_LayerRasterize")->trigger();
    // The count stays at the two questions asked for the text layer.
    QCOMPARE(boxes_.Records.size(), size_t(2));
  }

  void turnedTextLayerSurvivesTheProject_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<float>("angle");
    // Clockwise turns are negative angles.
    QTest::newRow("clockwise") << "_DoRotate90CW" << float(-M_PI / 2);
    QTest::newRow("counter-clockwise") << "_DoRotate90CCW" << float(M_PI / 2);
    QTest::newRow("half") << "_DoRotate180" << float(M_PI);
  }

  // A text layer is drawn again from its text when a project is read: a turn kept only in its
  // pixels would come back undone and squeezed into the swapped rectangle.
  void turnedTextLayerSurvivesTheProject() {
    QFETCH(QString, action);
    QFETCH(float, angle);
    TVantor& w = MakeWindow();
    w.NewImage(200, 120, 0xFFFFFFFFu);
    layers::TTextLayer* text = AddText("Turn me");
    const int width = text->Bitmap().Width();
    const auto upright = w.GetFlattenedImage();
    w.Action(action)->trigger();
    QCOMPARE(text->Angle(), angle);
    // The upright bitmap keeps its width because the turn is held in the angle and not in the
    // pixels.
    QCOMPARE(text->Bitmap().Width(), width);
    const auto turned = w.GetFlattenedImage();
    // Both 200 × 120 and 120 × 200 hold 24,000 pixels, so the comparison stays inside the images
    // either way. It proves that the turn is visible, without which the later match would mean
    // little.
    QVERIFY(!std::equal(turned->Bits(), turned->Bits() + 200 * 120, upright->Bits()));
    const QString project = folders_->Path("turned.qvp");
    w.SaveDocument(project);
    w.OpenImage(project, 0);
    const auto reopened = w.GetFlattenedImage();
    // Turned text is no longer edited in place; the user is told so in a box.
    auto* again = dynamic_cast<layers::TTextLayer*>(w.GetActiveLayer());
    QVERIFY(again);
    // Editing is refused for a turned layer, and the one recorded box comes from this call.
    again->SetEditing(true);
    QVERIFY(!again->Editing());
    QCOMPARE(boxes_.Records.size(), size_t(1));
    QCOMPARE(boxes_.Records[0].Text, QString("Cannot edit rotated text layers."));
    QCOMPARE(boxes_.Records[0].Caption, QString("Mugwright 6"));
    QCOMPARE(boxes_.Records[0].Flags, unsigned(MB_OK | MB_ICONWARNING));
    // Equal sizes are checked first, so the pixel loop below stays within both images.
    QCOMPARE(reopened->Width(), turned->Width());
    QCOMPARE(reopened->Height(), turned->Height());
    for (int y = 0; y < turned->Height(); ++y)
      for (int x = 0; x < turned->Width(); ++x)
        if (reopened->Pixel(x, y) != turned->Pixel(x, y)) QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
  }

  void mergingTextLayersLeavesOnePicture() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    AddText("Merge me");
    w.Action("_LayersMerge")->trigger();
    QCOMPARE(w.Document().DocumentLayers().size(), size_t(1));
    QVERIFY(!dynamic_cast<layers::TTextLayer*>(w.Document().BackgroundLayer()));
    // The star marks the merge as an unsaved change.
    QCOMPARE(w.windowTitle(), QString("Mugwright 6  \"<New Image>\" *"));
  }

  void controllerCommands() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    TLayer* below = AddPicture(10, 10, 0xFF0000FFu, {0, 0, 10, 10});
    w.SetActiveLayer(below);  // the frame goes on top
    w.ExecuteCommand(layers::cmdRememberOverlay, 0);
    QCOMPARE(w.Overlay(), below);
    w.ExecuteCommand(layers::cmdRememberOverlay, layers::cmdParamClearOverlay);
    QCOMPARE(w.Overlay(), static_cast<TLayer*>(nullptr));
    // Unknown commands do nothing.
    QCOMPARE(w.ExecuteCommand(12345, layers::cmfKeepPanelsOpen), 0);
    QVERIFY(!w.ExpandingUI());
    w.ExecuteCommand(layers::cmdFaceSwapTool, 0);
    QVERIFY(w.IsActiveTool({250}));
    // The question is whether the active tool is in the given list, so an empty list gives false.
    QVERIFY(!w.IsActiveTool({}));
    QVERIFY(w.CanEditActiveImage());
  }

  // The cursor after each busy ("b") or restore ("r") command: "wait", "cross" or "none".
  void busyCursorCommandsNest_data() {
    QTest::addColumn<bool>("crossBefore");  // another override cursor is up before the first busy
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("cursors");
    QTest::newRow("single pair") << false << "b r" << "wait none";
    QTest::newRow("single pair over a cursor") << true << "b r" << "wait cross";
    QTest::newRow("nested pair") << false << "b b r r" << "wait wait wait none";
    // The cursor returns only when the last open busy command is closed: the depth runs 1, 2, 1,
    // 2, 1, 0, and only the 0 shows the cross.
    QTest::newRow("nested pair over a cursor") << true << "b b r b r r" << "wait wait wait wait wait cross";
    QTest::newRow("pairs one after the other") << false << "b r b r" << "wait none wait none";
    // The first restore has no busy command to close and must not take away the cross that others
    // set; the same goes for the last one.
    QTest::newRow("an unmatched restore leaves the cursor") << true << "r b r r" << "cross wait cross cross";
  }

  void busyCursorCommandsNest() {
    QFETCH(bool, crossBefore);
    QFETCH(QString, commands);
    QFETCH(QString, cursors);
    TVantor& w = MakeWindow();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();  // a failed row's
    if (crossBefore) QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    QStringList seen;
    for (const QString& c : commands.split(' ')) {
      w.ExecuteCommand(c == "b" ? layers::cmdBusyCursor : layers::cmdRestoreCursor, 0);
      // Null when no override cursor is set, which the next line records as "none".
      const QCursor* now = QGuiApplication::overrideCursor();
      seen << (!now ? "none" : now->shape() == Qt::WaitCursor ? "wait" : now->shape() == Qt::CrossCursor ? "cross" : "other");
    }
    // Takes off the test's own cursor, so that whatever is left afterwards would come from the
    // commands.
    if (crossBefore) QGuiApplication::restoreOverrideCursor();
    QCOMPARE(seen.join(' '), cursors);
    // The busy commands pushed nothing that outlives them.
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  void activeLayerBeforeTheFrameExists() {
    // Nothing is active without a document's background, and no image either.
    TVantor& w = MakeWindow();
    QCOMPARE(w.GetActiveImage(), static_cast<TBitmap32*>(nullptr));
    QCOMPARE(w.GetActiveLayer(), static_cast<TLayer*>(nullptr));
    // The call returns true, yet the active tool stays 0 as long as there is no document.
    QVERIFY(w.SetActiveTool(176));
    QVERIFY(w.IsActiveTool({0}));
  }

  void typingIntoATextLayerDoesNotChooseATool() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    w.activateWindow();
    // Key handling depends on focus, which needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    layers::TTextLayer* text = AddText("Hi");
    text->EditAt(0, 0);
    // Column 10 is past the two letters, so the caret stops after "Hi" and the key gives "Hib".
    text->MoveCaret(10, 0);  // to the end of the line
    QVERIFY(text->Editing());
    w.PaintBox()->setFocus();
    QTest::keyClick(w.PaintBox(), Qt::Key_B);
    QCOMPARE(text->Text(), QString("Hib"));
    QVERIFY(w.IsActiveTool({0}));
    // Without an editing text layer the same key chooses the brush.
    text->SetEditing(false);
    w.SetActiveLayer(nullptr);
    QTest::keyClick(w.PaintBox(), Qt::Key_B);
    QVERIFY(w.IsActiveTool({176}));
  }

  void fullScreenRoundTrip() {
    TVantor& w = MakeWindow();
    w.resize(900, 700);
    w.move(40, 30);
    // The size has to settle before the geometry is remembered, or the way back would be compared
    // with a passing state.
    QTRY_COMPARE(w.size(), QSize(900, 700));
    const QRect before = w.geometry();
    w.Action("_ViewFullScreen")->trigger();
    QVERIFY(w.Action("_ViewFullScreen")->isChecked());
    QTRY_COMPARE(w.geometry().size(), w.screen()->geometry().size());
    w.Action("_ViewFullScreen")->trigger();
    QTRY_COMPARE(w.geometry(), before);
  }

  void panelExpansionRules() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    TFeatureHost& host = w.Features();
    TCategoryPanel* caricature = host.FindFeaturePanel(TPanelRole::Caricature);
    TCategoryPanel* background = host.FindFeaturePanel(TPanelRole::Background);
    TCategoryPanel* balance = host.FindFeaturePanel(TPanelRole::ColorBalance);
    QVERIFY(caricature && background && balance);
    for (TCategoryPanel* p : w.FeaturesUI->Panels()) QVERIFY(p->Collapsed());
    QVERIFY(host.FeatureOf(TPanelRole::Caricature)->isEnabled());  // a document is open

    caricature->Expand();  // by hand
    QCOMPARE(host.ActiveFeature(), caricature->Feature());
    // Opening one panel by hand closes the other, so the two checks belong together.
    balance->Expand();
    QVERIFY(caricature->Collapsed());
    QVERIFY(!balance->Collapsed());

    // A command with the keep-open bit leaves the others open.
    w.ExecuteCommand(layers::cmdShowChangeBackground, layers::cmfKeepPanelsOpen | 3);
    QVERIFY(!background->Collapsed());
    QVERIFY(!balance->Collapsed());
    QVERIFY(!w.ExpandingUI());
    QVERIFY(!QGuiApplication::overrideCursor());

    // The panel of the active feature is not activated again: its master copy stays.
    w.Action("_ApplyColorBalance")->trigger();
    auto* feature = host.FeatureAs<TFeatureEx>(TPanelRole::ColorBalance);
    QCOMPARE(host.ActiveFeature(), feature);
    QCOMPARE(feature->MasterImage().Pixel(0, 0), 0xFFFFFFFFu);
    // Changes the picture behind the panel's back: a white master pixel after reopening means the
    // old copy was kept, a black one that a new copy was taken.
    w.GetActiveImage()->Pixel(0, 0) = 0xFF000000u;
    balance->Collapse();
    balance->Expand();
    QCOMPARE(feature->MasterImage().Pixel(0, 0), 0xFFFFFFFFu);
    // A tool switch forgets the active feature; the next expansion activates afresh.
    w.SetActiveTool(0);
    QCOMPARE(host.ActiveFeature(), static_cast<TFeature*>(nullptr));
    balance->Collapse();
    balance->Expand();
    QCOMPARE(feature->MasterImage().Pixel(0, 0), 0xFF000000u);
  }

  void panelsFollowTheActiveLayerAndTheComicCommand() {
    TVantor& w = MakeWindow();
    w.NewImage(200, 100, 0xFFFFFFFFu);
    TFeatureHost& host = w.Features();
    w.Action("_ApplyColorBalance")->trigger();
    auto* balance = host.FeatureAs<TFeatureEx>(TPanelRole::ColorBalance);
    // The master copy is first that of the background, 200 wide; after the switch it has the
    // layer's 30.
    QCOMPARE(balance->MasterImage().Width(), 200);
    // A new active layer is announced to the active panel, which takes a fresh master copy.
    TLayer* layer = AddPicture(30, 20, 0xFF00FF00u, {10, 10, 40, 30});
    w.SetActiveLayer(layer);
    QCOMPARE(balance->MasterImage().Width(), 30);
    QCOMPARE(balance->MasterImage().Pixel(0, 0), 0xFF00FF00u);

    // Another tool is chosen first, so that the return to tool 0 at the end is the comic command's
    // doing.
    w.SetActiveTool(176);
    w.ExecuteCommand(layers::cmdShowComicPanel, 0);
    QCOMPARE(host.ActiveFeature(), host.FeatureOf(TPanelRole::Comic));
    QVERIFY(!host.FindFeaturePanel(TPanelRole::Comic)->Collapsed());
    QVERIFY(host.FindFeaturePanel(TPanelRole::ColorBalance)->Collapsed());
    QVERIFY(w.IsActiveTool({0}));
  }

  void closingSavesTheSettings() {
    TVantor& w = MakeWindow();
    w.OpenImage(Astronaut(), 0);
    w.close();
    QSettings saved(SettingsFilePath(), QSettings::IniFormat);
    // The list was already saved on opening and has to be intact after the close.
    QCOMPARE(saved.value("MRUList").toString(), Astronaut() + "|");
    QVERIFY(saved.contains("UI.StandartPanel"));
    QVERIFY(saved.contains("UI.ShowToolTip"));
  }
};

QTEST_MAIN(WindowTest)
#include "qtest_window.moc"
