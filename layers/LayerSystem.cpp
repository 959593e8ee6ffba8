#include "layers/LayerSystem.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <chrono>
#include <cstdio>

namespace layers {

namespace {

TLayerSystem Defaults() {
  TLayerSystem s;
  // Like a system tick count: milliseconds of the monotonic clock, which starts at boot, so
  // that a first click is never taken for the second half of a double click.
  s.TickCount = [] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return std::uint32_t(ms.count());
  };
  s.DoubleClickTime = []() -> unsigned {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 500;
    return unsigned(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  };
  s.CaretBlinkTime = []() -> unsigned {
    // Qt gives the whole on-off cycle; 0 means no blinking, where a steady toggle still helps.
    int cycle = 1060;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      cycle = QGuiApplication::styleHints()->cursorFlashTime();
    return cycle > 1 ? unsigned(cycle / 2) : 530u;
  };
  s.AltKeyDown = [] {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
  };
  s.ShowWarning = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  return s;
}

}  // namespace

TLayerSystem& LayerSystem() {
  static TLayerSystem s = Defaults();
  return s;
}

void ResetLayerSystem() { LayerSystem() = Defaults(); }

}  // namespace layers
