#pragma once
// Anti-aliased and dashed lines for the frame and brush outlines drawn over the view.
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace layers {

// Colours taken in turn, one step of the counter per pixel; the counter carries on from one
// line to the next.
struct TDashPattern {
  std::vector<gr::TColor32> colors;
  float step = 1;
  float counter = 0;
  gr::TColor32 Next();
};

// Anti-aliased line from a to b, the last point left out, blended with the buffer's combine
// mode (the colour's alpha scaled by the coverage).
void LineF(gr::TBitmap32& b, gr::TFloatPoint a, gr::TFloatPoint e, gr::TColor32 color);
// The same with 16.16 fixed-point end points.
void LineX(gr::TBitmap32& b, gr::TFixed x1, gr::TFixed y1, gr::TFixed x2, gr::TFixed y2, gr::TColor32 color);
// Anti-aliased line whose pixels take the dash colours in turn.
void DashedLineF(gr::TBitmap32& b, gr::TFloatPoint a, gr::TFloatPoint e, TDashPattern& dash);
// One-pixel outline of r (right and bottom exclusive) from the top-left corner clockwise.
void DashedRectOutline(gr::TBitmap32& b, const gr::TRect& r, TDashPattern& dash);

}  // namespace layers
