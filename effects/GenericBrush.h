#pragma once
// The shape of a soft round brush: a weight for every point of the brush's disc.
namespace effects {

class TGenericBrush {
 public:
  // Writing limits each value to its range; values outside become the nearer bound.
  float Pressure() const { return FPressure; }
  void SetPressure(float v);  // 0 .. 1
  float Pinch() const { return FPinch; }
  void SetPinch(float v);  // -1 .. 1
  float Feather() const { return FFeather; }
  void SetFeather(float v);  // 0 .. 1

  // X and Y relative to the brush centre, divided by the radius; 0 outside the unit circle.
  float Weight(float X, float Y) const;

 private:
  float FPressure = 1;
  float FPinch = 0;
  float FFeather = 0;
};

}  // namespace effects
