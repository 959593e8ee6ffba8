#include "program/Composition.h"

#include "app/PanelRegistry.h"
#include "features/Register.h"
#include "filters/Register.h"
#include "services/Register.h"

namespace program {

void ComposeProgram() {
  app::PanelRegistry().Clear();
  app::CommandRegistry().Clear();
  features::RegisterPanels(app::PanelRegistry());
  services::Register(app::CommandRegistry());
  filters::Register(app::CommandRegistry());
}

}  // namespace program
