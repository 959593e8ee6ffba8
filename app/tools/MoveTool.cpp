/*
 * Chooses the active layer by clicking and keeps the transform frame's cursor feedback up to date
 * while the pointer moves. It moves no pixels or layers itself.
 */
#include "app/window/ViewDecorations.h"
#include "app/window/frmMain.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Cursors.h"
#include "app/tools/Tools.h"

using namespace gr;

namespace app {

namespace {

class TMoveTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override { Host.SetViewCursor(crDefault); }

  void MouseDown(TMouseButton, TShiftState shift, int, int, TCustomLayer* layer) override {
    // Only the left button, with Alt at most, picks a layer.
    if (!(shift & ssLeft) || (shift & ~(ssLeft | ssAlt)) != 0) return;
    layers::TDocument& d = Host.Document();
    // The cast below relies on the document-layer test. A click on the background that gets past
    // this branch leaves no layer active, and a click on no layer changes nothing.
    if (d.IsDocumentLayer(layer) && layer != d.ActiveLayer() && layer != Host.Window().Overlay())
      Host.Controller().SetActiveLayer(static_cast<layers::TLayer*>(layer));
    else if (layer && layer == d.BackgroundLayer())
      Host.Controller().SetActiveLayer(nullptr);
  }

  void MouseMove(TShiftState shift, int x, int y, TCustomLayer*) override {
    layers::TRubberbandLayerEx* frame = Host.Decorations().FrameLayer();
    if (!frame->Visible()) return;
    // The rotate cursor needs Ctrl alone: with Ctrl and the left button both down the comparison
    // fails and the frame updates its own display.
    if (shift == ssCtrl && frame->HandleHitTest(x, y)) Host.Document().Layers().SetScreenCursor(crRotate);
    else frame->UpdateDisplay(shift, x, y);
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeMoveTool(TCanvasTools& host) { return std::make_unique<TMoveTool>(host); }

}  // namespace app
