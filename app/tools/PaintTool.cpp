#include "app/Document.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"

using namespace gr;

namespace app {

namespace {

constexpr TColor32 kErased = 0x00FFFFFFu;

// The brush paints discs of the current colour, the eraser discs of full transparency; one
// disc per event, nothing between them.
class TPaintTool : public TCanvasTool {
 public:
  TPaintTool(TCanvasTools& host, bool eraser) : TCanvasTool(host), FEraser(eraser) {}

  bool HasOutline() const override { return true; }

  void Selected() override {
    if (FEraser) Host.ShowBrushOutline(0xFF008080u, 0xFF00FFFFu);
    else Host.ShowBrushOutline(0xFF000000u, 0xFFFFFFFFu);
  }

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override { Paint(x, y); }

  void MouseMove(TShiftState shift, int x, int y, TCustomLayer*) override {
    if (shift & ssLeft) Paint(x, y);
  }

  void ResizeBrush(int step) override {
    const int size = Host.PanelBrushSize() + step;
    Host.SetPanelBrushSize(size < 4 ? 3 : size);
  }

 private:
  void Paint(int x, int y) {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    const TPoint p = Host.Document().ControlToLayer(layer, TPoint{x, y});
    Host.PaintDisc(*layer, p, Host.BrushSize(), FEraser ? kErased : Host.v56_CurrentColor);
  }

  bool FEraser;
};

}  // namespace

std::unique_ptr<TCanvasTool> MakePaintTool(TCanvasTools& host, bool eraser) {
  return std::make_unique<TPaintTool>(host, eraser);
}

}  // namespace app
