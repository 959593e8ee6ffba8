#pragma once
// The image view: the document's layer collection shown scaled and scrolled, painted into a
// back buffer the size of the viewport, repainting only the areas that changed.
#include <QAbstractScrollArea>

#include <functional>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorController.h"

namespace layers {
class TDocument;
}

namespace app {

class TViewDecorations;

inline constexpr double kMinZoom = 0.2;
inline constexpr double kMaxZoom = 5;
// 5 or more becomes 5; then 0.2 or less becomes 0.2.
double ClampZoom(double scale);
// The scale at which a canvas of w x h fits a viewport of vw x vh.
double FitZoom(int vw, int vh, int w, int h);

// Checkerboard behind the canvas: 13-pixel squares, white where the square's top-left pixel
// has x xor y even.
inline constexpr int kCheckerSize = 13;
inline constexpr gr::TColor32 kCheckerWhite = 0xFFFFFFFFu;
inline constexpr gr::TColor32 kCheckerGrey = 0xFFF0F0F0u;

// One repaint of the view pixels `area`: the view colour, the checkerboard over the canvas
// rectangle (view pixels, squares counted from its top-left corner), then the layers; the
// result is opaque, as the screen shows it. The cover, when given, is left out while no layer
// below it reaches out of the canvas there: it would only dim the plain view colour.
void PaintView(gr::TBitmap32& buffer, const gr::TRect& area, gr::TLayerCollection& layers,
               const gr::TRect& canvasView, gr::TColor32 viewColor, const gr::TCustomLayer* cover = nullptr);

// Qt modifiers and buttons as the layers' shift state.
gr::TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

class TPaintBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  TPaintBox(layers::TDocument& document, TViewDecorations& decorations, QWidget* parent = nullptr);
  ~TPaintBox() override;

  double Scale() const { return FScale; }
  // Sets the scale as given (the window clamps), keeping the viewport's centre in place.
  void SetScale(double scale);
  // The viewport without scroll bars, which a fitted canvas fills.
  QSize FitArea() const;
  double FitScale() const;
  // The canvas size changed: scroll ranges and placement follow.
  void CanvasResized();
  // Repaints everything.
  void Refresh();
  // Scrolls so that the canvas point is at the viewport's top-left corner (as far as possible).
  void ScrollTo(int x, int y);
  gr::TPoint ScrollOffset() const;

  bool MouseIsIn() const { return FMouseIsIn; }
  // While set, presses, drags, releases, wheel turns and keys reach neither layers nor tools
  // (each press calls OnInputRefused); the view still paints.
  void SetInputRefused(bool refused) { FInputRefused = refused; }
  bool InputRefused() const { return FInputRefused; }
  std::function<void()> OnInputRefused;
  // Paint events handled so far.
  int PaintCount() const { return FPaintCount; }
  gr::TBitmap32& Buffer() { return FBuffer; }
  // The view area last painted into the back buffer (for checks of partial repaints).
  const gr::TRect& LastPaintedArea() const { return FLastPainted; }

  // Pointer handlers, with the layer that took the event (only while the document lets layers
  // receive mouse events).
  layers::TImgMouseEvent OnMouseDown;
  layers::TImgMouseMoveEvent OnMouseMove;
  layers::TImgMouseEvent OnMouseUp;
  std::function<void()> OnDblClick;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;
  // +1 for a roll toward the user, -1 away from the user.
  std::function<void(int step, gr::TShiftState shift)> OnMouseWheel;
  // After the view took a new size.
  std::function<void()> OnResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateScrollBars();
  void UpdateViewport();
  void InvalidateLayer(gr::TCustomLayer* layer);
  void InvalidateView(const gr::TRect& r);

  layers::TDocument& FDocument;
  TViewDecorations& FDecorations;
  gr::TBitmap32 FBuffer;
  double FScale = 1;
  int FShiftX = 0, FShiftY = 0;
  bool FMouseIsIn = false;
  bool FUpdatingViewport = false;
  bool FInputRefused = false;
  int FPaintCount = 0;
  gr::TRect FLastPainted{};
};

}  // namespace app
