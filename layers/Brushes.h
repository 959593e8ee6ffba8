#pragma once
// The brush outline layer and the soft round brush shape.
#include "effects/GenericBrush.h"
#include "layers/BrushLayer.h"
