/*
 * Lets the user move or resize a layer by dragging a frame and its handles. A press is hit-tested
 * into a drag state and the starting rectangle is stored; each pointer move then builds a new
 * rectangle from that stored one, passes it through the event hooks and sets it as the location.
 * Setting the location forwards it to the attached child, which is how the child follows the drag.
 * Hit testing and painting both start from the adjusted (view) location, while resizing works in
 * image coordinates when the layer is scaled.
 */
#include "gr/RubberbandLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gr/Lines.h"

namespace gr {

// ---------------------------------------------------------------- TRubberbandLayer

int DragStateCursor(TDragState ds) {
  // Indexed by TDragState, so the order must match the enum. The dsMove entry is not used by
  // TrackPointer, which shows the layer's own Cursor() for a move.
  static const int cursors[] = {crDefault, crDefault, crSizeWE, crSizeNS, crSizeWE,
                                crSizeNS,  crSizeNWSE, crSizeNESW, crSizeNESW, crSizeNWSE};
  return cursors[ds];
}

TRubberbandLayer::TRubberbandLayer() { SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS); }

// Detaching takes this layer off the child's notification list, so the child keeps no pointer to a
// destroyed frame.
TRubberbandLayer::~TRubberbandLayer() { SetChildLayer(nullptr); }

void TRubberbandLayer::SetChildLayer(TPositionedLayer* layer) {
  if (child_) child_->RemoveNotification(this);
  child_ = layer;
  if (child_) {
    SetLocation(child_->Location());
    SetScaled(child_->Scaled());
    child_->AddNotification(this);
  }
}

void TRubberbandLayer::Notification(TCustomLayer* layer) {
  // The child is not owned; forgetting it here keeps later location changes from reaching a dead
  // layer.
  if (layer == child_) child_ = nullptr;
}

void TRubberbandLayer::SetHandleSize(int v) {
  if (v < 1) v = 1;
  if (v == handle_size_) return;
  Changing();
  handle_size_ = v;
  Changed();
}

void TRubberbandLayer::SetHandleFill(TColor32 c) {
  if (c == handle_fill_) return;
  Changing();
  handle_fill_ = c;
  Changed();
}

void TRubberbandLayer::SetHandleFrame(TColor32 c) {
  if (c == handle_frame_) return;
  Changing();
  handle_frame_ = c;
  Changed();
}

void TRubberbandLayer::SetHandles(TRBHandles h) {
  if (h == handles_) return;
  Changing();
  handles_ = h;
  Changed();
}

// The link runs one way: the frame pushes its rectangle to the child, but a child moved on its own
// does not move the frame.
void TRubberbandLayer::DoSetLocation(const TFloatRect& r) {
  TPositionedLayer::DoSetLocation(r);
  if (child_) child_->SetLocation(r);
}

bool TRubberbandLayer::DoHitTest(int x, int y) { return GetDragState(x, y) != dsNone; }

TFloatPoint TRubberbandLayer::ImageToView(const TFloatPoint& p) const {
  if (TLayerCollection* c = LayerCollection()) return c->LocalToViewport(p, Scaled());
  return p;
}

// Maps linearly from the adjusted rectangle back to Location(). With Location 0..100 shown at
// 50..250, a view x of 150 gives (150 - 50) / 200 * 100 = 50. An axis of zero extent would divide
// by zero, so its coordinate passes through unchanged.
TFloatPoint TRubberbandLayer::ViewToImage(const TFloatPoint& q) const {
  const TFloatRect& l = Location();
  TFloatRect a = GetAdjustedLocation();
  TFloatPoint p = q;
  if (a.Right != a.Left) p.X = l.Left + (q.X - a.Left) / (a.Right - a.Left) * (l.Right - l.Left);
  if (a.Bottom != a.Top) p.Y = l.Top + (q.Y - a.Top) / (a.Bottom - a.Top) * (l.Bottom - l.Top);
  return p;
}

TDragState TRubberbandLayer::GetDragState(int x, int y) {
  TFloatRect f = GetAdjustedLocation();
  const int left = RoundHalfEven(f.Left), top = RoundHalfEven(f.Top);
  // The right and bottom edges are exclusive, so the last pixel inside is one less.
  const int right = RoundHalfEven(f.Right) - 1, bottom = RoundHalfEven(f.Bottom) - 1;
  // With the default handle size 3 the reach is 4 pixels either way: a left edge at 10 catches x
  // from 6 to 14.
  const int d = handle_size_ + 1;
  const bool nearL = std::abs(x - left) <= d, nearR = std::abs(x - right) <= d;
  const bool nearT = std::abs(y - top) <= d, nearB = std::abs(y - bottom) <= d;
  const bool inX = x >= left - d && x <= right + d, inY = y >= top - d && y <= bottom + d;
  // Corners go before sides because the side bands run the full edge length and cover the corners
  // too. In a rectangle so small that the zones overlap, the bottom right corner wins. The rhNot
  // flags each take one handle out of a group that is on.
  if (handles_ & rhCorners) {
    if (nearR && nearB && !(handles_ & rhNotBRCorner)) return dsSizeBR;
    if (nearL && nearB && !(handles_ & rhNotBLCorner)) return dsSizeBL;
    if (nearR && nearT && !(handles_ & rhNotTRCorner)) return dsSizeTR;
    if (nearL && nearT && !(handles_ & rhNotTLCorner)) return dsSizeTL;
  }
  if (handles_ & rhSides) {
    if (nearR && inY && !(handles_ & rhNotRightSide)) return dsSizeR;
    if (nearB && inX && !(handles_ & rhNotBottomSide)) return dsSizeB;
    if (nearL && inY && !(handles_ & rhNotLeftSide)) return dsSizeL;
    if (nearT && inX && !(handles_ & rhNotTopSide)) return dsSizeT;
  }
  // Tested last, so that near an edge an enabled handle wins over a move.
  if ((handles_ & rhCenter) && x >= left && x <= right && y >= top && y <= bottom) return dsMove;
  return dsNone;
}

TFloatRect TRubberbandLayer::CalcExtent(const TFloatRect& old, const TFloatPoint& p) {
  const TDragState ds = drag_state_;
  const bool left = ds == dsSizeL || ds == dsSizeTL || ds == dsSizeBL;
  const bool right = ds == dsSizeR || ds == dsSizeTR || ds == dsSizeBR;
  const bool top = ds == dsSizeT || ds == dsSizeTL || ds == dsSizeTR;
  const bool bottom = ds == dsSizeB || ds == dsSizeBL || ds == dsSizeBR;
  const float ow = old.Right - old.Left, oh = old.Bottom - old.Top;
  float w = 0, h = 0;
  if (left) w = old.Right - p.X;
  if (right) w = p.X - old.Left;
  if (top) h = old.Bottom - p.Y;
  if (bottom) h = p.Y - old.Top;
  // Dragging past the opposite edge gives a negative size, which the minimum catches, so with a
  // positive minimum the rectangle does not flip. A maximum counts only when it exceeds the
  // minimum, which makes the default 0 mean no limit. An axis that is not dragged starts at 0 and
  // also gets the minimum here, but the plain branch below ignores it.
  if (w < min_width_) w = min_width_;
  if (max_width_ > min_width_ && w > max_width_) w = max_width_;
  if (h < min_height_) h = min_height_;
  if (max_height_ > min_height_ && h > max_height_) h = max_height_;

  TFloatRect r = old;
  if (options_ & roProportional) {
    if (ds == dsSizeL || ds == dsSizeR) {
      if (ow != 0) h = oh * w / ow;
    } else if (ds == dsSizeT || ds == dsSizeB) {
      if (oh != 0) w = ow * h / oh;
    } else if (ow != 0 && oh != 0) {
      // The smaller ratio wins, so the result fits inside the dragged size. From 100 x 50 dragged
      // to 150 x 100, f = min(2, 1.5) = 1.5 gives 150 x 75.
      float f = std::min(h / oh, w / ow);
      h = f * oh;
      w = ow * h / oh;
    }
    // The edge or corner opposite the dragged one stays fixed, and a side drag spreads the other
    // axis's growth evenly. Pulling the right side of 100 x 50 to width 120 gives height 60, so
    // the top rises by 5 and the bottom drops by 5.
    const float dw = w - ow, dh = h - oh;
    float l = old.Left, t = old.Top;
    switch (ds) {
      case dsSizeL: l = old.Left - dw; t = old.Top - dh / 2; break;
      case dsSizeT: l = old.Left - dw / 2; t = old.Top - dh; break;
      case dsSizeR: t = old.Top - dh / 2; break;
      case dsSizeB: l = old.Left - dw / 2; break;
      case dsSizeTL: l = old.Left - dw; t = old.Top - dh; break;
      case dsSizeTR: t = old.Top - dh; break;
      case dsSizeBL: l = old.Left - dw; break;
      default: break;
    }
    r = TFloatRect{l, t, l + w, t + h};
  } else {
    if (left) r.Left = r.Right - w;
    if (right) r.Right = r.Left + w;
    if (top) r.Top = r.Bottom - h;
    if (bottom) r.Bottom = r.Top + h;
  }
  return r;
}

// The handler gets r by reference and may change it; what it leaves there becomes the new
// location.
void TRubberbandLayer::DoResizing(const TFloatRect& old, TFloatRect& r, TDragState ds, TShiftState shift) {
  if (OnResizing) OnResizing(this, old, r, ds, shift);
}

void TRubberbandLayer::DoConstrain(const TFloatRect& old, TFloatRect& r, TDragState ds, TShiftState shift) {
  if (OnConstrain) OnConstrain(this, old, r, ds, shift);
}

void TRubberbandLayer::BeginDrag(TMouseButton button, TShiftState shift, int x, int y) {
  // A second button pressed during a drag is ignored entirely, so the starting rectangle and drag
  // state stay as they were.
  if (is_dragging_) return;
  drag_state_ = GetDragState(x, y);
  is_dragging_ = drag_state_ != dsNone;
  if (is_dragging_) {
    // Later steps start from this rectangle rather than the last one, so rounding and limits do
    // not build up over a drag.
    old_location_ = Location();
    if (drag_state_ == dsMove) {
      TFloatRect a = GetAdjustedLocation();
      // Keeps the grabbed point under the pointer during a move. It is measured in view pixels, so
      // TrackPointer subtracts it before converting to image coordinates.
      mouse_shift_ = {x - a.Left, y - a.Top};
    } else {
      mouse_shift_ = {0, 0};
    }
  }
  TCustomLayer::MouseDown(button, shift, x, y);
}

void TRubberbandLayer::TrackPointer(TShiftState shift, int x, int y) {
  if (!is_dragging_) {
    drag_state_ = GetDragState(x, y);
    if (TLayerCollection* c = LayerCollection())
      c->SetScreenCursor(drag_state_ == dsMove ? Cursor() : DragStateCursor(drag_state_));
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
    return;
  }
  TFloatPoint p{x - mouse_shift_.X, y - mouse_shift_.Y};
  if (Scaled()) p = ViewToImage(p);
  TFloatRect r;
  if (drag_state_ == dsMove) {
    r = TFloatRect{p.X, p.Y, p.X + old_location_.Width(), p.Y + old_location_.Height()};
  } else {
    r = CalcExtent(old_location_, p);
  }
  // Constraining comes first, so OnResizing sees the constrained rectangle and has the last word.
  if (options_ & roConstrained) DoConstrain(old_location_, r, drag_state_, shift);
  DoResizing(old_location_, r, drag_state_, shift);
  const TFloatRect cur = Location();
  // A byte comparison: a step that leaves the rectangle as it is neither sets the location nor
  // fires OnUserChange.
  if (std::memcmp(&r, &cur, sizeof r) != 0) {
    SetLocation(r);
    if (OnUserChange) OnUserChange(this);
  }
}

void TRubberbandLayer::EndDrag(TMouseButton button, TShiftState shift, int x, int y) {
  // Cleared before the base call, so a mouse-up handler already sees IsDragging() as false. The
  // drag state itself stays until the next move or press.
  is_dragging_ = false;
  TCustomLayer::MouseUp(button, shift, x, y);
}

void TRubberbandLayer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  BeginDrag(button, shift, x, y);
}

void TRubberbandLayer::MouseMove(TShiftState shift, int x, int y) { TrackPointer(shift, x, y); }

void TRubberbandLayer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  EndDrag(button, shift, x, y);
}

void TRubberbandLayer::PaintHandle(TBitmap32& buffer, const TFloatPoint& p) const {
  const int px = RoundHalfEven(p.X), py = RoundHalfEven(p.Y);
  const TRect r{px - handle_size_, py - handle_size_, px + handle_size_, py + handle_size_};
  buffer.FillRectTS(r, handle_fill_);
  FrameRectTS(buffer, r, handle_frame_);
}

void TRubberbandLayer::Paint(TBitmap32& buffer) {
  TFloatRect f = GetAdjustedLocation();
  if (handles_ & rhFrame) {
    // Built anew for each paint from the stored counter, so the dashes start at the same phase
    // until that counter is changed.
    TStipple dash(stipple_, stipple_step_, stipple_counter_);
    FrameRectTSP(buffer, TRect{RoundHalfEven(f.Left), RoundHalfEven(f.Top), RoundHalfEven(f.Right), RoundHalfEven(f.Bottom)},
                 dash);
  }
  const TFloatPoint tl{f.Left, f.Top}, tr{f.Right, f.Top}, bl{f.Left, f.Bottom}, br{f.Right, f.Bottom};
  auto mid = [](TFloatPoint a, TFloatPoint c) { return TFloatPoint{(a.X + c.X) / 2, (a.Y + c.Y) / 2}; };
  // Handles are painted after the frame so that they cover its dashes, and they obey the same
  // flags as GetDragState.
  if (handles_ & rhCorners) {
    if (!(handles_ & rhNotTLCorner)) PaintHandle(buffer, tl);
    if (!(handles_ & rhNotTRCorner)) PaintHandle(buffer, tr);
    if (!(handles_ & rhNotBLCorner)) PaintHandle(buffer, bl);
    if (!(handles_ & rhNotBRCorner)) PaintHandle(buffer, br);
  }
  if (handles_ & rhSides) {
    if (!(handles_ & rhNotTopSide)) PaintHandle(buffer, mid(tl, tr));
    if (!(handles_ & rhNotLeftSide)) PaintHandle(buffer, mid(tl, bl));
    if (!(handles_ & rhNotRightSide)) PaintHandle(buffer, mid(tr, br));
    if (!(handles_ & rhNotBottomSide)) PaintHandle(buffer, mid(bl, br));
  }
}

}  // namespace gr
