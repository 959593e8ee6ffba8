#pragma once
// The canvas tools of the main window: the current tool, the state the tools share (paint
// colour, brush radii, the clone patch, the distortion stroke, the selection points), the
// brush outline, the tool timer and the transform frame's wiring. The window routes every
// event of its image view here; each tool's own behaviour lives in its class.
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/panels/BrushSettings.h"
#include "app/panels/PanelRegistry.h"
#include "app/tools/CanvasTool.h"
#include "effects/grComic.h"
#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorGlobals.h"

namespace layers {
class TDocument;
}

namespace app {

class TPaintBox;
class TVantor;
class TViewDecorations;

class TCanvasTools : public QObject {
  Q_OBJECT

 public:
  explicit TCanvasTools(TVantor& window);
  ~TCanvasTools() override;

  TVantor& Window() const { return FWindow; }
  layers::TDocument& Document() const;
  TViewDecorations& Decorations() const;
  TPaintBox& View() const;
  layers::IVantorController& Controller() const;

  // Steps of a tool switch after the window forgot its overlay and active feature. Always true.
  bool SetActiveTool(int code);
  int ActiveTool() const;
  TCanvasTool* Tool(int code) const;
  // Whether the brush outline follows the pointer with that tool.
  static bool HasOutline(int code);

  // 0: the clone stamp holds no patch yet (and every other tool); 1: it holds one.
  int ActiveToolState = 0;
  gr::TColor32 v56_CurrentColor = 0xFF000000u;
  int FBrushRadius = 50;
  int FStampRadius = 12;
  // The clone stamp's picked patch.
  gr::TBitmap32 FCacheL1;
  // Press point and last point of a crop or wizard rectangle, view control pixels.
  gr::TPoint FSelectStart{}, FSelectLast{};
  // Where the last disc was painted, layer pixels.
  gr::TPoint FBrushPos{};
  // The head-on-body outline so far, layer pixels of the active layer.
  std::vector<gr::TPoint> FOutline;
  // The picture's pixels under the selection drawn last, and where they belong (layer pixels).
  gr::TBitmap32 v56_OriginalImage;
  gr::TRect FSaveUnderRect{};

  // The stamp's radius with the clone stamp, else the brush's.
  int BrushSize() const;
  // Stores the size for the current tool and sets the outline radius to round(size × zoom).
  void SetBrushSize(int size);
  // The brush panel's size (BrushSize without the panel).
  int PanelBrushSize() const;
  void SetPanelBrushSize(int size);

  // Distortion brushes.
  effects::TDistortionStroke& Stroke() { return FStroke; }
  bool SetBrushMode(gr::TShiftState shift);
  void UpdateDistortionBrush();
  // The stroke starts from the layer as it is now.
  void PrepareStroke(layers::TLayer* layer);
  QTimer ToolTimer;
  void ToolTimerTimer();
  // The caricature panel's brush settings; without the panel the brush stays unbuilt.
  int DistortionSize() const;
  void SetDistortionSize(int size);
  int DistortionEffect() const;

  // The outline: hides the view's cursor, follows the pointer, shows while it is in the view.
  void ShowBrushOutline(gr::TColor32 color0, gr::TColor32 color1);
  void MoveBrushOutline(int x, int y);
  // The view's cursor: a standard shape (crDefault, crCross), crNone or one of our own.
  void SetViewCursor(int shape);
  int ViewCursor() const { return FViewCursor; }
  // The pointer position in view control pixels.
  gr::TPoint PointerPos() const;
  bool MouseIsIn() const { return FMouseIsIn; }
  void SetMouseIsIn(bool in) { FMouseIsIn = in; }

  // Painting: every pixel of the layer's bitmap within r of the centre becomes c.
  void PaintDisc(layers::TLayer& layer, gr::TPoint center, int r, gr::TColor32 c);
  // Discs a quarter of the radius apart from just after `from` up to `to`, so that a stroke is
  // continuous however fast the pointer moves.
  void PaintSegment(layers::TLayer& layer, gr::TPoint from, gr::TPoint to, int r, gr::TColor32 c);

  // The view's events.
  void PaintBoxMouseDown(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseMove(gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseUp(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer);
  void PaintBoxMouseWheel(int step, gr::TShiftState shift);
  void PaintBoxMouseEnter();
  void PaintBoxMouseLeave();
  void PaintBoxKeyDown(gr::TShiftState shift);
  void PaintBoxKeyUp(gr::TShiftState shift);

  // Every static layer draws with this resampler ("TNearestResampler" while dragging).
  void SetResamplers(const char* className);

  // Seams the window fills once it hosts the panels; unset, the tools do without them.
  std::function<IBrushPanel*()> BrushPanel;
  std::function<void(TPanelRole role, unsigned code)> ActivatePanel;
  std::function<layers::TFontSpec()> TextFont;
  std::function<ICaricaturePanel*()> CaricaturePanel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WireFrame();
  void FrameHitTest(int x, int y, bool& passed);

  TVantor& FWindow;
  std::map<int, std::unique_ptr<TCanvasTool>> FTools;
  effects::TDistortionStroke FStroke;
  bool FMouseIsIn = false;
  int FViewCursor = gr::crDefault;
  // The view's own cursor mapping, which ours passes the standard shapes to.
  std::function<void(int)> FStandardCursors;
};

}  // namespace app
