#pragma once
// The colour balance panel: red, green and blue offsets, brightness and contrast on five
// sliders, every change redone on the whole active picture from the master copy.
#include "app/panels/VantorFeature.h"

class QSlider;

namespace features {

class TColorBalance : public app::TFeatureEx {
  Q_OBJECT
 public:
  explicit TColorBalance(QWidget* owner = nullptr);

  QSlider* barR() const { return barR_; }
  QSlider* barG() const { return barG_; }
  QSlider* barB() const { return barB_; }
  QSlider* barBrightness() const { return barBrightness_; }
  QSlider* barContrast() const { return barContrast_; }

  // The change event of every slider.
  void AdjustColorBalance();
  void ResetTool() override;

 private:
  QSlider* barR_;
  QSlider* barG_;
  QSlider* barB_;
  QSlider* barBrightness_;
  QSlider* barContrast_;
};

}  // namespace features
