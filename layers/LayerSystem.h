#pragma once
// What the layers ask of the desktop: clock, double-click and caret-blink times, the Alt key,
// and a place to show warnings. The defaults use Qt; tests and the main window replace them.
// User-interface thread only: neither the table nor its functions are guarded, and the
// defaults ask Qt, so worker threads (the pool's, the caricature wizard's) never call them.
#include <cstdint>
#include <functional>
#include <string>

namespace layers {

struct TLayerSystem {
  // Milliseconds since some fixed moment; wraps around like a 32-bit tick counter.
  std::function<std::uint32_t()> TickCount;
  std::function<unsigned()> DoubleClickTime;
  // Time between two caret toggles.
  std::function<unsigned()> CaretBlinkTime;
  std::function<bool()> AltKeyDown;
  // A warning for the user (the main window shows it in a message box with its title).
  std::function<void(const std::string& text)> ShowWarning;
};

TLayerSystem& LayerSystem();
// Puts the Qt-based defaults back.
void ResetLayerSystem();

}  // namespace layers
