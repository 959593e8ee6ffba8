#pragma once
// The text settings as the canvas tools see them, whichever panel edits them.
#include "layers/VantorGlobals.h"

namespace app {

// The panel whose font every new text layer takes.
class ITextFontPanel {
 public:
  virtual ~ITextFontPanel() = default;
  // The panel's controls as a font; throws when they do not make one (a size that is no
  // whole number).
  virtual layers::TFontSpec UpdateFont() = 0;
};

}  // namespace app
