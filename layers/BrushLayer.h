#pragma once
// The brush cursor: a dashed circle of the brush's size around the pointer, and for the clone
// stamp the picture the stamp will lay down.
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"

namespace layers {

class TBrushLayer : public gr::TPositionedLayer {
 public:
  // One straight piece of the outline: end points in 16.16 fixed point, rounded.
  struct TChord {
    gr::TFixedPoint From, To;
    gr::TColor32 Color;
  };

  TBrushLayer();

  // 0 dashed circle, 1 focus rectangle, 2 black-and-white circle widened by half the scale.
  int BrushLayerType() const { return FBrushLayerType; }
  void SetBrushLayerType(int v) { FBrushLayerType = v; }
  int Radius() const { return FRadius; }
  void SetRadius(int r);
  float Scale() const { return FScale; }
  void SetScale(float s) { FScale = s; }
  const gr::TPoint& Center() const { return FCenter; }
  void SetCenter(gr::TPoint p);
  // Not owned.
  gr::TBitmap32* Image() const { return FImage; }
  void SetImage(gr::TBitmap32* image) { FImage = image; }
  // Alpha is always replaced by $A0.
  void SetColors(gr::TColor32 color0, gr::TColor32 color1);
  gr::TColor32 Color(int i) const { return FColors[i & 1]; }

  // The chords of the style-0 circle in drawing order (the first has zero length).
  std::vector<TChord> Chords() const;

  void Paint(gr::TBitmap32& buffer) override;

 private:
  gr::TFloatRect Square() const;

  gr::TColor32 FColors[2] = {0xA0FFFFFFu, 0xA0000000u};
  gr::TPoint FCenter{};
  float FScale = 1;
  int FBrushLayerType = 0;
  int FRadius = 0;
  gr::TBitmap32* FImage = nullptr;
};

}  // namespace layers
