#pragma once
// The main window's plug-in commands: the plug-in list and the Filters menu built from it, and
// running a plug-in on the active layer in its own process with the progress window.
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filters/core/PSPIPL.h"
#include "filters/core/ParameterDialog.h"

class QMenu;

namespace app {
class TVantor;
}

namespace filters {

class TFilterProgressForm;

class TFilterCommands : public QObject {
  Q_OBJECT

 public:
  explicit TFilterCommands(app::TVantor& window);
  ~TFilterCommands() override;
  // The window's own, made with its first use.
  static TFilterCommands& Of(app::TVantor& window);

  // Adds the plug-ins of the folder (and its sub-folders) to the list and the Filters menu.
  void LoadPSPlugins(const QString& folder, bool recurse);
  // Runs the plug-in of that index of the list on the active layer.
  void ExecFilter(int index, bool lastFilter);
  // The first plug-in of that exact name, or the warning that there is none.
  void EffectPlugin(const QString& name);
  void _LoadPluginsExecute();
  void _FiltersLastFilterExecute();

  TPSPluginList& PluginList() { return FPluginList; }
  int LastFilterIndex() const { return FLastFilterIndex; }
  // How long a plug-in may give no sign of life before the user is asked whether to end it.
  void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

 private:
  QMenu* FiltersMenu() const;
  void PSFilterClick(int index) { ExecFilter(index, false); }

  app::TVantor& FWindow;
  TPSPluginList FPluginList;
  int FLastFilterIndex = -1;
  std::vector<std::uint8_t> FLastParameters;  // kept by the last run, for Execute Last Filter
  std::map<std::string, filters::TParameterDialog> FChosenValues;  // by plug-in name: the last OK
  int FTimeoutMs = 60000;
  TFilterProgressForm* FProgress = nullptr;  // a child of the window
};

}  // namespace filters
