/*
 * Empties the panel and command registries, then fills them from the modules; without the
 * clearing, a second call would add to the first one's entries.
 */
#include "program/Composition.h"

#include "app/panels/PanelRegistry.h"
#include "dialogs/Register.h"
#include "features/Register.h"
#include "filters/Register.h"
#include "services/Register.h"

namespace program {

void ComposeProgram() {
  app::PanelRegistry().Clear();
  app::CommandRegistry().Clear();
  features::RegisterPanels(app::PanelRegistry());
  dialogs::Register(app::CommandRegistry());
  services::Register(app::CommandRegistry());
  filters::Register(app::CommandRegistry());
}

}  // namespace program
