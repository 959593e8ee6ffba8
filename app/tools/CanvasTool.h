#pragma once
// One canvas tool: what it does with the pointer on the image view. The window keeps the
// current tool and routes every view event to it (TCanvasTools).
#include "gr/Layers.h"

namespace app {

class TCanvasTools;

class TCanvasTool {
 public:
  explicit TCanvasTool(TCanvasTools& host) : Host(host) {}
  virtual ~TCanvasTool() = default;
  TCanvasTool(const TCanvasTool&) = delete;
  TCanvasTool& operator=(const TCanvasTool&) = delete;

  // The tool's own part of being chosen: cursor, outline colours, shade.
  virtual void Selected() {}
  // x, y are view control pixels; layer is the one that took the event (move tool only).
  virtual void MouseDown(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer) {
    (void)button, (void)shift, (void)x, (void)y, (void)layer;
  }
  virtual void MouseMove(gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer) {
    (void)shift, (void)x, (void)y, (void)layer;
  }
  virtual void MouseUp(gr::TMouseButton button, gr::TShiftState shift, int x, int y, gr::TCustomLayer* layer) {
    (void)button, (void)shift, (void)x, (void)y, (void)layer;
  }
  // The second press of a double click (after its MouseDown).
  virtual void DoubleClick() {}
  // The wheel turned with Ctrl alone: +1 a notch toward the user.
  virtual void ResizeBrush(int step) { (void)step; }

 protected:
  TCanvasTools& Host;
};

}  // namespace app
