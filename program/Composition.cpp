#include "program/Composition.h"

#include "app/PanelRegistry.h"
#include "dialogs/Register.h"
#include "features/Register.h"

namespace program {

void ComposeProgram() {
  app::PanelRegistry().Clear();
  app::CommandRegistry().Clear();
  features::RegisterPanels(app::PanelRegistry());
  dialogs::Register(app::CommandRegistry());
}

}  // namespace program
