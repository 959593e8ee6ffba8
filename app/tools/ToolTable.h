#pragma once
// Every canvas tool as one row: its code, how it is made, its help topic, whether the brush
// outline follows the pointer and whether choosing it opens the brush panel.
#include <memory>
#include <vector>

#include "app/tools/CanvasTool.h"
#include "layers/VantorController.h"

namespace app {

struct TToolEntry {
  layers::TToolCode Code;
  std::unique_ptr<TCanvasTool> (*Create)(TCanvasTools& host);
  // The help topic while the tool is chosen; nullptr keeps the panel's or the window's own.
  const char* HelpKeyword;
  bool Outline;
  bool BrushPanel;
};

const std::vector<TToolEntry>& ToolTable();
// The row of a code, or nullptr for a code without a tool.
const TToolEntry* FindTool(int code);

}  // namespace app
