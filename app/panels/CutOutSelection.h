#pragma once
// The face-swap selection as the canvas tools 250 and 251 leave it, for the swap panel, which
// reaches it through its controller.
#include <vector>

#include "gr/Color32.h"

namespace app {

class ICutOutSelection {
 public:
  virtual ~ICutOutSelection() = default;
  // Press and release point of the ellipse drag, view control pixels.
  virtual gr::TPoint SelectionStart() const = 0;
  virtual gr::TPoint SelectionEnd() const = 0;
  // The outline's points, pixels of the active layer's bitmap.
  virtual const std::vector<gr::TPoint>& SelectionOutline() const = 0;
};

}  // namespace app
