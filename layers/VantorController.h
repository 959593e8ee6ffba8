#pragma once
// The main window as document layers and feature panels see it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"

namespace layers {

class TLayer;

// The canvas tools' codes, which the controller's IsActiveTool is asked about. The distortion
// brushes' codes are also their modes in the distortion engine.
enum TToolCode : int {
  tcMove = 0,
  tcCrop = 2,
  tcEyedropper = 3,
  tcText = 4,
  tcBrush = 176,
  tcEraser = 177,
  tcClone = 178,
  tcPutty = 192,
  tcWarp = 193,
  tcTwirl = 194,
  tcFaceRectangle = 202,
  tcFaceSwap = 250,
  tcHeadOnBody = 251,
};

// Codes that travel through ExecuteCommand.
constexpr int cmdParamClearOverlay = 0xCC0002;   // as Param of cmdRememberOverlay: forget it
constexpr int cmfKeepPanelsOpen = 0x10000000;    // Param bit: expanding a panel keeps the others
constexpr int cmdShowComicPanel = 207;
constexpr int cmdShowChangeBackground = 241;     // Param: entry number
constexpr int cmdRememberOverlay = 242;
constexpr int cmdFaceSwapTool = 250;
constexpr int cmdHeadOnBodyTool = 251;
constexpr int cmdRepaintView = 0xCC00F5;
constexpr int cmdTakeUndoSnapshot = 0xCC00F6;   // the undo snapshot of the active layer
constexpr int cmdBusyCursor = 0xFF0000;
constexpr int cmdRestoreCursor = 0xFF0001;
constexpr int cmdFocusTextEditor = 0xFF00E0;

// Image view pointer handlers; the layer is the one under the pointer, or nullptr.
using TImgMouseEvent = std::function<void(gr::TMouseButton, gr::TShiftState, int x, int y, gr::TCustomLayer* layer)>;
using TImgMouseMoveEvent = std::function<void(gr::TShiftState, int x, int y, gr::TCustomLayer* layer)>;

// The operations in interface order. Control coordinates are pixels of the image view,
// canvas coordinates pixels of the document canvas, layer coordinates pixels of one
// layer's own bitmap.
class IVantorController {
 public:
  virtual ~IVantorController() = default;

  virtual gr::TBitmap32* GetActiveImage() = 0;
  virtual TLayer* GetActiveLayer() = 0;
  virtual gr::TBitmap32* GetBackgroundImage() = 0;
  virtual bool IsActiveTool(const std::vector<int>& tools) = 0;
  virtual TLayer* AddLayerFromFile(const std::string& fileName, int rotation) = 0;
  virtual TLayer* AddLayerFromBitmap(gr::TBitmap32& bitmap, int rotation) = 0;
  virtual std::unique_ptr<gr::TBitmap32> GetFlattenedImage() = 0;
  virtual std::unique_ptr<gr::TBitmap32> GetFlattenedImageExcept(const std::vector<TLayer*>& exclude) = 0;
  virtual std::unique_ptr<gr::TBitmap32> GetFlattenedImageUpTo(int index) = 0;
  virtual void ControlToBitmap(const gr::TPoint& p, gr::TPoint& q) = 0;
  virtual void ControlToBitmapRect(const gr::TRect& r, gr::TRect& q) = 0;
  virtual void ControlToLayer(TLayer* layer, const gr::TPoint& p, gr::TPoint& q) = 0;
  virtual void ControlToLayerRect(TLayer* layer, const gr::TRect& r, gr::TRect& q) = 0;
  virtual int ExecuteCommand(int command, int param) = 0;
  virtual void SetBackgroundFromFile(const std::string& fileName, float scale, float offsetX, float offsetY) = 0;
  virtual void SetBackgroundBitmap(gr::TBitmap32& bitmap, float scale, float offsetX, float offsetY) = 0;
  virtual void SetActiveLayer(TLayer* layer) = 0;
  virtual bool SetActiveTool(int toolIndex) = 0;
  virtual void UpdateDistortionBrush() = 0;
  virtual void SetMouseHandlers(TImgMouseMoveEvent onMouseMove, TImgMouseEvent onMouseDown,
                                TImgMouseEvent onMouseUp) = 0;
  virtual void RestoreMouseHandlers() = 0;
  virtual bool CanEditActiveImage() = 0;
};

}  // namespace layers
