#pragma once
// The open document without any widget: the layer stack with its four system layers, the
// canvas, the active layer, opening, saving, flattening and the layer commands. The main
// window owns one; tests and the command-line tool can drive the very same code.
#include <QString>

#include <memory>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/BrushLayer.h"
#include "layers/VantorController.h"
#include "layers/VantorCore.h"
#include "layers/VantorGlobals.h"

namespace app {

// A collection of exactly this many layers holds no document.
inline constexpr int kSystemLayerCount = 4;
// The name a new blank picture is announced with.
inline const QString kNewImageName = QStringLiteral("<New Image>");
// Pictures with a side of this many pixels or more count as large.
inline constexpr int kLargePictureSide = 2000;
// Clear colour of the view's own bitmap: fully transparent white.
inline constexpr gr::TColor32 kCanvasOuterColor = 0x00FFFFFFu;
// The cover's alpha over everything outside the canvas.
inline constexpr unsigned kCoverAlpha = 248;

// The single undo snapshot: one layer's pixels and place.
struct TUndoInfo {
  layers::TLayer* Layer = nullptr;  // not owned
  std::unique_ptr<gr::TBitmap32> Bitmap;
  gr::TFloatRect Location{};
};

// What the document asks of the window that shows it. Every step has a do-nothing default so
// that a document can live without a window.
class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  // A document change that counts as opening: caption, recent files, commands, panels, fit.
  virtual void DocumentOpened(const QString& name) { (void)name; }
  // Fits the view to the canvas (zoom to fit).
  virtual void FitToWindow() {}
  virtual void CollapsePanels() {}
  // After SetActiveLayer bound the frame: panels are told, the tools prepare for the layer.
  virtual void ActiveLayerChanged(layers::TLayer* layer) { (void)layer; }
  // The window's tool switch; the default switches the document's tool only.
  virtual bool SetActiveTool(int tool);
  // Checked state of "Selectable Transparency".
  virtual bool SelectableTransparency() { return false; }
  // The recent-files list changed (the menu is rebuilt and the settings saved).
  virtual void RecentFilesChanged() {}
  // The undo snapshot was taken or dropped.
  virtual void UndoChanged(bool available) { (void)available; }
  // The file name or the modified flag changed (the caption shows both).
  virtual void DocumentStateChanged() {}

  // Set by the document that uses this host.
  class TDocument* Document = nullptr;
};

class TDocument {
 public:
  // controller is handed to every document layer; host may be nullptr (no window).
  explicit TDocument(layers::IVantorController* controller, IDocumentHost* host = nullptr);
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  gr::TLayerCollection& Layers() { return *FLayers; }
  const gr::TLayerCollection& Layers() const { return *FLayers; }
  // The view's own bitmap: always the canvas size, holding nothing but its clear colour.
  gr::TBitmap32& Canvas() { return FCanvas; }
  const gr::TBitmap32& Canvas() const { return FCanvas; }
  int CanvasWidth() const { return FCanvas.Width(); }
  int CanvasHeight() const { return FCanvas.Height(); }
  bool HasDocument() const { return FLayers->Count() > kSystemLayerCount; }

  layers::TRubberbandLayerEx* FrameLayer() const { return FFrameLayer; }
  layers::TBrushLayer* BrushLayer() const { return FBrushLayer; }
  layers::TStaticLayer* CropLayer() const { return FCropLayer; }
  layers::TStaticLayer* CoverLayer() const { return FCoverLayer; }
  layers::TLayer* BackgroundLayer() const { return FBGLayer; }
  gr::TBitmap32* BackgroundImage() const;
  layers::TLayer* ActiveLayer() const;
  gr::TBitmap32* ActiveImage() const;

  bool IsSystemLayer(const gr::TCustomLayer* layer) const;
  bool IsDocumentLayer(const gr::TCustomLayer* layer) const;

  // The file whose contents the document holds: set once a file has been read completely or
  // written, empty for a document that no file holds (a new image, a pasted picture).
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& name);
  // Whether pixels, layers or the canvas changed since the document was opened, made or saved.
  bool Modified() const { return FModified; }
  void SetModified(bool modified);

  int ActiveTool() const { return FActiveTool; }
  bool IsActiveTool(const std::vector<int>& tools) const;
  // The document's part of a tool switch: hides the outline, shows the crop shade for 202,
  // places the frame, takes the undo snapshot, lets layers receive mouse events only for the
  // move tool and ends text editing for any tool but the text tool.
  void SelectTool(int tool);
  // Whether the view hands pointer events to the layers (only with the move tool).
  bool LayerMouseEvents() const { return FLayerMouseEvents; }

  // The view control's client size; the cover and the fit scale follow it.
  void SetViewSize(int width, int height);
  int ViewWidth() const { return FViewWidth; }
  int ViewHeight() const { return FViewHeight; }
  // The canvas rectangle on screen, from the collection's viewport, rounded.
  gr::TRect CanvasViewRect() const;
  // Control pixels to canvas pixels (the pixel under the point) and to a layer's own pixels.
  gr::TPoint ControlToBitmap(gr::TPoint p) const;
  gr::TRect ControlToBitmapRect(const gr::TRect& r) const;
  gr::TPoint ControlToLayer(const layers::TLayer* layer, gr::TPoint p) const;
  gr::TRect ControlToLayerRect(const layers::TLayer* layer, const gr::TRect& r) const;

  // A TLayer on top holding a copy of bitmap, initialised, with the cover back on top.
  layers::TLayer* AddDocumentLayer(const gr::TBitmap32& bitmap);
  void NewDocument(const gr::TBitmap32& bitmap);
  void NewImage(int width, int height, gr::TColor32 color);
  void ClearDocument();
  void SetupCanvas(int width, int height, layers::TLayer* activate, layers::TLayer* background);
  void UpdateSystemLayers();

  // Missing files do nothing; unknown types and unreadable files raise the reader's error and
  // leave the document, its name and its modified flag as they were.
  void OpenImage(const QString& fileName, int rotation);
  // A picture that no file holds (pasted): the document gets no file name.
  void OpenImage(gr::TBitmap32& picture, int rotation);
  void OpenProject(const QString& fileName);
  void SaveProject(const QString& fileName);
  // Empty means FileName().
  void SaveDocument(const QString& fileName);

  // The large-picture rule: the factor 2000 / larger side if the setting and the user agree,
  // else 0. Asks through the message boxes when "AutoResize" is neither "on" nor "off".
  static double LargePictureFactor(int width, int height);
  // Document form: the canvas and background shrink, the view is fitted.
  void ShrinkLargePicture();
  // Layer form: the bitmap is replaced in place by its reduced copy.
  static void ShrinkLargePicture(gr::TBitmap32& bitmap);

  // Rotation -1 turns 270 degrees, 1 turns 90 degrees; the large-picture rule applies; the
  // new layer is not made active.
  layers::TLayer* AddLayerFromBitmap(gr::TBitmap32& bitmap, int rotation);
  // Warns "File not found" for a missing file and returns nullptr.
  layers::TLayer* AddLayerFromFile(const QString& fileName, int rotation);

  std::unique_ptr<gr::TBitmap32> GetFlattenedImage();
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageUpTo(int index);
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageExcept(const std::vector<layers::TLayer*>& exclude);

  void SetBackgroundBitmap(const gr::TBitmap32& bitmap, float scale, float offsetX, float offsetY);
  // Warns "File not found" for a missing file.
  void SetBackgroundFromFile(const QString& fileName, float scale, float offsetX, float offsetY);

  void SetActiveLayer(layers::TLayer* layer);
  void PlaceFrame(layers::TLayer* layer, int tool);

  // Layer commands on the active layer.
  void DeleteActiveLayer();
  void MoveActiveLayer(int index);
  void BringUp();
  void SendDown();
  void BringToFront();
  void SendToBack();
  void ScaleActiveLayer(float factor);
  void ScaleUp();
  void ScaleDown();
  void MergeLayers();
  // Asks first; returns the new picture layer, or nullptr when nothing changed.
  layers::TLayer* RasterizeActiveLayer();
  // Every non-system layer's alpha hit becomes !checked.
  void SetSelectableTransparency(bool checked);
  void FlipHorz();
  void Rotate180();
  void Rotate90(bool clockwise);

  // Undo snapshot (the undo command itself restores from it).
  const TUndoInfo& UndoInfo() const { return FUndoInfo; }
  void ClearUndo();
  void TakeUndoSnapshot(layers::TLayer* layer);

 private:
  void CreateSystemLayers();
  // The picture becomes the document, announced as name.
  void OpenPicture(gr::TBitmap32& picture, int rotation, const QString& name);
  // A change of a layer that is not a system layer marks the document modified, unless it is
  // cosmetic or part of opening.
  void NoteChange(const gr::TCustomLayer* layer);
  bool AskSelectableTransparency();
  void RotateActiveLayer(int quarterTurns);

  layers::IVantorController* FController;
  IDocumentHost FDefaultHost;
  IDocumentHost* FHost;
  gr::TBitmap32 FCanvas;
  std::unique_ptr<gr::TLayerCollection> FLayers;
  layers::TRubberbandLayerEx* FFrameLayer = nullptr;
  layers::TBrushLayer* FBrushLayer = nullptr;
  layers::TStaticLayer* FCropLayer = nullptr;
  layers::TStaticLayer* FCoverLayer = nullptr;
  layers::TLayer* FBGLayer = nullptr;
  QString FFileName;
  bool FModified = false;
  int FActiveTool = 0;
  bool FLayerMouseEvents = true;
  int FViewWidth = 0, FViewHeight = 0;
  gr::TColor32 FViewColor = 0xFFF0F0F0u;
  gr::TRect FCoverHole{};          // the canvas window last cleared in the cover
  gr::TColor32 FCoverColor = 0;    // the colour the cover was last filled with
  TUndoInfo FUndoInfo;

 public:
  // The view's colour, which the cover dims the outside of the canvas with.
  gr::TColor32 ViewColor() const { return FViewColor; }
  void SetViewColor(gr::TColor32 c) { FViewColor = c; }
};

}  // namespace app
