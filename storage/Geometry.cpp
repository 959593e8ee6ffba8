/*
 * Stateless helpers that measure, centre and scale rectangles and points, and pass layer questions
 * on to the layer collection.
 */
#include "storage/Geometry.h"

#include <cmath>

namespace storage {

// For 3x + 4y - 10 = 0 the origin is 10 / 5 = 2 away. a and b must not both be 0.
float DistanceToLine(gr::TFloatPoint p, const TLine& l) {
  return std::fabs(l.a * p.X + l.b * p.Y + l.c) / std::sqrt(l.a * l.a + l.b * l.b);
}

// In radians: a point straight to the right of the centre gives -π/2, one straight to the left
// π/2.
float AngleAround(gr::TFloatPoint centre, gr::TFloatPoint p) {
  return -std::atan2(p.X - centre.X, p.Y - centre.Y);
}

// Width 7 in 10 leaves 1 pixel on the left and 2 on the right; width 13 sticks out by 1 and 2.
gr::TRect CenterRect(const gr::TRect& r, int w, int h) {
  // The odd pixel of a difference goes to the right and bottom; division truncates toward zero.
  const int left = r.Left + (r.Width() - w) / 2, top = r.Top + (r.Height() - h) / 2;
  return gr::TRect{left, top, left + w, top + h};
}

gr::TFloatRect ScaleFloatRect(const gr::TFloatRect& r, float f) {
  return gr::TFloatRect{r.Left * f, r.Top * f, r.Right * f, r.Bottom * f};
}

TSize RectSize(const gr::TRect& r) { return TSize{r.Width(), r.Height()}; }

gr::TRect RectAroundPoint(gr::TPoint p, int r) { return gr::TRect{p.X - r, p.Y - r, p.X + r, p.Y + r}; }

gr::TFloatPoint LayerPointToView(const gr::TPositionedLayer& layer, gr::TFloatPoint p) {
  const gr::TLayerCollection* c = layer.LayerCollection();
  return c ? c->LocalToViewport(p, layer.Scaled()) : p;
}

gr::TCustomLayer* LayerAtPos(gr::TLayerCollection& layers, int x, int y) {
  return layers.FindLayerAtPos(x, y, gr::LOB_ALL);
}

}  // namespace storage
