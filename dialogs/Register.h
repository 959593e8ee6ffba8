#pragma once
// The dialogs of this folder, for the executable to register.
#include "app/PanelRegistry.h"

namespace dialogs {

// The commands that open the canvas size, image size, print, options and layer opacity dialogs.
void Register(app::TCommandRegistry& registry);

}  // namespace dialogs
