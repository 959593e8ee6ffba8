#pragma once
// The caricature panel: picks the putty, warp or twirl brush or the wizard's face rectangle,
// and holds the size and effect of the distortion brushes, each on a gauge, an edit box and
// an up-down kept in step.
#include "app/panels/BrushSettings.h"
#include "app/panels/VantorFeature.h"
#include "features/ftBrush.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QSlider;
class QToolButton;

namespace features {

class TCaricature : public app::TFeature, public app::ICaricaturePanel {
  Q_OBJECT
 public:
  explicit TCaricature(QWidget* owner = nullptr);

  // 192, 193, 194 and 202 press the putty, warp, twirl or wizard button; anything else
  // (the user expanding the panel) selects nothing.
  void Activate(unsigned param) override;

  int BrushSize() const override;
  void SetBrushSize(int v) override;
  int BrushPinch() const override;
  void SetBrushPinch(int v);

  void tbPuttyClick();
  void tbWarpClick();
  void tbTwirlClick();
  void tbWizardClick();
  void SizeBarChange();
  void SizeEditChange();
  void SizeUpDownClick();
  void PinchBarChange();
  void PinchEditChange();
  void PinchUpDownClick();

 private:
  QToolButton* MakeToolButton(const char* name, const QString& hint, int kind, int tool);
  void ChooseTool(int tool);
  // Writes v into the three controls of a row and rebuilds the brush, once per change.
  void WriteRow(QSlider* bar, QLineEdit* edit, TUpDown* upDown, int v);
  // The edit box's number; an empty text waits for one, a text that is no number is refused.
  void EditChanged(QLineEdit* edit, void (TCaricature::*write)(int));

  bool _Mutex = false;
  QButtonGroup* group_;
  QToolButton *tbPutty, *tbWarp, *tbTwirl, *tbWizard;
  QGroupBox* GroupBox1;
  QSlider* SizeBar;
  QLineEdit* SizeEdit;
  TUpDown* SizeUpDown;
  QSlider* PinchBar;
  QLineEdit* PinchEdit;
  TUpDown* PinchUpDown;
};

}  // namespace features
