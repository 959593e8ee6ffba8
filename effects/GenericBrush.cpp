#include "effects/GenericBrush.h"

#include <cmath>

namespace effects {
namespace {
float Limit(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

void TGenericBrush::SetPressure(float v) { FPressure = Limit(v, 0, 1); }
void TGenericBrush::SetPinch(float v) { FPinch = Limit(v, -1, 1); }
void TGenericBrush::SetFeather(float v) { FFeather = Limit(v, 0, 1); }

float TGenericBrush::Weight(float X, float Y) const {
  const float d = std::sqrt(X * X + Y * Y);
  float p;
  if (d >= 1) {
    p = 0;
  } else if (FPinch == 1) {
    p = 1;
  } else if (FPinch == -1) {
    p = std::nearbyint(double(d) * 65536) == 0 ? 1 : 0;
  } else {
    // Positive pinch flattens the cone 1 - d towards a hard disc, negative sharpens it to a spike.
    const float e = FPinch > 0 ? 1 / (1 - FPinch) : FPinch + 1;
    p = std::pow(std::fabs(1 - std::fabs(std::pow(d, e))), 1 / e);
  }
  const float f = FFeather > 0 ? Limit((1 - d) / FFeather, 0, 1) : 1;
  return Limit(f * p * FPressure, 0, 1);
}

}  // namespace effects
