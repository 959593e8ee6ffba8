#pragma once
// The services of this folder, for the executable to register.
#include "app/panels/PanelRegistry.h"

namespace services {

// "Check For Updates" and the check at start-up.
void Register(app::TCommandRegistry& registry);

}  // namespace services
