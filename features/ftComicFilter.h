#pragma once
// The Comic panel: four sliders driving the comic drawing on the active picture from the
// panel's master copy, with the values remembered in the settings.
#include "app/panels/VantorFeature.h"
#include "gr/Bitmap32.h"

class QCheckBox;
class QPushButton;
class QSlider;
class QTimer;

namespace features {

class TComicFilter : public app::TFeatureFx {
  Q_OBJECT
 public:
  // Pictures above this many pixels are previewed on a reduced copy while a slider moves.
  static constexpr int kPreviewPixels = 1 << 20;

  explicit TComicFilter(QWidget* owner = nullptr);

  void Activate(unsigned param) override;
  void Apply() override;
  void ResetTool() override { LoadSettings(); }

  void Button1Click();
  void CheckBox1Click();
  void ParametersChange();
  void GaugeMouseUp();

  // The comic drawing of the whole master copy into the active image.
  void RunComicFilter();
  // While a slider moves: the drawing of a reduced master copy, enlarged into the active image
  // (the whole picture when it is small enough).
  void PreviewComicFilter();

  QSlider* gbMaskRadius;
  QSlider* gbBlackLevel;
  QSlider* gbLineWidth;
  QSlider* gbPosterize;
  QCheckBox* CheckBox1;
  QPushButton* Button1;

 private:
  void SetDefaultSettings();
  void LoadSettings();
  void SaveSettings();
  void SetPositions(int maskRadius, int blackLevel, int lineWidth, int posterize);
  bool CanRun();
  // The picture changed: the active layer repaints.
  void ImageChanged();
  void BuildPreviewSource();

  bool _Mutex = false;
  double Percent = 0.3;
  int Radius = 6;
  bool FChanged = false;
  // True while the panel itself moves the sliders.
  bool FSetting = false;
  // The reduced master copy and its reduction factor (0: not made for this master yet).
  gr::TBitmap32 FPreviewSource;
  int FPreviewFactor = 0;
  QTimer* FPreviewTimer;
};

}  // namespace features
