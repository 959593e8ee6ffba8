/*
 * Lets the user drag a rectangle over a shaded picture and then either crops the active layer to
 * it or hands it to the caricature wizard. A shared base class handles the press and the drag, and
 * each derived tool decides what the release does. The two corner points stay in view pixels in
 * the host and are converted only when used. On release both tools switch back to tool 0 first and
 * work on the layer afterwards.
 */
#include <algorithm>

#include "app/panels/PanelRegistry.h"
#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/window/frmMain.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"
#include "storage/BitmapHelpers.h"

using namespace gr;

namespace app {

namespace {

// Orders the corners, so a drag may go any way: (90, 70) to (40, 20) gives left 40, top 20, right
// 90, bottom 70.
TRect Spanned(TPoint a, TPoint b) {
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// A rectangle dragged over a half-dark shade that stays clear over the selection.
class TShadeSelectionTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override {
    layers::TDocument& d = Host.Document();
    Host.SetViewCursor(crCross);
    TShadeLayer* shade = Host.Decorations().CropLayer();
    shade->SetLocation(d.BackgroundLayer()->Location());
    // Clears the hole of an earlier drag, so the shade starts out whole.
    shade->SetHole(TRect{});
    shade->BringToFront();
    shade->SetVisible(true);
  }

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    Host.FSelectStart = Host.FSelectLast = TPoint{x, y};
  }

  void MouseMove(TShiftState shift, int x, int y, TCustomLayer*) override {
    if (!(shift & ssLeft)) return;
    TViewDecorations& v = Host.Decorations();
    v.CropLayer()->SetHole(v.ControlToBitmapRect(Spanned(Host.FSelectStart, TPoint{x, y})));
    Host.FSelectLast = TPoint{x, y};
  }
};

class TCropTool : public TShadeSelectionTool {
 public:
  using TShadeSelectionTool::TShadeSelectionTool;

  void MouseUp(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    Host.FSelectLast = TPoint{x, y};
    // Comes before the checks below, so a click without a drag also ends the tool, and before the
    // bitmap is changed.
    Host.Controller().SetActiveTool(0);
    const TRect selection = Spanned(Host.FSelectStart, Host.FSelectLast);
    if (selection.Width() == 0 || selection.Height() == 0) return;
    layers::TDocument& d = Host.Document();
    layers::TLayer* layer = d.ActiveLayer();
    if (!layer) return;
    const TFloatRect screen = layer->GetAdjustedLocation();
    const TRect onScreen{RoundHalfEven(screen.Left), RoundHalfEven(screen.Top), RoundHalfEven(screen.Right),
                         RoundHalfEven(screen.Bottom)};
    // Limits the crop to what the layer covers on screen: a layer from 100 to 300 and a selection
    // from 50 to 200 keep 100 to 200. Without an overlap the layer stays as it is.
    const TRect inside = IntersectRect(onScreen, selection);
    if (inside.IsEmpty()) return;
    const TBitmap32& source = layer->Bitmap();
    std::unique_ptr<TBitmap32> piece = storage::CopyRect(source, Host.Decorations().ControlToLayerRect(layer, inside));
    // The piece keeps the layer's opacity and drawing.
    piece->SetMasterAlpha(source.MasterAlpha());
    // These are read through a reference to the layer's bitmap, so they are copied before that
    // bitmap is replaced.
    piece->SetCombineMode(source.CombineMode());
    piece->SetOuterColor(source.OuterColor());
    if (layer == d.BackgroundLayer()) {
      Host.Controller().SetBackgroundBitmap(*piece, 0, 0, 0);
    } else {
      // The smaller bitmap also needs a smaller location, in canvas pixels; with the old one it
      // would be stretched over the area the whole layer had.
      const TRect canvas = Host.Decorations().ControlToBitmapRect(inside);
      layer->ReplaceBitmap(*piece);
      layer->SetLocation(TFloatRect{float(canvas.Left), float(canvas.Top), float(canvas.Right), float(canvas.Bottom)});
    }
    Host.Controller().SetActiveLayer(layer);
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeCropTool(TCanvasTools& host) { return std::make_unique<TCropTool>(host); }

namespace {

// The released rectangle goes to the caricature wizard's dialogs, on the active layer.
class TFaceRectangleTool : public TShadeSelectionTool {
 public:
  using TShadeSelectionTool::TShadeSelectionTool;

  void MouseUp(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    Host.FSelectLast = TPoint{x, y};
    // Back to the move tool, which takes the undo snapshot of the picture as it is now.
    Host.Controller().SetActiveTool(0);
    layers::TLayer* layer = Host.Document().ActiveLayer();
    const TCaricatureWizardRun& run = CaricatureWizardRunner();
    // Without an active layer or an installed runner the release only ends the tool.
    if (!layer || !run) return;
    const TRect face = Host.Decorations().ControlToLayerRect(layer, Spanned(Host.FSelectStart, Host.FSelectLast));
    // The wizard works on the layer's own bitmap, and a true result means it has to be redrawn in
    // full.
    if (run(&Host.Window(), layer->Bitmap(), face)) layer->PixelsChanged(layer->Bitmap().BoundsRect());
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeFaceRectangleTool(TCanvasTools& host) {
  return std::make_unique<TFaceRectangleTool>(host);
}

}  // namespace app
