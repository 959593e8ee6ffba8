#pragma once
// The speech bubble panel: eleven bubble pictures; a click adds one as a new layer.
#include <QString>

#include "app/panels/VantorFeature.h"

namespace features {

class TCallouts : public app::TFeature {
  Q_OBJECT
 public:
  // The bubble picture of a button's tag (1 … 11), or an empty text.
  static QString BubbleFile(int tag);
  // Where the bubble pictures lie: the program's folder + "Graphics/Clipart/Speech/".
  static QString BubbleFolder();

  explicit TCallouts(QWidget* owner = nullptr);

  // Adds the bubble of that tag as the active layer, centred on the canvas.
  void ItemClick(int tag);
};

}  // namespace features
