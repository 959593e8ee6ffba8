#include "dialogs/Register.h"

#include "app/frmMain.h"
#include "dialogs/SizeCommands.h"
#include "dialogs/dlgLayerOpacity.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmPrint.h"

namespace dialogs {

void Register(app::TCommandRegistry& registry) {
  registry.Add({"_SetCanvasSize", SetCanvasSizeExecute});
  registry.Add({"_SetImageSize", SetImageSizeExecute});
  registry.Add({"_FilePrint", FilePrintExecute});
  registry.Add({"_ToolsOptions", ToolsOptionsExecute});
  registry.Add({"_LayerOpacity", [](app::TVantor& w) {
                  // The background counts: the active layer is the background when nothing is selected.
                  ShowLayerOpacityDialog(&w, w.Document().ActiveLayer());
                }});
}

}  // namespace dialogs
