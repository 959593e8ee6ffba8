/*
 * Shows the document's layers in a scrolling Qt view and turns Qt input into calls on the layers
 * and the tool handlers. Scale, canvas size, viewport size and scroll bar values meet in
 * UpdateViewport, which derives the shift, hands it to the layer collection and then refits the
 * decorations. Layer changes come back through callbacks and mark view rectangles for repaint;
 * paintEvent has PaintView compose that rectangle in FBuffer and copies it to the screen.
 * UpdateScrollBars has to settle the ranges before UpdateViewport reads the bar values.
 */
#include "app/window/PaintBox.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "layers/VantorCore.h"

using namespace gr;

namespace app {

double ClampZoom(double scale) {
  if (scale >= kMaxZoom) scale = kMaxZoom;
  if (scale <= kMinZoom) scale = kMinZoom;
  return scale;
}

// The smaller ratio wins, so both sides fit: a 1600 x 900 canvas in an 800 x 600 viewport gives
// min(0.5, 0.67) = 0.5. An empty canvas gives 1, which also avoids dividing by zero.
double FitZoom(int vw, int vh, int w, int h) {
  if (w <= 0 || h <= 0) return 1;
  return std::min(double(vw) / w, double(vh) / h);
}

namespace {

// The squares alternate only because kCheckerSize is odd, so that neighbouring squares start on
// pixels of opposite parity. With the canvas at view pixel 10, 0 the first two squares start at x
// = 10 and 23: in the block of rows at y = 0 they are white and grey, in the block at y = 13 grey
// and white.
void PaintChecker(TBitmap32& buffer, const TRect& area, const TRect& canvasView) {
  const TRect r = IntersectRect(area, canvasView);
  if (r.IsEmpty()) return;
  // Two row patterns: a square's colour depends on the parity of its row's top pixel.
  const int w = r.Width();
  std::vector<TColor32> rows[2];
  for (int parity = 0; parity < 2; ++parity) {
    rows[parity].resize(std::size_t(w));
    for (int x = r.Left; x < r.Right; ++x) {
      const long long sx = canvasView.Left + (x - canvasView.Left) / kCheckerSize * kCheckerSize;
      rows[parity][std::size_t(x - r.Left)] = ((sx ^ parity) & 1) == 0 ? kCheckerWhite : kCheckerGrey;
    }
  }
  for (int y = r.Top; y < r.Bottom; ++y) {
    const long long sy = canvasView.Top + (y - canvasView.Top) / kCheckerSize * kCheckerSize;
    std::memcpy(buffer.ScanLine(y) + r.Left, rows[sy & 1].data(), std::size_t(w) * 4);
  }
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

// Rounded outward, with room for frame handles and outline pens.
TRect ViewBounds(const TFloatRect& f, int margin) {
  return TRect{int(std::floor(std::min(f.Left, f.Right))) - margin, int(std::floor(std::min(f.Top, f.Bottom))) - margin,
               int(std::ceil(std::max(f.Left, f.Right))) + margin, int(std::ceil(std::max(f.Top, f.Bottom))) + margin};
}

// Whether a layer below the cover shows outside the canvas within the area.
bool ReachesOutOfCanvas(TLayerCollection& layers, const TRect& area, const TRect& canvasView,
                        const TCustomLayer* cover) {
  // Answers true in doubt, since false makes PaintView drop the cover: a layer without a
  // rectangle, or one being turned, counts as reaching out. Layers above the cover don't matter,
  // as it is not drawn over them.
  const int top = layers.IndexOf(cover);
  for (int i = 0; i < top; ++i) {
    TCustomLayer* l = layers.Items(i);
    if (!l->Visible()) continue;
    auto* positioned = dynamic_cast<TPositionedLayer*>(l);
    auto* rotatable = dynamic_cast<layers::TRotatableBitmapLayer*>(l);
    if (!positioned || (rotatable && rotatable->Rotating())) return true;
    const TFloatRect f = positioned->GetAdjustedLocation();
    TRect extent;
    if (dynamic_cast<TBitmapLayer*>(l)) {
      // Exactly the pixels a bitmap layer paints.
      extent = TRect{RoundHalfEven(f.Left), RoundHalfEven(f.Top), RoundHalfEven(f.Right), RoundHalfEven(f.Bottom)};
    } else {
      int margin = 1;
      if (auto* rb = dynamic_cast<TRubberbandLayer*>(l)) margin = rb->HandleSize() + 3;
      if (auto* brush = dynamic_cast<layers::TBrushLayer*>(l)) margin = int(std::ceil(brush->Scale())) + 3;
      extent = ViewBounds(f, margin);
    }
    // Clipping to the area first lets a layer stick out elsewhere. With the canvas at 20 to 80 and
    // a layer at 70 to 90, an area from 0 to 100 gives true and one from 30 to 75 gives false.
    const TRect r = IntersectRect(extent, area);
    if (r.IsEmpty()) continue;
    if (r.Left < canvasView.Left || r.Top < canvasView.Top || r.Right > canvasView.Right ||
        r.Bottom > canvasView.Bottom)
      return true;
  }
  return false;
}

}  // namespace

void PaintView(TBitmap32& buffer, const TRect& area, TLayerCollection& layers, const TRect& canvasView,
               TColor32 viewColor, const TCustomLayer* cover) {
  const TRect a = IntersectRect(area, buffer.BoundsRect());
  if (a.IsEmpty()) return;
  buffer.BeginUpdate();
  buffer.SetClipRect(a);
  // The view colour around the canvas, the checkerboard over it: each pixel written once.
  const TColor32 color = viewColor | 0xFF000000u;
  const TRect c = IntersectRect(a, canvasView);
  if (c.IsEmpty()) {
    buffer.FillRectS(a, color);
  } else {
    // Full-width bands above and below the canvas, then the sides between them. For an area of 0,
    // 0, 100, 100 and a canvas of 20, 30, 80, 90 these are rows 0 to 30, rows 90 to 100, and
    // within rows 30 to 90 the columns 0 to 20 and 80 to 100.
    buffer.FillRect(a.Left, a.Top, a.Right, c.Top, color);
    buffer.FillRect(a.Left, c.Bottom, a.Right, a.Bottom, color);
    buffer.FillRect(a.Left, c.Top, c.Left, c.Bottom, color);
    buffer.FillRect(c.Right, c.Top, a.Right, c.Bottom, color);
  }
  PaintChecker(buffer, a, canvasView);
  // The view's own bitmap holds nothing but fully transparent white: drawing it changes nothing.
  const bool skipCover = cover && layers.IndexOf(cover) >= 0 && !ReachesOutOfCanvas(layers, a, canvasView, cover);
  layers.PaintTo(buffer, skipCover ? cover : nullptr);
  // Blending may leave a lower alpha behind, while paintEvent wraps the buffer as Format_RGB32,
  // whose top byte is expected to be 0xFF.
  for (int y = a.Top; y < a.Bottom; ++y) {
    TColor32* row = buffer.ScanLine(y);
    for (int x = a.Left; x < a.Right; ++x) row[x] |= 0xFF000000u;
  }
  buffer.ResetClipRect();
  buffer.EndUpdate();
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TPaintBox::TPaintBox(layers::TDocument& document, TViewDecorations& decorations, QWidget* parent)
    : QAbstractScrollArea(parent), FDocument(document), FDecorations(decorations) {
  setObjectName(QStringLiteral("PaintBox"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  // PaintView writes each pixel of its area, so Qt need not erase the background first, which
  // would only add flicker.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  const QColor c = palette().color(QPalette::Window);
  FDecorations.SetViewColor(Color32(c.red(), c.green(), c.blue()));

  TLayerCollection& layers = FDocument.Layers();
  // InvalidateLayer runs before and after a change, so that both the place a layer leaves and the
  // one it takes are repainted. The collection has one handler of each kind, so a second view on
  // the same document would replace these.
  layers.OnLayerChanging = [this](TCustomLayer* l) { InvalidateLayer(l); };
  layers.OnLayerChanged = [this](TCustomLayer* l) { InvalidateLayer(l); };
  layers.OnListChange = [this] { viewport()->update(); };
  layers.OnCursorChange = [this](int cursor) {
    switch (cursor) {
      case crCross: viewport()->setCursor(Qt::CrossCursor); break;
      case crSizeNESW: viewport()->setCursor(Qt::SizeBDiagCursor); break;
      case crSizeNS: viewport()->setCursor(Qt::SizeVerCursor); break;
      case crSizeNWSE: viewport()->setCursor(Qt::SizeFDiagCursor); break;
      case crSizeWE: viewport()->setCursor(Qt::SizeHorCursor); break;
      case crHourGlass: viewport()->setCursor(Qt::WaitCursor); break;
      case crSizeAll: viewport()->setCursor(Qt::SizeAllCursor); break;
      default: viewport()->unsetCursor(); break;
    }
  };
  FDocument.OnCanvasResized = [this] { CanvasResized(); };
  UpdateViewport();
}

// The handlers capture this, and the document is only referenced and can outlive the view. Left in
// place, they would call into a destroyed object.
TPaintBox::~TPaintBox() {
  TLayerCollection& layers = FDocument.Layers();
  layers.OnLayerChanging = nullptr;
  layers.OnLayerChanged = nullptr;
  layers.OnListChange = nullptr;
  layers.OnCursorChange = nullptr;
  FDocument.OnCanvasResized = nullptr;
}

// Taken from the widget's own size and not the viewport's, so the answer stays the same when
// scroll bars come and go. No frame width is subtracted, which is right because the constructor
// sets NoFrame.
QSize TPaintBox::FitArea() const {
  const QMargins m = viewportMargins();
  return QSize(std::max(0, width() - m.left() - m.right()), std::max(0, height() - m.top() - m.bottom()));
}

double TPaintBox::FitScale() const {
  const QSize a = FitArea();
  return FitZoom(a.width(), a.height(), FDocument.CanvasWidth(), FDocument.CanvasHeight());
}

TPoint TPaintBox::ScrollOffset() const { return TPoint{horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

void TPaintBox::SetScale(double scale) {
  if (scale <= 0) return;
  // The canvas point at the viewport's centre stays there.
  const QSize v = viewport()->size();
  // Read before FScale changes. In a viewport 800 wide, a canvas of 400 is shifted by 200 at scale
  // 1, so cx = (400 - 200) / 1 = 200. At scale 4 the bar goes to 200 * 4 - 400 = 400, and canvas
  // point 200 shows at 800 - 400 = 400, the centre again.
  const double cx = (v.width() / 2.0 - FShiftX) / FScale, cy = (v.height() / 2.0 - FShiftY) / FScale;
  FScale = scale;
  // The flag keeps scrollContentsBy from updating the view while only one bar has moved. The
  // ranges come first because setValue clamps to the current range.
  FUpdatingViewport = true;
  UpdateScrollBars();
  horizontalScrollBar()->setValue(int(std::lround(cx * FScale - v.width() / 2.0)));
  verticalScrollBar()->setValue(int(std::lround(cy * FScale - v.height() / 2.0)));
  FUpdatingViewport = false;
  UpdateViewport();
}

void TPaintBox::ScrollTo(int x, int y) {
  FUpdatingViewport = true;
  horizontalScrollBar()->setValue(int(std::lround(x * FScale)));
  verticalScrollBar()->setValue(int(std::lround(y * FScale)));
  FUpdatingViewport = false;
  UpdateViewport();
}

void TPaintBox::CanvasResized() {
  if (FUpdatingViewport) return;
  UpdateScrollBars();
  UpdateViewport();
}

void TPaintBox::Refresh() {
  viewport()->update();
  viewport()->repaint();
}

void TPaintBox::UpdateScrollBars() {
  const int cw = int(std::lround(FDocument.CanvasWidth() * FScale));
  const int ch = int(std::lround(FDocument.CanvasHeight() * FScale));
  // Which bars show depends on each other: settle with the full area first.
  const QSize full = FitArea();
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // A bar takes sb pixels from the other direction and so can make the second bar necessary. With
  // a full area of 800 x 600, sb = 16 and a canvas of 790 x 700, only v is set at first; 790 > 784
  // then sets h too. That leaves vw = 784 and vh = 584, and the ranges end at 6 and 116.
  bool h = cw > full.width(), v = ch > full.height();
  if (h && !v) v = ch > full.height() - sb;
  if (v && !h) h = cw > full.width() - sb;
  const int vw = full.width() - (v ? sb : 0), vh = full.height() - (h ? sb : 0);
  horizontalScrollBar()->setRange(0, std::max(0, cw - vw));
  horizontalScrollBar()->setPageStep(std::max(1, vw));
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setRange(0, std::max(0, ch - vh));
  verticalScrollBar()->setPageStep(std::max(1, vh));
  verticalScrollBar()->setSingleStep(16);
}

void TPaintBox::UpdateViewport() {
  const QSize v = viewport()->size();
  const int cw = int(std::lround(FDocument.CanvasWidth() * FScale));
  const int ch = int(std::lround(FDocument.CanvasHeight() * FScale));
  // A canvas smaller than the viewport is centred; a larger one follows the scroll bars.
  FShiftX = cw <= v.width() ? (v.width() - cw) / 2 : -horizontalScrollBar()->value();
  FShiftY = ch <= v.height() ? (v.height() - ch) / 2 : -verticalScrollBar()->value();
  if (FBuffer.Width() != v.width() || FBuffer.Height() != v.height()) FBuffer.SetSize(v.width(), v.height());
  TLayerCollection& layers = FDocument.Layers();
  // A change of the whole view: no need to collect the layers' areas meanwhile.
  auto changing = std::move(layers.OnLayerChanging);
  auto changed = std::move(layers.OnLayerChanged);
  layers.OnLayerChanging = nullptr;
  layers.OnLayerChanged = nullptr;
  // The viewport comes first, then the view size, then the system layers: UpdateSystemLayers reads
  // both to place the cover's clear window.
  layers.SetViewport(float(FScale), float(FScale), float(FShiftX), float(FShiftY));
  FDecorations.SetViewSize(v.width(), v.height());
  FDecorations.UpdateSystemLayers();
  layers.OnLayerChanging = std::move(changing);
  layers.OnLayerChanged = std::move(changed);
  viewport()->update();
}

void TPaintBox::InvalidateView(const TRect& r) {
  const TRect v = IntersectRect(r, TRect{0, 0, viewport()->width(), viewport()->height()});
  if (!v.IsEmpty()) viewport()->update(QRect(v.Left, v.Top, v.Width(), v.Height()));
}

void TPaintBox::InvalidateLayer(TCustomLayer* layer) {
  if (!layer) return;
  auto* positioned = dynamic_cast<TPositionedLayer*>(layer);
  auto* rotatable = dynamic_cast<layers::TRotatableBitmapLayer*>(layer);
  auto* frame = dynamic_cast<layers::TRubberbandLayerEx*>(layer);
  // A layer turning live, or a frame around a turned layer, may draw outside its rectangle.
  if (!positioned || (rotatable && rotatable->Rotating()) || (frame && frame->Angle() != 0)) {
    viewport()->update();
    return;
  }
  // The margin stands for what a layer draws beyond its rectangle, such as the frame's handles.
  // Too small a margin leaves old pixels on the screen, a larger one only costs repaint time.
  int margin = 2;
  if (auto* rb = dynamic_cast<TRubberbandLayer*>(layer)) margin = rb->HandleSize() + 3;
  if (auto* brush = dynamic_cast<layers::TBrushLayer*>(layer)) margin = int(std::ceil(brush->Scale())) + 3;
  InvalidateView(ViewBounds(positioned->GetAdjustedLocation(), margin));
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  const QSize v = viewport()->size();
  if (FBuffer.Width() != v.width() || FBuffer.Height() != v.height()) FBuffer.SetSize(v.width(), v.height());
  if (FBuffer.Empty()) return;
  const QRect q = event->rect().intersected(QRect(0, 0, v.width(), v.height()));
  if (q.isEmpty()) return;
  ++FPaintCount;
  // QRect::right() is the last column inside, TRect's Right the first one outside: a rectangle 100
  // wide at 0 has right() = 99 and becomes 0 to 100.
  const TRect area{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
  PaintView(FBuffer, area, FDocument.Layers(), FDecorations.CanvasViewRect(), FDecorations.ViewColor(),
            FDecorations.CoverLayer());
  FLastPainted = area;
  // The repainted area is opaque: wrapped as it is, no conversion on the way to the screen.
  const QImage image(reinterpret_cast<const uchar*>(FBuffer.Bits()), FBuffer.Width(), FBuffer.Height(),
                     FBuffer.Width() * 4, QImage::Format_RGB32);
  // The image only borrows FBuffer's memory, so FBuffer must not be resized while it is in use.
  // Source mode copies the pixels without blending them.
  QPainter painter(viewport());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(q.topLeft(), image, q);
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  UpdateViewport();
  // Called last, so that a handler which sets a new scale finds ranges and shift already in step
  // with the new size.
  if (OnResize) OnResize();
}

void TPaintBox::scrollContentsBy(int, int) {
  if (!FUpdatingViewport) UpdateViewport();
}

bool TPaintBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Enter) {
    FMouseIsIn = true;
    if (OnMouseEnter) OnMouseEnter();
  } else if (event->type() == QEvent::Leave) {
    FMouseIsIn = false;
    if (OnMouseLeave) OnMouseLeave();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  setFocus();
  // Only a press reports the refusal; moves and releases return silently, so a drag gives one call
  // and not one per move.
  if (FInputRefused) {
    if (OnInputRefused) OnInputRefused();
    return;
  }
  const int x = int(event->position().x()), y = int(event->position().y());
  TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
  if (event->type() == QEvent::MouseButtonDblClick) shift |= ssDouble;
  const TMouseButton button = ButtonOf(event->button());
  // Layers see the press before the tool handler does. While LayerMouseEvents() is false the layer
  // stays null, and the handler is called all the same.
  TCustomLayer* layer = nullptr;
  if (FDecorations.LayerMouseEvents()) layer = FDocument.Layers().MouseDown(button, shift, x, y);
  if (OnMouseDown) OnMouseDown(button, shift, x, y, layer);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  if (FInputRefused) return;
  const int x = int(event->position().x()), y = int(event->position().y());
  const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
  TCustomLayer* layer = nullptr;
  if (FDecorations.LayerMouseEvents()) layer = FDocument.Layers().MouseMove(shift, x, y);
  if (OnMouseMove) OnMouseMove(shift, x, y, layer);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (FInputRefused) return;
  const int x = int(event->position().x()), y = int(event->position().y());
  // Qt's buttons() no longer contains the button just released, so the handler learns it from the
  // separate button argument.
  const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
  const TMouseButton button = ButtonOf(event->button());
  TCustomLayer* layer = nullptr;
  if (FDecorations.LayerMouseEvents()) layer = FDocument.Layers().MouseUp(button, shift, x, y);
  if (OnMouseUp) OnMouseUp(button, shift, x, y, layer);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press too, marked as double.
  mousePressEvent(event);
  if (OnDblClick) OnDblClick();
}

void TPaintBox::keyPressEvent(QKeyEvent* event) {
  // Typing into a text layer is an edit too.
  if (FInputRefused) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TPaintBox::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = event->angleDelta().y();
  // A purely horizontal turn has delta 0 and is ignored. The size of the turn is not used: -120
  // and -240 both give a single step of +1.
  if (delta == 0 || !OnMouseWheel || FInputRefused) return;
  OnMouseWheel(delta < 0 ? 1 : -1, ShiftStateOf(event->modifiers(), event->buttons()));
}

}  // namespace app
