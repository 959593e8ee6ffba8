#pragma once
// The dialogs of this folder, for the executable to register.
#include "app/panels/PanelRegistry.h"

namespace dialogs {

// The commands that open the canvas size, image size, print, options and layer opacity dialogs,
// the caricature wizard behind the face rectangle and the tool help window.
void Register(app::TCommandRegistry& registry);

// Both wizard dialogs in turn on the bitmap: what the face rectangle runs.
bool RunCaricatureWizard(QWidget* parent, gr::TBitmap32& bitmap, const gr::TRect& face);

}  // namespace dialogs
