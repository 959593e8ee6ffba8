/*
 * Keeps a picture's untouched source apart from the turned copy that is drawn, and lets the user
 * move, resize and turn it through a frame. The layer's mode decides what a new location means: a
 * rectangle merely stored (opAuto), the unrotated rectangle (opRotate), or bounds from which scale
 * and home rectangle are worked out (opUser). A turn by the frame runs through MouseDown,
 * SetRotating(true), OnRotate on the moves and SetRotating(false), which renders the cache.
 * FTransformation is shared working state that SetupTransform and InvalidateCache both overwrite,
 * so painting and hit testing in live rotation set it up again first.
 */
#include "layers/VantorCore.h"

#include <cmath>
#include <cstring>

#include "gr/Out.h"
#include "gr/Lines.h"

using namespace gr;

namespace layers {

// ---------------------------------------------------------------- TStaticLayer

TStaticLayer::TStaticLayer() = default;

// The home bitmap goes before the drawn bitmap that the base owns.
TStaticLayer::~TStaticLayer() { FHomeBitmap.reset(); }

TBitmap32& TStaticLayer::Bitmap() { return FCached && FHomeBitmap ? *FHomeBitmap : DrawBitmap(); }

const TBitmap32& TStaticLayer::Bitmap() const { return FCached && FHomeBitmap ? *FHomeBitmap : DrawBitmap(); }

// InvalidateCache is virtual, so a derived layer renders its drawn bitmap from the new source
// here; without a cache the drawn bitmap is itself the source and nothing needs rebuilding.
void TStaticLayer::SetBitmap(const TBitmap32& b) {
  if (FCached && FHomeBitmap) {
    FHomeBitmap->Assign(b);
    InvalidateCache();
  } else {
    DrawBitmap().Assign(b);
  }
}

void TStaticLayer::SetBitmap(TBitmap32&& b) {
  if (FCached && FHomeBitmap) {
    FHomeBitmap->Assign(std::move(b));
    InvalidateCache();
  } else {
    DrawBitmap().Assign(std::move(b));
  }
}

// The home bitmap starts out empty here, and switching off drops it without copying it back.
// TRotatableBitmapLayer overrides this to carry the pixels both ways.
void TStaticLayer::SetCached(bool v) {
  if (v == FCached) return;
  FCached = v;
  if (v) {
    FHomeBitmap = std::make_unique<TBitmap32>();
    InvalidateCache();
  } else {
    FHomeBitmap.reset();
  }
}

void TStaticLayer::SetHomeLocation(const TFloatRect& r) {
  SetLocation(r);
  InvalidateCache();
}

// Both bitmaps take the mode because either can be the one painted: the home bitmap during live
// rotation, the drawn bitmap otherwise. DrawMode() reads the drawn one alone, so the two must
// agree.
void TStaticLayer::SetDrawMode(TDrawMode m) {
  if (FHomeBitmap) FHomeBitmap->SetDrawMode(m);
  DrawBitmap().SetDrawMode(m);
}

void TStaticLayer::SetCombineMode(TCombineMode m) {
  if (FHomeBitmap) FHomeBitmap->SetCombineMode(m);
  DrawBitmap().SetCombineMode(m);
}

void TStaticLayer::SetResamplerClassName(const std::string& name) {
  if (FHomeBitmap) FHomeBitmap->SetResamplerClassName(name);
  DrawBitmap().SetResamplerClassName(name);
}

// ---------------------------------------------------------------- TRotatableBitmapLayer

TRotatableBitmapLayer::TRotatableBitmapLayer() : FTransformation(std::make_unique<TAffineTransformation>()) {}

TRotatableBitmapLayer::~TRotatableBitmapLayer() { FTransformation.reset(); }

// Turning a rectangle about its centre leaves its bounds centred on the same point, so this holds
// both in live rotation, when Location() is the unrotated rectangle, and afterwards, when it is
// the turned bounds.
TFloatPoint TRotatableBitmapLayer::Center() const {
  const TFloatRect& l = Location();
  return {(l.Left + l.Right) / 2, (l.Top + l.Bottom) / 2};
}

// Stores the scale alone; the draw location and frame nodes follow at the next SetupTransform.
void TRotatableBitmapLayer::SetScale(const TFloatPoint& s) {
  FScale = s;
  Changed();
}

void TRotatableBitmapLayer::SetupTransform(const TFloatRect& l, float a) {
  TraceEnterFmt("SetupTransform angle = %g, position = %s, scale = %s", double(a),
                PointToStr({l.Left, l.Top}).c_str(), PointToStr(FScale).c_str());
  const TBitmap32& src = Bitmap();
  const float w = float(src.Width()), h = float(src.Height());
  TAffineTransformation& t = *FTransformation;
  t.Clear();
  t.SetSrcRect({0, 0, w, h});
  // The order matters: turn about the centre in bitmap pixels, then scale, then move. A 100 x 50
  // bitmap turned by 90 degrees has cached bounds 25..75 by -25..75; with scale 2 and l's corner
  // at (10, 10) the draw location is 60..160 by -40..160. Since scaling follows turning, unequal X
  // and Y scales skew a turned picture.
  t.Rotate((0 + w) / 2, (0 + h) / 2, a * kRadToDeg);
  FCachedBounds = t.GetTransformedBounds();
  t.Scale(FScale.X, FScale.Y);
  t.Translate(l.Left, l.Top);
  FDrawLocation = t.GetTransformedBounds();
  FFrameNodes.TL = t.Transform({0, 0});
  FFrameNodes.TR = t.Transform({w, 0});
  FFrameNodes.BL = t.Transform({0, h});
  FFrameNodes.BR = t.Transform({w, h});
  auto mid = [](TFloatPoint p, TFloatPoint q) { return TFloatPoint{(p.X + q.X) / 2, (p.Y + q.Y) / 2}; };
  FFrameNodes.TM = mid(FFrameNodes.TL, FFrameNodes.TR);
  FFrameNodes.BM = mid(FFrameNodes.BL, FFrameNodes.BR);
  FFrameNodes.ML = mid(FFrameNodes.TL, FFrameNodes.BL);
  FFrameNodes.MR = mid(FFrameNodes.TR, FFrameNodes.BR);
  // The bounds and frame nodes above stay in image coordinates. The viewport is added only now, so
  // that the transformation left behind maps bitmap pixels straight to view pixels for Paint and
  // DoHitTest.
  if (Scaled()) {
    if (TLayerCollection* c = LayerCollection()) {
      float sx, sy, dx, dy;
      c->GetViewportScale(sx, sy);
      c->GetViewportShift(dx, dy);
      t.Scale(sx, sy);
      t.Translate(dx, dy);
    }
  }
  TraceLeaveFmt("SetupTransform cached bounds = %s, draw location = %s", RectToStr(FCachedBounds).c_str(),
                RectToStr(FDrawLocation).c_str());
}

// Renders the home bitmap at FAngle and scale 1 into the drawn bitmap, with the turned bounds
// shifted to start at 0, 0. Without a cache it does nothing, so callers need not test for one.
void TRotatableBitmapLayer::InvalidateCache() {
  TraceLine("RBL::InvalidateCache");
  if (!FCached || !FHomeBitmap) return;
  TBitmap32& src = *FHomeBitmap;
  TBitmap32& dst = DrawBitmap();
  const float w = float(src.Width()), h = float(src.Height());
  TAffineTransformation& t = *FTransformation;
  t.Clear();
  t.SetSrcRect({0, 0, w, h});
  t.Rotate((0 + w) / 2, (0 + h) / 2, FAngle * kRadToDeg);
  const TFloatRect b = t.GetTransformedBounds();
  t.Translate(-b.Left, -b.Top);
  dst.BeginUpdate();
  dst.Clear(0x00FFFFFFu);
  // The edges are rounded, not the width: a 100 x 100 picture at 45 degrees spans about
  // -20.7..120.7, which gives -21..121 and a cache 142 pixels wide.
  const int left = RoundHalfEven(b.Left), top = RoundHalfEven(b.Top);
  const int right = RoundHalfEven(b.Right), bottom = RoundHalfEven(b.Bottom);
  // A resized bitmap is cleared again; the clear above serves the case where the size stays the
  // same and the old rendering would show through.
  if (dst.SetSize(right - left, bottom - top)) dst.Clear(0x00FFFFFFu);
  // The cache holds the pixels at full strength; the layer's opacity is applied when the
  // cache is drawn, so that it is not counted twice.
  const unsigned master = src.MasterAlpha();
  src.SetMasterAlpha(255);
  Transform(dst, src, t);
  src.SetMasterAlpha(master);
  dst.SetMasterAlpha(master);
  dst.EndUpdate();
  dst.Changed();
  // The place is the one SetupTransform last worked out, not one derived from this rendering. What
  // the call does further depends on FMode: opAuto just stores it, while opUser fits scale and
  // home rectangle to it.
  SetLocation(FDrawLocation);
}

void TRotatableBitmapLayer::PixelsChanged(const TRect& area) {
  if (FCached && FHomeBitmap) InvalidateCache();
  else DrawBitmap().Changed(area);
}

void TRotatableBitmapLayer::DoSetBitmap() {
  TraceLine("DoSetBitmap");
  InvalidateCache();
  const TBitmap32& b = Bitmap();
  // Set last, because InvalidateCache can lead to SetupTransform, which writes the same field.
  FCachedBounds = TFloatRect{0, 0, float(b.Width()), float(b.Height())};
}

void TRotatableBitmapLayer::DoSetLocation(const TFloatRect& r) {
  TraceFmt("layer:DoSetLocation %s (mode = %d)", RectToStr(r).c_str(), int(FMode));
  switch (FMode) {
    case opAuto:
      StoreLocation(r);
      break;
    case opRotate:
      SetupTransform(r, FAngle);
      StoreLocation(r);
      Changed();
      break;
    case opUser:
      if (FAngle == 0) {
        const TBitmap32& b = Bitmap();
        // A 100 pixel wide bitmap placed in a 250 wide rectangle gets scale 2.5. A bitmap side of
        // 0 leaves the earlier scale in place.
        if (b.Width() != 0) FScale.X = (r.Right - r.Left) / float(b.Width());
        if (b.Height() != 0) FScale.Y = (r.Bottom - r.Top) / float(b.Height());
        FDrawLocation = r;
        SetHomeLocation(r);
        StoreLocation(r);
      } else {
        // Must come before StoreLocation, as it compares r with the old Location().
        FitRotatedLocation(r);
        StoreLocation(r);
      }
      break;
  }
}

// Takes r as the new bounds of the turned picture. The cache holds those bounds at scale 1, so r's
// size over the cache's size is the scale.
void TRotatableBitmapLayer::FitRotatedLocation(const TFloatRect& r) {
  const TBitmap32& cache = DrawBitmap();
  const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  if (cache.Width() != 0) FScale.X = rw / float(cache.Width());
  if (cache.Height() != 0) FScale.Y = rh / float(cache.Height());
  const TFloatRect& l = Location();
  const float lw = l.Right - l.Left, lh = l.Bottom - l.Top;
  const float kx = lw != 0 ? rw / lw : 1, ky = lh != 0 ? rh / lh : 1;
  const TFloatPoint c{(l.Left + l.Right) / 2, (l.Top + l.Bottom) / 2};
  const TFloatPoint n{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  // The home rectangle goes through the same mapping that takes the old bounds to r. With bounds
  // 0..100 becoming 50..250, kx is 2, c.X 50 and n.X 150, so a home left edge of 20 moves to 150 +
  // 2 * (20 - 50) = 90.
  FHomeLocation = TFloatRect{n.X + kx * (FHomeLocation.Left - c.X), n.Y + ky * (FHomeLocation.Top - c.Y),
                             n.X + kx * (FHomeLocation.Right - c.X), n.Y + ky * (FHomeLocation.Bottom - c.Y)};
  SetupTransform(FHomeLocation, FAngle);
}

// In live rotation only the transformation is renewed, which avoids rendering the cache at each
// step; SetRotating(false) does that once at the end.
void TRotatableBitmapLayer::SetAngle(float v) {
  if (v == FAngle) return;
  FAngle = v;
  if (FMode == opRotate) {
    TraceLine("layer::SetAngle");
    SetupTransform(Location(), v);
    Changed();
  } else {
    SetCached(FAngle != 0);
    // SetCached returns early when a cache already exists, so this call is what renders it at the
    // new angle. At angle 0 the cache is gone and it returns at once.
    InvalidateCache();
  }
}

void TRotatableBitmapLayer::SetCached(bool v) {
  if (v == FCached) return;
  if (v) {
    // The source is copied before InvalidateCache overwrites the drawn bitmap.
    FHomeBitmap = std::make_unique<TBitmap32>(DrawBitmap());
    FCached = true;
    InvalidateCache();
  } else {
    // The source becomes the drawn picture again; a cache of another angle would otherwise
    // be left standing in for it.
    std::unique_ptr<TBitmap32> home = std::move(FHomeBitmap);
    FCached = false;
    DrawBitmap().Assign(*home);
  }
}

void TRotatableBitmapLayer::SetRotating(bool v) {
  if (v == (FMode == opRotate)) return;
  TraceFmt("SetRotating %d", int(v));
  // Live rotation draws from the home bitmap, so one is needed even at angle 0; afterwards only a
  // turned layer keeps it.
  SetCached(v || FAngle != 0);
  if (v) {
    // opAuto lets SetLocation store the rectangle without deriving the scale anew. Throughout
    // opRotate, Location() has to be the unrotated rectangle, since SetAngle, Paint and DoHitTest
    // pass it to SetupTransform.
    FMode = opAuto;
    SetLocation(HomeLocation());
    SetupTransform(HomeLocation(), FAngle);
    FMode = opRotate;
  } else {
    // In opUser the SetLocation inside InvalidateCache would recompute the scale from the rounded
    // cache size; opAuto keeps the scale and home rectangle as they were.
    FMode = opAuto;
    InvalidateCache();
    FMode = opUser;
  }
  Changed();
}

// The angle is set between the two SetRotating calls so that SetupTransform works out the draw
// location for it from the unrotated rectangle before the cache is rendered and placed there.
void TRotatableBitmapLayer::Position(const TFloatRect& location, float angle) {
  FMode = opAuto;
  FAngle = 0;
  FDrawLocation = location;
  FHomeLocation = location;
  SetLocation(location);
  FMode = opUser;
  SetRotating(true);
  SetAngle(angle);
  SetRotating(false);
}

void TRotatableBitmapLayer::Paint(TBitmap32& buffer) {
  if (FAngle != 0 && FMode == opRotate && FHomeBitmap) {
    // The view may have zoomed or scrolled since the last setup.
    SetupTransform(Location(), FAngle);
    Transform(buffer, *FHomeBitmap, *FTransformation);
    return;
  }
  TBitmapLayer::Paint(buffer);
}

// In live rotation the view point is mapped back to a source pixel, so the empty corners of the
// turned bounds do not count as hits. With AlphaHit, fully transparent pixels are misses too.
bool TRotatableBitmapLayer::DoHitTest(int x, int y) {
  if (FMode != opRotate) return TBitmapLayer::DoHitTest(x, y);
  SetupTransform(Location(), FAngle);
  const TBitmap32& src = Bitmap();
  const TPoint s = FTransformation->ReverseTransform(TPoint{x, y});
  if (s.X < 0 || s.Y < 0 || s.X >= src.Width() || s.Y >= src.Height()) return false;
  if (!AlphaHit()) return true;
  return AlphaComponent(src.PixelS(s.X, s.Y)) != 0;
}

// ---------------------------------------------------------------- TRubberbandLayerEx

TRubberbandLayerEx::TRubberbandLayerEx() {
  SetFrameStipple({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u});
}

// Null without a child or with one of another class; the callers then treat the frame as unturned.
TRotatableBitmapLayer* TRubberbandLayerEx::RotatableChild() const {
  return dynamic_cast<TRotatableBitmapLayer*>(ChildLayer());
}

// Copies the layer's angle into the field directly, as SetAngle would pass it back to the layer. A
// null layer leaves the frame at angle 0.
void TRubberbandLayerEx::BindTo(TRotatableBitmapLayer* layer) {
  SetChildLayer(layer);
  FAngle = 0;
  if (layer && layer->Angle() != 0) {
    FAngle = layer->Angle();
    Changed();
  }
}

void TRubberbandLayerEx::Synchronize() {
  if (TPositionedLayer* c = ChildLayer()) {
    SetLocation(c->Location());
    SetScaled(c->Scaled());
  }
}

void TRubberbandLayerEx::SetAngle(float v) {
  TraceLine("frame::SetAngle");
  FAngle = v;
  if (TRotatableBitmapLayer* c = RotatableChild()) {
    // The child turns first, because Synchronize copies the location that results.
    c->SetAngle(v);
    Synchronize();
  } else {
    Changed();
  }
}

void TRubberbandLayerEx::SetRotating(bool v) {
  if (v == FRotating) return;
  FRotating = v;
  if (TRotatableBitmapLayer* c = RotatableChild()) c->SetRotating(v);
  // Leaving rotation changes the child's location from the unrotated rectangle to the turned
  // bounds, which the frame has to take over.
  if (!v) Synchronize();
}

void TRubberbandLayerEx::DoSetLocation(const TFloatRect& r) {
  TraceEnterFmt("frame::DoSetLocation %s", RectToStr(r).c_str());
  TRubberbandLayer::DoSetLocation(r);
  TraceFmt("location:  %s", RectToStr(Location()).c_str());
  TraceLeaveFmt("adjusted:  %s", RectToStr(GetAdjustedLocation()).c_str());
  if (OnMove) OnMove(this);
}

// For a turned child the handles are tested at its frame nodes, converted to view pixels. Corners
// come first in the table, so they win over side handles that overlap them on a small picture. Any
// other point counts as dsMove.
TDragState TRubberbandLayerEx::GetDragState(int x, int y) {
  TRotatableBitmapLayer* c = RotatableChild();
  if (FAngle == 0 || !c) return TRubberbandLayer::GetDragState(x, y);
  const TFrameNodes& n = c->FrameNodes();
  const TFloatPoint nodes[] = {n.TL, n.TR, n.BL, n.BR, n.TM, n.BM, n.ML, n.MR};
  const TDragState states[] = {dsSizeTL, dsSizeTR, dsSizeBL, dsSizeBR, dsSizeT, dsSizeB, dsSizeL, dsSizeR};
  for (int i = 0; i < 8; ++i) {
    const TFloatPoint v = ImageToView(nodes[i]);
    const int nx = RoundHalfEven(v.X), ny = RoundHalfEven(v.Y);
    if (std::abs(x - nx) <= HandleSize() && std::abs(y - ny) <= HandleSize()) return states[i];
  }
  return dsMove;
}

void TRubberbandLayerEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (HasAll(shift, FRotateMode)) {
    // With the rotate modifiers held, a press that is on no handle starts neither a turn nor a
    // move.
    if (GetDragState(x, y) < dsSizeL) return;
    SetRotating(true);
    const TFloatRect l = ChildLayer() ? ChildLayer()->Location() : Location();
    FRotationCenter = {(l.Left + l.Right) / 2, (l.Top + l.Bottom) / 2};
    FRotationSource = {float(x), float(y)};
    // The starting angle is kept so that a handler can work from the whole turn since the press
    // instead of adding up small steps.
    FSourceAngle = FAngle;
    if (OnStartRotate) OnStartRotate(this);
    return;
  }
  // The aspect ratio is kept unless Alt is held at the press.
  SetOptions((shift & ssAlt) ? (Options() & ~roProportional) : (Options() | roProportional));
  if (is_dragging_) return;
  BeginDrag(button, shift, x, y);
  // BeginDrag may leave is_dragging_ false, and then no start is announced.
  if (is_dragging_ && OnStartDrag) OnStartDrag(this);
}

void TRubberbandLayerEx::MouseMove(TShiftState shift, int x, int y) {
  if (FRotating) {
    // The frame does not turn anything itself here; the handler has to work out the angle and set
    // it.
    if (OnRotate) OnRotate(this, shift, FRotationCenter, FRotationSource, TFloatPoint{float(x), float(y)}, FSourceAngle);
    return;
  }
  // A running move or resize pauses while the rotate modifiers are held.
  if (HasAll(shift, FRotateMode)) return;
  TrackPointer(shift, x, y);
}

void TRubberbandLayerEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (FRotating) {
    // The handler runs while the layer is still in live rotation; the cache is rendered after it
    // returns.
    if (OnEndRotate) OnEndRotate(this);
    SetRotating(false);
  }
  // Announced before EndDrag, so the handler still finds the drag in progress.
  if (is_dragging_ && OnEndDrag) OnEndDrag(this);
  EndDrag(button, shift, x, y);
}

namespace {

float Distance(TFloatPoint a, TFloatPoint b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Distance from p to the line through q1 and q2.
float DistanceToLine(TFloatPoint p, TFloatPoint q1, TFloatPoint q2) {
  // The line is a*x + b*y + k = 0. For q1 (0, 0), q2 (0, 10) and p (3, 7), a is 10, b and k are 0,
  // and the distance is 30 / 10 = 3. When q1 and q2 coincide, n is 0 and the distance to that
  // point is used.
  const float a = q2.Y - q1.Y, b = q1.X - q2.X, k = q1.Y * q2.X - q2.Y * q1.X;
  const float n = std::sqrt(a * a + b * b);
  return n != 0 ? std::fabs(a * p.X + b * p.Y + k) / n : Distance(p, q1);
}

}  // namespace

// For a turned child, finds the picture's new width and height along its own sides, then returns
// the upright bounds that such a picture needs. The child's FitRotatedLocation turns bounds of
// this kind back into a scale.
TFloatRect TRubberbandLayerEx::CalcExtent(const TFloatRect& old, const TFloatPoint& p) {
  TRotatableBitmapLayer* child = RotatableChild();
  if (FAngle == 0 || !child) return TRubberbandLayer::CalcExtent(old, p);

  const TDragState ds = drag_state_;
  const bool left = ds == dsSizeL || ds == dsSizeTL || ds == dsSizeBL;
  const bool right = ds == dsSizeR || ds == dsSizeTR || ds == dsSizeBR;
  const bool top = ds == dsSizeT || ds == dsSizeTL || ds == dsSizeTR;
  const bool bottom = ds == dsSizeB || ds == dsSizeBL || ds == dsSizeBR;
  const TFrameNodes& n = child->FrameNodes();
  const float w = Distance(n.TL, n.TR), h = Distance(n.TL, n.BL);
  const TFloatRect l = child->Location();
  const float angle = child->Angle();
  const float c = std::fabs(std::cos(angle));

  float nw = 0, nh = 0;
  // The new size is the pointer's distance from the side opposite the dragged one, which stays
  // put.
  if (left) nw = DistanceToLine(p, n.TR, n.BR);
  if (right) nw = DistanceToLine(p, n.TL, n.BL);
  if (top) nh = DistanceToLine(p, n.BL, n.BR);
  if (bottom) nh = DistanceToLine(p, n.TL, n.TR);
  // The aspect of a turned picture is always kept.
  if (nw != 0 && nh != 0) {
    // A corner gives two factors and the smaller one wins: 1.5 in width and 1.2 in height make 1.2
    // for both.
    const float f = std::min(nw / w, nh / h);
    nw = w * f;
  }
  if (nw != 0)
    nh = h * nw / w;
  else
    nw = nh * w / h;
  // Each limit recomputes the other side to keep the aspect, so later tests prevail over earlier
  // ones. A maximum not above its minimum means no maximum.
  if (nw < MinWidth()) { nw = MinWidth(); nh = MinWidth() * h / w; }
  if (MaxWidth() > MinWidth() && nw > MaxWidth()) { nw = MaxWidth(); nh = MaxWidth() * h / w; }
  if (nh < MinHeight()) { nh = MinHeight(); nw = MinHeight() * w / h; }
  if (MaxHeight() > MinHeight() && nh > MaxHeight()) { nh = MaxHeight(); nw = MaxHeight() * w / h; }

  // The bounds' width is w * |cos| + h * |sin|. Taking off w * c leaves the height's share, which
  // grows by the same factor. For 100 x 50 at 60 degrees the bounds are 93.3 wide; with nw = 200
  // that makes 43.3 * 2 + 100 = 186.6.
  const float bw = ((l.Right - l.Left) - w * c) * nw / w + c * nw;
  const float bh = ((l.Bottom - l.Top) - c * h) * nh / h + c * nh;
  TFloatRect r = l;
  if (std::cos(angle) >= 0) {
    if (left) {
      r.Left = r.Right - bw;
    } else {
      // A top or bottom handle spreads the change in width evenly: bounds 0..100 growing to 120
      // become -10..110.
      if (ds == dsSizeT || ds == dsSizeB) r.Left = (r.Left + r.Right - bw) / 2;
      r.Right = r.Left + bw;
    }
  } else {
    // Beyond a quarter turn the picture's left side faces right, so dragging it moves the right
    // edge of the bounds and the left edge stays.
    if (left) {
      r.Right = r.Left + bw;
    } else {
      if (ds == dsSizeT || ds == dsSizeB) r.Right = (r.Left + r.Right + bw) / 2;
      r.Left = r.Right - bw;
    }
  }
  // The same choice for the vertical edges: the edge opposite the dragged side is kept, and swaps
  // once the picture is upside down.
  if (std::cos(angle) > 0) {
    if (top) {
      r.Top = r.Bottom - bh;
    } else {
      if (ds == dsSizeL || ds == dsSizeR) r.Top = (r.Top + r.Bottom - bh) / 2;
      r.Bottom = r.Top + bh;
    }
  } else {
    if (top) {
      r.Bottom = r.Top + bh;
    } else {
      if (ds == dsSizeL || ds == dsSizeR) r.Bottom = (r.Top + r.Bottom + bh) / 2;
      r.Top = r.Bottom - bh;
    }
  }
  (void)old;
  child->Changed();
  return r;
}

void TRubberbandLayerEx::Paint(TBitmap32& buffer) {
  TFloatPoint tl, tr, bl, br;
  TRotatableBitmapLayer* child = RotatableChild();
  const bool rotated = FAngle != 0 && child;
  if (rotated) {
    // The frame follows the turned picture's own corners, as Location() would give only its
    // upright bounds.
    const TFrameNodes& n = child->FrameNodes();
    tl = n.TL, tr = n.TR, bl = n.BL, br = n.BR;
  } else {
    const TFloatRect& l = Location();
    tl = {l.Left, l.Top}, tr = {l.Right, l.Top}, bl = {l.Left, l.Bottom}, br = {l.Right, l.Bottom};
  }
  tl = ImageToView(tl), tr = ImageToView(tr), bl = ImageToView(bl), br = ImageToView(br);
  auto mid = [](TFloatPoint a, TFloatPoint b) { return TFloatPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; };
  const TRBHandles h = Handles();
  if (h & rhFrame) {
    TStipple dash(FrameStipple(), FrameStippleStep(), FrameStippleCounter());
    if (rotated) {
      LineFSP(buffer, tl.X, tl.Y, bl.X, bl.Y, dash);
      LineFSP(buffer, bl.X, bl.Y, br.X, br.Y, dash);
      LineFSP(buffer, br.X, br.Y, tr.X, tr.Y, dash);
      LineFSP(buffer, tr.X, tr.Y, tl.X, tl.Y, dash);
    } else {
      FrameRectTSP(buffer, TRect{RoundHalfEven(tl.X), RoundHalfEven(tl.Y), RoundHalfEven(br.X), RoundHalfEven(br.Y)}, dash);
    }
  }
  if (h & rhCorners) {
    // The rhNot flags take single handles out of a group: rhCorners with rhNotTLCorner draws the
    // other three corners.
    if (!(h & rhNotTLCorner)) PaintHandle(buffer, tl);
    if (!(h & rhNotTRCorner)) PaintHandle(buffer, tr);
    if (!(h & rhNotBLCorner)) PaintHandle(buffer, bl);
    if (!(h & rhNotBRCorner)) PaintHandle(buffer, br);
  }
  if (h & rhSides) {
    if (!(h & rhNotTopSide)) PaintHandle(buffer, mid(tl, tr));
    if (!(h & rhNotLeftSide)) PaintHandle(buffer, mid(tl, bl));
    if (!(h & rhNotRightSide)) PaintHandle(buffer, mid(tr, br));
    if (!(h & rhNotBottomSide)) PaintHandle(buffer, mid(bl, br));
  }
}

}  // namespace layers
