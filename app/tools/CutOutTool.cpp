// Tools 250 and 251: the face-swap ellipse and the head-on-body outline, drawn on the active
// picture in cyan while they are made; the picture's own pixels under the drawing are kept
// aside and put back. When a selection is finished the swap panel makes the cut.
#include <algorithm>
#include <cstdlib>

#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/panels/FeaturesUI.h"
#include "app/window/frmMain.h"
#include "app/tools/CanvasTools.h"
#include "app/tools/Tools.h"
#include "storage/BitmapHelpers.h"

using namespace gr;

namespace app {

namespace {

constexpr TColor32 kSelectionColor = 0xFF00FFFFu;

TRect Spanned(TPoint a, TPoint b) {
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

TRect Grown(const TRect& r, int d) { return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

class TCutOutTool : public TCanvasTool {
 public:
  using TCanvasTool::TCanvasTool;

  void Selected() override {
    Host.FOutline.clear();
    EmptySaveUnder();
    Host.SetViewCursor(crCross);
  }

 protected:
  layers::TLayer* Layer() const { return Host.Document().ActiveLayer(); }

  void EmptySaveUnder() {
    Host.v56_OriginalImage.Delete();
    Host.FSaveUnderRect = TRect{};
  }

  // Keeps the pixels of the layer's rectangle r aside before a drawing covers them.
  void SaveUnder(const TRect& r) {
    layers::TLayer* layer = Layer();
    if (!layer) return;
    Host.FSaveUnderRect = r;
    storage::CopyRectTo(layer->Bitmap(), r, Host.v56_OriginalImage);
  }

  // Puts the kept pixels back where they came from.
  void RestoreSaveUnder() {
    layers::TLayer* layer = Layer();
    if (!layer || Host.v56_OriginalImage.Empty()) return;
    TBitmap32& b = layer->Bitmap();
    const TRect r = Host.FSaveUnderRect;
    const TRect inside = IntersectRect(r, b.BoundsRect());
    for (int y = inside.Top; y < inside.Bottom; ++y)
      std::copy_n(Host.v56_OriginalImage.ScanLine(y - r.Top) + (inside.Left - r.Left), inside.Width(),
                  b.ScanLine(y) + inside.Left);
    if (!inside.IsEmpty()) layer->PixelsChanged(inside);
  }

  void Finish() {
    Host.Controller().SetActiveTool(0);
    if (TFeature* swap = Host.Window().Features().FeatureOf(TPanelRole::Swap)) swap->Notify(msgSelectionDone);
  }
};

// 250: an ellipse dragged with the left button.
class TEllipseSelectionTool : public TCutOutTool {
 public:
  using TCutOutTool::TCutOutTool;

  void MouseDown(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    EmptySaveUnder();
    Host.FSelectStart = Host.FSelectLast = TPoint{x, y};
  }

  void MouseMove(TShiftState shift, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Layer();
    if (!(shift & ssLeft) || !layer) return;
    RestoreSaveUnder();
    Host.FSelectLast = TPoint{x, y};
    const TRect r = Host.Decorations().ControlToLayerRect(layer, Spanned(Host.FSelectStart, Host.FSelectLast));
    SaveUnder(Grown(r, 1));
    storage::DrawEllipseOutline(layer->Bitmap(), r, kSelectionColor);
    layer->PixelsChanged(Grown(r, 1));
  }

  void MouseUp(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    RestoreSaveUnder();
    EmptySaveUnder();
    Host.FSelectLast = TPoint{x, y};
    Finish();
  }
};

// 251: a free outline clicked point by point, closed on its first point or by a double click.
class TOutlineSelectionTool : public TCutOutTool {
 public:
  using TCutOutTool::TCutOutTool;

  void MouseMove(TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Layer();
    if (Host.FOutline.empty() || !layer) return;
    RestoreSaveUnder();
    const TPoint last = Host.FOutline.back();
    const TPoint p = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    const TRect r = Grown(Spanned(last, p), 1);
    SaveUnder(r);
    storage::DrawLine(layer->Bitmap(), last.X, last.Y, p.X, p.Y, kSelectionColor);
    layer->PixelsChanged(r);
    Host.FSelectLast = TPoint{x, y};
  }

  void MouseUp(TMouseButton, TShiftState, int x, int y, TCustomLayer*) override {
    layers::TLayer* layer = Layer();
    if (!layer || (x == 0 && y == 0)) return;
    std::vector<TPoint>& points = Host.FOutline;
    const TPoint p = Host.Decorations().ControlToLayer(layer, TPoint{x, y});
    const bool nearFirst =
        points.size() >= 2 && std::abs(p.X - points.front().X) <= 5 && std::abs(p.Y - points.front().Y) <= 5;
    points.push_back(nearFirst ? points.front() : p);
    if (points.size() == 1) {
      layer->Bitmap().FillRectS(TRect{p.X - 5, p.Y - 5, p.X + 5, p.Y + 5}, kSelectionColor);
      layer->PixelsChanged(TRect{p.X - 5, p.Y - 5, p.X + 5, p.Y + 5});
    }
    // The rubber band drawn last stays as the outline's segment.
    EmptySaveUnder();
    TestClosure();
  }

  void DoubleClick() override {
    if (Host.FOutline.size() <= 2) return;
    Host.FOutline.push_back(Host.FOutline.front());
    TestClosure();
  }

 private:
  // Whether X lies on the negative side of the line through P in direction d.
  static bool Negative(TPoint p, TPoint d, TPoint x) {
    return (long long)d.X * x.Y - (long long)d.Y * x.X < (long long)d.X * p.Y - (long long)d.Y * p.X;
  }

  static bool Cross(TPoint a0, TPoint a1, TPoint b0, TPoint b1) {
    const TPoint da{a1.X - a0.X, a1.Y - a0.Y}, db{b1.X - b0.X, b1.Y - b0.Y};
    return Negative(a0, da, b0) != Negative(a0, da, b1) && Negative(b0, db, a0) != Negative(b0, db, a1);
  }

  void TestClosure() {
    const std::vector<TPoint>& points = Host.FOutline;
    if (points.size() < 3) return;
    const std::size_t n = points.size();
    const bool closed = points[n - 1] == points[0] || Cross(points[n - 2], points[n - 1], points[0], points[1]);
    if (!closed) return;
    // The picture as it was when the tool was chosen: no lines, no square.
    layers::TLayer* layer = Layer();
    const layers::TUndoInfo& undo = Host.Document().UndoInfo();
    if (layer && undo.Layer == layer && undo.Bitmap) {
      storage::CopyTo(*undo.Bitmap, layer->Bitmap(), false);
      layer->PixelsChanged(layer->Bitmap().BoundsRect());
    }
    EmptySaveUnder();
    Finish();
  }
};

}  // namespace

std::unique_ptr<TCanvasTool> MakeEllipseSelectionTool(TCanvasTools& host) {
  return std::make_unique<TEllipseSelectionTool>(host);
}

std::unique_ptr<TCanvasTool> MakeOutlineSelectionTool(TCanvasTools& host) {
  return std::make_unique<TOutlineSelectionTool>(host);
}

}  // namespace app
