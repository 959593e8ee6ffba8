#pragma once
// The Edit menu's canvas size and image size commands on the editor's document.
namespace app {
class TVantor;
}  // namespace app

namespace layers {
class TDocument;
}  // namespace layers

namespace dialogs {

// The canvas becomes width × height; the background moves by the anchor (1 … 9), the other
// layers stay where they are; the new area shows the canvas colour.
void ApplyCanvasSize(layers::TDocument& document, int width, int height, int anchor);
// The canvas becomes width × height and every layer's place is scaled by the width ratio.
void ApplyImageSize(layers::TDocument& document, int width, int height);

// `_SetCanvasSize` and `_SetImageSize`: the dialog, and on OK the change.
void SetCanvasSizeExecute(app::TVantor& window);
void SetImageSizeExecute(app::TVantor& window);

}  // namespace dialogs
