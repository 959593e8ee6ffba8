#include "services/Register.h"

#include "app/Options.h"
#include "app/window/frmMain.h"
#include "services/update/UpdateCheck.h"
#include "services/webcam/frmUseWebcam.h"

namespace services {

void Register(app::TCommandRegistry& registry) {
  registry.Add({QStringLiteral("_HelpUpdate"), [](app::TVantor& window) {
                  TUpdateCheck check(&window, InstalledUpdateSettings());
                  check.CheckNow();
                }});
  registry.Add({QStringLiteral("_CaptureWebcam"), CaptureWebcam});
  registry.AddStartupTask([](app::TVantor& window) {
    if (!app::AppOptions.UpdatesCheckAtStartup) return;
    // Lives with the window; a check still fetching when the program ends is stopped.
    auto* check = new TUpdateCheck(&window, InstalledUpdateSettings());
    check->CheckInBackground();
  });
}

}  // namespace services
