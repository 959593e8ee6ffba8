#pragma once
// The feature panels of this folder, for the executable to register.
#include "app/panels/PanelRegistry.h"

namespace features {

// Adds the ten panels of the column in their order, with their captions, pictures and the
// commands that open them, and the animation panel below the view.
void RegisterPanels(app::TPanelRegistry& registry);

}  // namespace features
