#pragma once
// What the main window draws over the document and how its view maps to it: the transform
// frame, the brush outline, the crop shade and the cover, the current tool's part in them,
// and the view's size and control-to-canvas mapping. The layers live in the document's
// collection so that the view draws and routes one stack; none of them is a document layer.
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/BrushLayer.h"
#include "layers/Document.h"
#include "layers/VantorCore.h"

namespace app {

// The cover's alpha over everything outside the canvas.
inline constexpr unsigned kCoverAlpha = 248;

// The crop and face-rectangle shade: a colour blended over its location except over one
// rectangle. It draws the colour itself, so it holds no bitmap of the canvas's size.
class TShadeLayer : public gr::TPositionedLayer {
 public:
  static constexpr gr::TColor32 kShade = 0x7F000000u;
  static constexpr gr::TColor32 kClear = 0x00FFFFFFu;

  // Pixels of the location (from its top-left corner) left clear; empty: none.
  const gr::TRect& Hole() const { return FHole; }
  void SetHole(const gr::TRect& r);
  // What the shade lays over the location's pixel (x, y): kClear in the hole, else kShade.
  gr::TColor32 ShadeAt(int x, int y) const;
  void Paint(gr::TBitmap32& buffer) override;

 private:
  gr::TRect FHole{};
};

class TViewDecorations : public layers::IDocumentHost {
 public:
  explicit TViewDecorations(layers::TDocument& document);
  ~TViewDecorations() override;
  TViewDecorations(const TViewDecorations&) = delete;
  TViewDecorations& operator=(const TViewDecorations&) = delete;

  layers::TDocument& Document() const { return FDocument; }
  layers::TRubberbandLayerEx* FrameLayer() const { return FFrameLayer; }
  layers::TBrushLayer* BrushLayer() const { return FBrushLayer; }
  TShadeLayer* CropLayer() const { return FCropLayer; }
  layers::TStaticLayer* CoverLayer() const { return FCoverLayer; }
  bool IsDecoration(const gr::TCustomLayer* layer) const;

  int ActiveTool() const { return FActiveTool; }
  bool IsActiveTool(const std::vector<int>& tools) const;
  // The view's part of a tool switch: hides the outline, shows the crop shade for 202, places
  // the frame, takes the undo snapshot, lets layers receive mouse events only for the move
  // tool and ends text editing for any tool but the text tool.
  void SelectTool(int tool);
  // Whether the view hands pointer events to the layers (only with the move tool).
  bool LayerMouseEvents() const { return FLayerMouseEvents; }

  // The frame is bound to the layer, or to nothing for the background, and placed for the tool.
  void BindFrame(layers::TLayer* layer);
  // Visible exactly for a document layer; on top for the move tool, else just below the layer.
  void PlaceFrame(layers::TLayer* layer, int tool);
  // The crop shade takes the background's place and the canvas size; the cover dims the view
  // outside the canvas.
  void UpdateSystemLayers();

  // The view control's client size; the cover follows it.
  void SetViewSize(int width, int height);
  int ViewWidth() const { return FViewWidth; }
  int ViewHeight() const { return FViewHeight; }
  // The view's colour, which the cover dims the outside of the canvas with.
  gr::TColor32 ViewColor() const { return FViewColor; }
  void SetViewColor(gr::TColor32 c) { FViewColor = c; }
  // The canvas rectangle on screen, from the collection's viewport, rounded.
  gr::TRect CanvasViewRect() const;
  // Control pixels to canvas pixels (the pixel under the point) and to a layer's own pixels.
  gr::TPoint ControlToBitmap(gr::TPoint p) const;
  gr::TRect ControlToBitmapRect(const gr::TRect& r) const;
  gr::TPoint ControlToLayer(const layers::TLayer* layer, gr::TPoint p) const;
  gr::TRect ControlToLayerRect(const layers::TLayer* layer, const gr::TRect& r) const;

  // layers::IDocumentHost: the decorations' part of each step.
  void CanvasChanged() override { UpdateSystemLayers(); }
  void LayersAdded(bool picture) override;
  void ActiveLayerChanged(layers::TLayer* layer) override { BindFrame(layer); }
  void ActiveLayerMoved(layers::TLayer* layer) override { PlaceFrame(layer, FActiveTool); }
  void ActiveLayerPlaced(layers::TLayer* layer) override;
  bool SetActiveTool(int tool) override;

 private:
  layers::TDocument& FDocument;
  layers::TRubberbandLayerEx* FFrameLayer = nullptr;
  layers::TBrushLayer* FBrushLayer = nullptr;
  TShadeLayer* FCropLayer = nullptr;
  layers::TStaticLayer* FCoverLayer = nullptr;
  int FActiveTool = 0;
  bool FLayerMouseEvents = true;
  int FViewWidth = 0, FViewHeight = 0;
  gr::TColor32 FViewColor = 0xFFF0F0F0u;
  gr::TRect FCoverHole{};        // the canvas window last cleared in the cover
  gr::TColor32 FCoverColor = 0;  // the colour the cover was last filled with
};

}  // namespace app
