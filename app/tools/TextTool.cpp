#include "app/Document.h"
#include "app/PanelRegistry.h"
#include "app/frmMain.h"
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
    TDocument& d = Host.Document();
    if (auto* text = dynamic_cast<TTextLayer*>(TopDocumentLayerAt(x, y))) {
      Host.Controller().SetActiveLayer(text);
      const TPoint p = d.ControlToLayer(text, TPoint{x, y});
      text->EditAt(p.X, p.Y);
      return;
    }
    auto* text = d.Layers().Add<TTextLayer>();
    text->SetController(&Host.Controller());
    text->SetFont(Host.TextFont ? Host.TextFont() : layers::TFontSpec{});
    text->SetText(QString());
    text->Init(Host.Window().SelectableTransparency());
    text->SetMouseEvents(true);
    const TPoint at = d.ControlToBitmap(TPoint{x, y - kTextRise});
    text->MoveTo(at.X, at.Y);
    text->BringToFront();
    Host.Controller().SetActiveLayer(text);
    d.CoverLayer()->BringToFront();
    text->SetEditing(true);
  }

 private:
  // The topmost layer of the document (the background included) under the view point.
  TCustomLayer* TopDocumentLayerAt(int x, int y) const {
    TDocument& d = Host.Document();
    TLayerCollection& layers = d.Layers();
    for (int i = layers.Count() - 1; i >= 0; --i) {
      TCustomLayer* l = layers.Items(i);
      if (d.IsSystemLayer(l) || !l->Visible()) continue;
      if (l->HitTest(x, y)) return l;
    }
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeTextTool(TCanvasTools& host) { return std::make_unique<TTextPlacementTool>(host); }

}  // namespace app
