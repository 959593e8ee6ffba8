/*
 * Gives layers a controller whose answers come from two plain fields, activeTool and activeLayer,
 * which a test can set directly or which change through SetActiveTool and SetActiveLayer. Both
 * setters also log each call, so a test can check how often and in what order a layer asked.
 * Coordinate conversions pass positions through unchanged, and layer creation and flattening
 * return null.
 */
#pragma once
// A controller that records what layers ask of the main window.
#include <algorithm>
#include <string>
#include <vector>

#include "layers/VantorController.h"
#include "layers/VantorGlobals.h"

namespace layers::test {

class TestController : public IVantorController {
 public:
  int activeTool = 0;
  // Not owned: SetActiveTool calls into this layer, so it must be alive or null whenever the tool
  // changes.
  TLayer* activeLayer = nullptr;
  std::vector<TLayer*> activated;   // every SetActiveLayer call
  std::vector<int> toolsSet;        // every SetActiveTool call

  gr::TBitmap32* GetActiveImage() override { return activeLayer ? &activeLayer->Bitmap() : nullptr; }
  TLayer* GetActiveLayer() override { return activeLayer; }
  gr::TBitmap32* GetBackgroundImage() override { return nullptr; }
  bool IsActiveTool(const std::vector<int>& tools) override {
    return std::find(tools.begin(), tools.end(), activeTool) != tools.end();
  }
  TLayer* AddLayerFromFile(const std::string&, int) override { return nullptr; }
  TLayer* AddLayerFromBitmap(gr::TBitmap32&, int) override { return nullptr; }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImage() override { return nullptr; }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageExcept(const std::vector<TLayer*>&) override { return nullptr; }
  std::unique_ptr<gr::TBitmap32> GetFlattenedImageUpTo(int) override { return nullptr; }
  void ControlToBitmap(const gr::TPoint& p, gr::TPoint& q) override { q = p; }
  void ControlToBitmapRect(const gr::TRect& r, gr::TRect& q) override { q = r; }
  void ControlToLayer(TLayer*, const gr::TPoint& p, gr::TPoint& q) override { q = p; }
  void ControlToLayerRect(TLayer*, const gr::TRect& r, gr::TRect& q) override { q = r; }
  int ExecuteCommand(int, int) override { return 0; }
  void SetBackgroundFromFile(const std::string&, float, float, float) override {}
  void SetBackgroundBitmap(gr::TBitmap32&, float, float, float) override {}
  void SetActiveLayer(TLayer* layer) override {
    activeLayer = layer;
    activated.push_back(layer);
  }
  // The tool is switched before focus is taken away from the active layer, which is what ends text
  // editing on Escape. The layer stays active, and with none active only the tool changes.
  bool SetActiveTool(int tool) override {
    toolsSet.push_back(tool);
    activeTool = tool;
    if (activeLayer) activeLayer->SetFocus(false);
    return true;
  }
  void UpdateDistortionBrush() override {}
  void SetMouseHandlers(TImgMouseMoveEvent, TImgMouseEvent, TImgMouseEvent) override {}
  void RestoreMouseHandlers() override {}
  bool CanEditActiveImage() override { return true; }
};

}  // namespace layers::test
