/*
 * Picks the paint colour from the active layer on the press and goes on to the brush on the
 * release. The colour is stored in the host, where it outlasts the tool switch.
 */
#include "app/window/ViewDecorations.h"
#include "app/window/frmMain.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Cursors.h"
#include "app/tools/Tools.h"

using namespace gr;

namespace app {

namespace {

class TEyedropperTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override { Host.SetViewCursor(crEyedropper); }

  // Reads the active layer only, whatever lies above it on screen.
  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    const TBitmap32& b = layer->Bitmap();
    const TPoint p = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    const TColor32 c = b.PixelS(p.X, p.Y);
    // A pixel equal to the bitmap's outer colour counts as no hit, and the previous paint colour
    // stays. The release still switches to the brush.
    if (c != b.OuterColor()) Host.v56_CurrentColor = c;
  }

  void MouseUp(TMouseButton, TShiftState, int, int, TCustomLayer*) override { Host.Controller().SetActiveTool(layers::tcBrush); }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeEyedropperTool(TCanvasTools& host) { return std::make_unique<TEyedropperTool>(host); }

}  // namespace app
