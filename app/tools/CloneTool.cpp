/*
 * Copies a soft-edged round patch out of the active layer on one click and pastes it on the clicks
 * that follow. The patch and the flag that tells the two kinds of click apart are kept in the
 * host, so a pick has to come before any stamp. Clicks and the outline radius are in view pixels,
 * and both steps convert them to layer pixels before they touch the bitmap.
 */
#include <algorithm>

#include "app/window/PaintBox.h"
#include "app/window/ViewDecorations.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"
#include "storage/BitmapHelpers.h"
#include "storage/grFloodFill.h"

using namespace gr;

namespace app {

namespace {

// Marks the outside of the patch's ellipse; alpha 1, so ordinary opaque pictures never hold it.
constexpr TColor32 kMarker = 0x01DFDEDDu;

TRect Grown(const TRect& r, int d) { return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

// The first click picks a round, feathered patch; every later click stamps it.
class TCloneTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override { Host.ShowBrushOutline(0xFF800000u, 0xFFFF0000u); }

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Host.Document().ActiveLayer();
    if (!layer) return;
    if (Host.ActiveToolState == 0) Pick(*layer, x, y);
    else Stamp(*layer, x, y);
  }

  void ResizeBrush(int step) override {
    // Once a patch is held its size is fixed, so the brush size is left alone. Before that, 3 is
    // the smallest size: 4 with step -2 gives 2, which becomes 3.
    if (Host.ActiveToolState != 0) return;
    const int size = Host.PanelBrushSize() + step;
    Host.SetPanelBrushSize(size < 4 ? 3 : size);
  }

 private:
  int OutlineRadius() const { return RoundHalfEven(Host.FStampRadius * Host.View().Scale()); }

  void Pick(layers::TLayer& layer, int x, int y) {
    TViewDecorations& d = Host.Decorations();
    const int r = OutlineRadius();
    const TRect source = d.ControlToLayerRect(&layer, TRect{x - r, y - r, x + r, y + r});
    const int f = std::max(1, RoundHalfEven(Host.FStampRadius / 5.0));
    const TRect grown = Grown(source, 2);
    std::unique_ptr<TBitmap32> patch = storage::CopyRect(layer.Bitmap(), grown);
    // Everything outside the ellipse inside the inner rectangle loses its alpha.
    const TRect inner = Grown(patch->BoundsRect(), -(f + 2));
    // The outline and the fill go into a copy, so the patch keeps its own colours and loses only
    // alpha. The fill can start at (1, 1) because inner begins at least 3 pixels in.
    TBitmap32 mask(*patch);
    storage::DrawEllipseOutline(mask, inner, kMarker);
    storage::BoundaryFill(mask, 1, 1, kMarker);
    for (int py = 0; py < patch->Height(); ++py) {
      TColor32* row = patch->ScanLine(py);
      const TColor32* m = mask.ScanLine(py);
      for (int px = 0; px < patch->Width(); ++px)
        if (m[px] == kMarker) row[px] &= 0x00FFFFFFu;
    }
    storage::FeatherEdges(*patch, f + 1, layer.Bitmap(), grown);
    // Cuts off the 2-pixel margin: with f = 2, inner starts 4 pixels in and grows back by 2, which
    // is the size of source again.
    storage::CopyRectTo(*patch, Grown(inner, f), Host.FCacheL1);
    Host.FCacheL1.SetDrawMode(TDrawMode::dmBlend);
    Host.ActiveToolState = 1;
    layers::TBrushLayer* outline = d.BrushLayer();
    outline->SetImage(&Host.FCacheL1);
    outline->SetColors(0xFF008000u, 0xFF00FF00u);
  }

  void Stamp(layers::TLayer& layer, int x, int y) {
    // Taken at the present zoom, so the corner still fits after zooming since the pick.
    const int r = OutlineRadius();
    const TPoint at = Host.Decorations().ControlToLayer(&layer, TPoint{x - r, y - r});
    TBitmap32& patch = Host.FCacheL1;
    patch.SetDrawMode(TDrawMode::dmBlend);
    patch.SetCombineMode(TCombineMode::cmMerge);
    patch.DrawTo(layer.Bitmap(), at.X, at.Y);
    layer.PixelsChanged(TRect{at.X, at.Y, at.X + patch.Width(), at.Y + patch.Height()});
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeCloneTool(TCanvasTools& host) { return std::make_unique<TCloneTool>(host); }

}  // namespace app
