/*
 * Holds the layer stack, canvas size, file name and modified flag of one open picture, and carries
 * out the commands on them, reporting results to a host. To open something, the old layers are
 * cleared, the new ones added, and SetupCanvas then sets the canvas, the background and the active
 * layer in that order. Changes reported by layers arrive through OnLayerModified and set the
 * modified flag unless a TCosmeticChange is in force, which is how opening and selecting leave it
 * alone. FActiveLayer is null while the background is active, so the commands ask ActiveLayer()
 * instead. Saving is split into gathering the data, writing it and recording success.
 */
#include "layers/Document.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

using namespace gr;

namespace layers {

namespace {

std::string LocalName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// Quarter turns clockwise on screen: 1, 2 or 3.
void TurnBitmap(TBitmap32& b, int quarterTurns) {
  // Masking counts modulo four, so 0 and 4 leave the bitmap alone and -1 acts as 3.
  switch (quarterTurns & 3) {
    case 1: b.Rotate90(); break;
    case 2: b.Rotate180(); break;
    case 3: b.Rotate270(); break;
    default: break;
  }
}

// The picture turns of OpenImage and AddLayerFromBitmap: -1 counter-clockwise, 1 clockwise.
void ApplyRotation(TBitmap32& b, int rotation) {
  if (rotation == -1) b.Rotate270();
  else if (rotation == 1) b.Rotate90();
}

// The whole of src stretched into a new bitmap of the given size with src's resampler.
TBitmap32 Stretched(const TBitmap32& src, int width, int height) {
  TBitmap32 out(width, height);
  // Drawn opaquely so that the copy keeps the pixels, alpha included, whatever src's modes.
  const TDrawMode mode = src.DrawMode();
  const unsigned master = src.MasterAlpha();
  // The settings have to be changed on src itself, so src must not refer to an object declared
  // const, and nothing else may draw from it until they are put back below.
  auto& s = const_cast<TBitmap32&>(src);
  s.SetDrawMode(TDrawMode::dmOpaque);
  s.SetMasterAlpha(255);
  src.DrawTo(out, out.BoundsRect());
  s.SetDrawMode(mode);
  s.SetMasterAlpha(master);
  return out;
}

const QString kLargePictureQuestion = QStringLiteral(
    "Your image is very large. Some effects may not function properly.\r"
    "It is recommended to reduce the image size in order to achieve the best results.\r"
    "Would you like to automatically resize now?");

}  // namespace

TDocument::TDocument(IVantorController* controller, IDocumentHost* host)
    : FController(controller), FHost(host ? host : &FDefaultHost), FLayers(std::make_unique<TLayerCollection>()) {
  // Changes that a layer reports by itself reach the modified flag through this hook; commands
  // that must set the flag in any case call SetModified directly.
  FLayers->OnLayerModified = [this](TCustomLayer* layer) { NoteChange(layer); };
}

TDocument::~TDocument() {
  // Cut first, so that layers changing while they are destroyed do not call back into a
  // half-destroyed document.
  FLayers->OnLayerModified = nullptr;
  FUndoInfo = TUndoInfo{};
  // The layers hold the controller and may call it while they go: they go first.
  FLayers.reset();
}

void TDocument::SetHost(IDocumentHost* host) { FHost = host ? host : &FDefaultHost; }

// Positions in the result run from the bottom up and skip items that are not a TLayer, so they can
// differ from Index(): with a document layer, an overlay and another document layer, the positions
// are 0 and 1 but the indices 0 and 2.
std::vector<TLayer*> TDocument::DocumentLayers() const {
  std::vector<TLayer*> out;
  for (int i = 0; i < FLayers->Count(); ++i)
    if (auto* l = dynamic_cast<TLayer*>(FLayers->Items(i))) out.push_back(l);
  return out;
}

bool TDocument::HasDocument() const { return !DocumentLayers().empty(); }

TBitmap32* TDocument::BackgroundImage() const { return FBGLayer ? &FBGLayer->Bitmap() : nullptr; }

TLayer* TDocument::ActiveLayer() const {
  // The stored pointer counts only while the collection still holds it; otherwise the background
  // stands in, and the result is null only if there is no background either.
  if (FActiveLayer && FLayers->IndexOf(FActiveLayer) >= 0) return FActiveLayer;
  return FBGLayer;
}

TBitmap32* TDocument::ActiveImage() const {
  TLayer* l = ActiveLayer();
  return l ? &l->Bitmap() : nullptr;
}

bool TDocument::IsDocumentLayer(const TCustomLayer* layer) const {
  // False for the background, which is why deleting and scaling refuse it and SetActiveLayer
  // stores null for it.
  return layer && layer != FBGLayer && dynamic_cast<const TLayer*>(layer) && FLayers->IndexOf(layer) >= 0;
}

void TDocument::SetFileName(const QString& name) {
  if (name == FFileName) return;
  FFileName = name;
  FHost->DocumentStateChanged();
}

void TDocument::SetModified(bool modified) {
  // A run of many edits notifies the host once, at the first of them.
  if (modified == FModified) return;
  FModified = modified;
  FHost->DocumentStateChanged();
}

void TDocument::NoteChange(const TCustomLayer* layer) {
  // A null layer fails the cast too, and an overlay such as TBrushLayer is not a TLayer, so moving
  // the cursor does not mark the document as edited.
  if (!dynamic_cast<const TLayer*>(layer) || TCosmeticChange::Active()) return;
  SetModified(true);
}

void TDocument::RemoveLayer(TLayer* layer) {
  // The three pointers are cleared before the collection drops the layer, so none is left pointing
  // at it. An undo snapshot keeps its pixels and location but loses its target.
  if (FActiveLayer == layer) FActiveLayer = nullptr;
  if (FUndoInfo.Layer == layer) FUndoInfo.Layer = nullptr;
  if (FBGLayer == layer) FBGLayer = nullptr;
  FLayers->Remove(layer);
}

// ---------------------------------------------------------------- making the document

TLayer* TDocument::AddDocumentLayer(const TBitmap32& bitmap) { return AddDocumentLayer(TBitmap32(bitmap)); }

// The layer comes in on top but is neither placed nor activated here: SetupCanvas places a
// background, and AddLayerFromBitmap places other pictures.
TLayer* TDocument::AddDocumentLayer(TBitmap32&& bitmap) {
  auto* layer = FLayers->Add<TLayer>();
  layer->SetController(FController);
  layer->SetBitmap(std::move(bitmap));
  layer->Init(FHost->SelectableTransparency());
  layer->SetMouseEvents(true);
  layer->BringToFront();
  FHost->LayersAdded(false);
  return layer;
}

void TDocument::NewDocument(const TBitmap32& bitmap) { NewDocument(TBitmap32(bitmap)); }

void TDocument::NewDocument(TBitmap32&& bitmap) {
  ClearDocument();
  // The size is read before the move, after which bitmap may be empty.
  const int w = bitmap.Width(), h = bitmap.Height();
  TLayer* layer = AddDocumentLayer(std::move(bitmap));
  SetupCanvas(w, h, nullptr, layer);
}

void TDocument::NewImage(int width, int height, TColor32 color) {
  {
    // This scope closes before DocumentOpened, so layer changes the host makes during that call do
    // count as edits.
    const TCosmeticChange opening;
    ClearDocument();
    TBitmap32 picture(width, height);
    picture.Clear(color);
    TLayer* layer = AddDocumentLayer(std::move(picture));
    SetupCanvas(width, height, nullptr, layer);
    // No file holds the new picture: Save must ask for a name rather than overwrite the last one.
    SetFileName(QString());
    SetModified(false);
  }
  FHost->DocumentOpened(kNewImageName);
}

void TDocument::ClearDocument() {
  const std::vector<TLayer*> layers = DocumentLayers();
  // From the top down.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) RemoveLayer(*it);
  FBGLayer = nullptr;
  FActiveLayer = nullptr;
}

void TDocument::SetCanvasSize(int width, int height) {
  // Negative sizes become 0. The modified flag is left to the caller, since opening a document
  // also comes through here.
  FCanvasWidth = std::max(width, 0);
  FCanvasHeight = std::max(height, 0);
  FLayers->SetCanvasRect(TRect{0, 0, FCanvasWidth, FCanvasHeight});
  if (OnCanvasResized) OnCanvasResized();
}

void TDocument::SetupCanvas(int width, int height, TLayer* activate, TLayer* background) {
  SetCanvasSize(width, height);
  // Must be set before SetActiveLayer, which tests layers against it: activating a project's
  // background stores null, and ActiveLayer() then returns the background.
  FBGLayer = background;
  if (FBGLayer) FBGLayer->SetLocation(TFloatRect{0, 0, float(width), float(height)});
  FHost->CanvasChanged();
  FHost->CollapsePanels();
  SetActiveLayer(activate);
  FHost->SetActiveTool(0);
}

void TDocument::ResizeCanvas(int width, int height) {
  SetCanvasSize(width, height);
  FHost->CanvasChanged();
  SetModified(true);
}

// ---------------------------------------------------------------- files

void TDocument::OpenImage(const QString& fileName, int rotation) {
  // A missing file is ignored without a message, unlike in AddLayerFromFile, which warns.
  if (!QFileInfo::exists(fileName)) return;
  if (storage::ImageFileType(LocalName(fileName)) != storage::TImageFileType::itProject) {
    // Read completely first: a file that fails leaves the document and its name alone, so that
    // Save cannot overwrite the unreadable file.
    TBitmap32 picture;
    storage::LoadFromImageFile(picture, LocalName(fileName));
    OpenPicture(std::move(picture), rotation, fileName);
  } else {
    OpenProject(fileName);
  }
}

void TDocument::OpenImage(const TBitmap32& picture, int rotation) { OpenPicture(TBitmap32(picture), rotation, QString()); }

// Takes the pixels out of picture, so the caller must not rely on its contents afterwards.
void TDocument::OpenDecodedImage(TBitmap32& picture, int rotation, const QString& fileName) {
  OpenPicture(std::move(picture), rotation, fileName);
}

void TDocument::OpenPicture(TBitmap32&& picture, int rotation, const QString& name) {
  const TCosmeticChange opening;
  // Turned before the document is made, so the canvas takes the turned size: a 4000 by 3000
  // picture with rotation 1 opens as 3000 by 4000.
  ApplyRotation(picture, rotation);
  // The decoded pixels become the background's: no second copy of a large photo.
  NewDocument(std::move(picture));
  SetFileName(name);
  SetModified(false);
  FHost->DocumentOpened(FFileName);
  // Reducing a large picture is part of opening it, not an edit of the user's.
  ShrinkLargePicture();
}

void TDocument::OpenProject(const QString& fileName) {
  // Read completely before the old document goes, so a damaged file leaves it alone.
  OpenReadProject(storage::ReadProject(LocalName(fileName)), fileName);
}

void TDocument::OpenReadProject(const storage::TProjectData& project, const QString& fileName) {
  // LoadProject has a scope of its own that ends when it returns; this one also covers the host's
  // DocumentOpened call.
  const TCosmeticChange opening;
  LoadProject(project);
  SetFileName(fileName);
  SetModified(false);
  FHost->DocumentOpened(fileName);
}

void TDocument::LoadProject(const storage::TProjectData& project) {
  // Checked before ClearDocument, so a bad project leaves the open document intact. The active
  // value is an index into the layers and must lie between 0 and their count minus 1.
  if (project.layers.empty() || project.active < 0 || std::size_t(project.active) >= project.layers.size())
    throw std::runtime_error("Invalid file format");
  const TCosmeticChange opening;
  ClearDocument();
  // The code below needs one layer for each project layer, in the same order: the first becomes
  // the background, and project.active indexes the result.
  std::vector<TLayer*> loaded = AddProjectLayers(*FLayers, project, FController);
  for (TLayer* l : loaded) l->SetMouseEvents(true);
  FHost->LayersAdded(false);
  TLayer* background = loaded.front();
  TLayer* active = loaded[std::size_t(project.active)];
  SetupCanvas(project.width, project.height, active, background);
}

void TDocument::SaveProject(const QString& fileName) {
  storage::WriteProject(LocalName(fileName),
                        ProjectFromLayers(*FLayers, CanvasWidth(), CanvasHeight(), ActiveLayer(), FBGLayer));
}

void TDocument::SaveDocument(const QString& fileName) {
  // If gathering or writing throws, SaveDone is skipped and the document stays modified.
  PrepareSave(fileName)();
  SaveDone(fileName);
}

std::function<void()> TDocument::PrepareSave(const QString& fileName) {
  // An empty name means saving under the document's current name.
  const std::string name = LocalName(fileName.isEmpty() ? FFileName : fileName);
  if (storage::ImageFileType(name) == storage::TImageFileType::itProject) {
    // The returned function holds the gathered data and the name but no reference to the document,
    // so it can run after this call has returned. The pointer is shared because std::function
    // needs a copyable callable, which a captured unique pointer would prevent.
    auto project = std::make_shared<storage::TProjectData>(
        ProjectFromLayers(*FLayers, CanvasWidth(), CanvasHeight(), ActiveLayer()));
    return [project, name] { storage::WriteProject(name, *project); };
  }
  std::shared_ptr<TBitmap32> flat = GetFlattenedImage();
  return [flat, name] { storage::SaveToImageFile(*flat, name); };
}

void TDocument::SaveDone(const QString& fileName) {
  // Call this only after the write has succeeded. With an empty name the flag is cleared but
  // FileSaved is not reported.
  SetModified(false);
  if (!fileName.isEmpty()) FHost->FileSaved(fileName);
}

// Gives the factor that brings the longer side down to kLargePictureSide, or 0 to leave the
// picture alone. A side of twice the limit gives 0.5; one equal to the limit already counts as
// large and gives 1. The user is asked only in Prompt mode, and only for a picture that large;
// declining gives 0.
double TDocument::LargePictureFactor(int width, int height) {
  const int m = std::max(width, height);
  if (m < kLargePictureSide) return 0;
  switch (FHost->LargePictureMode()) {
    case TLargePictureMode::Off: return 0;
    case TLargePictureMode::Prompt:
      if (!FHost->Ask(kLargePictureQuestion, TQuestionIcon::Question)) return 0;
      break;
    case TLargePictureMode::On: break;
  }
  return double(kLargePictureSide) / m;
}

void TDocument::ShrinkLargePicture() {
  if (!FBGLayer) return;
  const double s = LargePictureFactor(CanvasWidth(), CanvasHeight());
  if (s == 0) return;
  const TBitmap32& bg = FBGLayer->Bitmap();
  // A separate bitmap is needed because SetBackgroundBitmap replaces the one bg refers to. The
  // scale of 0 passed there makes it work out the factor from the two sizes.
  const TBitmap32 small =
      Stretched(bg, RoundHalfEven(CanvasWidth() * s), RoundHalfEven(CanvasHeight() * s));
  SetBackgroundBitmap(small, 0, 0, 0);
  FHost->FitToWindow();
}

void TDocument::ShrinkLargePicture(TBitmap32& bitmap) {
  const double s = LargePictureFactor(bitmap.Width(), bitmap.Height());
  if (s == 0) return;
  TBitmap32 small = Stretched(bitmap, RoundHalfEven(bitmap.Width() * s), RoundHalfEven(bitmap.Height() * s));
  // The stretched bitmap starts with settings of its own, so the original's are carried over
  // before it is replaced.
  small.SetOuterColor(bitmap.OuterColor());
  small.SetDrawMode(bitmap.DrawMode());
  small.SetCombineMode(bitmap.CombineMode());
  small.SetMasterAlpha(bitmap.MasterAlpha());
  small.SetResampler(bitmap.Resampler());
  bitmap.Assign(small);
}

// Turns and shrinks the caller's bitmap in place, then copies it into the layer, so the caller
// keeps usable pixels. The new layer is not activated here; AddLayerFromFile and
// RasterizeActiveLayer do that themselves.
TLayer* TDocument::AddLayerFromBitmap(TBitmap32& bitmap, int rotation) {
  ApplyRotation(bitmap, rotation);
  ShrinkLargePicture(bitmap);
  TLayer* layer = AddDocumentLayer(bitmap);
  layer->SetLocation(TFloatRect{0, 0, float(bitmap.Width()), float(bitmap.Height())});
  FHost->LayersAdded(true);
  return layer;
}

TLayer* TDocument::AddLayerFromFile(const QString& fileName, int rotation) {
  if (!QFileInfo::exists(fileName)) {
    FHost->Warn(QStringLiteral("File not found"));
    return nullptr;
  }
  TBitmap32 picture;
  storage::LoadFromImageFile(picture, LocalName(fileName));
  TLayer* layer = AddLayerFromBitmap(picture, rotation);
  SetActiveLayer(layer);
  return layer;
}

// ---------------------------------------------------------------- flattening

std::unique_ptr<TBitmap32> TDocument::GetFlattenedImage() {
  return FlattenLayers(*FLayers, CanvasWidth(), CanvasHeight());
}

std::unique_ptr<TBitmap32> TDocument::GetFlattenedImageUpTo(int index) {
  return FlattenLayersUpTo(*FLayers, CanvasWidth(), CanvasHeight(), index);
}

std::unique_ptr<TBitmap32> TDocument::GetFlattenedImageExcept(const std::vector<TLayer*>& exclude) {
  // A vector of TLayer* does not convert to one of const TLayer*, so the list is copied element by
  // element.
  return FlattenLayersExcept(*FLayers, CanvasWidth(), CanvasHeight(),
                             std::vector<const TLayer*>(exclude.begin(), exclude.end()));
}

// ---------------------------------------------------------------- background

void TDocument::SetBackgroundBitmap(const TBitmap32& bitmap, float scale, float offsetX, float offsetY) {
  if (!FBGLayer) return;
  const float w0 = float(FBGLayer->Bitmap().Width()), h0 = float(FBGLayer->Bitmap().Height());
  const float w1 = float(bitmap.Width()), h1 = float(bitmap.Height());
  float cx = 0, cy = 0;
  if (scale == 0) {
    // The smaller ratio makes the old picture's area fit inside the new one: 4000 by 3000 replaced
    // by 2000 by 1500 gives min(0.5, 0.5) = 0.5 and no margins. An empty old picture gives 1,
    // which avoids dividing by zero.
    scale = (w0 > 0 && h0 > 0) ? std::min(w1 / w0, h1 / h0) : 1;
    cx = (w1 - w0 * scale) / 2;
    cy = (h1 - h0 * scale) / 2;
  }
  SetCanvasSize(bitmap.Width(), bitmap.Height());
  FHost->CanvasChanged();

  // The layer keeps its own drawing settings; only the picture is new.
  const TFloatRect old = FBGLayer->Location();
  const TDrawMode mode = FBGLayer->Bitmap().DrawMode();
  const TCombineMode combine = FBGLayer->Bitmap().CombineMode();
  const unsigned master = FBGLayer->Bitmap().MasterAlpha();
  FBGLayer->SetScaled(false);
  FBGLayer->ReplaceBitmap(bitmap);
  FBGLayer->SetDrawMode(mode);
  FBGLayer->SetCombineMode(combine);
  FBGLayer->Bitmap().SetMasterAlpha(master);
  // The top left corner stays while the size follows the new bitmap, one canvas unit per pixel.
  FBGLayer->SetLocation(TFloatRect{old.Left, old.Top, old.Left + w1, old.Top + h1});
  FBGLayer->SetScaled(true);

  if (scale != 0) {
    const float dx = cx + offsetX, dy = 2 * cy + offsetY;
    for (TLayer* l : DocumentLayers()) {
      // The background has just been placed at its new size; scaling it here would apply the
      // factor twice.
      if (l == FBGLayer) continue;
      const TFloatRect& r = l->Location();
      l->SetLocation(TFloatRect{r.Left * scale + dx, r.Top * scale + dy, r.Right * scale + dx, r.Bottom * scale + dy});
    }
    FHost->ActiveLayerPlaced(ActiveLayer());
  }
  FHost->FitToWindow();
}

void TDocument::SetBackgroundFromFile(const QString& fileName, float scale, float offsetX, float offsetY) {
  if (!QFileInfo::exists(fileName)) {
    FHost->Warn(QStringLiteral("File not found"));
    return;
  }
  TBitmap32 picture;
  storage::LoadFromImageFile(picture, LocalName(fileName));
  SetBackgroundBitmap(picture, scale, offsetX, offsetY);
}

// ---------------------------------------------------------------- active layer

void TDocument::SetActiveLayer(TLayer* layer) {
  // Choosing a layer changes nothing a file keeps.
  const TCosmeticChange cosmetic;
  TLayer* old = ActiveLayer();
  if (old && old != layer) old->SetFocus(false);
  // Null, the background and layers outside the collection are all stored as null, which makes the
  // background active.
  FActiveLayer = IsDocumentLayer(layer) ? layer : nullptr;
  // Reported even when the same layer is chosen again, which RotateActiveLayer uses after changing
  // the active layer's shape.
  FHost->ActiveLayerChanged(ActiveLayer());
}

// ---------------------------------------------------------------- layer commands

void TDocument::DeleteActiveLayer() {
  TLayer* layer = ActiveLayer();
  if (!IsDocumentLayer(layer)) return;
  // Removing the layer also clears FActiveLayer, so SetActiveLayer below finds the background as
  // the old layer and does not touch the removed one.
  RemoveLayer(layer);
  SetModified(true);
  SetActiveLayer(nullptr);
}

void TDocument::MoveActiveLayer(int position) {
  TLayer* layer = ActiveLayer();
  // With an active layer the list below cannot be empty, which clamp needs for valid bounds.
  if (!layer) return;
  const std::vector<TLayer*> layers = DocumentLayers();
  // Taking the place of the layer there puts this one just above it going up, just below it
  // going down.
  TLayer* there = layers[std::size_t(std::clamp(position, 0, int(layers.size()) - 1))];
  if (there != layer) {
    // The target's own index is used, not position, because the collection also counts items that
    // are not document layers.
    layer->SetIndex(there->Index());
    SetModified(true);
  }
  FHost->ActiveLayerMoved(layer);
}

namespace {

int PositionOf(const std::vector<TLayer*>& layers, const TLayer* layer) {
  return int(std::find(layers.begin(), layers.end(), layer) - layers.begin());
}

}  // namespace

void TDocument::BringUp() {
  // For the top layer, one past the end is clamped back to its own place, so nothing moves, though
  // ActiveLayerMoved is still reported.
  if (TLayer* l = ActiveLayer()) MoveActiveLayer(PositionOf(DocumentLayers(), l) + 1);
}

void TDocument::SendDown() {
  if (TLayer* l = ActiveLayer()) MoveActiveLayer(PositionOf(DocumentLayers(), l) - 1);
}

void TDocument::BringToFront() { MoveActiveLayer(int(DocumentLayers().size()) - 1); }

// Below the background too, which then hides the layer.
void TDocument::SendToBack() { MoveActiveLayer(0); }

void TDocument::ScaleActiveLayer(float f) {
  TLayer* layer = ActiveLayer();
  if (!IsDocumentLayer(layer)) return;
  const TFloatRect r = layer->Location();
  // Half the growth goes to each side, which keeps the centre: at 0.1 a width of 200 gains 10 on
  // each side and becomes 220. Scaling down afterwards takes a tenth of 220 and gives 198, not
  // 200.
  const float dw = f * r.Width() / 2, dh = f * r.Height() / 2;
  layer->SetLocation(TFloatRect{r.Left - dw, r.Top - dh, r.Right + dw, r.Bottom + dh});
  FHost->ActiveLayerPlaced(layer);
}

void TDocument::ScaleUp() {
  if (ActiveLayer() != FBGLayer) ScaleActiveLayer(0.1f);
}

void TDocument::ScaleDown() {
  if (ActiveLayer() != FBGLayer) ScaleActiveLayer(-0.1f);
}

void TDocument::MergeLayers() {
  if (!HasDocument()) return;
  // Flattened before NewDocument, which removes the very layers being merged.
  std::unique_ptr<TBitmap32> flat = GetFlattenedImage();
  NewDocument(*flat);
  SetModified(true);
}

TLayer* TDocument::RasterizeActiveLayer() {
  auto* text = dynamic_cast<TTextLayer*>(ActiveLayer());
  if (!text) return nullptr;
  if (!FHost->Ask(QStringLiteral("Rasterized text will no longer be editable. Proceed?"), TQuestionIcon::Warning))
    return nullptr;
  TBitmap32 picture(text->Bitmap());
  // This may shrink the picture, but the new layer is then put in the text's place, so its size on
  // the canvas does not depend on that.
  TLayer* layer = AddLayerFromBitmap(picture, 0);
  // A turned text keeps its turn: the source goes into the same unturned place.
  if (text->Angle() != 0) layer->Position(text->HomeLocation(), text->Angle());
  else layer->SetLocation(text->Location());
  // Removed only now, because the place and angle above are read from it.
  RemoveLayer(text);
  SetModified(true);
  SetActiveLayer(layer);
  return layer;
}

void TDocument::SetSelectableTransparency(bool checked) {
  // The option is the inverse of the layer's flag. Layers added later get the option through Init
  // in AddDocumentLayer.
  for (TLayer* l : DocumentLayers()) l->SetAlphaHit(!checked);
}

void TDocument::FlipHorz() {
  TLayer* layer = ActiveLayer();
  if (!layer) return;
  layer->Bitmap().FlipHorz();
  // The flip wrote straight into the bitmap, so the layer is told that its whole area is new.
  // Width and height are the same, so its location stays.
  layer->PixelsChanged(layer->Bitmap().BoundsRect());
}

void TDocument::Rotate180() { RotateActiveLayer(2); }

void TDocument::Rotate90(bool clockwise) { RotateActiveLayer(clockwise ? 1 : 3); }

void TDocument::RotateActiveLayer(int quarterTurns) {
  TLayer* layer = ActiveLayer();
  if (!layer) return;
  if (dynamic_cast<TTextLayer*>(layer)) {
    // Text is drawn again from its characters (on every edit and when a project is read), so
    // its turn is kept as the layer's angle, never in its pixels. Clockwise on screen is negative.
    const double turn = quarterTurns == 1 ? -M_PI / 2 : quarterTurns == 3 ? M_PI / 2 : M_PI;
    // The remainder brings the sum back between -pi and pi, so repeated turns do not pile up:
    // 3pi/4 turned counter-clockwise by pi/2 is 5pi/4 and is stored as -3pi/4.
    layer->Position(layer->HomeLocation(), float(std::remainder(double(layer->Angle()) + turn, 2 * M_PI)));
    SetActiveLayer(layer);
    return;
  }
  TurnBitmap(layer->Bitmap(), quarterTurns);
  layer->PixelsChanged(layer->Bitmap().BoundsRect());
  // A half turn keeps width and height, so the location still fits.
  if (quarterTurns == 2) return;
  if (layer == FBGLayer) {
    // The canvas turns with its background, which stays at the canvas origin.
    const int w = CanvasHeight(), h = CanvasWidth();
    SetCanvasSize(w, h);
    layer->SetLocation(TFloatRect{0, 0, float(w), float(h)});
    FHost->CanvasChanged();
  } else {
    const TFloatRect r = layer->Location();
    // Swapping the half extents turns the box about its centre: (0, 0, 100, 40) has its centre at
    // (50, 20) and becomes (30, -30, 70, 70).
    const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    const float hw = r.Height() / 2, hh = r.Width() / 2;
    layer->SetLocation(TFloatRect{cx - hw, cy - hh, cx + hw, cy + hh});
    SetActiveLayer(layer);
  }
}

// ---------------------------------------------------------------- undo snapshot

void TDocument::ClearUndo() {
  FUndoInfo = TUndoInfo{};
  FHost->UndoChanged(false);
}

void TDocument::TakeUndoSnapshot(TLayer* layer) {
  // There is only one snapshot, and the old one is dropped even when no layer is found to take a
  // new one from.
  ClearUndo();
  if (!layer) layer = ActiveLayer();
  FUndoInfo.Layer = layer;
  if (layer) {
    // A copy of the pixels, so later drawing on the layer does not alter the snapshot.
    FUndoInfo.Bitmap = std::make_unique<TBitmap32>(layer->Bitmap());
    FUndoInfo.Location = layer->Location();
  }
  FHost->UndoChanged(layer != nullptr);
}

}  // namespace layers
