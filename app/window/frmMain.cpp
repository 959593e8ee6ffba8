/*
 * Builds the main window and joins its parts: the actions with their menus and tool bars, the
 * document with its view and decorations, the canvas tools and the panel column. A command arrives
 * as a triggered action and goes on to the document, the zoom, a tool or a panel, while pointer
 * events pass from the view through replaceable handlers to the tools. The document reports back
 * through the host methods, which refresh the title, the action states, the decorations and the
 * panels. Since these parts hold references to one another, they are created in dependency order
 * and taken down explicitly, the document last.
 */
#include "app/window/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

#include "app/window/ActionList.h"
#include "app/window/CommandSurface.h"
#include "app/Commons.h"
#include "app/commands/EffectCommands.h"
#include "app/panels/FeaturesUI.h"
#include "app/commands/FileCommands.h"
#include "app/panels/PanelRegistry.h"
#include "app/Options.h"
#include "app/window/PaintBox.h"
#include "app/panels/TextSettings.h"
#include "gr/Layers.h"
#include "layers/LayerSystem.h"

using namespace gr;
using layers::TLayer;

namespace app {

namespace {

// The controller interface passes file names as byte strings in the file system's encoding;
// decodeName turns them into the QString the document works with.
QString FromLocal(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

}  // namespace

// The constructor disables these and DocumentOpened enables them, both through EnsureAction, so a
// name here that the action list lacks makes the constructor throw.
const QStringList& DocumentActions() {
  static const QStringList names = {
      "_FileEmail",         "_FilePrint",          "_FileSave",           "_FileSaveAs",
      "_ViewOriginalSize",  "_ViewFitToWindow",    "_ViewZoomIn",         "_ViewZoomOut",
      "_ViewRefresh",       "_DoUndo",             "_DoReload",           "_DoFlipHorz",
      "_DoRotate180",       "_DoRotate90CW",       "_DoRotate90CCW",      "_SetCanvasSize",
      "_SetImageSize",      "_GraphicMove",        "_GraphicCrop",        "_GraphicEraser",
      "_GraphicBrush",      "_GraphicEyedropper",  "_GraphicSelectColor", "_GraphicClone",
      "_GraphicText",       "_ApplyColorBalance",  "_EffectEmboss",       "_EffectInvert",
      "_EffectAntiAlias",   "_EffectTextShadow",   "_EffectSepia",        "_EffectBW",
      "_EffectHalftone",    "_EffectISketch",      "_EffectWarholC",      "_EffectWarholR",
      "_EffectWarholP",     "_CaricaturePutty",    "_CaricatureWarp",     "_CaricatureTwirl",
      "_CaricatureWizard",  "_CaricatureComicFilter", "_CaricatureFS",    "_CaricatureHOB",
      "_ApplyBackground",   "_ApplyOverlays",      "_InsertClipart",      "_InsertSpeechBubbles",
      "_SetTransparencySelection", "_LayersMerge", "_LayerDelete",        "_LayerBringUp",
      "_LayerBringToFront", "_LayerSendToBack",    "_LayerSendDown",      "_LayerScaleUp",
      "_LayerScaleDown",    "_LayerRasterize",     "_LayerOpacity"};
  return names;
}

TVantor::TVantor(const QString& fileToOpen, QWidget* parent)
    : QMainWindow(parent), FFileToOpen(fileToOpen) {
  setObjectName(QStringLiteral("Vantor"));
  setWindowTitle(ApplicationTitle());

  // The menus, the tool bars and the later connections look their actions up in this table, so it
  // has to be filled first.
  FActions = CreateActions(this);
  // Keyboard-only commands are in no menu: the window carries every action for its shortcuts.
  for (QAction* a : std::as_const(FActions)) addAction(a);
  BuildMainMenu(menuBar(), FActions);
  FMainToolbar = BuildMainToolbar(this, FActions);
  BuildLeftToolbar(this, FActions);

  // The window passes itself to the document, which reaches it later through the host methods. The
  // decorations and the view below keep references to the document, so it is created before them.
  FDocument = std::make_unique<layers::TDocument>(this, this);
  FDecorations = std::make_unique<TViewDecorations>(*FDocument);
  auto* client = new QWidget(this);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FPaintBox = new TPaintBox(*FDocument, *FDecorations, client);
  row->addWidget(FPaintBox, 1);
  FeaturesUI = new TCategoryPanelGroup(client);
  FeaturesUI->setObjectName(QStringLiteral("FeaturesUI"));
  row->addWidget(FeaturesUI);
  setCentralWidget(client);
  // The tools get the window itself and reach the panels through the callbacks set below, once the
  // panel host exists.
  FTools = std::make_unique<TCanvasTools>(*this);

  FFeatures = std::make_unique<TFeatureHost>(FeaturesUI, this);
  FFeatures->OnSelectMoveTool = [this] { SetActiveTool(0); };
  FFeatures->OnForgetOverlay = [this] { FOverlay = nullptr; };
  // When a panel stops being the active one, the brush outline loses its image and the tool help
  // window closes, so nothing of that panel's tool stays over the picture.
  FFeatures->OnActiveFeatureCleared = [this] {
    FDecorations->BrushLayer()->SetImage(nullptr);
    if (ToolHelp().Close) ToolHelp().Close();
  };
  FTools->ActivatePanel = [this](TPanelRole role, unsigned code) { FFeatures->ActivatePanel(role, code); };
  FTools->BrushPanel = [this] { return FFeatures->FeatureAs<IBrushPanel>(TPanelRole::Brush); };
  // Without a text panel there is no font choice to ask for, and a default TFontSpec is used.
  FTools->TextFont = [this] {
    ITextFontPanel* panel = FFeatures->FeatureAs<ITextFontPanel>(TPanelRole::TextTool);
    return panel ? panel->UpdateFont() : layers::TFontSpec{};
  };
  FTools->CaricaturePanel = [this] { return FFeatures->FeatureAs<ICaricaturePanel>(TPanelRole::Caricature); };

  FCommands = new TCommandSurface(this, FActions);
  FCommands->SetMainToolbar(FMainToolbar);
  // The bottom panel is optional: with no factory registered there is no dock, and the command
  // surface is given no animate panel.
  if (PanelRegistry().CreateBottomPanel) {
    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("BottomDock"));
    // An empty widget replaces the dock's title bar; together with NoDockWidgetFeatures this
    // leaves the user nothing to drag, float or close the panel by.
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(PanelRegistry().CreateBottomPanel({dock, this}));
    dock->setFocusProxy(dock->widget());
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    FCommands->SetAnimatePanel(dock);
  }
  FCommands->CurrentTool = [this] { return FDecorations->ActiveTool(); };
  FCommands->ActiveFeatureWidget = [this]() -> QWidget* { return FFeatures->ActiveFeature(); };
  // The text layer that typing goes to is the one the frame is bound to; the cast gives null for
  // another kind of layer and for an unbound frame. The callback reads FFileCommands, which is
  // created further down, so it must not run before ConnectFileCommands.
  FCommands->BoundTextLayer = [this]() -> layers::TTextLayer* {
    // Typing is an edit: none while a file is read or written.
    if (FFileCommands->Busy()) return nullptr;
    return dynamic_cast<layers::TTextLayer*>(FDecorations->FrameLayer()->ChildLayer());
  };
  // Gives the view its three standard pointer handlers, by the same route that later undoes a
  // SetMouseHandlers call.
  RestoreMouseHandlers();
  FPaintBox->OnMouseWheel = [this](int step, TShiftState shift) { PaintBoxMouseWheel(step, shift); };
  FPaintBox->OnMouseEnter = [this] { FTools->PaintBoxMouseEnter(); };
  FPaintBox->OnMouseLeave = [this] { FTools->PaintBoxMouseLeave(); };
  // The window may still be growing to its final size after a document was fitted.
  FPaintBox->OnResize = [this] {
    if (FFitOnResize && FDocument->HasDocument()) SetZoom(0);
  };

  ConnectFileCommands();  // before the recent-files menu is built
  // The saved options must be read before the tool tip and panel states below are taken from
  // AppOptions.
  LoadOptions();
  RecentFilesChanged();
  for (const QString& name : DocumentActions()) EnsureAction(name)->setEnabled(false);
  ConnectDocumentCommands();
  ConnectPanelCommands();
  ConnectEffectCommands();
  // Set before the toggled handler is connected, so that restoring the saved state does not run
  // it.
  EnsureAction("_HelpTooltips")->setChecked(AppOptions.UIShowToolTip);
  connect(EnsureAction("_HelpTooltips"), &QAction::toggled, this, [](bool on) {
    if (!on && ToolHelp().Close) ToolHelp().Close();
  });
  // A panel saved as hidden is switched off with trigger(), which emits triggered as a user's
  // click does; setChecked() would emit toggled alone.
  if (!AppOptions.UIStandartPanel) EnsureAction("_PanelMain")->trigger();
  if (!AppOptions.UIAnimatePanel) EnsureAction("_PanelAnimate")->trigger();

  FFeatures->CreateRegisteredPanels(PanelRegistry());
  // The layers' own warnings reach the user in the program's message box, not on the terminal.
  layers::LayerSystem().ShowWarning = [](const std::string& text) { ShowWarning(QString::fromStdString(text)); };
  // Qt delivers the resize event of a window not yet shown when it is shown, so this call does not
  // start the opening of the file from inside the constructor.
  resize(1024, 768);
}

// The panels' own commands and the handlers registered from outside app/.
void TVantor::ConnectPanelCommands() {
  for (const TPanelRegistration& panel : PanelRegistry().Entries())
    for (const TPanelCommand& command : panel.Commands)
      connect(EnsureAction(command.Action), &QAction::triggered, this,
              [this, role = panel.Role, code = command.Code] { FFeatures->SelectPanel(role, code); });
  for (const TCommandRegistration& command : CommandRegistry().Entries())
    connect(EnsureAction(command.Action), &QAction::triggered, this, [this, run = command.Run] { run(*this); });
}

bool TVantor::ExpandingUI() const { return FFeatures->ExpandingUI(); }

// Left to Qt, child widgets would be deleted in the base class destructor, after the members they
// refer to are gone; hence the explicit deletes.
TVantor::~TVantor() {
  if (ToolHelp().Close) ToolHelp().Close();
  // The command surface filters every key of the application; the panels and the tools hold
  // the controller; the view listens to the document: all go before the document.
  delete FCommands;
  FCommands = nullptr;
  FFeatures.reset();
  // The panel host was given this column and works on it, so the host goes first.
  delete FeaturesUI;
  FeaturesUI = nullptr;
  FTools.reset();
  // The view keeps references to both the decorations and the document, so it goes before either
  // of them.
  delete FPaintBox;
  FPaintBox = nullptr;
  FDecorations.reset();
  FDocument.reset();
}

// For names written in the code, where a missing action is a programming error. Action() is the
// lenient lookup: it returns null and leaves the check to the caller.
QAction* TVantor::EnsureAction(const QString& name) {
  if (QAction* a = FActions.value(name)) return a;
  // A misspelt name would connect a command to nothing.
  throw std::logic_error("Unknown action: " + name.toStdString());
}

void TVantor::ConnectDocumentCommands() {
  auto on = [this](const char* name, auto&& f) { connect(EnsureAction(name), &QAction::triggered, this, f); };
  // The [&d] captures below refer to the document object itself, not to this local name, so they
  // stay valid after the method returns. They rely on FDocument not being replaced while the
  // window lives.
  layers::TDocument& d = *FDocument;
  // Zoom steps are added, not multiplied: 1.0 becomes 1.1, then 1.2. At the lower limit of 0.2,
  // zooming out asks for 0.1, which SetZoom clamps back to 0.2. The request does not come down to
  // 0, which would mean fitting.
  on("_ViewZoomIn", [this] { SetZoom(Zoom() + 0.1); });
  on("_ViewZoomOut", [this] { SetZoom(Zoom() - 0.1); });
  on("_ViewOriginalSize", [this] { SetZoom(1); });
  on("_ViewFitToWindow", [this] { SetZoom(0); });
  on("_ViewRefresh", [this] { FPaintBox->Refresh(); });
  on("_LayerDelete", [&d] { d.DeleteActiveLayer(); });
  on("_LayerBringUp", [&d] { d.BringUp(); });
  on("_LayerSendDown", [&d] { d.SendDown(); });
  on("_LayerBringToFront", [&d] { d.BringToFront(); });
  on("_LayerSendToBack", [&d] { d.SendToBack(); });
  on("_LayerScaleUp", [&d] { d.ScaleUp(); });
  on("_LayerScaleDown", [&d] { d.ScaleDown(); });
  on("_LayersMerge", [&d] { d.MergeLayers(); });
  on("_LayerRasterize", [&d] { d.RasterizeActiveLayer(); });
  on("_DoFlipHorz", [&d] { d.FlipHorz(); });
  on("_DoRotate180", [&d] { d.Rotate180(); });
  on("_DoRotate90CW", [&d] { d.Rotate90(true); });
  on("_DoRotate90CCW", [&d] { d.Rotate90(false); });
  ConnectToolCommands();
  QAction* transparency = EnsureAction("_SetTransparencySelection");
  transparency->setCheckable(true);
  // Uses toggled, not triggered, so the document also follows a check state set by the program.
  connect(transparency, &QAction::toggled, this, [&d](bool checked) { d.SetSelectableTransparency(checked); });
}

// File commands live in their own class; the window only hands them its actions and menu.
void TVantor::ConnectFileCommands() {
  FFileCommands = new TFileCommands(this, *FDocument);
  // Each action is looked up by name through EnsureAction, so a name the list lacks raises here,
  // at start-up, and not at the first click.
  FFileCommands->Connect([this](const QString& name) { return EnsureAction(name); });
  FFileCommands->OnBusyChanged = [this](const QString& message) { SetFileBusy(message); };
  auto* progress = new QProgressBar(statusBar());
  progress->setObjectName(QStringLiteral("FileProgress"));
  // Encoders tell nothing of their progress: the bar only shows that work goes on.
  progress->setRange(0, 0);
  progress->setMaximumWidth(160);
  // Stays hidden until SetFileBusy finds it by its object name and shows it.
  progress->hide();
  statusBar()->addPermanentWidget(progress);
  FPaintBox->OnInputRefused = [this] {
    statusBar()->showMessage(FFileCommands->BusyMessage() +
                             QStringLiteral(" The picture cannot be changed until the file is done."));
  };
}

// A non-empty message enters the busy state and an empty one leaves it. Calling it again with
// another message while busy is allowed: the actions disabled earlier are skipped, so
// FBusyDisabled keeps them once each and the new text is shown.
void TVantor::SetFileBusy(const QString& message) {
  const bool busy = !message.isEmpty();
  if (auto* progress = statusBar()->findChild<QProgressBar*>(QStringLiteral("FileProgress")))
    progress->setVisible(busy);
  FPaintBox->SetInputRefused(busy);
  FeaturesUI->setEnabled(!busy);
  if (busy) {
    statusBar()->showMessage(message);
    FPaintBox->viewport()->setCursor(Qt::WaitCursor);
    // Every command that changes, replaces or writes the document waits; looking at it does not.
    for (QAction* a : std::as_const(FActions)) {
      const QString& name = a->objectName();
      // Actions that are already disabled are passed over and not recorded. If Undo had nothing to
      // undo before the file work began, it is therefore not switched on when the work ends.
      if (!a->isEnabled() || name.startsWith(QLatin1String("_View")) || name.startsWith(QLatin1String("_Help")) ||
          name.startsWith(QLatin1String("_Panel")) || name == QLatin1String("_Exit"))
        continue;
      a->setEnabled(false);
      FBusyDisabled << a;
    }
  } else {
    statusBar()->clearMessage();
    // Sets the tools' own cursor again in place of the wait cursor.
    FTools->SetViewCursor(FTools->ViewCursor());
    for (QAction* a : std::as_const(FBusyDisabled)) a->setEnabled(true);
    FBusyDisabled.clear();
  }
}

// Effect commands live in their own class too; "_EffectISketch" stays without a handler.
void TVantor::ConnectEffectCommands() {
  FEffectCommands = new TEffectCommands(this, *FDocument, *this);
  FEffectCommands->Connect([this](const QString& name) { return EnsureAction(name); });
}

// ---------------------------------------------------------------- view

double TVantor::Zoom() const { return FPaintBox->Scale(); }

// Takes 0 as a request to fit and other values as the scale itself. The new scale is set on the
// view first, because the brush and the cover are then brought into line with it.
void TVantor::SetZoom(double scale) {
  // Fitted, the view fits again whenever it is resized; any other zoom ends that.
  FFitOnResize = scale == 0;
  if (scale == 0) scale = FPaintBox->FitScale();
  // The clamp holds for a fitted scale too: a canvas that would need 0.1 to fit is shown at 0.2
  // and reaches beyond the view.
  FPaintBox->SetScale(ClampZoom(scale));
  // The brush size itself does not change here; it is applied again after the change of scale. The
  // three distortion tools have their own update and must not take the ordinary path.
  if (FDecorations->IsActiveTool({layers::tcPutty, layers::tcWarp, layers::tcTwirl})) UpdateDistortionBrush();
  else SetBrushSize(BrushSize());
  // The cover leaves the canvas rectangle on screen open, and that rectangle has just changed.
  FDecorations->UpdateSystemLayers();
}

void TVantor::FitToWindow() {
  // Goes through the action when it is enabled, so whatever is connected to the command runs as
  // well. A disabled action ignores trigger(), so the view is then fitted directly.
  if (QAction* fit = Action("_ViewFitToWindow"); fit && fit->isEnabled()) fit->trigger();
  else SetZoom(0);
}

// ---------------------------------------------------------------- controller

TLayer* TVantor::AddLayerFromFile(const std::string& fileName, int rotation) {
  return FDocument->AddLayerFromFile(FromLocal(fileName), rotation);
}

void TVantor::SetBackgroundFromFile(const std::string& fileName, float scale, float offsetX, float offsetY) {
  FDocument->SetBackgroundFromFile(FromLocal(fileName), scale, offsetX, offsetY);
}

// Tool changes from commands and panels come through here, so that the remembered overlay and the
// active panel are dropped before the tools switch. Calling FTools->SetActiveTool directly would
// leave both in place.
bool TVantor::SetActiveTool(int toolIndex) {
  FOverlay = nullptr;
  FFeatures->ClearActiveFeature();
  return FTools->SetActiveTool(toolIndex);
}

// Shows nothing unless the tool tip action is checked and a help window has been registered.
void TVantor::HelpFormShow(int toolIndex) {
  QAction* tips = Action(QStringLiteral("_HelpTooltips"));
  if (tips && tips->isChecked() && ToolHelp().Show) ToolHelp().Show(*this, toolIndex);
}

// Carries out a numbered request from layers and panels. An unknown command does nothing, and the
// result is 0 in either case, so callers cannot learn from it whether anything happened.
int TVantor::ExecuteCommand(int command, int param) {
  const bool keepOpen = (param & layers::cmfKeepPanelsOpen) != 0;
  // The earlier value is kept, not assumed false, because commands nest. With the keep-open flag
  // set, showing the background panel calls cmdBusyCursor with param 0; that inner call finds true
  // and puts true back, so the outer request stays in force.
  const bool wasExpanding = FFeatures->ExpandingUI();
  if (keepOpen) FFeatures->SetExpandingUI(true);
  switch (command) {
    case layers::cmdShowComicPanel:
      FFeatures->ClearActiveFeature();
      FFeatures->SelectPanel(TPanelRole::Comic, 0);
      break;
    case layers::cmdShowChangeBackground: {
      ExecuteCommand(layers::cmdBusyCursor, 0);
      try {
        // The panel receives the low 24 bits of param as its code: 0x01336699 arrives as 0x336699.
        // Whatever the top byte carries is dropped.
        FFeatures->ActivatePanel(TPanelRole::Background, unsigned(param) & 0x00FFFFFFu);
      } catch (...) {
        // If the panel fails, the wait cursor and the expanding state are put back before the
        // exception goes on; otherwise the depth count would stay raised and later pairs could not
        // restore the cursor.
        ExecuteCommand(layers::cmdRestoreCursor, 0);
        FFeatures->SetExpandingUI(wasExpanding);
        throw;
      }
      ExecuteCommand(layers::cmdRestoreCursor, 0);
      break;
    }
    case layers::cmdRememberOverlay:
      if (param == layers::cmdParamClearOverlay) {
        FOverlay = nullptr;
      } else {
        // The layer just placed: the topmost document layer.
        FOverlay = nullptr;
        const std::vector<TLayer*> layers = FDocument->DocumentLayers();
        // Searches from the end of the list and stops at the first layer that passes
        // IsDocumentLayer. If none does, FOverlay stays null.
        for (auto it = layers.rbegin(); it != layers.rend() && !FOverlay; ++it)
          if (FDocument->IsDocumentLayer(*it)) FOverlay = *it;
      }
      break;
    // These two command codes serve as tool codes as well and are passed on unchanged.
    case layers::cmdFaceSwapTool:
    case layers::cmdHeadOnBodyTool:
      SetActiveTool(command);
      break;
    case layers::cmdRepaintView:
      FPaintBox->Refresh();
      break;
    case layers::cmdTakeUndoSnapshot:
      if (TLayer* layer = FDocument->ActiveLayer()) FDocument->TakeUndoSnapshot(layer);
      break;
    case layers::cmdBusyCursor:
      // Busy work calls busy work; only the outermost pair changes the cursor.
      if (FBusyCursorDepth++ == 0) {
        const QCursor* current = QGuiApplication::overrideCursor();
        // Remembers the shape of an override cursor already showing, or -1 when there is none; the
        // restore command chooses its way back by this.
        FSavedCursorShape = current ? int(current->shape()) : -1;
        // Changing the top cursor keeps Qt's override stack at the same height, so the code that
        // set the earlier cursor can still restore it once.
        if (current) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      }
      break;
    // With two busy commands open the depth is 2: the first restore lowers it to 1 and stops, the
    // second reaches 0 and brings the cursor back.
    case layers::cmdRestoreCursor:
      // A restore without its busy command has nothing to put back.
      if (FBusyCursorDepth == 0 || --FBusyCursorDepth > 0) break;
      // No override cursor was showing before the busy work, so the whole stack is emptied,
      // including entries pushed meanwhile.
      if (FSavedCursorShape < 0) {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
      } else {
        QGuiApplication::changeOverrideCursor(Qt::CursorShape(FSavedCursorShape));
      }
      break;
    case layers::cmdFocusTextEditor:
      // The view takes the keyboard focus only while the active layer is a text layer being
      // edited; otherwise the focus stays where it is.
      if (auto* text = dynamic_cast<layers::TTextLayer*>(FDocument->ActiveLayer()); text && text->Editing())
        FPaintBox->setFocus();
      break;
    default:
      break;
  }
  FFeatures->SetExpandingUI(wasExpanding);
  return 0;
}

// An empty function leaves the present handler in place, so a caller can replace one of the three
// and keep the others. RestoreMouseHandlers puts back all three; the wheel, enter and leave
// handlers are not affected.
void TVantor::SetMouseHandlers(layers::TImgMouseMoveEvent onMouseMove, layers::TImgMouseEvent onMouseDown,
                               layers::TImgMouseEvent onMouseUp) {
  if (onMouseMove) FPaintBox->OnMouseMove = std::move(onMouseMove);
  if (onMouseDown) FPaintBox->OnMouseDown = std::move(onMouseDown);
  if (onMouseUp) FPaintBox->OnMouseUp = std::move(onMouseUp);
}

void TVantor::RestoreMouseHandlers() {
  FPaintBox->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y, TCustomLayer* l) {
    PaintBoxMouseDown(b, s, x, y, l);
  };
  FPaintBox->OnMouseMove = [this](TShiftState s, int x, int y, TCustomLayer* l) { PaintBoxMouseMove(s, x, y, l); };
  FPaintBox->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y, TCustomLayer* l) {
    PaintBoxMouseUp(b, s, x, y, l);
  };
}

// ---------------------------------------------------------------- document host

void TVantor::DocumentOpened(const QString& name) {
  // A new image carries a placeholder name and not a file, so it must not enter the recent files.
  if (!name.isEmpty() && name != layers::kNewImageName) {
    AddRecentFile(name);
    RecentFilesChanged();
  }
  DocumentStateChanged();
  for (const QString& action : DocumentActions()) EnsureAction(action)->setEnabled(true);
  FFeatures->BroadcastState(stateEnabled);
  // The pointer may already be over the view when the document appears, and then no enter event
  // follows to tell the tools.
  FTools->SetMouseIsIn(FPaintBox->underMouse());
  // Must come after the loop that enables the actions, because trigger() does nothing on a
  // disabled action.
  EnsureAction("_ViewFitToWindow")->trigger();
}

void TVantor::DocumentStateChanged() {
  // Without a document the title keeps its present text.
  if (!FDocument->HasDocument()) return;
  const QString& file = FDocument->FileName();
  const QString name = file.isEmpty() ? layers::kNewImageName : QFileInfo(file).fileName();
  // The three values go into one arg() call, which replaces them in a single pass. With chained
  // calls, a file name containing "%3" would itself be taken for a place marker.
  setWindowTitle(QStringLiteral("%1  \"%2\"%3")
                     .arg(ApplicationTitle(), name, FDocument->Modified() ? QStringLiteral(" *") : QString()));
}

void TVantor::CollapsePanels() { FeaturesUI->CollapseAll(); }

void TVantor::ActiveLayerChanged(TLayer* layer) {
  // The frame is bound to the new layer first, so a panel notified below already finds the
  // decorations in step with it.
  FDecorations->ActiveLayerChanged(layer);
  if (TFeature* active = FFeatures->ActiveFeature())
    active->Notify(msgLayerChanged);
  else if (dynamic_cast<layers::TTextLayer*>(layer) && FFeatures->IsPanelExpanded(TPanelRole::TextTool))
    FFeatures->FeatureOf(TPanelRole::TextTool)->Notify(msgLayerChanged);
  // The distortion brushes start from the layer as it is now.
  FTools->PrepareStroke(layer);
}

bool TVantor::SelectableTransparency() {
  QAction* a = Action("_SetTransparencySelection");
  return a && a->isChecked();
}

void TVantor::RecentFilesChanged() { FFileCommands->RebuildRecentMenu(); }

void TVantor::FileSaved(const QString& fileName) {
  AddRecentFile(fileName);
  RecentFilesChanged();
}

bool TVantor::Ask(const QString& question, layers::TQuestionIcon icon) {
  return AskYesNo(question, icon == layers::TQuestionIcon::Warning ? MB_ICONWARNING : MB_ICONQUESTION);
}

void TVantor::Warn(const QString& text) { ShowWarning(text); }

layers::TLargePictureMode TVantor::LargePictureMode() {
  // The Prompt case leaves the switch for the final return, which also serves any value outside
  // the enumeration.
  switch (AppOptions.AutoResizeMode()) {
    case TAutoResize::Off: return layers::TLargePictureMode::Off;
    case TAutoResize::On: return layers::TLargePictureMode::On;
    case TAutoResize::Prompt: break;
  }
  return layers::TLargePictureMode::Prompt;
}

void TVantor::UndoChanged(bool available) { EnsureAction("_DoUndo")->setEnabled(available); }

// ---------------------------------------------------------------- pointer

void TVantor::PaintBoxMouseDown(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  FTools->PaintBoxMouseDown(button, shift, x, y, layer);
}

void TVantor::PaintBoxMouseMove(TShiftState shift, int x, int y, TCustomLayer* layer) {
  FTools->PaintBoxMouseMove(shift, x, y, layer);
}

void TVantor::PaintBoxMouseUp(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  FTools->PaintBoxMouseUp(button, shift, x, y, layer);
}

void TVantor::PaintBoxMouseWheel(int step, TShiftState shift) { FTools->PaintBoxMouseWheel(step, shift); }

// ---------------------------------------------------------------- canvas tool commands

void TVantor::ConnectToolCommands() {
  // The code is captured by value, since the connection outlives this call, and the click goes
  // through the window's SetActiveTool, not straight to the tools.
  auto tool = [this](const char* name, int code) {
    connect(EnsureAction(name), &QAction::triggered, this, [this, code] { SetActiveTool(code); });
  };
  tool("_GraphicMove", layers::tcMove);
  tool("_GraphicEyedropper", layers::tcEyedropper);
  tool("_GraphicText", layers::tcText);
  tool("_GraphicBrush", layers::tcBrush);
  tool("_GraphicEraser", layers::tcEraser);
  tool("_GraphicClone", layers::tcClone);
  // The layer list counts the background, so a size of 1 means it stands alone. With the
  // background active and one more layer present the size is 2 and the click does nothing; with
  // another layer active the check does not apply.
  connect(EnsureAction("_GraphicCrop"), &QAction::triggered, this, [this] {
    // The background is cropped only when it is the document's only layer.
    if (FDocument->ActiveLayer() == FDocument->BackgroundLayer() && FDocument->DocumentLayers().size() != 1)
      return;
    SetActiveTool(2);
  });
  connect(EnsureAction("_GraphicSelectColor"), &QAction::triggered, this, [this] {
    const TColor32 c = FTools->v56_CurrentColor;
    const QColor chosen = QColorDialog::getColor(QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)), this);
    // A cancelled dialog returns an invalid colour, and the current one is then kept.
    if (chosen.isValid()) FTools->v56_CurrentColor = Color32(chosen.red(), chosen.green(), chosen.blue());
  });
}

// ---------------------------------------------------------------- window life

void TVantor::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

void TVantor::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!FInitialized) FirstResize();
}

void TVantor::FirstResize() {
  // Set before the timer runs, so that further resizes during the first layout do not schedule the
  // start-up work twice.
  FInitialized = true;
  // The view gets its size once the window's layout has run: open after that.
  QTimer::singleShot(0, this, [this] { StartupTasks(); });
}

void TVantor::StartupTasks() {
  // A start-up file that is missing is reported without stopping the registered tasks, which run
  // in either case.
  OpenStartupFile();
  for (const auto& task : CommandRegistry().StartupTasks()) task(*this);
}

void TVantor::OpenStartupFile() {
  if (FFileToOpen.isEmpty()) return;
  // Shown once the window is up: a bad name on the command line must not look like an empty start.
  if (!QFileInfo(FFileToOpen).isFile()) {
    ShowError(QStringLiteral("Unable to open file: ") + FFileToOpen);
    return;
  }
  FFileCommands->OpenFile(FFileToOpen);
}

// Closing can still be refused until the changes are dealt with, so options, tool and undo data
// are left alone until then.
void TVantor::closeEvent(QCloseEvent* event) {
  // A file being written is finished first, its progress showing.
  FFileCommands->WaitForFile();
  bool proceed = false;
  try {
    // A refusal returns false, and an exception leaves proceed at false; either way the window
    // stays open and the unsaved changes are kept.
    proceed = FFileCommands->SaveChangesFirst();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
  if (!proceed) {
    event->ignore();
    return;
  }
  // The check marks hold the current state of the panels and tool tips, so they are copied into
  // the options before these are saved.
  if (QAction* a = Action("_PanelMain")) AppOptions.UIStandartPanel = a->isChecked();
  if (QAction* a = Action("_PanelAnimate")) AppOptions.UIAnimatePanel = a->isChecked();
  if (QAction* a = Action("_HelpTooltips")) AppOptions.UIShowToolTip = a->isChecked();
  SaveOptions(false);
  // Ends the active panel and the current tool's work while the document and the view still exist.
  SetActiveTool(0);
  FDocument->ClearUndo();
  QMainWindow::closeEvent(event);
}

}  // namespace app
