#pragma once
// The main window's effect operations that the effects gallery runs: the comic drawing and
// the comic print engine on the active image, through the controller and the effect catalog.
#include "layers/VantorController.h"

namespace features {

// The comic drawing with black factor 2 × BlackLevel; nothing when the active image cannot be
// edited or another effect runs. Takes no undo snapshot and tells no layer.
void Effect_Comic(layers::IVantorController& controller, int MaskRadius, int BlackLevel, int LineWidth, int Posterize);

// The comic print engine with these settings, under the same rules as Effect_Comic.
void Effect_Stamp(layers::IVantorController& controller, float Bright, int ThresholdBlack, int EdgesSmooth,
                  int HalftoneCellSize, int ThresholdWhite, int PrevittLine, int DBSmooth, int BlendOriginal,
                  int PrevittShift, int Inks, int PrevittThreshold, int InkIndex);
// The engine with one of its six presets (0 … 5).
void Effect_Stamp(layers::IVantorController& controller, int preset);

}  // namespace features
