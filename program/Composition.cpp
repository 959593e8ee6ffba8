#include "program/Composition.h"

#include "app/PanelRegistry.h"
#include "features/Register.h"

namespace program {

void ComposeProgram() {
  app::PanelRegistry().Clear();
  app::CommandRegistry().Clear();
  features::RegisterPanels(app::PanelRegistry());
}

}  // namespace program
