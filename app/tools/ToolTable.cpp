/*
 * Holds one static row for each canvas tool code and finds rows by code. A row's function pointer
 * makes the tool for a given host.
 */
#include "app/tools/ToolTable.h"

#include "app/tools/Tools.h"

namespace app {

const std::vector<TToolEntry>& ToolTable() {
  using namespace layers;
  // Putty, warp and twirl share one maker, which receives only the host and not the chosen code.
  // The brush and eraser lambdas capture nothing, so they convert to plain function pointers.
  static const std::vector<TToolEntry> table = {
      {tcMove, MakeMoveTool, nullptr, false, false},
      {tcCrop, MakeCropTool, "Cropping Images", false, false},
      {tcEyedropper, MakeEyedropperTool, "", false, false},
      {tcText, MakeTextTool, nullptr, false, false},
      {tcBrush, [](TCanvasTools& h) { return MakePaintTool(h, false); }, "", true, true},
      {tcEraser, [](TCanvasTools& h) { return MakePaintTool(h, true); }, "", true, true},
      {tcClone, MakeCloneTool, "Clone Stamp", true, true},
      {tcPutty, MakeDistortionTool, "Caricature Panel", true, false},
      {tcWarp, MakeDistortionTool, "Caricature Panel", true, false},
      {tcTwirl, MakeDistortionTool, "Caricature Panel", true, false},
      {tcFaceRectangle, MakeFaceRectangleTool, "Caricature Panel", false, false},
      {tcFaceSwap, MakeEllipseSelectionTool, "Face and Body Swap Panel", false, false},
      {tcHeadOnBody, MakeOutlineSelectionTool, "Face and Body Swap Panel", false, false},
  };
  return table;
}

// The pointer stays valid, since the table lives until the program ends.
const TToolEntry* FindTool(int code) {
  for (const TToolEntry& entry : ToolTable())
    if (entry.Code == code) return &entry;
  return nullptr;
}

}  // namespace app
