#pragma once
// The overlays panel: the user's picture behind a frame, a poster, a magazine cover or a
// banknote whose transparent parts let it show through. Placing one turns the background into
// a layer, gives the canvas the overlay's size, scales the picture to cover it, centred, and
// lays the overlay on top; Reset takes it all back.
#include <memory>
#include <utility>
#include <vector>

#include "app/panels/VantorFeature.h"
#include "features/Collections.h"

namespace layers {
class TLayer;
}

namespace features {

class TOverlay : public app::TFeatureFx {
  Q_OBJECT
 public:
  explicit TOverlay(QWidget* owner = nullptr);

  TCollections& Collections() { return *collections_; }
  TImageListBox* Images() const { return collections_->Images; }
  layers::TLayer* ImageLayer() const { return _ImageLayer; }
  layers::TLayer* OverlayLayer() const { return _OverlayLayer; }
  float OverlayScale() const { return Scale; }
  float OverlayDX() const { return DX; }
  float OverlayDY() const { return DY; }

  void LoadCollection(const QString& folder) { collections_->LoadCollection(Controller(), folder); }
  // Shows the thumbnails over the flattened picture and lists the first collection.
  void Activate(unsigned param) override;
  void Notify(int message) override;
  void Apply() override;
  void Reset() override;
  // Places the overlay of the file (PNG and GIF only; other types change nothing more).
  void PlaceOverlay(const QString& fileName);

  void cbCollectionSelect() { collections_->cbCollectionSelect(Controller()); }
  void ImagesClick();
  void btnBrowseClick();

 private:
  std::unique_ptr<TCollections> collections_;
  gr::TBitmap32 FOverlayImage;
  gr::TBitmap32 FTemplate;
  float Scale = 1, DX = 0, DY = 0;
  layers::TLayer* _ImageLayer = nullptr;
  layers::TLayer* _OverlayLayer = nullptr;
  // Where each layer was before the first overlay and where the last one put it: a layer the
  // user left alone goes back to exactly where it was.
  struct TPlaced {
    layers::TLayer* Layer;
    gr::TFloatRect Before, After;
  };
  std::vector<TPlaced> placed_;
};

}  // namespace features
