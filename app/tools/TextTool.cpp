/*
 * Lets a click on the canvas open an existing text layer for editing or place a new, empty one.
 * The press takes the topmost visible document layer under the pointer: if that is a text layer it
 * becomes active and is edited at the clicked spot, otherwise a new layer is added there and
 * starts editing at once.
 */
#include "app/panels/PanelRegistry.h"
#include "app/window/ViewDecorations.h"
#include "app/window/frmMain.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Cursors.h"
#include "app/tools/Tools.h"

using namespace gr;
using layers::TTextLayer;

namespace app {

namespace {

// New text starts this many view pixels above the click, so the first line sits on it.
constexpr int kTextRise = 8;

class TTextPlacementTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override {
    Host.SetViewCursor(crText);
    if (Host.ActivatePanel) Host.ActivatePanel(TPanelRole::TextTool, 0);
  }

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    layers::TDocument& d = Host.Document();
    if (auto* text = dynamic_cast<TTextLayer*>(TopDocumentLayerAt(x, y))) {
      Host.Controller().SetActiveLayer(text);
      const TPoint p = Host.Decorations().ControlToLayer(text, TPoint{x, y});
      text->EditAt(p.X, p.Y);
      return;
    }
    auto* text = d.Layers().Add<TTextLayer>();
    text->SetController(&Host.Controller());
    text->SetFont(Host.TextFont ? Host.TextFont() : layers::TFontSpec{});
    text->SetText(QString());
    text->Init(Host.Window().SelectableTransparency());
    text->SetMouseEvents(true);
    // The rise is subtracted before the conversion, so it is measured on screen: a click at y 100
    // places the text at view row 92.
    const TPoint at = Host.Decorations().ControlToBitmap(TPoint{x, y - kTextRise});
    text->MoveTo(at.X, at.Y);
    text->BringToFront();
    Host.Controller().SetActiveLayer(text);
    // Raised again because the new text has just been brought to the front and would otherwise lie
    // above the cover layer.
    Host.Decorations().CoverLayer()->BringToFront();
    text->SetEditing(true);
  }

 private:
  // The topmost layer of the document (the background included) under the view point.
  TCustomLayer* TopDocumentLayerAt(int x, int y) const {
    const std::vector<layers::TLayer*> layers = Host.Document().DocumentLayers();
    // Walks the list from its end, where the topmost layer is.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
      if ((*it)->Visible() && (*it)->HitTest(x, y)) return *it;
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeTextTool(TCanvasTools& host) { return std::make_unique<TTextPlacementTool>(host); }

}  // namespace app
