#pragma once
// The face swap and head on body panel: the face is cut out of the active picture with an
// ellipse (tool 250) or a free outline (tool 251) and becomes its own layer with a soft edge;
// the Change Background panel then opens on bodies or scenes to put under it.
#include "app/panels/VantorFeature.h"

class QLabel;
class QSlider;
class QToolButton;

namespace layers {
class TLayer;
}

namespace features {

class TSwap : public app::TFeature {
  Q_OBJECT
 public:
  explicit TSwap(QWidget* owner = nullptr);

  QToolButton* tbFS() const { return tbFS_; }
  QToolButton* tbHOB() const { return tbHOB_; }
  QSlider* GaugeBar1() const { return GaugeBar1_; }
  QLabel* Label1() const { return Label1_; }
  layers::TLayer* FaceLayer() const { return FFaceLayer; }
  int Entry() const { return FEntry; }
  const gr::TRect& CropRect() const { return FCropRect; }

  // 250 and 251 choose their mode as a click on its button would.
  void Activate(unsigned param) override;
  // The selection is finished: the cut for the current mode.
  void Notify(int message) override;

  void tbFSClick() { ChooseMode(250); }
  void tbHOBClick() { ChooseMode(251); }
  void GaugeBar1Change();
  void GaugeBar1UserChange() { FChanged = true; }
  void GaugeBar1MouseUp();

 private:
  void ChooseMode(int mode);
  void MakeCut();

  QToolButton* tbFS_;
  QToolButton* tbHOB_;
  QLabel* Label1_;
  QSlider* GaugeBar1_;
  layers::TLayer* FFaceLayer = nullptr;
  gr::TBitmap32 FMasterImage;
  gr::TBitmap32 FCropImage;
  gr::TRect FCropRect{};
  int FEntry = 0;
  bool FChanged = false;
};

}  // namespace features
