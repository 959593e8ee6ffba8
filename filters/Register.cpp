/*
 * Connects the application's command registry to the plug-in commands; each handler fetches the
 * window's own TFilterCommands through Of when it runs, so registering creates nothing.
 */
#include "filters/Register.h"

#include "app/Commons.h"
#include "app/window/frmMain.h"
#include "filters/FilterCommands.h"

namespace filters {

void Register(app::TCommandRegistry& registry) {
  registry.Add({QStringLiteral("_LoadPlugins"),
                [](app::TVantor& window) { TFilterCommands::Of(window)._LoadPluginsExecute(); }});
  registry.Add({QStringLiteral("_FiltersLastFilter"),
                [](app::TVantor& window) { TFilterCommands::Of(window)._FiltersLastFilterExecute(); }});
  registry.AddStartupTask([](app::TVantor& window) {
    // The name is joined without a separator, so ApplicationFolder has to end with one.
    TFilterCommands::Of(window).LoadPSPlugins(app::ApplicationFolder() + QStringLiteral("plugins"), true);
  });
  registry.EffectPlugin = [](app::TVantor& window, const QString& name) {
    TFilterCommands::Of(window).EffectPlugin(name);
  };
}

}  // namespace filters
