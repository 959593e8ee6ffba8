#pragma once
// The dialogs of this folder, for the executable to register.
#include "app/PanelRegistry.h"

namespace dialogs {

// The caricature wizard behind the face rectangle.
void Register(app::TCommandRegistry& commands);

// Both wizard dialogs in turn on the bitmap: what the face rectangle runs.
bool RunCaricatureWizard(QWidget* parent, gr::TBitmap32& bitmap, const gr::TRect& face);

}  // namespace dialogs
