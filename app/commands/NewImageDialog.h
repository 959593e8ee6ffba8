#pragma once
// The dialog File, New shows: the size and background of a blank picture. Which class it is,
// is the executable's choice; the file commands make it once and reuse it.
#include "gr/Color32.h"

namespace app {

class INewImageDialog {
 public:
  virtual ~INewImageDialog() = default;
  // Modal; true for OK.
  virtual bool Execute() = 0;
  virtual int CanvasWidth() const = 0;
  virtual int CanvasHeight() const = 0;
  // 0x00FFFFFF for a transparent background, else an opaque colour.
  virtual gr::TColor32 BGColor() const = 0;
};

}  // namespace app
