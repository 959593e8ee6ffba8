#pragma once
// The registries the executable fills before the main window is made: which panels stand in
// the column and which commands open them, and the handlers of commands that live outside
// app/. The window knows panels only by role, never by class.
#include <QString>

#include <functional>
#include <vector>

#include "gr/Bitmap32.h"

class QWidget;

namespace layers {
class IVantorController;
}

namespace app {

class INewImageDialog;
class TFeature;
class TVantor;

// The parts the window itself talks to.
enum class TPanelRole { Caricature, Swap, Comic, Effects, Background, Overlay, Callouts, Brush, ColorBalance, TextTool };

// What a panel is made with.
struct TPanelContext {
  QWidget* Owner = nullptr;
  layers::IVantorController* Controller = nullptr;
};

// An action that opens the panel, with the code its Activate is given (a canvas tool code or 0).
struct TPanelCommand {
  QString Action;
  unsigned Code = 0;
};

struct TPanelRegistration {
  TPanelRole Role;
  QString Caption;
  int ImageIndex = -1;
  std::function<TFeature*(const TPanelContext&)> Create;
  std::vector<TPanelCommand> Commands;
};

// The panels in column order.
class TPanelRegistry {
 public:
  void Add(TPanelRegistration entry) { entries_.push_back(std::move(entry)); }
  const std::vector<TPanelRegistration>& Entries() const { return entries_; }
  void Clear() {
    entries_.clear();
    CreateBottomPanel = nullptr;
  }

  // The panel docked below the view, made with the window and shown while _PanelAnimate is
  // checked; none when empty.
  std::function<QWidget*(const TPanelContext&)> CreateBottomPanel;

 private:
  std::vector<TPanelRegistration> entries_;
};

// A command whose handler lives in a module above app/; the window connects it to the action
// of that name when it is made (a name no action has is an error).
struct TCommandRegistration {
  QString Action;
  std::function<void(TVantor& window)> Run;
};

class TCommandRegistry {
 public:
  void Add(TCommandRegistration entry) { entries_.push_back(std::move(entry)); }
  const std::vector<TCommandRegistration>& Entries() const { return entries_; }
  // Makes File, New's dialog as a child of the window (once; the file commands keep it).
  std::function<INewImageDialog*(QWidget* window)> MakeNewImageDialog;
  // Work of the window's first layout, after the file named on the command line was opened.
  void AddStartupTask(std::function<void(TVantor& window)> task) { startup_.push_back(std::move(task)); }
  const std::vector<std::function<void(TVantor&)>>& StartupTasks() const { return startup_; }
  void Clear() {
    entries_.clear();
    startup_.clear();
    MakeNewImageDialog = nullptr;
    EffectPlugin = nullptr;
  }

  // Runs the loaded filter plug-in of that name on the active layer (the effects gallery's
  // plug-in entries); empty while no filter host is registered.
  std::function<void(TVantor& window, const QString& name)> EffectPlugin;

 private:
  std::vector<TCommandRegistration> entries_;
  std::vector<std::function<void(TVantor&)>> startup_;
};

// The caricature wizard, run when the face rectangle (tool 202) is released: the dialogs on the
// active layer's bitmap for the rectangle in layer pixels; true when the bitmap now holds the
// chosen result.
using TCaricatureWizardRun = std::function<bool(QWidget* parent, gr::TBitmap32& bitmap, const gr::TRect& face)>;

// The tool help window beside the panel column: Show puts up the help of a tool code, Close
// closes the window if there is one. Either may be empty.
struct TToolHelp {
  std::function<void(TVantor& window, int toolCode)> Show;
  std::function<void()> Close;
};

// The program's registries (UI thread only).
TPanelRegistry& PanelRegistry();
TCommandRegistry& CommandRegistry();
TCaricatureWizardRun& CaricatureWizardRunner();
TToolHelp& ToolHelp();

}  // namespace app
