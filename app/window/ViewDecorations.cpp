/*
 * Keeps four helper layers in the document's own layer collection: a frame for the active layer, a
 * brush layer, a crop shade and a cover that dims the view around the canvas. The tool and the
 * active layer decide which of them show and how they are stacked. The rest converts between view,
 * canvas and layer pixels through the collection's viewport, so the viewport and SetViewSize must
 * be current before UpdateSystemLayers runs. The destructor takes the layers out again, so the
 * document has to outlive this object.
 */
#include "app/window/ViewDecorations.h"

#include <algorithm>
#include <cmath>

#include "layers/VantorGlobals.h"

using namespace gr;
using layers::TLayer;

namespace app {

// ---------------------------------------------------------------- shade layer

void TShadeLayer::SetHole(const TRect& r) {
  if (r == FHole) return;
  Changing();
  FHole = r;
  Changed();
}

// The hole is relative to the layer's top-left corner and half open: 10 to 20 leaves pixels 10 to
// 19 clear.
TColor32 TShadeLayer::ShadeAt(int x, int y) const {
  return x >= FHole.Left && x < FHole.Right && y >= FHole.Top && y < FHole.Bottom ? kClear : kShade;
}

void TShadeLayer::Paint(TBitmap32& buffer) {
  const TFloatRect l = Location();
  const auto viewRect = [this](const TFloatRect& f) {
    const TFloatRect v = GetAdjustedRect(f);
    return TRect{RoundHalfEven(v.Left), RoundHalfEven(v.Top), RoundHalfEven(v.Right), RoundHalfEven(v.Bottom)};
  };
  // Layer and hole go through the same mapping and rounding, so the strips below meet without gap
  // or overlap. At zoom 2 and no shift, a layer of 0, 0, 100, 100 with the hole 20, 30, 60, 70
  // gives r = 0, 0, 200, 200 and h = 40, 60, 120, 140.
  const TRect r = viewRect(l);
  const TRect h = IntersectRect(
      r, FHole.IsEmpty() ? TRect{} : viewRect(TFloatRect{l.Left + FHole.Left, l.Top + FHole.Top, l.Left + FHole.Right,
                                                          l.Top + FHole.Bottom}));
  if (h.IsEmpty()) {
    buffer.FillRectTS(r, kShade);
    return;
  }
  // Above, below, left and right of the hole.
  buffer.FillRectTS(TRect{r.Left, r.Top, r.Right, h.Top}, kShade);
  buffer.FillRectTS(TRect{r.Left, h.Bottom, r.Right, r.Bottom}, kShade);
  buffer.FillRectTS(TRect{r.Left, h.Top, h.Left, h.Bottom}, kShade);
  buffer.FillRectTS(TRect{h.Right, h.Top, r.Right, h.Bottom}, kShade);
}

// ---------------------------------------------------------------- decorations

TViewDecorations::TViewDecorations(layers::TDocument& document) : FDocument(document) {
  TLayerCollection& layers = FDocument.Layers();
  FFrameLayer = layers.Add<layers::TRubberbandLayerEx>();
  FFrameLayer->SetVisible(false);

  FBrushLayer = layers.Add<layers::TBrushLayer>();
  FBrushLayer->SetVisible(false);
  // Centre and radius are view pixels: its repaint area must not be mapped by the zoom.
  FBrushLayer->SetScaled(false);
  FBrushLayer->SetMouseEvents(false);

  FCropLayer = layers.Add<TShadeLayer>();
  FCropLayer->SetVisible(false);
  FCropLayer->SetMouseEvents(false);

  FCoverLayer = layers.Add<layers::TStaticLayer>();
  FCoverLayer->SetDrawMode(TDrawMode::dmBlend);
  FCoverLayer->SetCropped(false);
  // The cover spans the whole view on top of the document's layers; failing each hit test lets
  // clicks through to them.
  FCoverLayer->OnHitTest = [](TCustomLayer*, int, int, bool& passed) { passed = false; };
  FCoverLayer->BringToFront();
}

TViewDecorations::~TViewDecorations() {
  TLayerCollection& layers = FDocument.Layers();
  for (TCustomLayer* l : {static_cast<TCustomLayer*>(FFrameLayer), static_cast<TCustomLayer*>(FBrushLayer),
                          static_cast<TCustomLayer*>(FCropLayer), static_cast<TCustomLayer*>(FCoverLayer)})
    layers.Remove(l);
}

bool TViewDecorations::IsDecoration(const TCustomLayer* layer) const {
  return layer && (layer == FFrameLayer || layer == FBrushLayer || layer == FCropLayer || layer == FCoverLayer);
}

bool TViewDecorations::IsActiveTool(const std::vector<int>& tools) const {
  return std::find(tools.begin(), tools.end(), FActiveTool) != tools.end();
}

void TViewDecorations::SelectTool(int tool) {
  if (!FDocument.HasDocument()) return;
  // Mouse-event flags and the end of text editing are no edits.
  const layers::TCosmeticChange cosmetic;
  FBrushLayer->SetVisible(false);
  FCropLayer->SetVisible(tool == layers::tcFaceRectangle);
  // FActiveTool still holds the previous tool here, so the new one is passed in.
  PlaceFrame(FDocument.ActiveLayer(), tool);
  FDocument.TakeUndoSnapshot(nullptr);
  FActiveTool = tool;
  FLayerMouseEvents = tool == layers::tcMove;
  if (auto* text = dynamic_cast<layers::TTextLayer*>(FDocument.ActiveLayer()); text && tool != layers::tcText)
    text->SetEditing(false);
}

bool TViewDecorations::SetActiveTool(int tool) {
  SelectTool(tool);
  return true;
}

// ---------------------------------------------------------------- frame

void TViewDecorations::BindFrame(TLayer* layer) {
  FFrameLayer->BindTo(FDocument.IsDocumentLayer(layer) ? layer : nullptr);
  PlaceFrame(layer, FActiveTool);
}

void TViewDecorations::PlaceFrame(TLayer* layer, int tool) {
  const bool visible = FDocument.IsDocumentLayer(layer);
  FFrameLayer->SetVisible(visible);
  // A hidden frame must not take clicks.
  FFrameLayer->SetMouseEvents(visible);
  if (!visible) return;
  // Going to the back first puts the frame below the layer, which makes Index() - 1 the place
  // right under it: with the layer at 3, the frame moves from 0 to 2. Coming from above the layer,
  // it would push the layer up and could end with another layer between them.
  FFrameLayer->SendToBack();
  if (tool < 2) FFrameLayer->BringToFront();
  else FFrameLayer->SetIndex(layer->Index() - 1);
}

void TViewDecorations::ActiveLayerPlaced(TLayer* layer) {
  // Binding again takes the layer's new place and angle.
  if (layer && FFrameLayer->ChildLayer() == layer) FFrameLayer->BindTo(layer);
}

void TViewDecorations::LayersAdded(bool picture) {
  FCoverLayer->BringToFront();
  if (picture) FBrushLayer->BringToFront();
}

// ---------------------------------------------------------------- shade and cover

void TViewDecorations::UpdateSystemLayers() {
  if (TLayer* bg = FDocument.BackgroundLayer()) {
    FCropLayer->SetScaled(false);
    FCropLayer->SetLocation(bg->Location());
    FCropLayer->SetScaled(true);
  }
  FCoverLayer->SetLocation(TFloatRect{0, 0, float(FViewWidth), float(FViewHeight)});
  TBitmap32& cover = FCoverLayer->Bitmap();
  const TColor32 dim = SetAlpha(FViewColor, kCoverAlpha);
  // Without a background layer nothing is cut out and the cover dims the whole view.
  const TRect hole = FDocument.BackgroundLayer()
                         ? IntersectRect(CanvasViewRect(), TRect{0, 0, FViewWidth, FViewHeight})
                         : TRect{};
  cover.BeginUpdate();
  // Scrolling moves the clear window only: rewrite just the old and the new window then.
  if (cover.SetSize(FViewWidth, FViewHeight) || dim != FCoverColor) {
    cover.Clear(dim);
    cover.FillRectS(hole, 0x00FFFFFFu);
  } else if (hole != FCoverHole) {
    // The old window is dimmed before the new one is cleared, so their overlap ends clear. Moving
    // from columns 10 to 50 to columns 30 to 70 leaves 10 to 30 dimmed; the other order would dim
    // 30 to 50 as well.
    cover.FillRectS(FCoverHole, dim);
    cover.FillRectS(hole, 0x00FFFFFFu);
  }
  FCoverHole = hole;
  FCoverColor = dim;
  cover.EndUpdate();
  cover.Changed();
}

// ---------------------------------------------------------------- coordinates

void TViewDecorations::SetViewSize(int width, int height) {
  FViewWidth = std::max(width, 0);
  FViewHeight = std::max(height, 0);
}

TRect TViewDecorations::CanvasViewRect() const {
  const TLayerCollection& layers = FDocument.Layers();
  const TFloatPoint tl = layers.LocalToViewport({0, 0}, true);
  const TFloatPoint br =
      layers.LocalToViewport({float(FDocument.CanvasWidth()), float(FDocument.CanvasHeight())}, true);
  // Rounded the same way as the bitmap layers' edges, so checkerboard, cover window and picture
  // end on the same pixel. An edge at 60.5 goes to 60.
  return TRect{RoundHalfEven(tl.X), RoundHalfEven(tl.Y), RoundHalfEven(br.X), RoundHalfEven(br.Y)};
}

TPoint TViewDecorations::ControlToBitmap(TPoint p) const {
  const TFloatPoint q = FDocument.Layers().ViewportToLocal({float(p.X), float(p.Y)}, true);
  // Floor and not truncation: at scale 2 and shift 100, view pixel 99 maps to -0.5 and so to -1,
  // outside the canvas, where truncation would give 0.
  return TPoint{int(std::floor(q.X)), int(std::floor(q.Y))};
}

TRect TViewDecorations::ControlToBitmapRect(const TRect& r) const {
  const TPoint a = ControlToBitmap({r.Left, r.Top}), b = ControlToBitmap({r.Right, r.Bottom});
  return TRect{a.X, a.Y, b.X, b.Y};
}

TPoint TViewDecorations::ControlToLayer(const TLayer* layer, TPoint p) const {
  const TPoint b = ControlToBitmap(p);
  if (!layer) return b;
  const TFloatRect& l = layer->Location();
  const TBitmap32& bmp = layer->Bitmap();
  const double w = l.Right - l.Left, h = l.Bottom - l.Top;
  // The canvas pixel is scaled by bitmap size over layer size: for a layer from 10 to 110 with a
  // bitmap 200 wide, canvas x = 35 gives 25 * 200 / 100 = 50. A side of zero length gives 0, and
  // the result is not limited to the bitmap.
  return TPoint{w != 0 ? RoundHalfEven((b.X - l.Left) * bmp.Width() / w) : 0,
                h != 0 ? RoundHalfEven((b.Y - l.Top) * bmp.Height() / h) : 0};
}

TRect TViewDecorations::ControlToLayerRect(const TLayer* layer, const TRect& r) const {
  const TPoint a = ControlToLayer(layer, {r.Left, r.Top}), b = ControlToLayer(layer, {r.Right, r.Bottom});
  return TRect{a.X, a.Y, b.X, b.Y};
}

}  // namespace app
