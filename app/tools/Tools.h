#pragma once
// The canvas tools, one class each, made by these functions.
#include <memory>

#include "app/tools/CanvasTool.h"

namespace app {

// 0: selects the layer under the pointer; the frame moves, resizes and turns it.
std::unique_ptr<TCanvasTool> MakeMoveTool(TCanvasTools& host);
// 2: drags a rectangle over a half-dark shade and cuts the active layer to it.
std::unique_ptr<TCanvasTool> MakeCropTool(TCanvasTools& host);
// 202: the caricature wizard's face rectangle, dragged like the crop.
std::unique_ptr<TCanvasTool> MakeFaceRectangleTool(TCanvasTools& host);
// 3: takes the paint colour from the active layer, then hands over to the brush.
std::unique_ptr<TCanvasTool> MakeEyedropperTool(TCanvasTools& host);
// 4: edits the text layer under the pointer or places a new one.
std::unique_ptr<TCanvasTool> MakeTextTool(TCanvasTools& host);
// 176 and 177: paints discs of the current colour, or of full transparency.
std::unique_ptr<TCanvasTool> MakePaintTool(TCanvasTools& host, bool eraser);
// 178: picks a feathered round patch, then stamps it at every click.
std::unique_ptr<TCanvasTool> MakeCloneTool(TCanvasTools& host);
// 192, 193, 194: the putty, warp and twirl brushes.
std::unique_ptr<TCanvasTool> MakeDistortionTool(TCanvasTools& host);
// 250: the face-swap ellipse.
std::unique_ptr<TCanvasTool> MakeEllipseSelectionTool(TCanvasTools& host);
// 251: the head-on-body outline.
std::unique_ptr<TCanvasTool> MakeOutlineSelectionTool(TCanvasTools& host);

}  // namespace app
