#pragma once
// Bitmap layers that move, scale and turn about their centre, and the transform frame that
// the user drags them with.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "gr/RubberbandLayer.h"
#include "gr/Transforms.h"

namespace layers {

// A bitmap layer that can keep an untouched source (HomeBitmap) beside the bitmap it draws
// (DrawBitmap), with a hook that rebuilds the drawn bitmap from the source.
class TStaticLayer : public gr::TBitmapLayer {
 public:
  TStaticLayer();
  ~TStaticLayer() override;

  // The editable source: the home bitmap while cached, else the drawn bitmap.
  virtual gr::TBitmap32& Bitmap();
  const gr::TBitmap32& Bitmap() const;
  // Copies b into the source; while cached the drawn bitmap is then rebuilt.
  virtual void SetBitmap(const gr::TBitmap32& b);
  // Takes b's pixels instead of copying them.
  void SetBitmap(gr::TBitmap32&& b);
  gr::TBitmap32& DrawBitmap() { return TBitmapLayer::Bitmap(); }
  const gr::TBitmap32& DrawBitmap() const { return TBitmapLayer::Bitmap(); }
  gr::TBitmap32* HomeBitmap() const { return FHomeBitmap.get(); }

  bool Cached() const { return FCached; }
  virtual void SetCached(bool v);
  virtual gr::TFloatRect HomeLocation() const { return Location(); }
  virtual void SetHomeLocation(const gr::TFloatRect& r);

  gr::TDrawMode DrawMode() const { return DrawBitmap().DrawMode(); }
  void SetDrawMode(gr::TDrawMode m);
  gr::TCombineMode CombineMode() const { return DrawBitmap().CombineMode(); }
  void SetCombineMode(gr::TCombineMode m);
  virtual std::string ResamplerClassName() const { return DrawBitmap().ResamplerClassName(); }
  virtual void SetResamplerClassName(const std::string& name);

  virtual void InvalidateCache() {}

 protected:
  std::unique_ptr<gr::TBitmap32> FHomeBitmap;
  bool FCached = false;
};

// Handle points of a turned, scaled picture, in image coordinates.
struct TFrameNodes {
  gr::TFloatPoint TL, TR, BL, BR, TM, BM, ML, MR;
};

enum TOperateMode { opUser, opAuto, opRotate };

// Radians to the degrees the affine transformation takes.
constexpr double kRadToDeg = 57.295779513082320877;

// A static layer with an angle, a scale and the place of its unrotated picture. Outside live
// rotation a turned picture is drawn from a cache rendered once at scale 1.
class TRotatableBitmapLayer : public TStaticLayer {
 public:
  TRotatableBitmapLayer();
  ~TRotatableBitmapLayer() override;

  float Angle() const { return FAngle; }
  void SetAngle(float v);
  bool Rotating() const { return FMode == opRotate; }
  void SetRotating(bool v);
  const gr::TFloatPoint& Scale() const { return FScale; }
  void SetScale(const gr::TFloatPoint& s);
  gr::TFloatPoint Center() const;
  TOperateMode Mode() const { return FMode; }

  gr::TFloatRect HomeLocation() const override { return FHomeLocation; }
  void SetHomeLocation(const gr::TFloatRect& r) override { FHomeLocation = r; }
  const gr::TFloatRect& DrawLocation() const { return FDrawLocation; }
  const gr::TFloatRect& CachedBounds() const { return FCachedBounds; }
  const TFrameNodes& FrameNodes() const { return FFrameNodes; }
  const gr::TAffineTransformation& Transformation() const { return *FTransformation; }

  // The unrotated picture fills location, turned by angle about its centre.
  void Position(const gr::TFloatRect& location, float angle);
  void Rotate(float alpha) { SetAngle(FAngle + alpha); }

  void SetCached(bool v) override;
  void InvalidateCache() override;
  // After the picture's pixels changed within area (bitmap pixels): a turned layer renders its
  // cache again, which announces the change; any other announces the area of its bitmap.
  void PixelsChanged(const gr::TRect& area);
  // Only l's top-left corner is used.
  virtual void SetupTransform(const gr::TFloatRect& l, float a);
  void DoSetBitmap();

  void Paint(gr::TBitmap32& buffer) override;

 protected:
  void DoSetLocation(const gr::TFloatRect& r) override;
  bool DoHitTest(int x, int y) override;

 private:
  void FitRotatedLocation(const gr::TFloatRect& r);

  gr::TFloatRect FDrawLocation{};
  gr::TFloatRect FHomeLocation{};
  float FAngle = 0;
  TOperateMode FMode = opUser;
  gr::TFloatPoint FScale{1, 1};
  gr::TFloatRect FCachedBounds{};
  TFrameNodes FFrameNodes{};
  std::unique_ptr<gr::TAffineTransformation> FTransformation;
};

// The transform frame: moves, resizes and turns the layer bound to it.
class TRubberbandLayerEx : public gr::TRubberbandLayer {
 public:
  using TRotateEvent = std::function<void(gr::TCustomLayer* sender, gr::TShiftState shift, gr::TFloatPoint center,
                                          gr::TFloatPoint source, gr::TFloatPoint cursor, float sourceAngle)>;

  TRubberbandLayerEx();

  void BindTo(TRotatableBitmapLayer* layer);
  // True over a resize handle.
  bool HandleHitTest(int x, int y) { return GetDragState(x, y) > gr::dsMove; }
  // The frame's own pointer-move handling, for modifier changes without a mouse event.
  void UpdateDisplay(gr::TShiftState shift, int x, int y) { MouseMove(shift, x, y); }

  float Angle() const { return FAngle; }
  void SetAngle(float v);
  bool Rotating() const { return FRotating; }
  void SetRotating(bool v);
  gr::TShiftState RotateMode() const { return FRotateMode; }
  void SetRotateMode(gr::TShiftState s) { FRotateMode = s; }
  const gr::TFloatPoint& RotationCenter() const { return FRotationCenter; }
  const gr::TFloatPoint& RotationSource() const { return FRotationSource; }
  float SourceAngle() const { return FSourceAngle; }

  gr::TDragState GetDragState(int x, int y) override;
  void MouseDown(gr::TMouseButton button, gr::TShiftState shift, int x, int y) override;
  void MouseMove(gr::TShiftState shift, int x, int y) override;
  void MouseUp(gr::TMouseButton button, gr::TShiftState shift, int x, int y) override;
  void Paint(gr::TBitmap32& buffer) override;

  gr::TNotifyEvent OnMove;
  gr::TNotifyEvent OnStartDrag;
  gr::TNotifyEvent OnEndDrag;
  TRotateEvent OnRotate;
  gr::TNotifyEvent OnStartRotate;
  gr::TNotifyEvent OnEndRotate;

 protected:
  void DoSetLocation(const gr::TFloatRect& r) override;
  gr::TFloatRect CalcExtent(const gr::TFloatRect& old, const gr::TFloatPoint& p) override;

 private:
  TRotatableBitmapLayer* RotatableChild() const;
  bool RotatedChild() const { return FAngle != 0 && RotatableChild(); }
  void Synchronize();

  float FAngle = 0;
  float FSourceAngle = 0;
  bool FRotating = false;
  gr::TShiftState FRotateMode = gr::ssCtrl;
  gr::TFloatPoint FRotationCenter{};
  gr::TFloatPoint FRotationSource{};
};

}  // namespace layers
