#pragma once
// The open document without any widget: its layers, the canvas, the active layer, opening,
// saving, flattening and the layer commands. The main window owns one and draws its layer
// collection with decorations of its own on top; tests and the command-line tool drive the
// very same code.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorController.h"
#include "layers/VantorGlobals.h"
#include "storage/VantorStorage.h"

namespace layers {

// The name a new blank picture is announced with.
inline const QString kNewImageName = QStringLiteral("<New Image>");
// Pictures with a side of this many pixels or more count as large.
inline constexpr int kLargePictureSide = 2000;

// What happens to a large picture when it is opened or added.
enum class TLargePictureMode { Off, Prompt, On };
// The icon a yes/no question shows.
enum class TQuestionIcon { Question, Warning };

// The single undo snapshot: one layer's pixels and place.
struct TUndoInfo {
  TLayer* Layer = nullptr;  // not owned
  std::unique_ptr<gr::TBitmap32> Bitmap;
  gr::TFloatRect Location{};
};

// What the document asks of whoever shows it. The defaults suit a document without a window:
// nothing is shown, no question is asked (the answer is No), large pictures are kept and
// warnings are ignored (the call then leaves the document as it was).
class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;
  // A document change that counts as opening: caption, recent files, commands, panels, fit.
  virtual void DocumentOpened(const QString& name) { (void)name; }
  // Fits the view to the canvas (zoom to fit).
  virtual void FitToWindow() {}
  virtual void CollapsePanels() {}
  // The canvas size or the background changed.
  virtual void CanvasChanged() {}
  // Document layers were put on top; picture: through AddLayerFromBitmap.
  virtual void LayersAdded(bool picture) { (void)picture; }
  // The active layer is another one (the background when nothing is selected).
  virtual void ActiveLayerChanged(TLayer* layer) { (void)layer; }
  // The active layer moved in the stack.
  virtual void ActiveLayerMoved(TLayer* layer) { (void)layer; }
  // The active layer's place on the canvas changed.
  virtual void ActiveLayerPlaced(TLayer* layer) { (void)layer; }
  // Opening ends with the move tool.
  virtual bool SetActiveTool(int tool) {
    (void)tool;
    return true;
  }
  // Checked state of "Selectable Transparency".
  virtual bool SelectableTransparency() { return false; }
  // A file was saved under this name (the recent-files list takes it).
  virtual void FileSaved(const QString& fileName) { (void)fileName; }
  // The undo snapshot was taken or dropped.
  virtual void UndoChanged(bool available) { (void)available; }
  // The file name or the modified flag changed (the caption shows both).
  virtual void DocumentStateChanged() {}
  virtual bool Ask(const QString& question, TQuestionIcon icon) {
    (void)question, (void)icon;
    return false;
  }
  virtual void Warn(const QString& text) { (void)text; }
  virtual TLargePictureMode LargePictureMode() { return TLargePictureMode::Off; }
};

class TDocument {
 public:
  // controller is handed to every document layer; host may be nullptr (no window).
  explicit TDocument(IVantorController* controller = nullptr, IDocumentHost* host = nullptr);
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  // nullptr: the do-nothing host.
  void SetHost(IDocumentHost* host);

  // The collection the view draws: the document layers and whatever the view adds to it.
  gr::TLayerCollection& Layers() { return *FLayers; }
  const gr::TLayerCollection& Layers() const { return *FLayers; }
  // The document's layers, bottom to top: exactly the TLayers of the collection.
  std::vector<TLayer*> DocumentLayers() const;
  // The canvas is a size only: the view shows its clear colour where no layer draws.
  int CanvasWidth() const { return FCanvasWidth; }
  int CanvasHeight() const { return FCanvasHeight; }
  // Called whenever the canvas takes a size (the same one too), before the host hears of it.
  std::function<void()> OnCanvasResized;
  bool HasDocument() const;

  TLayer* BackgroundLayer() const { return FBGLayer; }
  gr::TBitmap32* BackgroundImage() const;
  // The selected layer, or the background when nothing is selected.
  TLayer* ActiveLayer() const;
  gr::TBitmap32* ActiveImage() const;
  // A layer of the document other than the background.
  bool IsDocumentLayer(const gr::TCustomLayer* layer) const;

  // The file whose contents the document holds: set once a file has been read completely or
  // written, empty for a document that no file holds (a new image, a pasted picture).
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& name);
  // Whether pixels, layers or the canvas changed since the document was opened, made or saved.
  bool Modified() const { return FModified; }
  void SetModified(bool modified);

  // A TLayer on top holding a copy of bitmap (or its very pixels), initialised.
  TLayer* AddDocumentLayer(const gr::TBitmap32& bitmap);
  TLayer* AddDocumentLayer(gr::TBitmap32&& bitmap);
  void NewDocument(const gr::TBitmap32& bitmap);
  void NewDocument(gr::TBitmap32&& bitmap);
  void NewImage(int width, int height, gr::TColor32 color);
  void ClearDocument();
  void SetupCanvas(int width, int height, TLayer* activate, TLayer* background);
  // A canvas of the new size; every layer keeps its place.
  void ResizeCanvas(int width, int height);

  // Missing files do nothing; unknown types and unreadable files raise the reader's error and
  // leave the document, its name and its modified flag as they were.
  void OpenImage(const QString& fileName, int rotation);
  // A picture that no file holds (pasted): the document gets no file name.
  void OpenImage(const gr::TBitmap32& picture, int rotation);
  // A picture read from fileName elsewhere (on a worker thread) becomes the document, as
  // OpenImage(fileName) would make it; picture is left empty.
  void OpenDecodedImage(gr::TBitmap32& picture, int rotation, const QString& fileName);
  void OpenProject(const QString& fileName);
  // A project read from fileName elsewhere (on a worker thread) becomes the document.
  void OpenReadProject(const storage::TProjectData& project, const QString& fileName);
  // The project's layers become the document; the file name stays.
  void LoadProject(const storage::TProjectData& project);
  void SaveProject(const QString& fileName);
  // Empty means FileName().
  void SaveDocument(const QString& fileName);
  // The writing half of SaveDocument, to run on any thread: it holds a private copy of what
  // the file gets (the flattened picture or the project's layers) and touches nothing else.
  // Empty means FileName().
  std::function<void()> PrepareSave(const QString& fileName);
  // After the prepared write succeeded: not modified any more, the name enters the recent files.
  void SaveDone(const QString& fileName);

  // The large-picture rule: the factor 2000 / larger side if the setting and the user agree,
  // else 0.
  double LargePictureFactor(int width, int height);
  // Document form: the canvas and background shrink, the view is fitted.
  void ShrinkLargePicture();
  // Layer form: the bitmap is replaced in place by its reduced copy.
  void ShrinkLargePicture(gr::TBitmap32& bitmap);

  // Rotation -1 turns 270 degrees, 1 turns 90 degrees; the large-picture rule applies; the
  // new layer is not made active.
  TLayer* AddLayerFromBitmap(gr::TBitmap32& bitmap, int rotation);
  // Warns "File not found" for a missing file and returns nullptr.
  TLayer* AddLayerFromFile(const QString& fileName, int rotation);

  std::unique_ptr<gr::TBitmap32> GetFlattenedImage();
  // The document layers up to the collection index.
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageUpTo(int index);
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageExcept(const std::vector<TLayer*>& exclude);

  void SetBackgroundBitmap(const gr::TBitmap32& bitmap, float scale, float offsetX, float offsetY);
  // Warns "File not found" for a missing file.
  void SetBackgroundFromFile(const QString& fileName, float scale, float offsetX, float offsetY);

  // nullptr or the background: nothing selected.
  void SetActiveLayer(TLayer* layer);

  // Layer commands on the active layer. Positions count the document layers, the background
  // included, from the bottom.
  void DeleteActiveLayer();
  void MoveActiveLayer(int position);
  void BringUp();
  void SendDown();
  void BringToFront();
  void SendToBack();
  void ScaleActiveLayer(float factor);
  void ScaleUp();
  void ScaleDown();
  void MergeLayers();
  // Asks first; returns the new picture layer, or nullptr when nothing changed.
  TLayer* RasterizeActiveLayer();
  // Every document layer's alpha hit, the background's included, becomes !checked.
  void SetSelectableTransparency(bool checked);
  void FlipHorz();
  void Rotate180();
  void Rotate90(bool clockwise);

  // Undo snapshot (the undo command itself restores from it).
  const TUndoInfo& UndoInfo() const { return FUndoInfo; }
  void ClearUndo();
  // nullptr: the active layer.
  void TakeUndoSnapshot(TLayer* layer);

 private:
  // The picture becomes the document, announced as name.
  void OpenPicture(gr::TBitmap32&& picture, int rotation, const QString& name);
  // A change of a document layer marks the document modified, unless it is cosmetic or part
  // of opening.
  void NoteChange(const gr::TCustomLayer* layer);
  // Takes the layer out of the collection, and out of the selection and the snapshot first.
  void RemoveLayer(TLayer* layer);
  void RotateActiveLayer(int quarterTurns);
  void SetCanvasSize(int width, int height);

  IVantorController* FController;
  IDocumentHost FDefaultHost;
  IDocumentHost* FHost;
  int FCanvasWidth = 0, FCanvasHeight = 0;
  std::unique_ptr<gr::TLayerCollection> FLayers;
  TLayer* FBGLayer = nullptr;
  TLayer* FActiveLayer = nullptr;  // a document layer other than the background, or nullptr
  QString FFileName;
  bool FModified = false;
  TUndoInfo FUndoInfo;
};

}  // namespace layers
