// Compiled so that the panels' meta-objects are generated.
#include "features/FeaturePanels.h"
