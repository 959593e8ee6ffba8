/*
 * Puts the background picture behind an overlay image and can undo this later. Apply copies the
 * background into a layer of its own; PlaceOverlay then makes an empty bitmap of the overlay's
 * size the new background, which rescales the layers, and puts the overlay on top. Scale, DX and
 * DY of that step are kept so that Reset can apply the inverse. The placed_ list records layer
 * positions before and after, so that layers left alone return exactly.
 */
#include "features/ftOverlay.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/window/frmMain.h"
#include "features/ImageListBox.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"

namespace features {

using layers::TLayer;

namespace {

// The document's picture layers, bottom first (the background included).
std::vector<TLayer*> PictureLayers(TLayer* any) {
  // Items of the collection that are not TLayer are skipped. Without a layer or a collection the
  // result is empty.
  std::vector<TLayer*> found;
  if (!any || !any->LayerCollection()) return found;
  gr::TLayerCollection& all = *any->LayerCollection();
  for (int i = 0; i < all.Count(); ++i)
    if (auto* l = dynamic_cast<TLayer*>(all.Items(i))) found.push_back(l);
  return found;
}

bool Contains(const std::vector<TLayer*>& layers, const TLayer* l) {
  return std::find(layers.begin(), layers.end(), l) != layers.end();
}

// Takes the layer out of the document the way the Delete command does.
void RemoveLayer(layers::IVantorController* controller, TLayer* layer) {
  // With the application window as controller, the layer is made active first because the document
  // deletes its active layer. Other controllers have it removed straight from its collection.
  if (auto* window = dynamic_cast<app::TVantor*>(controller)) {
    window->Document().SetActiveLayer(layer);
    window->Document().DeleteActiveLayer();
  } else if (layer->LayerCollection()) {
    layer->LayerCollection()->Remove(layer);
  }
}

}  // namespace

TOverlay::TOverlay(QWidget* owner) : TFeatureFx(owner) {
  setObjectName("TOverlay");
  setProperty("helpKeyword", QStringLiteral("zandry overlays panel"));
  resize(260, 520);
  collections_ = std::make_unique<TCollections>(this, static_cast<QVBoxLayout*>(layout()),
                                                GraphicsFolder(QStringLiteral("Overlays/")));
  connect(collections_->cbCollection, &QComboBox::activated, this, [this] { cbCollectionSelect(); });
  connect(collections_->Images, &QListWidget::itemClicked, this, [this] { ImagesClick(); });
  connect(collections_->btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
}

void TOverlay::Activate(unsigned) {
  layers::IVantorController* c = Controller();
  if (c && c->GetBackgroundImage())
    if (std::unique_ptr<gr::TBitmap32> flat = c->GetFlattenedImage()) collections_->Images->SetBGImage(*flat);
  // -1 stands for no collection when the overlay folder list is empty.
  collections_->Select(c, collections_->Folders().isEmpty() ? -1 : 0);
}

void TOverlay::Notify(int) {}

void TOverlay::Apply() {
  layers::IVantorController* c = Controller();
  if (!c || !c->GetBackgroundImage()) return;
  TFeatureFx::Apply();
  // A copy goes into the new layer, so the background keeps its own pixels.
  gr::TBitmap32 picture = *c->GetBackgroundImage();
  _ImageLayer = c->AddLayerFromBitmap(picture, 0);
  // Directly above the background layer.
  for (TLayer* l : PictureLayers(_ImageLayer))
    if (&l->Bitmap() == c->GetBackgroundImage()) {
      _ImageLayer->SetIndex(l->Index() + 1);
      break;
    }
  // A new round starts here: no overlay yet and no remembered positions.
  _OverlayLayer = nullptr;
  placed_.clear();
}

void TOverlay::PlaceOverlay(const QString& fileName) {
  layers::IVantorController* c = Controller();
  if (!c || !c->GetBackgroundImage()) return;
  TBusyCursor busy(c);
  // The picture must sit in its own layer before the background bitmap is replaced below.
  if (!Active()) Apply();
  const storage::TImageFileType type = storage::ImageFileType(fileName.toStdString());
  if (type != storage::TImageFileType::itPNG && type != storage::TImageFileType::itGIF) return;
  FTemplate.Delete();
  storage::LoadFromImageFile(FTemplate, fileName.toStdString());
  FTemplate.SetOuterColor(0x00FFFFFFu);
  FTemplate.SetDrawMode(gr::TDrawMode::dmBlend);
  FTemplate.SetCombineMode(gr::TCombineMode::cmMerge);

  const gr::TBitmap32& b = *c->GetBackgroundImage();
  const float tw = float(FTemplate.Width()), th = float(FTemplate.Height());
  const float bw = float(b.Width()), bh = float(b.Height());
  // The larger ratio makes the picture cover the overlay, and the overhang is split evenly. A 400
  // x 200 picture under an 800 x 600 overlay has ratios 2 and 3, so Scale is 3, the picture
  // becomes 1200 x 600, DX is -200 and DY is 0.
  Scale = tw / bw >= th / bh ? tw / bw : th / bh;
  DX = (tw - bw * Scale) / 2;
  DY = (th - bh * Scale) / 2;

  // Positions are read before SetBackgroundBitmap moves the layers; afterwards the old ones would
  // be lost.
  const std::vector<TLayer*> before = PictureLayers(_ImageLayer);
  std::vector<gr::TFloatRect> locations;
  for (TLayer* l : before) locations.push_back(l->Location());

  FOverlayImage.SetSize(FTemplate.Width(), FTemplate.Height());
  FOverlayImage.Clear(0x00FFFFFFu);
  FOverlayImage.SetDrawMode(gr::TDrawMode::dmBlend);
  c->SetBackgroundBitmap(FOverlayImage, Scale, DX, DY);

  // A second overlay reuses the existing layer, so overlays do not pile up.
  if (_OverlayLayer) {
    _OverlayLayer->ReplaceBitmap(FTemplate);
    _OverlayLayer->SetLocation(gr::TFloatRect{0, 0, tw, th});
  } else {
    gr::TBitmap32 overlay = FTemplate;
    _OverlayLayer = c->AddLayerFromBitmap(overlay, 0);
  }
  // On top of every picture layer.
  const std::vector<TLayer*> now = PictureLayers(_OverlayLayer);
  // The list runs bottom first, so its last entry holds the topmost index.
  if (!now.empty()) _OverlayLayer->SetIndex(now.back()->Index());

  // Remember the first place of every layer the overlay moved, and where it is now.
  for (std::size_t i = 0; i < before.size(); ++i) {
    TLayer* l = before[i];
    if (l == _OverlayLayer || &l->Bitmap() == c->GetBackgroundImage()) continue;
    auto it = std::find_if(placed_.begin(), placed_.end(), [l](const TPlaced& p) { return p.Layer == l; });
    if (it == placed_.end()) placed_.push_back(TPlaced{l, locations[i], l->Location()});
    else it->After = l->Location();
  }
  c->SetActiveLayer(_ImageLayer);
  c->ExecuteCommand(layers::cmdRememberOverlay, 0);
}

void TOverlay::Reset() {
  layers::IVantorController* c = Controller();
  if (!Active() || !c || !_ImageLayer) return;
  // Must be worked out before the background changes, since that moves the layers and no position
  // would match After any more. Presence is tested first so that a layer deleted meanwhile is not
  // dereferenced.
  const std::vector<TLayer*> present = PictureLayers(_ImageLayer);
  std::vector<TPlaced> untouched;
  for (const TPlaced& p : placed_)
    if (Contains(present, p.Layer) && p.Layer->Location() == p.After) untouched.push_back(p);

  gr::TBitmap32 picture = _ImageLayer->Bitmap();
  // The inverse of the placing step: x * Scale + DX is undone by x / Scale - DX / Scale. With
  // Scale 3 and DX -200 this passes 1/3 and 66.7.
  c->SetBackgroundBitmap(picture, 1 / Scale, -DX / Scale, -DY / Scale);
  // Overwrites the computed positions with the remembered ones, which avoids rounding drift.
  // Layers the user moved keep the computed result.
  for (const TPlaced& p : untouched) p.Layer->SetLocation(p.Before);

  if (_OverlayLayer) RemoveLayer(c, _OverlayLayer);
  RemoveLayer(c, _ImageLayer);
  _OverlayLayer = _ImageLayer = nullptr;
  placed_.clear();
  c->SetActiveLayer(nullptr);
  c->ExecuteCommand(layers::cmdRememberOverlay, layers::cmdParamClearOverlay);
  // Redraws the thumbnails over the restored picture.
  Activate(0);
  SetActive(false);
  collections_->Images->viewport()->update();
}

void TOverlay::ImagesClick() {
  const int row = collections_->Images->currentRow();
  if (row >= 0) PlaceOverlay(collections_->Images->FileName(row));
}

void TOverlay::btnBrowseClick() {
  const QString file = BrowsePicture(Controller());
  if (!file.isEmpty()) PlaceOverlay(file);
}

}  // namespace features
