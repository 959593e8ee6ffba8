// Compiled so that the panels' meta-objects are generated.
#include "app/FeaturePanels.h"
