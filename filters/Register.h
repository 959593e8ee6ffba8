#pragma once
// The filter plug-in host's commands, for the executable to register.
#include "app/panels/PanelRegistry.h"

namespace filters {

// "Load Filter Plug-Ins...", "Execute Last Filter", the Filters menu filled at start-up from the
// program's "plugins" folder, and the effects gallery's plug-in runs.
void Register(app::TCommandRegistry& registry);

}  // namespace filters
