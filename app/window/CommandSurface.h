#pragma once
// What the main window's command surface does beyond running document commands: full screen,
// the tool-bar and animation-panel toggles, the clipboard watch, F1 help and the keyboard
// routing to the text layer bound to the transform frame.
#include <QObject>
#include <QRect>
#include <QUrl>
#include <functional>

#include "app/window/ActionList.h"

class QKeyEvent;
class QMainWindow;
class QToolBar;

namespace layers {
class TTextLayer;
}

namespace app {

// The help keyword of F1: the focused control's (or its nearest parent's), else the active
// feature's, and then the current tool overrides it.
QString HelpKeywordForTool(int tool, const QString& keyword);

// The about box's version line: "version 6.0, build 001".
QString AboutVersionLine();

// Windows virtual key code of a Qt key (0 when the text layer has no use for it).
int VirtualKeyOf(int qtKey);

class TCommandSurface : public QObject {
  Q_OBJECT
 public:
  TCommandSurface(QMainWindow* window, const TActionMap& actions);
  ~TCommandSurface() override;

  void SetMainToolbar(QToolBar* bar) { main_toolbar_ = bar; }
  void SetAnimatePanel(QWidget* panel) { animate_panel_ = panel; }

  void SetFullScreen(bool on);
  const QRect& SavedBounds() const { return bounds_; }
  // _DoPaste and _DoPasteNew follow whether the clipboard holds a picture.
  void UpdatePasteActions();
  // F1.
  void ShowHelp();
  QString HelpKeyword() const;
  // The about box: product, version, a link to the maker's site and OK.
  void ShowAbout();

  // Seams the window fills in.
  std::function<int()> CurrentTool;
  std::function<QWidget*()> ActiveFeatureWidget;
  std::function<layers::TTextLayer*()> BoundTextLayer;
  std::function<bool(const QUrl&)> OpenUrl;  // QDesktopServices::openUrl by default

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMainWindow* window_;
  TActionMap actions_;
  QToolBar* main_toolbar_ = nullptr;
  QWidget* animate_panel_ = nullptr;
  QRect bounds_;
  Qt::WindowStates state_;
  int key_taken_ = 0;  // the key a text layer took at its shortcut override
};

}  // namespace app
