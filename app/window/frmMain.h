#pragma once
// The main window: hosts the document, the image view, the commands and the panels, and is
// the controller that layers and panels reach the document through.
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "app/panels/BrushSettings.h"
#include "app/panels/CutOutSelection.h"
#include "app/window/ViewDecorations.h"
#include "app/tools/CanvasTools.h"
#include "gr/Bitmap32.h"
#include "gr/Transforms.h"
#include "layers/VantorController.h"

class QAction;
class QToolBar;

namespace app {

class TPaintBox;
class TCategoryPanelGroup;
class TCommandSurface;
class TEffectCommands;
class TFeatureHost;
class TFileCommands;

// The actions enabled by the first document and kept enabled from then on.
const QStringList& DocumentActions();

class TVantor : public QMainWindow,
                public layers::IVantorController,
                public layers::IDocumentHost,
                public IBrushSettings,
                public ICutOutSelection {
  Q_OBJECT

 public:
  // fileToOpen: the file named on the command line, opened on the first resize.
  explicit TVantor(const QString& fileToOpen = QString(), QWidget* parent = nullptr);
  ~TVantor() override;

  layers::TDocument& Document() { return *FDocument; }
  // The frame, outline, shade and cover, the current tool's code and the view's mapping.
  TViewDecorations& Decorations() { return *FDecorations; }
  TPaintBox* PaintBox() const { return FPaintBox; }
  // The action of that name (objectName), or nullptr.
  QAction* Action(const QString& name) const { return FActions.value(name); }
  bool Initialized() const { return FInitialized; }
  // File, paste, drop, undo and restore commands.
  TFileCommands& FileCommands() const { return *FFileCommands; }
  // The one-step and pop-art commands of the Effects menu.
  TEffectCommands& EffectCommands() const { return *FEffectCommands; }

  // Public operations of the window.
  void OpenImage(const QString& fileName, int rotation) { FDocument->OpenImage(fileName, rotation); }
  void OpenImage(const gr::TBitmap32& picture, int rotation) { FDocument->OpenImage(picture, rotation); }
  std::unique_ptr<gr::TBitmap32> GetImage() { return FDocument->GetFlattenedImage(); }
  void SaveDocument(const QString& fileName) { FDocument->SaveDocument(fileName); }
  void NewImage(int width, int height, gr::TColor32 color) { FDocument->NewImage(width, height, color); }

  // Scale 0 fits the canvas into the view; the scale is kept between 0.2 and 5.
  void SetZoom(double scale);
  double Zoom() const;
  int BrushSize() const { return FTools->BrushSize(); }
  void SetBrushSize(int size) override { FTools->SetBrushSize(size); }
  int BrushOpacity() const { return FBrushOpacity; }
  void SetBrushOpacity(int v) override { FBrushOpacity = v; }
  int BrushEdging() const { return FBrushEdging; }
  void SetBrushEdging(int v) override { FBrushEdging = v; }
  bool SetBrushMode(gr::TShiftState shift) { return FTools->SetBrushMode(shift); }
  // The canvas tools: the current tool's state and behaviour.
  TCanvasTools& Tools() { return *FTools; }
  layers::TLayer* Overlay() const { return FOverlay; }
  // The tool help window for a tool code, when "Display Tool Tips" is checked.
  void HelpFormShow(int toolIndex);
  bool ExpandingUI() const;
  // The panel column and its host steps; the menus' and tool bars' own behaviour.
  TFeatureHost& Features() { return *FFeatures; }
  TCategoryPanelGroup* FeaturesUI = nullptr;
  TCommandSurface& Commands() { return *FCommands; }

  // IVantorController
  gr::TBitmap32* GetActiveImage() override { return FDocument->ActiveImage(); }
  layers::TLayer* GetActiveLayer() override { return FDocument->ActiveLayer(); }
  gr::TBitmap32* GetBackgroundImage() override { return FDocument->BackgroundImage(); }
  bool IsActiveTool(const std::vector<int>& tools) override { return FDecorations->IsActiveTool(tools); }
  layers::TLayer* AddLayerFromFile(const std::string& fileName, int rotation) override;
  layers::TLayer* AddLayerFromBitmap(gr::TBitmap32& bitmap, int rotation) override {
    return FDocument->AddLayerFromBitmap(bitmap, rotation);
  }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImage() override { return FDocument->GetFlattenedImage(); }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageExcept(const std::vector<layers::TLayer*>& exclude) override {
    return FDocument->GetFlattenedImageExcept(exclude);
  }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageUpTo(int index) override {
    return FDocument->GetFlattenedImageUpTo(index);
  }
  void ControlToBitmap(const gr::TPoint& p, gr::TPoint& q) override { q = FDecorations->ControlToBitmap(p); }
  void ControlToBitmapRect(const gr::TRect& r, gr::TRect& q) override { q = FDecorations->ControlToBitmapRect(r); }
  void ControlToLayer(layers::TLayer* layer, const gr::TPoint& p, gr::TPoint& q) override {
    q = FDecorations->ControlToLayer(layer, p);
  }
  void ControlToLayerRect(layers::TLayer* layer, const gr::TRect& r, gr::TRect& q) override {
    q = FDecorations->ControlToLayerRect(layer, r);
  }
  int ExecuteCommand(int command, int param) override;
  void SetBackgroundFromFile(const std::string& fileName, float scale, float offsetX, float offsetY) override;
  void SetBackgroundBitmap(gr::TBitmap32& bitmap, float scale, float offsetX, float offsetY) override {
    FDocument->SetBackgroundBitmap(bitmap, scale, offsetX, offsetY);
  }
  void SetActiveLayer(layers::TLayer* layer) override { FDocument->SetActiveLayer(layer); }
  bool SetActiveTool(int toolIndex) override;
  void UpdateDistortionBrush() override { FTools->UpdateDistortionBrush(); }
  void SetMouseHandlers(layers::TImgMouseMoveEvent onMouseMove, layers::TImgMouseEvent onMouseDown,
                        layers::TImgMouseEvent onMouseUp) override;
  void RestoreMouseHandlers() override;
  bool CanEditActiveImage() override { return true; }

  // ICutOutSelection
  gr::TPoint SelectionStart() const override { return FTools->FSelectStart; }
  gr::TPoint SelectionEnd() const override { return FTools->FSelectLast; }
  const std::vector<gr::TPoint>& SelectionOutline() const override { return FTools->FOutline; }

  // layers::IDocumentHost
  void DocumentOpened(const QString& name) override;
  void FitToWindow() override;
  void CollapsePanels() override;
  void CanvasChanged() override { FDecorations->CanvasChanged(); }
  void LayersAdded(bool picture) override { FDecorations->LayersAdded(picture); }
  void ActiveLayerChanged(layers::TLayer* layer) override;
  void ActiveLayerMoved(layers::TLayer* layer) override { FDecorations->ActiveLayerMoved(layer); }
  void ActiveLayerPlaced(layers::TLayer* layer) override { FDecorations->ActiveLayerPlaced(layer); }
  bool SelectableTransparency() override;
  void FileSaved(const QString& fileName) override;
  void UndoChanged(bool available) override;
  void DocumentStateChanged() override;
  bool Ask(const QString& question, layers::TQuestionIcon icon) override;
  void Warn(const QString& text) override;
  layers::TLargePictureMode LargePictureMode() override;
  // The recent-files menu is rebuilt (and the settings saved).
  void RecentFilesChanged();

  // The view's own pointer handlers.
  void PaintBoxMouseDown(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseMove(gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseUp(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseWheel(int step, gr::TShiftState shift);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The action of that name; raises for a name the action list does not have.
  QAction* EnsureAction(const QString& name);
  void ConnectDocumentCommands();
  void ConnectEffectCommands();
  void ConnectFileCommands();
  void ConnectToolCommands();
  void ConnectPanelCommands();
  void FirstResize();
  void StartupTasks();
  void OpenStartupFile();
  // While a file is read or written: the message and a progress bar in the status bar, the
  // busy cursor over the view, and no edits (empty message: all back as it was).
  void SetFileBusy(const QString& message);

  std::unique_ptr<layers::TDocument> FDocument;
  std::unique_ptr<TViewDecorations> FDecorations;
  TPaintBox* FPaintBox = nullptr;
  TFileCommands* FFileCommands = nullptr;  // a child of the window
  TEffectCommands* FEffectCommands = nullptr;  // a child of the window
  QHash<QString, QAction*> FActions;
  QString FFileToOpen;
  bool FInitialized = false;
  // Whether a resize of the view fits the document again (until the user zooms).
  bool FFitOnResize = false;
  std::unique_ptr<TFeatureHost> FFeatures;
  TCommandSurface* FCommands = nullptr;
  QToolBar* FMainToolbar = nullptr;
  layers::TLayer* FOverlay = nullptr;
  std::unique_ptr<TCanvasTools> FTools;
  int FBrushOpacity = 100;
  int FBrushEdging = 80;
  // The screen cursor remembered by the busy command; -1: no cursor of our own was shown.
  int FSavedCursorShape = -1;
  // Busy commands not yet matched by a restore.
  int FBusyCursorDepth = 0;
  // The actions the busy state disabled, to enable again after it.
  QList<QAction*> FBusyDisabled;
};

}  // namespace app
