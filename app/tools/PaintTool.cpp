#include "app/window/ViewDecorations.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"

using namespace gr;

namespace app {

namespace {

constexpr TColor32 kErased = 0x00FFFFFFu;

// The brush paints discs of the current colour, the eraser discs of full transparency: one at
// the press, and along the way from the last point at every move with the left button.
class TPaintTool : public TCanvasTool {
 public:
  TPaintTool(TCanvasTools& host, bool eraser) : TCanvasTool(host), FEraser(eraser) {}

  void Selected() override {
    if (FEraser) Host.ShowBrushOutline(0xFF008080u, 0xFF00FFFFu);
    else Host.ShowBrushOutline(0xFF000000u, 0xFFFFFFFFu);
  }

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    FLast = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    FLastLayer = layer;
    Host.PaintDisc(*layer, FLast, Host.BrushSize(), Color());
  }

  void MouseMove(TShiftState shift, int x, int y, TCustomLayer*) override {
    if (!(shift & ssLeft)) return;
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    const TPoint p = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    // A stroke that did not start on this layer starts here.
    if (layer != FLastLayer) Host.PaintDisc(*layer, p, Host.BrushSize(), Color());
    else Host.PaintSegment(*layer, FLast, p, Host.BrushSize(), Color());
    FLast = p;
    FLastLayer = layer;
  }

  void ResizeBrush(int step) override {
    const int size = Host.PanelBrushSize() + step;
    Host.SetPanelBrushSize(size < 4 ? 3 : size);
  }

 private:
  TColor32 Color() const { return FEraser ? kErased : Host.v56_CurrentColor; }

  bool FEraser;
  TPoint FLast{};
  const layers::TLayer* FLastLayer = nullptr;  // not owned; only compared
};

}  // namespace

std::unique_ptr<TCanvasTool> MakePaintTool(TCanvasTools& host, bool eraser) {
  return std::make_unique<TPaintTool>(host, eraser);
}

}  // namespace app
