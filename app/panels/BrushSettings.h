#pragma once
// The brush settings as the main window and the canvas tools see them, whichever panel edits them.

namespace app {

// What the brush panel writes into the main window.
class IBrushSettings {
 public:
  virtual ~IBrushSettings() = default;
  virtual void SetBrushSize(int size) = 0;
  virtual void SetBrushOpacity(int percent) = 0;
  virtual void SetBrushEdging(int percent) = 0;
};

// The panel that shows the painting tools' radius; setting it passes it on to the window.
class IBrushPanel {
 public:
  virtual ~IBrushPanel() = default;
  virtual int BrushSize() const = 0;
  virtual void SetBrushSize(int size) = 0;
};

// The caricature panel: the size (0 .. 1000) and effect (-100 .. 100) of the distortion
// brushes. Setting the size rebuilds the brush.
class ICaricaturePanel {
 public:
  virtual ~ICaricaturePanel() = default;
  virtual int BrushSize() const = 0;
  virtual void SetBrushSize(int size) = 0;
  virtual int BrushPinch() const = 0;
};

}  // namespace app
