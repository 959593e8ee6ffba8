#pragma once
// Small geometry routines around rectangles, points and lines.
#include "gr/Color32.h"
#include "gr/Layers.h"

namespace storage {

// The line a*x + b*y + c = 0.
struct TLine {
  float a = 0, b = 0, c = 0;
};

struct TSize {
  int cx = 0, cy = 0;
  friend constexpr bool operator==(TSize, TSize) = default;
};

// |a*x + b*y + c| / sqrt(a^2 + b^2).
float DistanceToLine(gr::TFloatPoint p, const TLine& line);
// -atan2(p.x - centre.x, p.y - centre.y): 0 straight below the centre.
float AngleAround(gr::TFloatPoint centre, gr::TFloatPoint p);
// A w x h rectangle centred in r (halves of odd differences go to the right and bottom).
gr::TRect CenterRect(const gr::TRect& r, int w, int h);
gr::TFloatRect ScaleFloatRect(const gr::TFloatRect& r, float factor);
TSize RectSize(const gr::TRect& r);
gr::TRect RectAroundPoint(gr::TPoint p, int r);

// A point of a scaled layer in a collection through the viewport scale and shift; otherwise
// the point unchanged.
gr::TFloatPoint LayerPointToView(const gr::TPositionedLayer& layer, gr::TFloatPoint p);
// The topmost layer of any kind hit at the view point, or nullptr.
gr::TCustomLayer* LayerAtPos(gr::TLayerCollection& layers, int x, int y);

}  // namespace storage
