#pragma once
// The Change Background panel: the background layer takes another picture, from the
// collections under Graphics/Backgrounds/ or from any file; the canvas takes its size and the
// layers above are fitted into it.
#include <memory>

#include "app/panels/VantorFeature.h"
#include "features/Collections.h"

namespace features {

class TChangeBackground : public app::TFeatureEx {
  Q_OBJECT
 public:
  explicit TChangeBackground(QWidget* owner = nullptr);

  TCollections& Collections() { return *collections_; }
  TImageListBox* Images() const { return collections_->Images; }

  void LoadCollection(const QString& folder) { collections_->LoadCollection(Controller(), folder); }
  // Takes the background as the master copy and lists "Face swap" for 250, "Head on body" for
  // 251 and "Photo backgrounds" otherwise.
  void Activate(unsigned param) override;
  // The master copy belongs to the background, which another layer's selection leaves alone.
  void Notify(int message) override;
  void Reset() override;

  void cbCollectionSelect() { collections_->cbCollectionSelect(Controller()); }
  void ImagesClick();
  void btnBrowseClick();

 private:
  std::unique_ptr<TCollections> collections_;
};

}  // namespace features
