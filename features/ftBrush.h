#pragma once
// The brush panel: the radius of the painting tools on a slider, an edit box and an up-down,
// kept in step and written into the main window. Opacity and edging rows work the same way
// but stay hidden.
#include <QWidget>

#include <functional>
#include <vector>

#include "app/panels/BrushSettings.h"
#include "app/panels/VantorFeature.h"

class QLineEdit;
class QSlider;
class QToolButton;

namespace features {

using app::IBrushSettings;

// Up and down arrows beside an edit box: a position kept within Min … Max, moved by Increment.
class TUpDown : public QWidget {
 public:
  TUpDown(int min, int max, int position, int increment, QWidget* parent = nullptr);

  int Position() const { return position_; }
  void SetPosition(int p);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Increment() const { return increment_; }
  // What an arrow press does: moves by one increment and reports the click.
  void Click(bool up);

  std::function<void()> OnClick;

 private:
  int min_, max_, position_, increment_;
};

class TBrushControl : public app::TFeature, public app::IBrushPanel {
  Q_OBJECT
 public:
  // The painting tools whose radius the panel edits.
  static const std::vector<int>& BrushTools();

  explicit TBrushControl(QWidget* owner = nullptr);

  int BrushSize() const override;
  void SetBrushSize(int v) override;
  int BrushOpacity() const;
  void SetBrushOpacity(int v);
  int BrushEdging() const;
  void SetBrushEdging(int v);

  QSlider* SizeBar() const { return SizeBar_; }
  QLineEdit* SizeEdit() const { return SizeEdit_; }
  TUpDown* SizeUpDown() const { return SizeUpDown_; }

  void SizeBarChange();
  void SizeEditChange();
  void SizeUpDownClick();
  void FillBarChange();
  void FillEditChange();
  void FillUpDownClick();
  void EdgeBarChange();
  void EdgeEditChange();
  void EdgeUpDownClick();

 private:
  struct TRow {
    QWidget* label;
    QSlider* bar;
    QLineEdit* edit;
    TUpDown* upDown;
  };
  // The guarded setter of one row; `store` writes the value into the main window.
  void WriteRow(const TRow& row, int v, const std::function<void(IBrushSettings&, int)>& store);
  // The edit box's text as a number, or nothing for an empty text; reports a text that is no
  // whole number.
  void EditChanged(const TRow& row, const std::function<void(int)>& write);
  IBrushSettings* Settings() const;

  bool _Mutex = false;
  QSlider* SizeBar_;
  QLineEdit* SizeEdit_;
  TUpDown* SizeUpDown_;
  TRow size_, fill_, edge_;
};

}  // namespace features
