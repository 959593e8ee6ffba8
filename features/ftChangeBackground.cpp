/*
 * Swaps the picture's background for one chosen from a collection or from disk, leaving the
 * loading to the controller. Activation keeps a copy of the current background as the master
 * image, and Reset puts that copy back, so it can undo only what came after the activation.
 */
#include "features/ftChangeBackground.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/ImageListBox.h"

namespace features {

TChangeBackground::TChangeBackground(QWidget* owner) : TFeatureEx(owner) {
  setObjectName("TChangeBackground");
  setProperty("helpKeyword", QStringLiteral("backgrounds panel"));
  resize(260, 520);
  // The cast relies on the base constructor having installed a vertical box layout; static_cast
  // checks nothing.
  collections_ = std::make_unique<TCollections>(this, static_cast<QVBoxLayout*>(layout()),
                                                GraphicsFolder(QStringLiteral("Backgrounds/")));
  // activated fires only when the user picks an entry, not when code changes the selection.
  connect(collections_->cbCollection, &QComboBox::activated, this, [this] { cbCollectionSelect(); });
  connect(collections_->Images, &QListWidget::itemClicked, this, [this] { ImagesClick(); });
  connect(collections_->btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
}


void TChangeBackground::Activate(unsigned param) {
  if (Controller())
    if (gr::TBitmap32* background = Controller()->GetBackgroundImage()) SetMasterImage(*background);
  const char* name = param == 250 ? "Face swap" : param == 251 ? "Head on body" : "Photo backgrounds";
  collections_->Select(Controller(), collections_->IndexOf(collections_->Root() + name));
}

void TChangeBackground::Notify(int message) {
  if (message != app::msgLayerChanged) TFeatureEx::Notify(message);
}

void TChangeBackground::Reset() {
  if (!Controller() || MasterImage().Empty()) return;
  // The controller gets a copy, so the master stays intact for another reset.
  gr::TBitmap32 master = MasterImage();
  Controller()->SetBackgroundBitmap(master, 0, 0, 0);
}

void TChangeBackground::ImagesClick() {
  // The row is -1 when the list has no current item.
  const int row = collections_->Images->currentRow();
  if (row < 0 || !Controller()) return;
  Controller()->SetBackgroundFromFile(collections_->Images->FileName(row).toStdString(), 0, 0, 0);
}

void TChangeBackground::btnBrowseClick() {
  const QString file = BrowsePicture(Controller());
  if (!file.isEmpty() && Controller()) Controller()->SetBackgroundFromFile(file.toStdString(), 0, 0, 0);
}

}  // namespace features
