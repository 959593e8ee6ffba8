/*
 * Layers are kept in a list that owns them, painted from index 0 upwards and searched for the
 * pointer from the top down. A setter that alters what a layer shows calls Changing, stores the
 * value, then calls Changed, which passes the news to the layer's own handler and then to the
 * collection's. The collection holds the viewport, which turns image coordinates into view pixels
 * for scaled layers, and the mouse listener, the layer that receives pointer events between a
 * press and its release. Whatever takes a layer out of the list must also clear its back pointer
 * and any listener entry.
 */
#include "gr/Layers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gr {

int RoundHalfEven(double v) {
  // Only NaN differs from itself. It has to be caught first, because it would fail both range
  // tests below and reach the cast.
  if (!(v == v)) return 0;
  // nearbyint follows the current floating-point rounding mode, so ties go to even under the
  // default one: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  if (r <= double(INT_MIN)) return INT_MIN;
  if (r >= double(INT_MAX)) return INT_MAX;
  return int(r);
}

TRect RoundRect(const TFloatRect& r) {
  return TRect{RoundHalfEven(r.Left), RoundHalfEven(r.Top), RoundHalfEven(r.Right), RoundHalfEven(r.Bottom)};
}

// ---------------------------------------------------------------- TCustomLayer

TCustomLayer::TCustomLayer() = default;

TCustomLayer::~TCustomLayer() {
  // The derived parts are already destroyed here, so a handler may use the sender only as a plain
  // TCustomLayer.
  if (OnDestroy) OnDestroy(this);
  // Tell the layers that follow this one; each removes itself from our list as it reacts.
  std::vector<TCustomLayer*> notifies;
  // Swapping the list out first keeps the loop valid when a reacting layer calls
  // RemoveNotification on this one.
  notifies.swap(free_notifies_);
  for (TCustomLayer* l : notifies) {
    // Drops the link in the other direction, if there is one; otherwise l would later notify a
    // layer that no longer exists.
    l->RemoveNotification(this);
    l->Notification(this);
  }
}

int TCustomLayer::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TCustomLayer::SetIndex(int index) {
  if (collection_) collection_->Move(Index(), index);
}

void TCustomLayer::BringToFront() {
  if (collection_) SetIndex(collection_->Count() - 1);
}

void TCustomLayer::SendToBack() { SetIndex(0); }

void TCustomLayer::SetLayerOptions(unsigned options) {
  if (options == options_) return;
  // Sent while the old options are still in place, so a handler can deal with the area the layer
  // occupied until now.
  Changing();
  options_ = options;
  Changed();
}

void TCustomLayer::SetVisible(bool v) {
  SetLayerOptions(v ? (options_ | LOB_VISIBLE) : (options_ & ~LOB_VISIBLE));
}

void TCustomLayer::SetMouseEvents(bool v) {
  // Not a visible change: no signals.
  options_ = v ? (options_ | LOB_MOUSE_EVENTS) : (options_ & ~LOB_MOUSE_EVENTS);
  // A layer that holds the press would otherwise keep getting moves and the release, since routing
  // looks at the listener before any hit test.
  if (!v && collection_ && collection_->mouse_listener_ == this) collection_->mouse_listener_ = nullptr;
}

bool TCustomLayer::HitTest(int x, int y) {
  bool passed = DoHitTest(x, y);
  if (OnHitTest) OnHitTest(this, x, y, passed);
  return passed;
}

void TCustomLayer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomLayer::MouseMove(TShiftState shift, int x, int y) {
  // The cursor is set before the event fires, so an OnMouseMove handler can still choose another
  // one.
  if (collection_) collection_->SetScreenCursor(cursor_);
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomLayer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TCustomLayer::Changing() {
  if (collection_ && collection_->OnLayerChanging) collection_->OnLayerChanging(this);
}

// The layer's own handler runs first, then the per-layer signals, then the collection-wide one.
// collection_ is tested again at each step because a handler may have taken the layer out.
void TCustomLayer::Changed() {
  if (OnChange) OnChange(this);
  if (collection_ && collection_->OnLayerChanged) collection_->OnLayerChanged(this);
  if (collection_ && collection_->OnLayerModified) collection_->OnLayerModified(this);
  if (collection_) collection_->Changed();
}

void TCustomLayer::AddNotification(TCustomLayer* other) {
  if (other && std::find(free_notifies_.begin(), free_notifies_.end(), other) == free_notifies_.end())
    free_notifies_.push_back(other);
}

void TCustomLayer::RemoveNotification(TCustomLayer* other) {
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), other), free_notifies_.end());
}

// ---------------------------------------------------------------- TLayerCollection

TLayerCollection::~TLayerCollection() { Clear(); }

TCustomLayer* TLayerCollection::Insert(int index, std::unique_ptr<TCustomLayer> layer) {
  if (!layer) return nullptr;
  index = std::clamp(index, 0, Count());
  TCustomLayer* raw = layer.get();
  // The back pointer is set before the signals below, so their handlers can already ask the layer
  // for its collection and Index.
  raw->collection_ = this;
  items_.insert(items_.begin() + index, std::move(layer));
  ListChanged();
  Changed();
  return raw;
}

std::unique_ptr<TCustomLayer> TLayerCollection::Extract(TCustomLayer* layer) {
  int i = IndexOf(layer);
  if (i < 0) return nullptr;
  // Ownership moves out before the erase, so removing the slot does not destroy the layer. It
  // stays alive through both signals, even when the caller drops the result.
  std::unique_ptr<TCustomLayer> out = std::move(items_[std::size_t(i)]);
  items_.erase(items_.begin() + i);
  if (mouse_listener_ == layer) mouse_listener_ = nullptr;
  layer->collection_ = nullptr;
  ListChanged();
  Changed();
  return out;
}

void TLayerCollection::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  Extract(Items(index));  // the returned owner destroys the layer here
}

// Dropping the returned owner destroys the layer; one that is not in this collection is left
// untouched.
void TLayerCollection::Remove(TCustomLayer* layer) { Extract(layer); }

void TLayerCollection::Clear() {
  // Mutes OnChange and OnListChange during the loop, so handlers get one pair of signals at the
  // end instead of some for each layer.
  clearing_ = true;
  // From the top, so that a layer's destruction never sees a half-destroyed list.
  while (!items_.empty()) {
    // The layer is destroyed at the end of each pass, when it is off the list and detached, so its
    // OnDestroy handler sees Index() as -1.
    std::unique_ptr<TCustomLayer> l = std::move(items_.back());
    items_.pop_back();
    l->collection_ = nullptr;
  }
  mouse_listener_ = nullptr;
  clearing_ = false;
  // These also fire when the collection is destroyed, as its destructor calls Clear; whatever the
  // handlers refer to must live that long.
  ListChanged();
  Changed();
}

int TLayerCollection::IndexOf(const TCustomLayer* layer) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == layer) return int(i);
  return -1;
}

void TLayerCollection::Move(int from, int to) {
  if (items_.empty()) return;
  from = std::clamp(from, 0, Count() - 1);
  to = std::clamp(to, 0, Count() - 1);
  if (from == to) return;
  std::unique_ptr<TCustomLayer> l = std::move(items_[std::size_t(from)]);
  items_.erase(items_.begin() + from);
  // After the erase, to is the final index in both directions. With A B C D, moving 0 to 2 leaves
  // B C D and then gives B C A D.
  items_.insert(items_.begin() + to, std::move(l));
  ListChanged();
  Changed();
}

void TLayerCollection::SetViewport(float scaleX, float scaleY, float shiftX, float shiftY) {
  scale_x_ = scaleX;
  scale_y_ = scaleY;
  shift_x_ = shiftX;
  shift_y_ = shiftY;
  Changed();
}

TFloatPoint TLayerCollection::LocalToViewport(const TFloatPoint& p, bool scaled) const {
  if (!scaled) return p;
  return {p.X * scale_x_ + shift_x_, p.Y * scale_y_ + shift_y_};
}

TFloatPoint TLayerCollection::ViewportToLocal(const TFloatPoint& p, bool scaled) const {
  if (!scaled) return p;
  // Undoes LocalToViewport: with scale 2 and shift 10, image 5 maps to view 20 and back to 5. A
  // zero scale has no inverse, so that coordinate is returned as it came.
  return {scale_x_ != 0 ? (p.X - shift_x_) / scale_x_ : p.X, scale_y_ != 0 ? (p.Y - shift_y_) / scale_y_ : p.Y};
}

void TLayerCollection::PaintTo(TBitmap32& buffer) { PaintTo(buffer, nullptr); }

void TLayerCollection::PaintTo(TBitmap32& buffer, const TCustomLayer* skip) {
  const TRect clip = buffer.ClipRect();
  TRect canvasView{};
  if (!canvas_.IsEmpty()) {
    // Rounded the same way as the rectangle in TBitmapLayer::Paint, so a scaled bitmap layer that
    // fills the canvas ends on the same pixels as the clip.
    canvasView = TRect{RoundHalfEven(canvas_.Left * scale_x_ + shift_x_), RoundHalfEven(canvas_.Top * scale_y_ + shift_y_),
                       RoundHalfEven(canvas_.Right * scale_x_ + shift_x_),
                       RoundHalfEven(canvas_.Bottom * scale_y_ + shift_y_)};
  }
  for (auto& item : items_) {
    TCustomLayer* l = item.get();
    if (!l->Visible() || l == skip) continue;
    auto* pl = dynamic_cast<TPositionedLayer*>(l);
    if (pl && pl->Cropped() && !canvas_.IsEmpty()) {
      TRect r = IntersectRect(clip, canvasView);
      if (r.IsEmpty()) continue;
      buffer.SetClipRect(r);
      l->Paint(buffer);
      // Put back at once, because the next layer may not be cropped and needs the full clip.
      buffer.SetClipRect(clip);
    } else {
      l->Paint(buffer);
    }
  }
}

TCustomLayer* TLayerCollection::FindLayerAtPos(int x, int y, unsigned optionsMask) {
  for (int i = Count() - 1; i >= 0; --i) {
    TCustomLayer* l = Items(i);
    // One shared bit is enough, so a mask of several options also finds a layer that has just one
    // of them.
    if ((l->LayerOptions() & optionsMask) != 0 && l->HitTest(x, y)) return l;
  }
  return nullptr;
}

TCustomLayer* TLayerCollection::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A second button pressed during a drag stays with the layer that took the first press.
  if (!mouse_listener_) mouse_listener_ = FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  // A local copy, since the handler may clear or replace the listener, for example by extracting
  // the layer.
  TCustomLayer* l = mouse_listener_;
  if (l) l->MouseDown(button, shift, x, y);
  return l;
}

TCustomLayer* TLayerCollection::MouseMove(TShiftState shift, int x, int y) {
  // While a press is held there is no hit test, so a drag goes on when the pointer leaves the
  // layer.
  TCustomLayer* l = mouse_listener_ ? mouse_listener_ : FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  if (l)
    l->MouseMove(shift, x, y);
  else
    SetScreenCursor(crDefault);
  return l;
}

TCustomLayer* TLayerCollection::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomLayer* l = mouse_listener_ ? mouse_listener_ : FindLayerAtPos(x, y, LOB_MOUSE_EVENTS);
  // Cleared before the event, so a listener set by the release handler survives. The release of
  // any button ends the capture.
  mouse_listener_ = nullptr;
  if (l) l->MouseUp(button, shift, x, y);
  return l;
}

void TLayerCollection::SetScreenCursor(int c) {
  screen_cursor_ = c;
  if (OnCursorChange) OnCursorChange(c);
}

void TLayerCollection::Changed() {
  if (!clearing_ && OnChange) OnChange();
}

void TLayerCollection::ListChanged() {
  if (!clearing_ && OnListChange) OnListChange();
}


// ---------------------------------------------------------------- TPositionedLayer

void TPositionedLayer::SetLocation(const TFloatRect& r) {
  // There is no test for an equal rectangle, so both signals are sent on every call. Handlers of
  // the first still read the old location.
  Changing();
  DoSetLocation(r);
  Changed();
}

void TPositionedLayer::SetScaled(bool v) {
  if (v == scaled_) return;
  Changing();
  scaled_ = v;
  Changed();
}

void TPositionedLayer::SetCropped(bool v) {
  if (v == cropped_) return;
  Changing();
  cropped_ = v;
  Changed();
}

TFloatRect TPositionedLayer::GetAdjustedRect(const TFloatRect& r) const {
  TLayerCollection* c = LayerCollection();
  if (!scaled_ || !c) return r;
  float sx, sy, dx, dy;
  c->GetViewportScale(sx, sy);
  c->GetViewportShift(dx, dy);
  return TFloatRect{r.Left * sx + dx, r.Top * sy + dy, r.Right * sx + dx, r.Bottom * sy + dy};
}

bool TPositionedLayer::DoHitTest(int x, int y) {
  TFloatRect r = GetAdjustedLocation();
  // Right and bottom are exclusive, so of two layers that share an edge only one claims a point on
  // it.
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// ---------------------------------------------------------------- TBitmapLayer

TBitmapLayer::TBitmapLayer() : bitmap_(std::make_unique<TBitmap32>()) {
  // A change reported by the bitmap becomes a change of the layer, without a Changing before it.
  // The callback captures this, so it must be removed before the layer goes.
  listener_ = bitmap_->AddChangeListener([this](const TBitmap32&, const TRect&) { Changed(); });
}

TBitmapLayer::~TBitmapLayer() { bitmap_->RemoveChangeListener(listener_); }

void TBitmapLayer::Paint(TBitmap32& buffer) {
  if (bitmap_->Empty()) return;
  TFloatRect f = GetAdjustedLocation();
  TRect r{RoundHalfEven(f.Left), RoundHalfEven(f.Top), RoundHalfEven(f.Right), RoundHalfEven(f.Bottom)};
  // A thin layer can vanish through rounding: sides at 10.1 and 10.4 both become 10, and nothing
  // is drawn.
  if (r.IsEmpty()) return;
  bitmap_->DrawTo(buffer, r);
}

bool TBitmapLayer::DoHitTest(int x, int y) {
  TFloatRect r = GetAdjustedLocation();
  if (!(x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)) return false;
  if (!alpha_hit_) return true;
  // Both are above zero, because a point has just passed the test above. With a bitmap 4 wide
  // shown 8 wide, offset 7 gives 3.5, which rounds to 4 and is capped to column 3.
  const float w = r.Right - r.Left, h = r.Bottom - r.Top;
  // Rounding can land half a pixel past the last column or row; the point is still on it.
  const int bx = std::min(RoundHalfEven((x - r.Left) * bitmap_->Width() / w), bitmap_->Width() - 1);
  const int by = std::min(RoundHalfEven((y - r.Top) * bitmap_->Height() / h), bitmap_->Height() - 1);
  return AlphaComponent(bitmap_->PixelS(bx, by)) != 0;
}

}  // namespace gr
