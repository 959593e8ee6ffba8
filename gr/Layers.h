#pragma once
// The layer framework: an ordered collection of layers drawn over a view, positioned and
// bitmap layers. The rubber-band layer is in gr/RubberbandLayer.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr {

// Modifier keys and mouse buttons held during a pointer event.
enum TShiftStateFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = unsigned;  // a set of TShiftStateFlag
constexpr bool HasAll(TShiftState s, TShiftState wanted) { return (s & wanted) == wanted; }

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Screen cursor shapes the layers ask for.
enum TCursorShape : int {
  crDefault = 0,
  crArrow = -2,
  crCross = -3,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crHourGlass = -11,
  crSizeAll = -22,
};

// Layer option bits.
constexpr unsigned LOB_VISIBLE = 0x80000000u;
constexpr unsigned LOB_MOUSE_EVENTS = 0x20000000u;
constexpr unsigned LOB_ALL = 0xFFFFFFFFu;

// Round to the nearest integer, ties to even. Values beyond the int range give its ends and NaN
// gives 0, so numbers read from files never reach an undefined conversion.
int RoundHalfEven(double v);
// The rectangle rounded to whole pixels, each side as RoundHalfEven.
TRect RoundRect(const TFloatRect& r);

class TLayerCollection;
class TCustomLayer;

using TNotifyEvent = std::function<void(TCustomLayer* sender)>;
using TLayerMouseEvent = std::function<void(TCustomLayer* sender, TMouseButton, TShiftState, int x, int y)>;
using TLayerMouseMoveEvent = std::function<void(TCustomLayer* sender, TShiftState, int x, int y)>;
// May change the result of a hit test at the view point (x, y).
using THitTestEvent = std::function<void(TCustomLayer* sender, int x, int y, bool& passed)>;

class TCustomLayer {
 public:
  TCustomLayer();
  virtual ~TCustomLayer();
  TCustomLayer(const TCustomLayer&) = delete;
  TCustomLayer& operator=(const TCustomLayer&) = delete;

  TLayerCollection* LayerCollection() const { return collection_; }

  // Position in the collection (0 is drawn first); -1 outside a collection. Writes are
  // clamped to the collection's range.
  int Index() const;
  void SetIndex(int index);
  void BringToFront();
  void SendToBack();

  unsigned LayerOptions() const { return options_; }
  void SetLayerOptions(unsigned options);
  bool Visible() const { return (options_ & LOB_VISIBLE) != 0; }
  void SetVisible(bool v);
  bool MouseEvents() const { return (options_ & LOB_MOUSE_EVENTS) != 0; }
  void SetMouseEvents(bool v);
  int Cursor() const { return cursor_; }
  void SetCursor(int c) { cursor_ = c; }

  // Draws the layer into the view buffer (view pixels).
  virtual void Paint(TBitmap32& buffer) { (void)buffer; }
  // Whether the view point belongs to the layer; OnHitTest may change the answer.
  bool HitTest(int x, int y);

  // Pointer events in view pixels; the base fires the matching events.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  // Change signals: Changing before a change of what the layer shows, Changed after it.
  void Changing();
  void Changed();

  // The other layer is told through Notification when this one is destroyed.
  void AddNotification(TCustomLayer* other);
  void RemoveNotification(TCustomLayer* other);

  TNotifyEvent OnChange;
  TNotifyEvent OnDestroy;
  THitTestEvent OnHitTest;
  TLayerMouseEvent OnMouseDown;
  TLayerMouseMoveEvent OnMouseMove;
  TLayerMouseEvent OnMouseUp;

 protected:
  virtual bool DoHitTest(int x, int y) { (void)x; (void)y; return true; }
  // A layer that registered with AddNotification is being destroyed.
  virtual void Notification(TCustomLayer* layer) { (void)layer; }

 private:
  friend class TLayerCollection;
  TLayerCollection* collection_ = nullptr;
  unsigned options_ = LOB_VISIBLE;
  int cursor_ = crDefault;
  std::vector<TCustomLayer*> free_notifies_;
};

// The ordered layers of a view; owns them. Index 0 is drawn first (bottom).
class TLayerCollection {
 public:
  TLayerCollection() = default;
  ~TLayerCollection();
  TLayerCollection(const TLayerCollection&) = delete;
  TLayerCollection& operator=(const TLayerCollection&) = delete;

  // Creates a layer of type T on top of the others.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto layer = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = layer.get();
    Insert(Count(), std::move(layer));
    return raw;
  }
  // Takes ownership; index is clamped to 0 … Count.
  TCustomLayer* Insert(int index, std::unique_ptr<TCustomLayer> layer);
  // Gives up ownership of a layer of this collection (nullptr when it is not one).
  std::unique_ptr<TCustomLayer> Extract(TCustomLayer* layer);
  // Destroys one layer, or all of them.
  void Delete(int index);
  void Remove(TCustomLayer* layer);
  void Clear();

  int Count() const { return int(items_.size()); }
  TCustomLayer* Items(int index) const { return items_[std::size_t(index)].get(); }
  int IndexOf(const TCustomLayer* layer) const;
  // Moves a layer to another index, both clamped.
  void Move(int from, int to);

  // View x = image x * ScaleX + ShiftX (likewise y) for scaled layers.
  void SetViewport(float scaleX, float scaleY, float shiftX, float shiftY);
  void GetViewportScale(float& sx, float& sy) const { sx = scale_x_; sy = scale_y_; }
  void GetViewportShift(float& sx, float& sy) const { sx = shift_x_; sy = shift_y_; }
  TFloatPoint LocalToViewport(const TFloatPoint& p, bool scaled) const;
  TFloatPoint ViewportToLocal(const TFloatPoint& p, bool scaled) const;
  // The canvas area that cropped layers are clipped to, in image pixels (empty: no clip).
  void SetCanvasRect(const TRect& r) { canvas_ = r; }
  const TRect& CanvasRect() const { return canvas_; }

  // Paints every visible layer in order into the buffer, each clipped to the buffer's clip
  // rectangle (and, when cropped, to the canvas area).
  void PaintTo(TBitmap32& buffer);
  // The same without one layer (nullptr: all), for a view that knows the layer changes nothing.
  void PaintTo(TBitmap32& buffer, const TCustomLayer* skip);

  // The topmost layer whose options share a bit with the mask and whose hit test passes.
  TCustomLayer* FindLayerAtPos(int x, int y, unsigned optionsMask = LOB_MOUSE_EVENTS);

  // Pointer routing: a press goes to the topmost mouse-event layer under the pointer, which
  // then receives the moves and the release; without a press, moves go to the layer under
  // the pointer. Each returns the layer that got the event, or nullptr.
  TCustomLayer* MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  TCustomLayer* MouseMove(TShiftState shift, int x, int y);
  TCustomLayer* MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  TCustomLayer* MouseListener() const { return mouse_listener_; }
  void SetMouseListener(TCustomLayer* layer) { mouse_listener_ = layer; }

  // The screen cursor that layers asked for last.
  int ScreenCursor() const { return screen_cursor_; }
  void SetScreenCursor(int c);

  // Something shown changed (a layer's content, place or visibility; the viewport).
  std::function<void()> OnChange;
  // The list changed: a layer was added, removed or moved.
  std::function<void()> OnListChange;
  // A layer is about to change what it shows (its old area may need repainting).
  std::function<void(TCustomLayer*)> OnLayerChanging;
  // A layer changed what it shows (its new area may need repainting).
  std::function<void(TCustomLayer*)> OnLayerChanged;
  // The same signal for the collection's owner (the document), which views leave alone.
  std::function<void(TCustomLayer*)> OnLayerModified;
  std::function<void(int cursor)> OnCursorChange;

 private:
  friend class TCustomLayer;
  void Changed();
  void ListChanged();

  std::vector<std::unique_ptr<TCustomLayer>> items_;
  float scale_x_ = 1, scale_y_ = 1, shift_x_ = 0, shift_y_ = 0;
  TRect canvas_{};
  TCustomLayer* mouse_listener_ = nullptr;
  int screen_cursor_ = crDefault;
  bool clearing_ = false;
};

// A layer with a float rectangle; in image coordinates when Scaled.
class TPositionedLayer : public TCustomLayer {
 public:
  const TFloatRect& Location() const { return location_; }
  // Announces the change, hands the rectangle to DoSetLocation, then signals the change.
  void SetLocation(const TFloatRect& r);
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v);
  bool Cropped() const { return cropped_; }
  void SetCropped(bool v);

  // Image to view coordinates when Scaled and in a collection; else r unchanged.
  TFloatRect GetAdjustedRect(const TFloatRect& r) const;
  TFloatRect GetAdjustedLocation() const { return GetAdjustedRect(location_); }

 protected:
  virtual void DoSetLocation(const TFloatRect& r) { location_ = r; }
  // Stores the rectangle without any hook or signal.
  void StoreLocation(const TFloatRect& r) { location_ = r; }
  bool DoHitTest(int x, int y) override;

 private:
  TFloatRect location_{};
  bool scaled_ = false;
  bool cropped_ = false;
};

// A positioned layer showing a bitmap it owns, stretched into its location.
class TBitmapLayer : public TPositionedLayer {
 public:
  TBitmapLayer();
  ~TBitmapLayer() override;

  TBitmap32& Bitmap() { return *bitmap_; }
  const TBitmap32& Bitmap() const { return *bitmap_; }
  // Copies pixels and settings in.
  void SetBitmap(const TBitmap32& b) { bitmap_->Assign(b); }
  bool AlphaHit() const { return alpha_hit_; }
  void SetAlphaHit(bool v) { alpha_hit_ = v; }

  // The bitmap stretched into the view rectangle of Location rounded to whole pixels, with
  // the bitmap's resampler, draw mode, combine mode and master alpha.
  void Paint(TBitmap32& buffer) override;

 protected:
  // Inside the view rectangle (left and top inclusive) and, with AlphaHit, over a pixel of
  // non-zero alpha.
  bool DoHitTest(int x, int y) override;

 private:
  std::unique_ptr<TBitmap32> bitmap_;
  int listener_ = 0;
  bool alpha_hit_ = false;
};

}  // namespace gr
