#pragma once
// The rubber-band layer: moves and resizes another layer with the mouse.
#include <functional>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"
#include "gr/Layers.h"

namespace gr {

enum TDragState { dsNone, dsMove, dsSizeL, dsSizeT, dsSizeR, dsSizeB, dsSizeTL, dsSizeTR, dsSizeBL, dsSizeBR };

enum TRBHandle : unsigned {
  rhCenter = 1u << 0,
  rhSides = 1u << 1,
  rhCorners = 1u << 2,
  rhFrame = 1u << 3,
  rhNotLeftSide = 1u << 4,
  rhNotRightSide = 1u << 5,
  rhNotTopSide = 1u << 6,
  rhNotBottomSide = 1u << 7,
  rhNotTLCorner = 1u << 8,
  rhNotTRCorner = 1u << 9,
  rhNotBLCorner = 1u << 10,
  rhNotBRCorner = 1u << 11,
};
using TRBHandles = unsigned;

enum TRBOption : unsigned { roProportional = 1u << 0, roConstrained = 1u << 1 };
using TRBOptions = unsigned;

// Moves and resizes a child layer with the mouse; draws a dashed frame with handles.
class TRubberbandLayer : public TPositionedLayer {
 public:
  using TConstrainEvent = std::function<void(TCustomLayer* sender, const TFloatRect& oldLocation,
                                             TFloatRect& newLocation, TDragState, TShiftState)>;

  TRubberbandLayer();
  ~TRubberbandLayer() override;

  TPositionedLayer* ChildLayer() const { return child_; }
  // Takes the child's location and scaling and follows its destruction; nullptr detaches.
  void SetChildLayer(TPositionedLayer* layer);

  int HandleSize() const { return handle_size_; }
  void SetHandleSize(int v);
  TColor32 HandleFill() const { return handle_fill_; }
  void SetHandleFill(TColor32 c);
  TColor32 HandleFrame() const { return handle_frame_; }
  void SetHandleFrame(TColor32 c);
  TRBHandles Handles() const { return handles_; }
  void SetHandles(TRBHandles h);
  TRBOptions Options() const { return options_; }
  void SetOptions(TRBOptions o) { options_ = o; }
  float MinWidth() const { return min_width_; }
  void SetMinWidth(float v) { min_width_ = v; }
  float MinHeight() const { return min_height_; }
  void SetMinHeight(float v) { min_height_ = v; }
  float MaxWidth() const { return max_width_; }  // 0: no maximum
  void SetMaxWidth(float v) { max_width_ = v; }
  float MaxHeight() const { return max_height_; }
  void SetMaxHeight(float v) { max_height_ = v; }
  float FrameStippleStep() const { return stipple_step_; }
  void SetFrameStippleStep(float v) { stipple_step_ = v; }
  float FrameStippleCounter() const { return stipple_counter_; }
  void SetFrameStippleCounter(float v) { stipple_counter_ = v; }

  bool IsDragging() const { return is_dragging_; }
  TDragState DragState() const { return drag_state_; }
  const TFloatRect& OldLocation() const { return old_location_; }
  const TFloatPoint& MouseShift() const { return mouse_shift_; }

  // The drag that a press at the view point would start.
  virtual TDragState GetDragState(int x, int y);

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Paint(TBitmap32& buffer) override;

  TNotifyEvent OnUserChange;
  TConstrainEvent OnResizing;
  TConstrainEvent OnConstrain;

 protected:
  void DoSetLocation(const TFloatRect& r) override;
  bool DoHitTest(int x, int y) override;
  void Notification(TCustomLayer* layer) override;

  // The rectangle a resize drag to the image point p gives, starting from old.
  virtual TFloatRect CalcExtent(const TFloatRect& old, const TFloatPoint& p);
  virtual void DoResizing(const TFloatRect& old, TFloatRect& r, TDragState ds, TShiftState shift);
  virtual void DoConstrain(const TFloatRect& old, TFloatRect& r, TDragState ds, TShiftState shift);

  // Starts a move or resize drag at the view point (steps shared by derived frames).
  void BeginDrag(TMouseButton button, TShiftState shift, int x, int y);
  // Cursor update or drag step at the view point.
  void TrackPointer(TShiftState shift, int x, int y);
  // Ends a running drag and fires OnMouseUp.
  void EndDrag(TMouseButton button, TShiftState shift, int x, int y);

  TFloatPoint ImageToView(const TFloatPoint& p) const;
  TFloatPoint ViewToImage(const TFloatPoint& q) const;
  void PaintHandle(TBitmap32& buffer, const TFloatPoint& p) const;
  const std::vector<TColor32>& FrameStipple() const { return stipple_; }
  void SetFrameStipple(std::vector<TColor32> pattern) { stipple_ = std::move(pattern); }

  TPositionedLayer* child_ = nullptr;
  bool is_dragging_ = false;
  TDragState drag_state_ = dsNone;
  TFloatRect old_location_{};
  TFloatPoint mouse_shift_{};

 private:
  int handle_size_ = 3;
  TColor32 handle_fill_ = 0xFFFFFFFFu;
  TColor32 handle_frame_ = 0xFF000000u;
  TRBHandles handles_ = rhCenter | rhSides | rhCorners | rhFrame;
  TRBOptions options_ = 0;
  float min_width_ = 10, min_height_ = 10, max_width_ = 0, max_height_ = 0;
  float stipple_step_ = 1, stipple_counter_ = 0;
  std::vector<TColor32> stipple_{0xFFFFFFFFu, 0xFF000000u};
};

// Dragging cursors of the resize states, in TDragState order.
int DragStateCursor(TDragState ds);

}  // namespace gr
