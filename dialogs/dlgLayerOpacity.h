#pragma once
// "Set Opacity": one layer's opacity with a live preview; Cancel puts the earlier value back.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace layers {
class TLayer;
}

namespace dialogs {

// The dialog's rule, without a window: every value is limited to 0 … 100 and written to the
// layer at once; Finish keeps the last one or puts back the opacity remembered at the start.
class TLayerOpacityModel {
 public:
  explicit TLayerOpacityModel(layers::TLayer* layer) : FLayer(layer) {}
  layers::TLayer* Layer() const { return FLayer; }
  void Remember();
  int Remembered() const { return FRemembered; }
  // Writes V limited to 0 … 100 to the layer and returns it.
  int Apply(int v);
  void Finish(bool ok, int value);

 private:
  layers::TLayer* FLayer;
  int FRemembered = 100;
};

// Up and down arrows bound to an edit: 0 … 100 in steps of 5.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);
  int Position() const { return FPosition; }
  void SetPosition(int v);
  // One arrow press: +1 up, -1 down.
  void Step(int direction);

 signals:
  void Clicked();

 private:
  int FPosition = 100;
  QToolButton* up_;
  QToolButton* down_;
};

class TLayerOpacityDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TLayerOpacityDialog(layers::TLayer* layer, QWidget* parent = nullptr);

  TLayerOpacityModel& Model() { return FModel; }
  int LayerOpacity() const;
  // Brings the bar, the edit, the arrows and the layer into line with V limited to 0 … 100.
  void SetLayerOpacity(int v);

  void AlphaBarChange();
  // Empty text changes nothing; text that is not an integer raises the conversion error.
  void AlphaEditChange();
  void AlphaUpDownClick();

 private:
  TLayerOpacityModel FModel;
  bool _Mutex = false;
  QLabel* SizeLabel;
  QSlider* AlphaBar;
  QLineEdit* AlphaEdit;
  TUpDown* AlphaUpDown;
  QPushButton* Button1;
  QPushButton* Button2;
};

// Runs the dialog on the layer; true when the user confirmed.
bool ShowLayerOpacityDialog(QWidget* owner, layers::TLayer* layer);

}  // namespace dialogs
