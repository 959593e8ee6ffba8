#include "app/window/ViewDecorations.h"
#include "app/window/PaintBox.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"

using namespace gr;

namespace app {

namespace {

// Putty, warp and twirl: the stroke engine does the work; this routes the pointer to it and
// keeps the 50 ms timer that repeats the brush while a button is held.
class TDistortionTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override {
    Host.ShowBrushOutline(0xFF000000u, 0xFFFFFFFFu);
    Host.UpdateDistortionBrush();
  }

  void MouseDown(TMouseButton, TShiftState shift, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    const TPoint p = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    const TRect r = Host.Stroke().MouseDown(layer->Bitmap(), (shift & ssLeft) != 0, (shift & ssRight) != 0, p);
    Repaint(*layer, r);
    if (Host.Stroke().TimerEnabled()) Host.ToolTimer.start();
  }

  void MouseMove(TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (layer) Host.Stroke().MouseMove(Host.Decorations().ControlToLayer(layer, TPoint{x, y}));
  }

  void MouseUp(TMouseButton, TShiftState, int, int, TCustomLayer*) override {
    Host.Stroke().MouseUp();
    Host.ToolTimer.stop();
  }

  void ResizeBrush(int step) override {
    const int size = Host.DistortionSize() + 3 * step;
    Host.SetDistortionSize(size < 4 ? 3 : size);
  }

 private:
  static void Repaint(layers::TLayer& layer, const TRect& r) {
    if (r.IsEmpty()) return;
    layer.PixelsChanged(r);
  }
};


}  // namespace

std::unique_ptr<TCanvasTool> MakeDistortionTool(TCanvasTools& host) { return std::make_unique<TDistortionTool>(host); }

}  // namespace app
